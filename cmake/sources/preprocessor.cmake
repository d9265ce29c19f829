# The preprocessor library: the instance and its initialisation, the string
# pool, token memory and spelling, input buffers and line cleaning, and the
# reader of whole source files converted to UTF-8.  unbuilt.cc stands in for
# the parts not written yet.
list(APPEND TOVRA_PREPROCESSOR_SOURCES
  libprevex/files.cc
  libprevex/init.cc
  libprevex/symtab.cc
  libprevex/token-memory.cc
  libprevex/token-spelling.cc
  libprevex/line-clean.cc
  libprevex/buffers.cc
  libprevex/unbuilt.cc
)
