# The preprocessor library's directives: dispatch and the conditionals,
# #include/#line and linemarkers, directives run from text (-D, -U, -A)
# with the assertions, and directives-only processing.
list(APPEND TOVRA_PREPROCESSOR_SOURCES
  libprevex/directives.cc
  libprevex/directives-include.cc
  libprevex/text-directives.cc
  libprevex/directives-only.cc
)
