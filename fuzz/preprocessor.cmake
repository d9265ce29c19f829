# Preprocesses arbitrary bytes as a main file with nested includes from a
# small tree served from memory, under settings picked by the first four
# bytes.  Seed corpus: fuzz/corpus/preprocessor (made from the test
# fixtures by fuzz/make-preprocessor-corpus.py); findings are kept in
# fuzz/corpus/preprocessor-findings.  Both are replayed by the tests in
# tests/preprocessor-fuzz.  Run by hand, e.g.
#   build-fuzz/fuzz/preprocessor_fuzzer -max_total_time=1800 -max_len=4096 \
#     -timeout=10 corpus-dir fuzz/corpus/preprocessor \
#     fuzz/corpus/preprocessor-findings
tovra_add_fuzzer(preprocessor_fuzzer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/preprocessor-fuzzer.cc
  LIBS tovra_preprocessor tovra_locations)
