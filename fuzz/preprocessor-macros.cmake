# Defines and expands macros from arbitrary bytes ("#define", "#undef" and
# "#if" lines handled as the directive code does).  Seed corpus:
# tests/preprocessor-macros/fuzz-corpus (first two bytes: language row and
# settings; then the source text).  Run by hand, e.g.
#   build-fuzz/fuzz/macro_fuzzer -max_total_time=600 -max_len=4096 \
#     corpus-dir tests/preprocessor-macros/fuzz-corpus
tovra_add_fuzzer(macro_fuzzer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/macro-fuzzer.cc
  LIBS tovra_preprocessor tovra_locations)
