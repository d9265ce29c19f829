# The preprocessor library's macros: definitions and their comparison and
# textual form, the macro expander with its contexts and virtual
# locations, and the built-in macros.
list(APPEND TOVRA_PREPROCESSOR_SOURCES
  libprevex/macro-define.cc
  libprevex/macro-expand.cc
  libprevex/builtins.cc
)
