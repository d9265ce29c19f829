# libFuzzer target for the backtrace library's zstd decoder.  The decoders'
# sources are compiled into the target itself so that they get the fuzzer's
# coverage instrumentation; the rest (allocator, state) comes from the
# library.
tovra_add_fuzzer(backtrace_zstd_fuzzer
  SOURCES ${CMAKE_SOURCE_DIR}/fuzz/backtrace-decoders-fuzzer.cc
          ${CMAKE_SOURCE_DIR}/backtrace/checksums.cc
          ${CMAKE_SOURCE_DIR}/backtrace/inflate.cc
          ${CMAKE_SOURCE_DIR}/backtrace/xz.cc
          ${CMAKE_SOURCE_DIR}/backtrace/zstd.cc
  LIBS tovra_backtrace)
target_compile_definitions(backtrace_zstd_fuzzer PRIVATE BT_FUZZ_DECODER=2)
