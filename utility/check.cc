// The assertion reporter: every failed internal check ends here.
#include "utility/check.h"

#include <cstdio>
#include <cstdlib>

#include "backtrace/backtrace.h"
#include "utility/diagnostic-notice.h"

void (*assertion_report_hook) (const char *source_path, int line,
                               const char *function_name)
  = nullptr;

void
assertion_failed (const char *source_path, int line, const char *function_name)
{
  if (assertion_report_hook != nullptr)
    {
      assertion_report_hook (source_path, line, function_name);
      abort (); // The hook never returns; this only guards against one that
                // does.
    }
  // The diagnostic context does not exist yet: report on our own.
  write_notice (stderr, "internal compiler error: ");
  write_notice (stderr, "in %s, at %s:%d", function_name, source_path, line);
  write_notice (stderr, "\n");
  bt_state *state
    = bt_create_state (nullptr, 0, report_backtrace_error, nullptr);
  if (state != nullptr)
    {
      int counter = 0;
      bt_full_backtrace (state, 2, print_backtrace_frame,
                         report_backtrace_error, &counter);
    }
  abort ();
}
