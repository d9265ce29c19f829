# The preprocessor library.  So far: the reader of whole source files
# converted to UTF-8, which the source-file cache uses for files in a named
# character set.
list(APPEND TOVRA_PREPROCESSOR_SOURCES
  libprevex/files.cc
)
