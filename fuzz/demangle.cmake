# libFuzzer target for the demangler (seed corpus: tests/demangle/
# fuzz-corpus, the names of the table tests and of C++20 code, each after
# a byte that chooses the options).  The demangler's sources are compiled
# into the target itself so that they get the fuzzer's coverage
# instrumentation (the library build has none).  Run by hand, e.g.
#   build-fuzz/fuzz/demangle_fuzzer -max_total_time=1800 -timeout=10 corpus-dir tests/demangle/fuzz-corpus
tovra_add_fuzzer(demangle_fuzzer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/demangle-fuzzer.cc
          ${CMAKE_SOURCE_DIR}/utility/demangle.cc
          ${CMAKE_SOURCE_DIR}/utility/demangle-print.cc
          ${CMAKE_SOURCE_DIR}/utility/stack-room.cc)
