list(APPEND TOVRA_BACKTRACE_SOURCES
  backtrace/alloc.cc
  backtrace/checksums.cc
  backtrace/compressed.cc
  backtrace/debug-files.cc
  backtrace/dwarf-lines.cc
  backtrace/dwarf-lookup.cc
  backtrace/dwarf-read.cc
  backtrace/dwarf-units.cc
  backtrace/elf.cc
  backtrace/files.cc
  backtrace/inflate.cc
  backtrace/state.cc
  backtrace/xz.cc
  backtrace/zstd.cc)
