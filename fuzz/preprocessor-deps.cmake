# Restores saved dependency lists (the part of a precompiled header that
# lists its dependencies) from arbitrary bytes, and checks that what is
# accepted saves and restores unchanged and writes valid JSON.  The
# dependency writer's source is compiled into the target for coverage; the
# tests' strict JSON reader checks the documents.  Seed corpus:
# tests/preprocessor-deps/fuzz-corpus (first byte: stream kind and own
# name; then a saved list).  Run by hand, e.g.
#   build-fuzz/fuzz/deps_restore_fuzzer -max_total_time=600 -max_len=4096 \
#     corpus-dir tests/preprocessor-deps/fuzz-corpus
tovra_add_fuzzer(deps_restore_fuzzer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/deps-restore-fuzzer.cc
          ${CMAKE_SOURCE_DIR}/libprevex/mkdeps.cc
          ${CMAKE_SOURCE_DIR}/tests/preprocessor-deps/strict-json.cc
  LIBS tovra_locations)
target_include_directories(deps_restore_fuzzer PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/preprocessor-deps)
