# Option machinery: common option handling, the generated implications and
# the preprocessor settings mirror, help output, option finishing, and the
# recorded command line with the saved-options text.
list(APPEND TOVRA_OPTIONS_SOURCES
  tovra/opts/implications.cc
  tovra/opts/saved.cc
  tovra/opts/common-handler.cc
  tovra/opts/help.cc
  tovra/opts/finish.cc)
