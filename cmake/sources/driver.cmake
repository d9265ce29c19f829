# The driver core shared by pellar and quillan: main sequence, command
# processing, search prefixes, child execution, environment, temporary
# files, the spec language and spec files, and the AArch64 target part.
# The language parts (tovra/cp/pellarspec.cc for pellar) and the program
# entry are linked into each program, not into this library.
list(APPEND TOVRA_DRIVER_SOURCES
  tovra/tovra.cc
  tovra/driver-options.cc
  tovra/driver-common.cc
  tovra/driver-prefixes.cc
  tovra/driver-env.cc
  tovra/driver-execute.cc
  tovra/driver-print.cc
  tovra/driver-multilib.cc
  tovra/driver-report-bug.cc
  tovra/spec.cc
  tovra/spec-braces.cc
  tovra/spec-files.cc
  tovra/spec-functions.cc
  tovra/common/config/aarch64/aarch64-common.cc
  tovra/config/aarch64/driver-aarch64.cc)
