# Reads arbitrary bytes as a main file through a preprocessor instance, in
# token mode or directives-only mode, with includes limited to a scratch
# tree; the first two bytes pick the language and the settings.  Seed
# corpus: tests/preprocessor-directives/fuzz-corpus; findings are kept
# there and replayed by the directive tests.  Run by hand, e.g.
#   build-fuzz/fuzz/directives_fuzzer -max_total_time=900 -max_len=4096 \
#     corpus-dir tests/preprocessor-directives/fuzz-corpus
tovra_add_fuzzer(directives_fuzzer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/directives-fuzzer.cc
  LIBS tovra_preprocessor tovra_locations)
