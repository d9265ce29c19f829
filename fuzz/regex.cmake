# Compile and match arbitrary patterns and subjects (seed corpus:
# tests/regex/fuzz-corpus).  The engine's source is compiled into the
# target itself so that libFuzzer's coverage instrumentation reaches it.
# Run by hand, e.g.
#   build-fuzz/fuzz/regex_fuzz -max_total_time=600 -timeout=30 corpus-dir tests/regex/fuzz-corpus
tovra_add_fuzzer(regex_fuzz
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/regex-fuzz.cc ${CMAKE_SOURCE_DIR}/utility/regex.cc
  LIBS tovra_foundation)
