// Internal consistency checks.  A failed check ends in assertion_failed,
// which raises an internal error through the diagnostics engine once that
// is set up, and otherwise prints the position with a backtrace and aborts.
#ifndef UTILITY_CHECK_H
#define UTILITY_CHECK_H

[[noreturn]] void assertion_failed (const char *source_path, int line,
                                    const char *function_name);

// Installed by the diagnostics engine when its context is set up: reports
// "in FUNC, at FILE:LINE" as an internal error and never returns.  While it
// is null the reporter prints the text itself and aborts.
extern void (*assertion_report_hook) (const char *source_path, int line,
                                      const char *function_name);

// Source paths are compiled relative to the source tree (see the build's
// -fmacro-prefix-map), so __FILE__ reads like "tovra/vec.h".
#define tovra_check(EXPR)                                                      \
  ((EXPR) ? (void) 0 : assertion_failed (__FILE__, __LINE__, __func__))
#define tovra_unreachable() assertion_failed (__FILE__, __LINE__, __func__)
// A check in a helper that reports under the name of the function it is a
// step of (FUNC, a string), so that splitting a function into named steps
// keeps the names its internal errors print.
#define tovra_check_in(FUNC, EXPR)                                             \
  ((EXPR) ? (void) 0 : assertion_failed (__FILE__, __LINE__, FUNC))

#endif
