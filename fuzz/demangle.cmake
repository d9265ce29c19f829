# libFuzzer target for the demangler.  The demangler's sources are compiled
# into the target itself so that they get the fuzzer's coverage
# instrumentation (the library build has none).
tovra_add_fuzzer(demangle_fuzzer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/demangle-fuzzer.cc
          ${CMAKE_SOURCE_DIR}/utility/demangle.cc
          ${CMAKE_SOURCE_DIR}/utility/demangle-print.cc)
