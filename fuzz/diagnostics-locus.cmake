# Reports diagnostics with ranges, labels, fix-it hints and columns given
# apart from their locations on arbitrary source lines, under the display
# settings the first bytes pick, through the text, JSON and SARIF formats
# and the edit context.  Seeds: fuzz/corpus/diagnostic-locus; findings are
# kept in fuzz/corpus/diagnostic-locus-findings.  Both are replayed by the
# tests in tests/diagnostics-context.  Run by hand, e.g.
#   build-fuzz/fuzz/diagnostic_locus_fuzzer -max_total_time=900 \
#     -max_len=2048 corpus-dir fuzz/corpus/diagnostic-locus \
#     fuzz/corpus/diagnostic-locus-findings
tovra_add_fuzzer(diagnostic_locus_fuzzer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/diagnostic-locus-fuzzer.cc
  LIBS tovra_diagnostics)
