# Lexes arbitrary bytes to the end of the input through a preprocessor
# instance, over every language row and a few settings picked by the first
# two bytes.  Seed corpus: tests/preprocessor-lexer/fuzz-corpus; findings
# are kept there and replayed by the lexer tests.  Run by hand, e.g.
#   build-fuzz/fuzz/lexer_fuzzer -max_total_time=1200 -max_len=4096 \
#     corpus-dir tests/preprocessor-lexer/fuzz-corpus
tovra_add_fuzzer(lexer_fuzzer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/lexer-fuzzer.cc
  LIBS tovra_preprocessor tovra_locations)
