# The diagnostic context and its entry points, the text output format, the
# quoting of source lines, paths and metadata, and the self-test support.
list(APPEND TOVRA_DIAGNOSTICS_SOURCES
  tovra/diagnostic.cc
  tovra/diagnostic-text.cc
  tovra/diagnostic-show-locus.cc
  tovra/diagnostic-theme.cc)
# strip_build_prefix shortens paths against the engine's own source path.
set_source_files_properties(${CMAKE_SOURCE_DIR}/tovra/diagnostic.cc PROPERTIES
  COMPILE_DEFINITIONS "TOVRA_ENGINE_SOURCE_PATH=\"${CMAKE_SOURCE_DIR}/tovra/diagnostic.cc\"")
list(APPEND TOVRA_DIAGNOSTICS_SOURCES
  tovra/diagnostic-path.cc
  tovra/selftest.cc)
