// Plain notices and the frame printer of backtraces (see diagnostic-notice.h).
#include "utility/diagnostic-notice.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>

#include "backtrace/backtrace.h"
#include "utility/checked-alloc.h"
#include "utility/demangle.h"

// Writes notices to a stream and prints a filtered, demangled stack backtrace to standard error;
// any notice aimed at standard error is dropped while write_notice_silenced_hook returns true.
// print_stack_backtrace creates a backtrace state and walks the frames with print_backtrace_frame,
// and the two share an int counter through the data pointer. Until the first frame is counted,
// frames from the engine's source file or the assertion reporter are skipped. At most 20 frames
// are printed, and the walk stops at an outermost function such as main.
bool (*write_notice_silenced_hook) (void) = nullptr;
const char *backtrace_engine_source_name = "diagnostic.cc";

void
write_notice (FILE *stream, const char *format, ...)
{
  if (stream == stderr && write_notice_silenced_hook
      && write_notice_silenced_hook ())
    return;
  va_list args;
  va_start (args, format);
  vfprintf (stream, format, args);
  va_end (args);
}

void
write_notice_line (FILE *stream, const char *text)
{
  if (stream == stderr && write_notice_silenced_hook
      && write_notice_silenced_hook ())
    return;
  // Flushing first sends text already buffered in the stream before this line, so the line cannot
  // overtake it.
  fflush (stream);
  int fd = fileno (stream);
  // Without a descriptor the line goes through stdio instead of writev.
  if (fd < 0)
    {
      fputs (text, stream);
      fputc ('\n', stream);
      return;
    }
  iovec pieces[2] = {{const_cast<char *> (text), strlen (text)},
                     {const_cast<char *> ("\n"), 1}};
  iovec *v = pieces;
  int count = 2;
  while (count > 0)
    {
      ssize_t done = writev (fd, v, count);
      if (done < 0)
        {
          // An interrupted call wrote nothing, so the same pieces are retried.
          if (errno == EINTR)
            continue;
          return;
        }
      // What a partial write left, from where it stopped.
      while (count > 0 && (size_t) done >= v->iov_len)
        {
          done -= (ssize_t) v->iov_len;
          v++;
          count--;
        }
      // Example: pieces of 10 and 1 bytes with 7 written leave the first piece holding its last 3
      // bytes and count still 2.
      if (count > 0)
        {
          v->iov_base = static_cast<char *> (v->iov_base) + done;
          v->iov_len -= (size_t) done;
        }
    }
}

static const char *
last_component (const char *path)
{
  const char *slash = strrchr (path, '/');
  return slash ? slash + 1 : path;
}

// Frames at and above these functions are of no interest in a report.
static bool
is_outermost_function (const char *name)
{
  static const char *const names[]
    = {"main", "toplev::main", "execute_one_pass", "compile_file"};
  for (const char *stop : names)
    {
      size_t n = strlen (stop);
      // The name must end, or its parameter list begin, right after the match, so "main" and
      // "main(int, char**)" stop the walk but "mainloop" does not.
      if (strncmp (name, stop, n) == 0 && (name[n] == '\0' || name[n] == '('))
        return true;
    }
  return false;
}

int
print_backtrace_frame (void *data, uintptr_t pc, const char *filename,
                       int lineno, const char *function)
{
  int *counter = static_cast<int *> (data);
  // Frames with neither a file nor a function are passed over without being counted.
  if (filename == nullptr && function == nullptr)
    return 0;
  // The reporting machinery itself (the engine and the assertion reporter)
  // sits above the first frame of interest.
  if (*counter == 0 && filename != nullptr
      && ((backtrace_engine_source_name != nullptr
           && strcmp (last_component (filename),
                      last_component (backtrace_engine_source_name))
                == 0)
          || strcmp (filename, "utility/check.cc") == 0))
    return 0;
  // Once 20 frames have been counted, returning 1 ends the walk.
  if (*counter >= 20)
    return 1;
  ++*counter;
  if (function == nullptr)
    {
      fprintf (stderr, "0x%lx %s\n\t%s:%d\n", (unsigned long) pc, "???",
               filename, lineno);
      return 0;
    }
  // demangle_symbol returns null for a name that is not mangled, such as a plain C name, and the
  // raw name is then printed.
  char *demangled = demangle_symbol (function, DM_PARAMS | DM_QUALIFIERS
                                                 | DM_VERBOSE | DM_V3);
  const char *name = demangled ? demangled : function;
  // The outermost frame has already been counted but is not printed.
  if (is_outermost_function (name))
    {
      free (demangled);
      return 1;
    }
  fprintf (stderr, "0x%lx %s\n\t%s:%d\n", (unsigned long) pc, name,
           filename ? filename : "???", lineno);
  free (demangled);
  return 0;
}

void
report_backtrace_error (void *, const char *msg, int errnum)
{
  if (errnum < 0)
    return;
  fprintf (stderr, "%s%s%s\n", msg, errnum == 0 ? "" : ": ",
           errnum == 0 ? "" : describe_errno (errnum));
}

int
print_stack_backtrace (int skip)
{
  int counter = 0;
  bt_state *state
    = bt_create_state (nullptr, 0, report_backtrace_error, nullptr);
  if (state != nullptr)
    bt_full_backtrace (state, skip, print_backtrace_frame,
                       report_backtrace_error, &counter);
  // The counter stays 0 when no backtrace state could be created.
  return counter;
}
