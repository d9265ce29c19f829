# Option machinery: decoding of command lines, handling of decoded options,
# the options record's defaults and the optimisation levels, edit distance
# and option suggestions, option names and documentation links.
list(APPEND TOVRA_OPTIONS_SOURCES
  tovra/opts/decode.cc
  tovra/opts/handle.cc
  tovra/opts/levels.cc
  tovra/spellcheck.cc
  tovra/opt-suggestions.cc
  tovra/opts/urls.cc)
