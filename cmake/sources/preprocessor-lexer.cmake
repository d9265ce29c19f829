# The preprocessor library's token lexer: operators, identifiers, numbers
# and comments; character, string and raw string literals; bidirectional
# control characters; token fetching with module control lines.
list(APPEND TOVRA_PREPROCESSOR_SOURCES
  libprevex/lex.cc
  libprevex/lex-literals.cc
  libprevex/bidi.cc
  libprevex/token-fetch.cc
)
# Substring locations of string literals, recomputed from the source with
# the preprocessor's string interpreter (part of the locations library).
list(APPEND TOVRA_LOCATIONS_SOURCES
  tovra/string-concat.cc
)
