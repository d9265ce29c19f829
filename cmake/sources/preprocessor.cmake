# The preprocessor library: the instance and its initialisation, the string
# pool and the identifiers spelled with universal character names, token
# memory and spelling, input buffers and line cleaning, and file entries.
list(APPEND TOVRA_PREPROCESSOR_SOURCES
  libprevex/files.cc
  libprevex/init.cc
  libprevex/symtab.cc
  libprevex/ucn-identifier.cc
  libprevex/token-memory.cc
  libprevex/token-spelling.cc
  libprevex/line-clean.cc
  libprevex/buffers.cc
)
