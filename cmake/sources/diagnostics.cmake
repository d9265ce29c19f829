# The pretty printer, message formatting, colours and hyperlinks.
list(APPEND TOVRA_DIAGNOSTICS_SOURCES
  tovra/diagnostic-color.cc
  tovra/diagnostic-env.cc
  tovra/pretty-print.cc
  tovra/pretty-print-format.cc)
