# The pretty printer, message formatting, colours and hyperlinks, and the
# range-checked numbers read from the environment (COLUMNS).  Below text art,
# the diagnostics engine and the option machinery, which all print through it.
list(APPEND TOVRA_PRINTER_SOURCES
  tovra/diagnostic-color.cc
  tovra/diagnostic-env.cc
  tovra/pretty-print.cc
  tovra/pretty-print-format.cc)
