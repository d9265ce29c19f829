# Spec files (self specs among their blocks) through pellar's main sequence
# in the process, with pretend children, under a command line picked by the
# first two bytes (see fuzz/driver-specs-fuzzer.cc).  The link wraps the
# exit, the start and wait of children and the file writes and removals
# (the same list as tests/driver/CMakeLists.txt).  Seeds:
# fuzz/corpus/driver-specs; findings: fuzz/corpus/driver-specs-findings;
# both replayed by driver_specs_fuzz_replay_test.  Run by hand, e.g.
#   build-fuzz/fuzz/driver_specs_fuzzer -max_total_time=1200 -max_len=4096 \
#     -timeout=20 -close_fd_mask=3 -detect_leaks=0 \
#     -dict=fuzz/driver-specs.dict corpus-dir \
#     fuzz/corpus/driver-specs fuzz/corpus/driver-specs-findings
set(_driver_specs_wraps exit atexit posix_spawn posix_spawnp wait4 waitpid
    open fopen unlink remove)
list(TRANSFORM _driver_specs_wraps PREPEND -Wl,--wrap=)
tovra_add_fuzzer(driver_specs_fuzzer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/driver-specs-fuzzer.cc
          ${CMAKE_SOURCE_DIR}/tovra/cp/pellarspec.cc
  LIBS tovra_driver tovra_preprocessor ${_driver_specs_wraps})
