list(APPEND TOVRA_FOUNDATION_SOURCES
  utility/regex.cc
)
