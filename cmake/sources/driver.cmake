# The driver core shared by pellar and quillan: main sequence, command
# processing, search prefixes, child execution, environment, temporary
# files, the spec language and spec files, and the AArch64 target part.
# The language parts (tovra/cp/pellarspec.cc for pellar) and the program
# entry are linked into each program, not into this library.
list(APPEND TOVRA_DRIVER_SOURCES
  tovra/tovra.cc
  tovra/driver/command-line.cc
  tovra/driver/common-options-link.cc
  tovra/driver/prefixes.cc
  tovra/driver/environment.cc
  tovra/driver/execute.cc
  tovra/driver/print.cc
  tovra/driver/multilib.cc
  tovra/driver/report-bug.cc
  tovra/driver/spec.cc
  tovra/driver/spec-braces.cc
  tovra/driver/spec-files.cc
  tovra/driver/spec-functions.cc
  tovra/driver/aarch64-extensions.cc
  tovra/driver/aarch64-native-cpu.cc)
