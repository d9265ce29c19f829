list(APPEND TOVRA_BACKTRACE_SOURCES
  backtrace/alloc.cc
  backtrace/dwarf-lines.cc
  backtrace/dwarf-lookup.cc
  backtrace/dwarf-read.cc
  backtrace/dwarf-units.cc
  backtrace/elf.cc
  backtrace/files.cc
  backtrace/state.cc)
