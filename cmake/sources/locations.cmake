# Source locations and character sets: line maps, rich locations,
# character-set conversion, display width, diagnostic forwarding, location
# expansion and the source-file cache.
list(APPEND TOVRA_LOCATIONS_SOURCES
  libprevex/line-map.cc
  libprevex/rich-location.cc
  libprevex/charset.cc
  libprevex/errors.cc
)
list(APPEND TOVRA_LOCATIONS_SOURCES
  tovra/input.cc
)
