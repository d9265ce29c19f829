list(APPEND TOVRA_DEMANGLE_SOURCES
  utility/demangle.cc
  utility/demangle-print.cc)
