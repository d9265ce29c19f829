# The make jobserver client.
list(APPEND TOVRA_OPTIONS_SOURCES tovra/opts/jobserver.cc)
