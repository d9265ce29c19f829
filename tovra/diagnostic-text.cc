// The text output format: location prefixes, "In file included from"
// chains, the bracketed suffixes, the -Werror summary, diagrams, the caret
// width limit, and the parseable fix-it lines.
#include "tovra/diagnostic.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "tovra/diagnostic-env.h"
#include "tovra/diagnostic-theme.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

#ifndef TOVRA_CWE_HOST
// The default CWE host. get_cwe_url pastes this macro beside string literals, so any value defined
// at build time must itself be a string literal.
#define TOVRA_CWE_HOST "cwe.mitre.org"
#endif

// Returns "" when the kind has no colour name, so callers can print the result unconditionally
// around the kind text.
static const char *
kind_color_start (pretty_printer *pp, int kind)
{
  const char *name = kind_color_name (kind);
  return name ? color_start (pp->show_color, name) : "";
}

static const char *
kind_color_stop (pretty_printer *pp, int kind)
{
  const char *name = kind_color_name (kind);
  // Tested on the same name as kind_color_start, so a stop code is printed only where a start code
  // was.
  return name ? color_stop (pp->show_color) : "";
}

/* The text output format.  */

text_output_format::~text_output_format ()
{
  diagnostic_context *context = m_context;
  // The summary is printed only when at least one diagnostic was counted as a warning turned
  // error, and only while a printer still exists.
  if (context->kind_counts[KIND_WERROR] == 0 || context->printer == nullptr)
    return;
  const char *name = program_basename ? program_basename : "";
  // werror_requested picks the wording: "all warnings" when every warning was made an error,
  // "some" when only selected ones were.
  pp_print_plain (context->printer,
                  context->werror_requested
                    ? "%s: all warnings being treated as errors"
                    : "%s: some warnings being treated as errors",
                  name);
  pp_line_break_and_flush (context->printer);
}

void
text_output_format::on_begin_diagnostic (diagnostic_info *info)
{
  // Delegates to the context's replaceable starter hook; text_start_diagnostic below is one such
  // hook, and text_end_diagnostic pairs with it through on_end_diagnostic.
  m_context->text_starter (m_context, info);
}

void
text_output_format::on_end_diagnostic (diagnostic_info *info,
                                       diagnostic_kind entry_kind)
{
  m_context->text_finalizer (m_context, info, entry_kind);
}

void
text_output_format::on_diagram (const diagram &d)
{
  pretty_printer *pp = m_context->printer;
  // The prefix is taken off so that no canvas line is prefixed with the location, then put back
  // once the diagram is written.
  char *saved = pp_release_prefix (pp);
  pp_line_break (pp);
  // A diagram keeps its lines: wrapping would break its art.
  pp_wrapping_off no_wrapping (pp);
  // Every canvas row is indented by two spaces.
  write_canvas_to_pp (d.get_canvas (), pp, "  ");
  pp_line_break (pp);
  pp_replace_prefix (pp, saved);
  pp_flush_if_enabled (pp);
}

/* The default hooks.  */

void
text_start_diagnostic (diagnostic_context *context, diagnostic_info *info)
{
  // The include chain is printed first, from the message's first location, so its lines come
  // before the located message that the new prefix then heads.
  print_include_chain (context, get_location (info->message, 0));
  pp_replace_prefix (context->printer, diagnostic_build_prefix (context, info));
}

void
text_end_diagnostic (diagnostic_context *context, diagnostic_info *info,
                     diagnostic_kind)
{
  pretty_printer *pp = context->printer;
  // Same release-and-restore pattern as on_diagram, so the quoted source lines under the message
  // carry no prefix; a rich location is required.
  char *saved = pp_release_prefix (pp);
  pp_line_break (pp);
  tovra_check (info->richloc != nullptr);
  diagnostic_show_locus (context, *info->richloc, info->kind, pp);
  pp_replace_prefix (pp, saved);
  pp_flush_if_enabled (pp);
}

void
text_print_span_start (diagnostic_context *context, expanded_location s)
{
  char *text = location_text (context, s);
  pp_string (context->printer, text);
  free (text);
  pp_line_break (context->printer);
}

void
test_start_span (diagnostic_context *context, expanded_location s)
{
  // A fixed name makes test output independent of the real file path.
  s.file = "FILENAME";
  text_print_span_start (context, s);
}

/* Prefixes.  */

char *
diagnostic_build_prefix (diagnostic_context *context,
                         const diagnostic_info *info)
{
  // Kinds are indexes in the range 0 to 14; anything else is a fatal check.
  tovra_check (info->kind >= 0 && info->kind <= 14);
  // The prefix always uses the rich location's first location, e.g. "a.c:3:5:" followed by a space
  // and the coloured kind text.
  expanded_location s = info->richloc->expanded_location_at (0);
  char *where = location_text (context, s);
  pretty_printer *pp = context->printer;
  char *result = asprintf_or_die (
    "%s %s%s%s", where, kind_color_start (pp, info->kind),
    diagnostic_kind_text (info->kind), kind_color_stop (pp, info->kind));
  free (where);
  return result;
}

char *
location_text (diagnostic_context *context, expanded_location s)
{
  pretty_printer *pp = context->printer;
  const char *file = s.file;
  // A location without a file falls back to the program name, or to "" when that is unset.
  if (file == nullptr)
    file = program_basename ? program_basename : "";
  const char *line_col = "";
  // "<built-in>" locations show no line or column; other files get ":line" or ":line:col".
  if (strcmp (file, "<built-in>") != 0)
    {
      // -1 tells maybe_line_and_column to omit the column, e.g. "a.c:3:" instead of "a.c:3:5:".
      int column = context->show_column ? context->converted_column (s) : -1;
      line_col = maybe_line_and_column (s.line, column);
    }
  // File names come from the input (#line, line markers): their control
  // characters are shown escaped, never written to the terminal.
  char *shown = copy_escaping_controls (file);
  char *text
    = asprintf_or_die ("%s%s%s:%s", color_start (pp->show_color, "locus"),
                       shown, line_col, color_stop (pp->show_color));
  free (shown);
  return text;
}

char *
location_prefix_for_name (diagnostic_context *context, const char *name)
{
  pretty_printer *pp = context->printer;
  return asprintf_or_die ("%s%s:%s ", color_start (pp->show_color, "locus"),
                          name, color_stop (pp->show_color));
}

const char *
maybe_line_and_column (int line, int column)
{
  // The result points into this static buffer, so each call overwrites the last; callers must use
  // it before calling again, as print_include_chain does right away.
  static char buffer[32];
  if (line == 0)
    return "";
  // Line numbers are unsigned 32-bit values that the expanded location
  // carries in an int: they print as unsigned, so that lines past
  // 2147483647 (from line markers) do not come out negative.
  unsigned uline = (linenum_type) line;
  int n = column < 0
            ? snprintf (buffer, sizeof buffer, ":%u", uline)
            : snprintf (buffer, sizeof buffer, ":%u:%d", uline, column);
  // 32 bytes hold the longest case: ":" plus 10 digits, ":" plus 11 characters for a negative int,
  // and the terminator.
  tovra_check (n >= 0 && n < 32);
  return buffer;
}

int
diagnostic_context::converted_column (expanded_location s)
{
  // A column of zero or less means unknown and is reported as -1, meaning no column.
  if (s.column <= 0)
    return -1;
  int column;
  switch (column_unit)
    {
    case COLUMN_UNIT_DISPLAY:
      {
        tovra_check (source_file_cache != nullptr);
        cpp_char_column_policy policy (tabstop, cpp_wcwidth);
        column
          = location_compute_display_column (*source_file_cache, s, policy);
        // A display column that cannot be computed also becomes -1.
        if (column <= 0)
          return -1;
        break;
      }
    case COLUMN_UNIT_BYTE:
      column = s.column;
      break;
    default:
      assertion_failed (__FILE__, __LINE__, "convert_column_unit");
    }
  // Wide, so that no origin overflows; a column past INT_MAX shows as
  // INT_MAX rather than being lost.
  int64_t converted = (int64_t) column_origin + column - 1;
  return converted > INT_MAX ? INT_MAX : (int) converted;
}

/* Include chains.  */

bool
include_already_reported (diagnostic_context *context,
                          const ordinary_line_map *map)
{
  // Returning true stops the chain: the main file has no includer.
  if (MAIN_FILE_P (map))
    return true;
  if (map->reason == LC_RENAME)
    {
      // A rename map (such as one from #line) is first resolved to its includer's map; with none
      // there is nothing to report.
      map = linemap_includer_map (line_table, map);
      if (map == nullptr)
        return true;
    }
  // Module maps are never checked against the seen set, so module lines are always shown.
  if (map->reason == LC_MODULE)
    return false;
  if (context->includes_seen == nullptr)
    context->includes_seen = new location_hash_set (13);
  return context->includes_seen->add (map->included_from_loc);
}

void
print_include_chain (diagnostic_context *context, location_t loc)
{
  pretty_printer *pp = context->printer;
  // A pending newline is emitted even when no chain follows.
  if (pp->need_newline)
    {
      pp_line_break (pp);
      pp->need_newline = false;
    }
  if (loc <= BUILTINS_LOCATION || line_table == nullptr)
    return;
  const line_map *m = nullptr;
  // Resolving to the definition point maps a macro expansion into the file where it is spelled; a
  // location that still resolves to a macro map gets no chain.
  linemap_resolve_location (line_table, loc, RESOLVE_DEFINITION_POINT, &m);
  if (m == nullptr || linemap_is_macro_map_p (m))
    return;
  const ordinary_line_map *map = linemap_check_ordinary (m);
  // The same map as the previous diagnostic's prints no chain again; last_module is updated before
  // the seen-set check.
  if (map == context->last_module)
    return;
  context->last_module = map;
  if (include_already_reported (context, map))
    return;

  // The index is a base (6 module import, 4 module, 2 included, 0 plain) plus 1 after the first
  // line; the first line always has base 2 or more, so entry 0 is never chosen.
  static const char *const texts[8] = {
    nullptr,
    "                 from",
    "In file included from",
    "        included from",
    "In module",
    "of module",
    "In module imported at",
    "imported at",
  };
  bool first = true;
  bool need_included = true;
  bool was_module = map->reason == LC_MODULE;
  for (;;)
    {
      location_t where = map->included_from_loc;
      const ordinary_line_map *includer
        = linemap_includer_map (line_table, map);
      if (includer == nullptr)
        break;
      bool is_module = includer->reason == LC_MODULE;
      int line = (int) SOURCE_LINE (includer, where);
      int column = -1;
      // Only the first line of the chain may show a column.
      if (first && context->show_column)
        {
          expanded_location s
            = linemap_expand_location (line_table, includer, where);
          column = context->converted_column (s);
        }
      const char *line_col = maybe_line_and_column (line, column);
      // Example: a.c includes b.h, which includes c.h; an error in c.h prints "In file included
      // from b.h:1:10" (index 2), then ",\n" and "                 from a.c:2" (index 1), then
      // ":".
      int index = (was_module      ? 6
                   : is_module     ? 4
                   : need_included ? 2
                                   : 0)
                  + (first ? 0 : 1);
      // Module chains continue on one line with ", "; include chains start a new line for each
      // includer.
      const char *separator = first ? "" : was_module ? ", " : ",\n";
      char *shown = copy_escaping_controls (includer->file_name);
      pp_print_plain (pp, "%s%s %r%s%s%R", separator, texts[index], "locus",
                      shown, line_col);
      free (shown);
      first = false;
      need_included = was_module;
      was_module = is_module;
      map = includer;
      // Stops once the includer itself was already reported, so a shared outer chain is not
      // repeated.
      if (include_already_reported (context, map))
        break;
    }
  pp_print_plain (pp, ":");
  pp_line_break (pp);
}

/* Suffixes.  */

char *
get_cwe_url (int cwe)
{
  // The CWE number fills %i, so 119 gives a page named 119.html under the host's definitions path.
  return asprintf_or_die ("https://" TOVRA_CWE_HOST "/data/definitions/%i.html",
                          cwe);
}

void
print_cwe_suffix (diagnostic_context *context, const diagnostic_info *info)
{
  // No metadata or a CWE of 0 prints no suffix.
  if (info->metadata == nullptr || info->metadata->get_cwe () == 0)
    return;
  pretty_printer *pp = context->printer;
  int cwe = info->metadata->get_cwe ();
  char *saved = pp_release_prefix (pp);
  pp_string (pp, " [");
  pp_string (pp, kind_color_start (pp, info->kind));
  // The link is opened only when the printer emits URLs, and closed under the same condition.
  bool urls = pp->url_format != URL_FORMAT_NONE;
  if (urls)
    {
      char *url = get_cwe_url (cwe);
      pp_begin_url (pp, url);
      free (url);
    }
  pp_print (pp, "CWE-%i", cwe);
  pp_replace_prefix (pp, saved);
  if (urls)
    pp_end_url (pp);
  pp_string (pp, kind_color_stop (pp, info->kind));
  pp_string (pp, "]");
}

void
print_rules_suffix (diagnostic_context *context, const diagnostic_info *info)
{
  if (info->metadata == nullptr)
    return;
  pretty_printer *pp = context->printer;
  // Each rule with a description gets its own bracketed suffix; rules whose description is null
  // are skipped.
  for (unsigned i = 0; i < info->metadata->get_num_rules (); i++)
    {
      const diagnostic_rule &rule = info->metadata->get_rule (i);
      char *description = rule.make_description ();
      if (description == nullptr)
        continue;
      char *saved = pp_release_prefix (pp);
      pp_string (pp, " [");
      pp_string (pp, kind_color_start (pp, info->kind));
      char *url = nullptr;
      // A URL is asked for only when the printer emits URLs, and a rule may still give none, in
      // which case the plain description is printed.
      if (pp->url_format != URL_FORMAT_NONE)
        url = rule.make_url ();
      if (url)
        pp_begin_url (pp, url);
      pp_string (pp, description);
      pp_replace_prefix (pp, saved);
      if (url)
        pp_end_url (pp);
      free (url);
      free (description);
      pp_string (pp, kind_color_stop (pp, info->kind));
      pp_string (pp, "]");
    }
}

void
print_option_suffix (diagnostic_context *context, const diagnostic_info *info,
                     diagnostic_kind entry_kind)
{
  // No option suffix is printed without the name hook, or when the hook returns null for this
  // option and kind.
  if (context->make_option_name_hook == nullptr)
    return;
  char *name = context->make_option_name_hook (context, info->option,
                                               entry_kind, info->kind);
  if (name == nullptr)
    return;
  pretty_printer *pp = context->printer;
  char *url = nullptr;
  // A link needs both a URL format and the URL hook; free below is a no-op when url stayed null.
  if (pp->url_format != URL_FORMAT_NONE && context->make_option_url_hook)
    url = context->make_option_url_hook (context, info->option,
                                         context->option_lang_mask);
  pp_string (pp, " [");
  pp_string (pp, kind_color_start (pp, info->kind));
  if (url)
    {
      pp_begin_url (pp, url);
      pp_string (pp, name);
      pp_end_url (pp);
    }
  else
    pp_string (pp, name);
  pp_string (pp, kind_color_stop (pp, info->kind));
  pp_string (pp, "]");
  free (url);
  free (name);
}

int
num_digits (int value)
{
  // Counts decimal digits of a non-negative value: 0 and 9 give 1, 10 gives 2, 12345 gives 5.
  tovra_check (value >= 0);
  int digits = 1;
  while (value >= 10)
    {
      value /= 10;
      digits++;
    }
  return digits;
}

void
diagnostic_context::set_caret_width_limit (int value)
{
  int limit;
  // An explicit width reserves one column: 80 gives a limit of 79.
  if (value != 0)
    limit = value - 1;
  else
    {
      // With no printer, the width is judged from stderr; output that is not a terminal gets no
      // limit.
      FILE *stream = printer ? printer->buffer->stream : stderr;
      if (!isatty (fileno (stream)))
        limit = INT_MAX;
      else
        limit = columns_from_environment () - 1;
    }
  // A limit below 1 (from a value of 1, or a terminal width of 0 or 1) also means no limit.
  if (limit < 1)
    limit = INT_MAX;
  caret_width_limit = limit;
}

/* Parseable fix-it lines.  */

void
print_escaped_string (pretty_printer *pp, const char *text)
{
  tovra_check (pp != nullptr);
  tovra_check (text != nullptr);
  pp_char (pp, '"');
  for (const unsigned char *p = (const unsigned char *) text; *p; p++)
    {
      unsigned char c = *p;
      switch (c)
        {
        case '\\':
          pp_string (pp, "\\\\");
          break;
        case '\t':
          pp_string (pp, "\\t");
          break;
        case '\n':
          pp_string (pp, "\\n");
          break;
        case '"':
          pp_string (pp, "\\\"");
          break;
        default:
          // Printable ASCII is copied as is; every other byte becomes three octal digits, e.g. 27
          // gives 0, 3, 3 and so "\033", and 255 gives "\377".
          if (c >= 0x20 && c <= 0x7e)
            pp_char (pp, c);
          else
            {
              // Eight bytes hold the backslash, three digits and the terminator.
              char octal[8];
              snprintf (octal, sizeof octal, "\\%o%o%o", c / 64, (c / 8) % 8,
                        c % 8);
              pp_string (pp, octal);
            }
        }
    }
  pp_char (pp, '"');
}

static int
fixit_column (file_cache &cache, expanded_location s, int column_unit,
              int tabstop)
{
  // Unlike converted_column, no column_origin shift is applied and a failed display column is not
  // turned into -1.
  if (s.column <= 0)
    return -1;
  if (column_unit == COLUMN_UNIT_BYTE)
    return s.column;
  cpp_char_column_policy policy (tabstop, cpp_wcwidth);
  return location_compute_display_column (cache, s, policy);
}

void
print_parseable_fixits (file_cache &cache, pretty_printer *pp,
                        rich_location *richloc, int column_unit, int tabstop)
{
  tovra_check (pp != nullptr);
  tovra_check (richloc != nullptr);
  // The prefix is removed so that each line starts with "fix-it:" exactly.
  char *saved = pp_release_prefix (pp);
  // Machine-readable lines are never wrapped.
  pp_wrapping_off no_wrapping (pp);
  for (unsigned i = 0; i < richloc->get_num_fixit_hints (); i++)
    {
      const fixit_hint *hint = richloc->get_fixit_hint ((int) i);
      expanded_location start = expand_location (hint->get_start_loc ());
      expanded_location finish = expand_location (hint->get_next_loc ());
      pp_string (pp, "fix-it:");
      print_escaped_string (pp, start.file ? start.file : "");
      // Each hint prints as, e.g., fix-it:"a.c":{3:5-3:9}:"text", the start and finish coming from
      // the hint's start and next locations.
      pp_print (pp, ":{%u:%i-%u:%i}:", (linenum_type) start.line,
                fixit_column (cache, start, column_unit, tabstop),
                (linenum_type) finish.line,
                fixit_column (cache, finish, column_unit, tabstop));
      print_escaped_string (pp, hint->get_string ());
      pp_line_break (pp);
    }
  pp_replace_prefix (pp, saved);
}

/* The test context.  */

test_diagnostic_context::test_diagnostic_context ()
{
  // Only the diagnostic_context base is zeroed, before setup(0); the fixed settings below come
  // after setup, so they override whatever it sets and keep test output stable.
  memset (static_cast<diagnostic_context *> (this), 0,
          sizeof (diagnostic_context));
  setup (0);
  show_column = true;
  show_source = true;
  caret_width_limit = 80;
  show_labels = true;
  min_margin_width = 6;
  // This hook replaces file names in span headers with "FILENAME".
  text_start_span = test_start_span;
}

// shutdown pairs with the setup call in the constructor.
test_diagnostic_context::~test_diagnostic_context () { shutdown (); }
