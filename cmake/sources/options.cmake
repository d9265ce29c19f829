# Option machinery.  The option table, the options record and the other
# generated tables come from the data in tovra/options/, turned into C++ by
# tovra/opt-gen.py at build time; the generator checks the data and fails the
# build when a count is wrong.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(_tovra_opt_data
  ${CMAKE_SOURCE_DIR}/tovra/options/options.txt
  ${CMAKE_SOURCE_DIR}/tovra/options/variables.txt
  ${CMAKE_SOURCE_DIR}/tovra/options/defaults.txt
  ${CMAKE_SOURCE_DIR}/tovra/options/fixed-fields.txt
  ${CMAKE_SOURCE_DIR}/tovra/options/enums.txt
  ${CMAKE_SOURCE_DIR}/tovra/options/doc-urls.txt
  ${CMAKE_SOURCE_DIR}/tovra/options/implications.txt
  ${CMAKE_SOURCE_DIR}/tovra/options/cpp-mirror.txt)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/generated/options-generated.h
         ${CMAKE_BINARY_DIR}/generated/options-generated.cc
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tovra/opt-gen.py
          ${CMAKE_SOURCE_DIR}/tovra/options ${CMAKE_BINARY_DIR}/generated
  DEPENDS ${CMAKE_SOURCE_DIR}/tovra/opt-gen.py ${_tovra_opt_data}
  COMMENT "Generating the option tables"
  VERBATIM)
add_custom_target(tovra_options_generated
  DEPENDS ${CMAKE_BINARY_DIR}/generated/options-generated.h
          ${CMAKE_BINARY_DIR}/generated/options-generated.cc)

list(APPEND TOVRA_OPTIONS_SOURCES
  tovra/opts.cc
  ${CMAKE_BINARY_DIR}/generated/options-generated.cc)
list(APPEND TOVRA_OPTIONS_DEPENDS tovra_options_generated)
