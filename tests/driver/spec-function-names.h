// The names of every spec function of the drivers, in the order of their
// table: the spec-function fault table must call each of them, and the
// unit test checks the list against the table itself.
#ifndef TESTS_DRIVER_SPEC_FUNCTION_NAMES_H
#define TESTS_DRIVER_SPEC_FUNCTION_NAMES_H

static const char *const all_spec_function_names[] = {
  "getenv",
  "if-exists",
  "if-exists-else",
  "if-exists-then-else",
  "sanitize",
  "replace-outfile",
  "remove-outfile",
  "version-compare",
  "include",
  "find-file",
  "find-plugindir",
  "print-asm-header",
  "compare-debug-dump-opt",
  "compare-debug-self-opt",
  "pass-through-libs",
  "dumps",
  "gt",
  "debug-level-gt",
  "dwarf-version-gt",
  "fortran-preinclude-file",
  "join",
  "local_cpu_detect",
  "rewrite_mcpu",
};

#endif
