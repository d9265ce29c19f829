# pellar: the C++-flavoured compiler driver, the driver core with the C++
# language part.  Built into build/bin.
add_executable(pellar
  ${CMAKE_SOURCE_DIR}/tovra/driver/main.cc
  ${CMAKE_SOURCE_DIR}/tovra/cp/pellarspec.cc)
target_link_libraries(pellar PRIVATE tovra_driver)
set_target_properties(pellar PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
