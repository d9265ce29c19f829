# JSON values, the JSON and SARIF output formats and the edit context with
# its unified diffs.
list(APPEND TOVRA_DIAGNOSTICS_SOURCES
  tovra/json.cc
  tovra/edit-context.cc
  tovra/diagnostic-format-json.cc
  tovra/diagnostic-format-sarif.cc)
