# The preprocessor library's dependency output: make rules, the JSON
# module-dependency document, and the dependency list of precompiled headers.
list(APPEND TOVRA_PREPROCESSOR_SOURCES
  libprevex/mkdeps.cc
)
