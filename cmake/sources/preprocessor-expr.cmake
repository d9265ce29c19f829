# The preprocessor library's numbers and #if expressions: classification of
# preprocessing numbers and their suffixes, integer values in double-word
# arithmetic, and the #if expression evaluator.
list(APPEND TOVRA_PREPROCESSOR_SOURCES
  libprevex/numbers.cc
  libprevex/expr.cc
)
