# Literal interpretation with its escapes and universal character names,
# identifier characters and the Unicode character names.  The tables come
# from libprevex/unicode/gen-ucnid-tables.py (committed output).
list(APPEND TOVRA_LOCATIONS_SOURCES
  libprevex/charset-literals.cc
  libprevex/ucn.cc
  libprevex/identifiers.cc
)
