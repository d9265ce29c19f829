# Evaluates arbitrary bytes as the expression of an #if line, over every
# language row, four precisions and a few settings picked by the first two
# bytes.  Seed corpus: tests/preprocessor-expr/fuzz-corpus; findings are
# kept there and replayed by the expression tests.  Run by hand, e.g.
#   build-fuzz/fuzz/expr_fuzzer -max_total_time=900 -max_len=4096 \
#     corpus-dir tests/preprocessor-expr/fuzz-corpus
tovra_add_fuzzer(expr_fuzzer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/expr-fuzzer.cc
  LIBS tovra_preprocessor tovra_locations)
