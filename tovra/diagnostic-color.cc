// Colour table, TOVRA_COLORS parsing and the colour and hyperlink rules.

#include "tovra/diagnostic-color.h"
#include "tovra/diagnostic-url.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "utility/check.h"
#include "utility/checked-alloc.h"

// Builds a row from a string literal NAME: its length comes from sizeof minus the terminating NUL,
// and OWNED starts at 0 so the built-in START text is never freed.
#define ROW(NAME, START)                                                       \
  {                                                                            \
    NAME, const_cast<char *> (START), sizeof (NAME) - 1, 0                     \
  }

// The built-in start texts, in table order; color_table_reset_defaults
// copies them back.
static const char *const default_starts[COLOR_TABLE_ROWS] = {
  "\33[01;31m\33[K", "\33[01;35m\33[K", "\33[01;36m\33[K", "\33[32m\33[K",
  "\33[34m\33[K",    "\33[01m\33[K",    "\33[01m\33[K",    "\33[01;36m\33[K",
  "\33[01;32m\33[K", "\33[35m\33[K",    "\33[32m\33[K",    "\33[31m\33[K",
  "\33[01m\33[K",    "\33[36m\33[K",    "\33[31m\33[K",    "\33[32m\33[K",
  "\33[01;32m\33[K",
};

// Rows must stay in the same order as default_starts, because color_table_reset_defaults copies by
// index. The final row with a null name ends every scan of the table.
color_cap color_table[COLOR_TABLE_ROWS + 1] = {
  ROW ("error", "\33[01;31m\33[K"),      ROW ("warning", "\33[01;35m\33[K"),
  ROW ("note", "\33[01;36m\33[K"),       ROW ("range1", "\33[32m\33[K"),
  ROW ("range2", "\33[34m\33[K"),        ROW ("locus", "\33[01m\33[K"),
  ROW ("quote", "\33[01m\33[K"),         ROW ("path", "\33[01;36m\33[K"),
  ROW ("fnname", "\33[01;32m\33[K"),     ROW ("targs", "\33[35m\33[K"),
  ROW ("fixit-insert", "\33[32m\33[K"),  ROW ("fixit-delete", "\33[31m\33[K"),
  ROW ("diff-filename", "\33[01m\33[K"), ROW ("diff-hunk", "\33[36m\33[K"),
  ROW ("diff-delete", "\33[31m\33[K"),   ROW ("diff-insert", "\33[32m\33[K"),
  ROW ("type-diff", "\33[01;32m\33[K"),  {nullptr, nullptr, 0, 0}};

#undef ROW

static color_cap *
find_color (const char *name, size_t len)
{
  // Linear search up to the null-name row. Both length and bytes must match, so a prefix such as
  // "err" (length 3) never finds "error".
  for (color_cap *cap = color_table; cap->name; cap++)
    if (cap->name_len == len && memcmp (cap->name, name, len) == 0)
      return cap;
  return nullptr;
}

static void
set_color_start (color_cap *cap, char *start, bool owned)
{
  // Only texts allocated from TOVRA_COLORS are freed; built-in literals are just overwritten.
  if (cap->owned)
    free (cap->start);
  cap->start = start;
  cap->owned = owned;
}

void
color_table_reset_defaults ()
{
  for (int i = 0; i < COLOR_TABLE_ROWS; i++)
    set_color_start (&color_table[i], const_cast<char *> (default_starts[i]),
                     false);
}

// Items are NAME=VALUE separated by ':', VALUE made of digits and ';'.
// Reading stops at the first malformed item; what was read before stays.
bool
parse_colors_env ()
{
  const char *p = getenv ("TOVRA_COLORS");
  if (p == nullptr)
    return true;
  if (*p == '\0')
    return false;

  // NAME marks the start of the current item. VALUE is the byte after its '=', or null while no
  // '=' has been seen yet.
  const char *name = p;
  const char *value = nullptr;
  for (;; p++)
    {
      if (*p == ':' || *p == '\0')
        {
          // An item with no '=' is skipped and reading goes on; in "error:warning=01" the first
          // item "error" changes nothing.
          if (value)
            {
              // Length from the item start to just before the '='; for "warning=01;35" that is 7.
              size_t name_len = (size_t) (value - 1 - name);
              color_cap *cap = find_color (name, name_len);
              // Names not in the table are ignored without ending the scan.
              if (cap)
                {
                  size_t value_len = (size_t) (p - value);
                  // Room for the 2-byte prefix, the value and the 5 bytes of "m\33[K" with its
                  // NUL; the value "01;32" becomes "\33[01;32m\33[K".
                  char *start = (char *) malloc_or_die (value_len + 8);
                  memcpy (start, "\33[", 2);
                  memcpy (start + 2, value, value_len);
                  memcpy (start + 2 + value_len, "m\33[K", 5);
                  set_color_start (cap, start, true);
                }
            }
          // The end of the text ends the last item only after that item has been applied.
          if (*p == '\0')
            return true;
          name = p + 1;
          value = nullptr;
        }
      else if (value == nullptr)
        {
          if (*p == '=')
            {
              // An '=' at the very start of an item gives an empty name and ends reading, keeping
              // what was applied before.
              if (p == name)
                return true;
              value = p + 1;
            }
        }
      else if (!((*p >= '0' && *p <= '9') || *p == ';'))
        return true;
    }
}

// Standard error is a terminal that can show escapes.
static bool
stderr_is_capable_terminal ()
{
  const char *term = getenv ("TERM");
  // TERM must be set and not "dumb", and standard error must be a tty. determine_url_format relies
  // on this when it compares TERM without a null test.
  return term && strcmp (term, "dumb") != 0 && isatty (STDERR_FILENO);
}

bool
colorize_init (int rule)
{
  switch (rule)
    {
    case COLORIZE_NEVER:
      return false;
    case COLORIZE_ALWAYS:
      return parse_colors_env ();
    case COLORIZE_AUTO:
      // Automatic colour needs a capable terminal before TOVRA_COLORS is even read, so an unusable
      // terminal leaves the table untouched.
      if (!stderr_is_capable_terminal ())
        return false;
      return parse_colors_env ();
    default:
      tovra_unreachable ();
    }
}

const char *
color_start (bool show_color, const char *name, size_t len)
{
  if (!show_color || name == nullptr)
    return "";
  color_cap *cap = find_color (name, len);
  return cap ? cap->start : "";
}

const char *
color_start (bool show_color, const char *name)
{
  return color_start (show_color, name, name ? strlen (name) : 0);
}

const char *
color_stop (bool show_color)
{
  return show_color ? SGR_COLOR_STOP : "";
}

const char *
kind_color_name (int kind)
{
  static const char *const names[16] = {
    nullptr, nullptr, "error", "error", "error", "error", "warning", "warning",
    "note",  "note",  "path",  nullptr, nullptr, nullptr, "error",   nullptr,
  };
  // The table has exactly 16 entries, so the check keeps the index inside it.
  tovra_check (kind >= 0 && kind < 16);
  return names[kind];
}

diagnostic_url_format
url_format_from_env ()
{
  // TOVRA_URLS wins over TERM_URLS. With neither set, or with any value other than empty, "no" or
  // "st", the BEL form is used.
  const char *value = getenv ("TOVRA_URLS");
  if (value == nullptr)
    value = getenv ("TERM_URLS");
  if (value == nullptr)
    return URL_FORMAT_BEL;
  if (*value == '\0' || strcmp (value, "no") == 0)
    return URL_FORMAT_NONE;
  if (strcmp (value, "st") == 0)
    return URL_FORMAT_ST;
  return URL_FORMAT_BEL;
}

diagnostic_url_format
determine_url_format (int rule)
{
  switch (rule)
    {
    case COLORIZE_NEVER:
      return URL_FORMAT_NONE;
    case COLORIZE_ALWAYS:
      return url_format_from_env ();
    case COLORIZE_AUTO:
      {
        // The checks run in order: no capable terminal, a COLORTERM naming one of two terminals,
        // an explicit URL variable, then TERM of xterm or linux without COLORTERM. Only the rest
        // fall back to url_format_from_env.
        if (!stderr_is_capable_terminal ())
          return URL_FORMAT_NONE;
        const char *colorterm = getenv ("COLORTERM");
        // Terminals known to print the raw sequences.
        if (colorterm
            && (strcmp (colorterm, "xfce4-terminal") == 0
                || strcmp (colorterm, "gnome-terminal") == 0))
          return URL_FORMAT_NONE;
        if (getenv ("TOVRA_URLS") || getenv ("TERM_URLS"))
          return url_format_from_env ();
        const char *term = getenv ("TERM");
        // TERM is non-null here because stderr_is_capable_terminal returned true.
        if (colorterm == nullptr
            && (strcmp (term, "xterm") == 0 || strcmp (term, "linux") == 0))
          return URL_FORMAT_NONE;
        return url_format_from_env ();
      }
    default:
      tovra_unreachable ();
    }
}

const char *
url_terminator (diagnostic_url_format format)
{
  // URL_FORMAT_NONE has no terminator and reaches the unreachable check, so callers must test for
  // it first.
  switch (format)
    {
    case URL_FORMAT_ST:
      return "\33\\";
    case URL_FORMAT_BEL:
      return "\a";
    default:
      tovra_unreachable ();
    }
}

const char *
get_end_url_string (diagnostic_url_format format)
{
  // Closes an open hyperlink with an empty URL, using the same terminator as url_terminator; NONE
  // gives the empty text.
  switch (format)
    {
    case URL_FORMAT_NONE:
      return "";
    case URL_FORMAT_ST:
      return "\33]8;;\33\\";
    case URL_FORMAT_BEL:
      return "\33]8;;\a";
    default:
      tovra_unreachable ();
    }
}
