// Plain notices and backtrace printing that work before, and independently
// of, the diagnostic context: the assertion reporter uses them at any time,
// and the diagnostics engine reuses them for its internal-error exit.
#ifndef UTILITY_DIAGNOSTIC_NOTICE_H
#define UTILITY_DIAGNOSTIC_NOTICE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes the printf-style text to the stream with vfprintf and nothing else
// (no prefix, no newline).  When the stream is standard error and
// write_notice_silenced_hook says that standard error carries machine-readable
// output, nothing is written.
void write_notice (FILE *stream, const char *format, ...)
  __attribute__ ((format (printf, 2, 3)));

// Writes TEXT and a newline to the stream in one write call when the stream
// has a descriptor (so that a long text on unbuffered standard error is not
// written piece by piece), silenced like write_notice.
void write_notice_line (FILE *stream, const char *text);

// Installed by the diagnostics engine: true while a JSON or SARIF format owns
// standard error.  Null (never silenced) until then.
extern bool (*write_notice_silenced_hook) (void);

// Base name of the diagnostics engine's main source file.  While no frame has
// been printed yet, frames from that file are the engine's own and are
// skipped.  The engine may set this to the base name of its own __FILE__.
extern const char *backtrace_engine_source_name;

// Frame callback of bt_full_backtrace.  DATA points to an int frame counter
// that starts at 0.  Prints "0x%lx %s\n\t%s:%d\n" to standard error, at most
// 20 frames, and stops at the program's main function.  Returns 0 to go on
// and 1 to stop.
int print_backtrace_frame (void *data, uintptr_t pc, const char *filename,
                           int lineno, const char *function);

// Error callback of the backtrace library: prints "MSG[: errno text]\n" to
// standard error; negative error numbers (information only) are ignored.
void report_backtrace_error (void *data, const char *msg, int errnum);

// Creates a backtrace state for the running program (errors reported through
// report_backtrace_error) and walks the stack with print_backtrace_frame,
// passing SKIP to bt_full_backtrace.  Returns the frame counter: the number of
// frames counted, 0 when no state could be created.
int print_stack_backtrace (int skip);

#endif
