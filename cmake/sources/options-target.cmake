# The make jobserver client, and the target's common hook record with its
# option handler.
list(APPEND TOVRA_OPTIONS_SOURCES
  tovra/opts/jobserver.cc
  tovra/opts/target-hooks.cc)
