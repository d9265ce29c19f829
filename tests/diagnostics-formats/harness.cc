// A small client of the diagnostics engine for the format tests: it enters
// a source file into a line table, installs the output format given by its
// code, reports a scenario's diagnostics and shuts the context down.
//
//   diagnostics_formats_harness SCENARIO CODE BASE SOURCE OTHER [formatted]
//
// CODE is a format code of diagnostic_output_format_init; BASE the base
// file name ("-" for none); SOURCE a source file of at least 3 lines of 20
// columns; OTHER a second source file of at least one line.  The exit
// status is 1 when errors were counted (also after the formats were
// written), else 0.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tovra/diagnostic-client-data-hooks.h"
#include "tovra/diagnostic-format-json.h"
#include "tovra/diagnostic-path.h"
#include "tovra/diagnostic.h"

namespace
{

size_t
round_to_itself (size_t size)
{
  return size;
}

const ordinary_line_map *main_map;
const ordinary_line_map *other_map;

location_t
at (const ordinary_line_map *map, int line, int column)
{
  return linemap_position_for_line_and_column (
    line_table, map, (linenum_type) line, (unsigned) column);
}

location_t
range (int line, int caret, int from, int to)
{
  return make_location (at (main_map, line, caret), at (main_map, line, from),
                        at (main_map, line, to));
}

int
option_enabled (int, unsigned, void *)
{
  return 1;
}

char *
option_name (diagnostic_context *, int option, diagnostic_kind, diagnostic_kind)
{
  if (option == 1)
    return strdup ("-Wfoo");
  if (option == 2)
    return strdup ("-Wbar");
  return nullptr;
}

char *
option_url (diagnostic_context *, int option, unsigned)
{
  if (option == 1)
    return strdup ("https://example.org/docs/Warning-Options.html#index-Wfoo");
  return nullptr;
}

class text_label : public location_label
{
public:
  label_string
  text_for_range (unsigned) const override
  {
    return label_string ("this \"thing\"");
  }
};

// Paths whose events run on threads 7, 3 and 7 (the thread ids index the
// path's thread list).
class two_thread_path : public diagnostic_path
{
public:
  two_thread_path ()
      : m_events{simple_diagnostic_event (at (main_map, 1, 1), nullptr, 0,
                                          "first event", 7),
                 simple_diagnostic_event (at (main_map, 2, 3), nullptr, 1,
                                          "second event", 3),
                 simple_diagnostic_event (at (main_map, 3, 5), nullptr, 2,
                                          "third event", 7)}
  {
  }
  unsigned
  event_count () const override
  {
    return 3;
  }
  const diagnostic_event &
  event_at (unsigned idx) const override
  {
    return m_events[idx];
  }
  unsigned
  thread_count () const override
  {
    return 8;
  }
  const diagnostic_thread &
  thread_at (unsigned idx) const override
  {
    return idx == 7 ? m_seven : m_other;
  }

private:
  simple_diagnostic_event m_events[3];
  simple_diagnostic_thread m_seven{"thread seven"};
  simple_diagnostic_thread m_other{"thread three"};
};

void
full_scenario ()
{
  text_label label;
  {
    // An error with a labelled range and fix-its (one in another file) and
    // a note in its group.
    diagnostic_group_guard group;
    rich_location r (line_table, range (2, 5, 5, 7), &label);
    r.fixit_replace_at (range (2, 5, 5, 7), "name");
    r.fixit_insert_before_at (at (main_map, 3, 3), "new ");
    r.fixit_insert_before_at (at (other_map, 1, 1), "#include <x.h>\n");
    error_at (&r, "unknown %qs with a \"quote\"\nand a second line", "abc");
    inform_at_loc (at (main_map, 1, 2), "declared here");
    inform_at_loc (at (main_map, 1, 2), "declared here");
  }
  {
    rich_location r (line_table, range (3, 2, 2, 4));
    warning_at (&r, 1, "first warning");
  }
  warning_at_loc (at (main_map, 1, 1), 1, "same option again");
  warning_at_loc (at (main_map, 1, 1), 2, "other option");
  diagnostic_metadata m476;
  m476.add_cwe (476);
  diagnostic_metadata m401;
  m401.add_cwe (401);
  {
    rich_location r (line_table, at (main_map, 1, 3));
    error_meta (&r, m476, "null dereference");
  }
  {
    rich_location r (line_table, at (main_map, 1, 3));
    error_meta (&r, m476, "null dereference again");
  }
  {
    rich_location r (line_table, at (main_map, 1, 3));
    warning_meta (&r, m401, 0, "leak");
  }
  two_thread_path path;
  {
    rich_location r (line_table, at (main_map, 2, 1));
    r.set_path (&path);
    error_at (&r, "problem with a path");
  }
  error_at_loc (UNKNOWN_LOCATION, "no location at all");
  sorry_at_loc (at (main_map, 1, 1), "not done yet");
  // A control byte and an escape sequence in a message.
  error_at_loc (at (main_map, 1, 1), "bell \a and escape \x1b[31m");
}

// What a program tells the structured formats about itself: a tool with
// one plug-in, a function being compiled, C for every file and one extra
// invocation property.
class harness_plugin : public plugin_info
{
public:
  const char *
  short_name () const override
  {
    return "helper";
  }
  const char *
  full_name () const override
  {
    return "helper plug-in 2.0";
  }
  const char *
  version () const override
  {
    return nullptr;
  }
};

class harness_version : public tool_version_info
{
public:
  const char *
  tool_name () const override
  {
    return "harness-tool";
  }
  char *
  make_full_name () const override
  {
    return strdup ("harness-tool 1.2.3");
  }
  const char *
  version_string () const override
  {
    return "1.2.3";
  }
  char *
  make_version_url () const override
  {
    return strdup ("https://harness.example.org/");
  }
  void
  for_each_plugin (plugin_visitor &visitor) const override
  {
    harness_plugin plugin;
    visitor.on_plugin (plugin);
  }
};

class harness_function : public logical_location
{
public:
  const char *
  short_name () const override
  {
    return "f";
  }
  const char *
  name_with_scope () const override
  {
    return "ns::f";
  }
  const char *
  internal_name () const override
  {
    return "_ZN2ns1fEv";
  }
  logical_location_kind
  kind () const override
  {
    return LOGICAL_LOCATION_FUNCTION;
  }
};

class harness_client_data : public diagnostic_client_data_hooks
{
public:
  const tool_version_info *
  version_info () const override
  {
    return &m_version;
  }
  const logical_location *
  current_logical_location () const override
  {
    return &m_function;
  }
  const char *
  source_language_for (const char *) const override
  {
    return "c";
  }
  void
  add_invocation_properties (sarif_object &invocation) const override
  {
    invocation.get_properties ().set_string ("harness/mode", "test");
  }

private:
  harness_version m_version;
  harness_function m_function;
};

// Metadata of a checker that records in each SARIF result which of its
// checks fired and how sure it is.
class checker_metadata : public diagnostic_metadata
{
public:
  void
  add_result_properties (sarif_result &result) const override
  {
    sarif_property_bag &bag = result.get_properties ();
    bag.set_string ("harness/check", "null-deref");
    bag.set_integer ("harness/confidence", 90);
  }
};

void
metadata_scenario ()
{
  checker_metadata checked;
  checked.add_cwe (476);
  diagnostic_metadata plain;
  plain.add_cwe (401);
  {
    rich_location r (line_table, at (main_map, 1, 3));
    warning_meta (&r, checked, 1, "possible null dereference");
  }
  {
    rich_location r (line_table, at (main_map, 2, 3));
    warning_meta (&r, plain, 1, "leak");
  }
}

} // namespace

int
main (int argc, char **argv)
{
  program_basename = "harness";
  if (argc < 6)
    return 2;
  const char *scenario = argv[1];
  int code = atoi (argv[2]);
  const char *base = strcmp (argv[3], "-") == 0 ? nullptr : argv[3];
  bool formatted = argc > 6 && strcmp (argv[6], "formatted") == 0;

  static line_map_set host;
  linemap_set_init (&host, BUILTINS_LOCATION);
  host.round_size_hook = round_to_itself;
  line_table = &host;
  main_map = linemap_add (line_table, LC_ENTER, false, argv[4], 1);
  for (int i = 1; i <= 4; i++)
    linemap_line_start (line_table, (linenum_type) i, 250);
  other_map = linemap_add (line_table, LC_ENTER, false, argv[5], 1);
  linemap_line_start (line_table, 1, 250);

  register_structured_diagnostic_formats ();
  main_dc->setup (3);
  main_dc->show_column = true;
  main_dc->set_option_hooks (option_enabled, nullptr, option_name, option_url,
                             0);
  // What a command line would have turned on: the structured formats turn
  // them off again.
  main_dc->show_cwe = true;
  main_dc->show_option_requested = true;
  main_dc->printer->show_color = true;
  main_dc->printer->url_format = URL_FORMAT_ST;
  diagnostic_output_format_init (main_dc, base, code, formatted);

  if (strcmp (scenario, "full") == 0)
    full_scenario ();
  else if (strcmp (scenario, "warning") == 0)
    warning_at_loc (at (main_map, 1, 1), 1, "just a warning");
  else if (strcmp (scenario, "client-data") == 0)
    {
      main_dc->set_client_data_hooks (new harness_client_data ());
      warning_at_loc (at (main_map, 1, 1), 1, "with client data");
    }
  else if (strcmp (scenario, "metadata") == 0)
    metadata_scenario ();
  else if (strcmp (scenario, "column0") == 0)
    warning_at_loc (at (main_map, 2, 0), 2, "a line without a column");
  else if (strcmp (scenario, "reversed") == 0)
    {
      // Ranges whose finish lies before their start, on one line and
      // across lines.
      rich_location r (line_table, range (1, 10, 10, 5));
      error_at (&r, "backwards");
      rich_location across (line_table, make_location (at (main_map, 3, 2),
                                                       at (main_map, 3, 2),
                                                       at (main_map, 1, 4)));
      error_at (&across, "backwards across lines");
    }
  else if (strcmp (scenario, "ice") == 0)
    {
      error_at_loc (at (main_map, 1, 1), "before the crash");
      internal_error_no_backtrace ("crashed at %d", 42);
    }
  else if (strcmp (scenario, "empty") != 0)
    return 2;

  main_dc->shutdown ();
  return any_errors_reported () ? 1 : 0;
}
