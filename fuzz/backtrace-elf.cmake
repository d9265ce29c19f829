# libFuzzer target for the backtrace library's ELF and DWARF readers: each
# input is an object file, read and resolved through the whole lookup
# (seeds: fuzz/corpus/backtrace-elf, made by fuzz/make-backtrace-elf-corpus.sh;
# findings: fuzz/corpus/backtrace-elf-findings; both replayed by
# tests/backtrace).  All the library's sources are compiled into the target
# so that they get the fuzzer's coverage instrumentation; in the two that
# map memory, mmap and munmap are renamed to the target's own, which
# release after each input what the library keeps for good.  Run by hand:
#   build-fuzz/fuzz/backtrace_elf_fuzzer -max_total_time=1200 -timeout=10 \
#     -max_len=65536 corpus-dir fuzz/corpus/backtrace-elf
set(_bt_elf_fuzz_sources)
foreach(_s IN LISTS TOVRA_BACKTRACE_SOURCES)
  list(APPEND _bt_elf_fuzz_sources ${CMAKE_SOURCE_DIR}/${_s})
endforeach()
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/backtrace/alloc.cc ${CMAKE_SOURCE_DIR}/backtrace/elf.cc
  PROPERTIES COMPILE_DEFINITIONS "mmap=bt_fuzz_mmap;munmap=bt_fuzz_munmap")
tovra_add_fuzzer(backtrace_elf_fuzzer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/backtrace-elf-fuzzer.cc ${_bt_elf_fuzz_sources})
