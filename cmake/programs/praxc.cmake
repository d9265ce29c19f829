# praxc and praxcxx: the compiler proper that only preprocesses, one program
# built under two names (C and C++; the language comes from the name, -x or
# -std=).  It links the preprocessor, options and diagnostics libraries and
# never the driver.  Built into build/bin.
set(TOVRA_PRAXC_SOURCES
  ${CMAKE_SOURCE_DIR}/praxc/macros.cc
  ${CMAKE_SOURCE_DIR}/praxc/main.cc
  ${CMAKE_SOURCE_DIR}/praxc/options.cc
  ${CMAKE_SOURCE_DIR}/praxc/output-file.cc
  ${CMAKE_SOURCE_DIR}/praxc/print.cc
  ${CMAKE_SOURCE_DIR}/praxc/report.cc
  ${CMAKE_SOURCE_DIR}/praxc/search.cc)
add_library(praxc_objects OBJECT ${TOVRA_PRAXC_SOURCES})
target_include_directories(praxc_objects PRIVATE ${TOVRA_INCLUDE_DIRS})
# The option table's generated header comes first.
add_dependencies(praxc_objects ${TOVRA_OPTIONS_DEPENDS})
foreach(_name praxc praxcxx)
  add_executable(${_name} $<TARGET_OBJECTS:praxc_objects>)
  target_link_libraries(${_name} PRIVATE tovra_options tovra_diagnostics
                                         tovra_preprocessor)
  set_target_properties(${_name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endforeach()
