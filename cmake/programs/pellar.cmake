# pellar: the C++-flavoured compiler driver, the driver core with the C++
# language part.  It links the preprocessor library for the reader
# of source files in a named character set, which main installs into the
# file cache.  Built into build/bin.
add_executable(pellar
  ${CMAKE_SOURCE_DIR}/tovra/driver/main.cc
  ${CMAKE_SOURCE_DIR}/tovra/cp/pellarspec.cc)
target_link_libraries(pellar PRIVATE tovra_driver tovra_preprocessor)
set_target_properties(pellar PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
