# The preprocessor library's pragmas: the registry of pragma names and
# namespaces, the #pragma handler with the built-in pragmas, and the
# _Pragma operator.
list(APPEND TOVRA_PREPROCESSOR_SOURCES
  libprevex/pragmas.cc
)
