// Terminal hyperlinks in diagnostics: the OSC 8 styles a printer can write
// and the rules (never, always, automatic from the environment) that pick
// one.  The sequences themselves are written by the pretty printer.
#ifndef TOVRA_DIAGNOSTIC_URL_H
#define TOVRA_DIAGNOSTIC_URL_H

#include "tovra/diagnostic-color.h"

// How a printer writes hyperlinks: not at all, or as OSC 8 sequences
// ended by ST (ESC \) or by BEL.
enum diagnostic_url_format : unsigned
{
  URL_FORMAT_NONE = 0,
  URL_FORMAT_ST = 1,
  URL_FORMAT_BEL = 2
};

// The hyperlink style for RULE (a diagnostic_color_rule); automatic
// looks at TERM, COLORTERM, TOVRA_URLS, TERM_URLS and whether standard
// error is a terminal.  An unknown rule fails an internal check.
diagnostic_url_format determine_url_format (int rule);

// The style asked for by TOVRA_URLS, else TERM_URLS: unset gives BEL,
// empty or "no" none, "st" ST, anything else BEL.
diagnostic_url_format url_format_from_env ();

// The texts that start a link to URL and end the current link in
// FORMAT.  Internal check for a format that is not one of the three.
const char *url_terminator (diagnostic_url_format format);
const char *get_end_url_string (diagnostic_url_format format);

#endif
