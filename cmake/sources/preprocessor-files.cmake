# The preprocessor library's source files: the cached include search with
# remap files and precompiled headers, the stacking of files with the
# once-only and include-guard bookkeeping, and the include chains built
# from the include options.  (files.cc, the file entries and the reading of
# files, is listed with the library's core.)
list(APPEND TOVRA_PREPROCESSOR_SOURCES
  libprevex/files-read.cc
  libprevex/files-search.cc
  libprevex/files-stack.cc
  libprevex/include-chains.cc
)
