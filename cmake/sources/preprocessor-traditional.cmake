# The preprocessor library's traditional mode: the logical-line scanner,
# definitions kept as text and textual macro replacement.
list(APPEND TOVRA_PREPROCESSOR_SOURCES
  libprevex/traditional.cc
)
