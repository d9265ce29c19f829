# quillan: the Fortran-flavoured compiler driver, the driver core with the
# Fortran language part.  It links the preprocessor library for the reader
# of source files in a named character set, which main installs into the
# file cache.  Built into build/bin.
add_executable(quillan
  ${CMAKE_SOURCE_DIR}/tovra/driver/main.cc
  ${CMAKE_SOURCE_DIR}/fortran-driver/quillanspec.cc)
target_link_libraries(quillan PRIVATE tovra_driver tovra_preprocessor)
set_target_properties(quillan PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
