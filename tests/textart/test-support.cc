// Helpers shared by the text-art tests.
#include "test-support.h"

#include <cstdio>
#include <unistd.h>

#include "utility/check.h"

std::string
canvas_text (const text_art::canvas &c, bool color, diagnostic_url_format url,
             const char *prefix)
{
  // A fresh printer per call carries the requested colour and URL settings.
  pretty_printer pp;
  pp.show_color = color;
  pp.url_format = url;
  c.write_to_pp (&pp, prefix);
  return pp_formatted_text (&pp);
}

static void
exiting_reporter (const char *source_path, int line, const char *function)
{
  fprintf (stderr, "check: in %s, at %s:%d\n", function, source_path, line);
  fflush (stderr);
  // _exit ends the process at once, skipping atexit handlers and stdio flushing, hence the fflush
  // above.
  _exit (4);
}

void
install_exiting_check_reporter ()
{
  assertion_report_hook = exiting_reporter;
}

std::string
check_regex (const char *function, const char *file, int line)
{
  // Matches the text exiting_reporter prints to stderr.
  return std::string ("check: in ") + function + ", at " + file + ":"
         + std::to_string (line);
}
