// The JSON objects made for locations, location ranges and fix-it hints,
// in process, under a test context: columns in both units and origins,
// unknown and built-in locations, and the grouping of diagnostics.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support.h"
#include "tovra/diagnostic-format-json.h"
#include "tovra/pretty-print.h"

namespace
{

// Identity size hook: installed as the line table's round_size_hook below, so every size the table
// asks for is used exactly as asked.
size_t
round_to_itself (size_t size)
{
  return size;
}

// Prints in compact mode and then deletes v, so callers pass a freshly made value and must not
// touch it afterwards.
std::string
text_of (json::value *v)
{
  pretty_printer pp;
  v->print (&pp, false);
  std::string s = pp_formatted_text (&pp);
  delete v;
  return s;
}

class located_source
{
public:
  explicit located_source (const std::string &content)
  {
    // The first located_source in the process builds the line table; later ones reuse it. calloc
    // zeroes the set before linemap_set_init, and the set is never freed.
    if (line_table == nullptr)
      {
        static line_map_set *host;
        host = (line_map_set *) calloc (1, sizeof (line_map_set));
        linemap_set_init (host, BUILTINS_LOCATION);
        host->round_size_hook = round_to_itself;
        line_table = host;
      }
    // The written file's path is the name recorded in the map, so expected "file" members are
    // built from path().
    m_path = m_dir.write ("src.c", content);
    // Order matters here: the line_table_test comes before the map and the context comes last, and
    // the destructor deletes the context first.
    m_ltt = new line_table_test ();
    m_map = linemap_add (line_table, LC_ENTER, false, m_path.c_str (), 1);
    for (int i = 1; i <= 3; i++)
      linemap_line_start (line_table, (linenum_type) i, 250);
    m_dc = new test_diagnostic_context ();
  }
  ~located_source ()
  {
    delete m_dc;
    delete m_ltt;
  }
  located_source (const located_source &) = delete;
  located_source &operator= (const located_source &) = delete;

  // Locations come from this source's own map, not from whichever map the shared table entered
  // last.
  location_t
  at (int line, int column)
  {
    return linemap_position_for_line_and_column (
      line_table, m_map, (linenum_type) line, (unsigned) column);
  }
  diagnostic_context *
  dc ()
  {
    return m_dc;
  }
  const std::string &
  path () const
  {
    return m_path;
  }

private:
  fmt_test::temp_dir m_dir;
  std::string m_path;
  line_table_test *m_ltt;
  const ordinary_line_map *m_map;
  test_diagnostic_context *m_dc;
};

// The tab expands to display column 8 with origin 1, so the "x" at byte 2 is display 9; origin 0
// takes one off both, giving 8 and 1. "column" copies whichever of the two the unit selects.
TEST (JsonFormatObjects, ExpandedLocationColumns)
{
  located_source s ("\tx = 1;\n");
  // Byte column 2 lies after a tab: display column 9.
  static const struct
  {
    int unit, origin;
    const char *columns;
  } cases[] = {
    {COLUMN_UNIT_DISPLAY, 1,
     "\"display-column\": 9, \"byte-column\": 2, \"column\": 9}"},
    {COLUMN_UNIT_BYTE, 1,
     "\"display-column\": 9, \"byte-column\": 2, \"column\": 2}"},
    {COLUMN_UNIT_DISPLAY, 0,
     "\"display-column\": 8, \"byte-column\": 1, \"column\": 8}"},
  };
  for (const auto &c : cases)
    {
      // Unit and origin are changed on the same context for each case, so every case overrides
      // both.
      s.dc ()->column_unit = c.unit;
      s.dc ()->column_origin = c.origin;
      EXPECT_EQ ("{\"file\": \"" + s.path () + "\", \"line\": 1, " + c.columns,
                 text_of (json_from_expanded_location (s.dc (), s.at (1, 2))));
      // The context's unit is left as it was.
      EXPECT_EQ (c.unit, s.dc ()->column_unit);
    }
}

TEST (JsonFormatObjects, UnknownAndBuiltinLocations)
{
  located_source s ("x\n");
  EXPECT_EQ ("{\"line\": 0, \"display-column\": -1, \"byte-column\": -1, "
             "\"column\": -1}",
             text_of (json_from_expanded_location (s.dc (), UNKNOWN_LOCATION)));

  location_range unknown = {UNKNOWN_LOCATION, SHOW_WITH_CARET, nullptr};
  // An unknown range yields no object at all, while a built-in one yields one with a caret only.
  EXPECT_EQ (nullptr, json_from_location_range (s.dc (), &unknown, 0));

  location_range builtin = {BUILTINS_LOCATION, SHOW_WITH_CARET, nullptr};
  json::object *obj = json_from_location_range (s.dc (), &builtin, 0);
  ASSERT_NE (nullptr, obj);
  EXPECT_NE (nullptr, obj->get ("caret"));
  EXPECT_EQ (nullptr, obj->get ("start"));
  EXPECT_EQ (nullptr, obj->get ("finish"));
  delete obj;
}

TEST (JsonFormatObjects, FixitHintAndMetadata)
{
  located_source s ("int foo;\n");
  rich_location r (line_table, s.at (1, 5));
  // The replaced range covers columns 5 to 7; "next" is column 8, one past its finish. The
  // replacement's tab and quote are escaped in "string".
  r.fixit_replace_at (make_location (s.at (1, 5), s.at (1, 5), s.at (1, 7)),
                      "bar\t\"");
  std::string loc = "{\"file\": \"" + s.path () + "\", \"line\": 1, ";
  EXPECT_EQ ("{\"start\": " + loc
               + "\"display-column\": 5, \"byte-column\": 5, \"column\": 5}, "
                 "\"next\": "
               + loc
               + "\"display-column\": 8, \"byte-column\": 8, \"column\": 8}, "
                 "\"string\": \"bar\\t\\\"\"}",
             text_of (json_from_fixit_hint (s.dc (), r.get_fixit_hint (0))));

  // Metadata with no CWE gives an empty object rather than null.
  diagnostic_metadata none;
  EXPECT_EQ ("{}", text_of (json_from_metadata (&none)));
  diagnostic_metadata cwe;
  cwe.add_cwe (119);
  EXPECT_EQ ("{\"cwe\": 119}", text_of (json_from_metadata (&cwe)));
}

TEST (JsonFormatObjects, InstallingTurnsTextExtrasOff)
{
  // In this test code 1 selects the JSON format and 3 the SARIF one.
  for (int code : {1, 3})
    {
      located_source s ("x\n");
      diagnostic_context *dc = s.dc ();
      // Everything is switched on first, so the checks below show that installing the format turns
      // each of them off.
      dc->show_cwe = dc->show_rules = dc->show_option_requested = true;
      dc->printer->show_color = true;
      dc->printer->url_format = URL_FORMAT_BEL;
      fmt_test::temp_dir out;
      std::string base = out.path () + "/out";
      dc->set_output_format (
        code == 1 ? make_json_output_format (dc, base.c_str (), true, false)
                  : make_sarif_output_format (dc, base.c_str (), true, false));
      EXPECT_FALSE (dc->show_cwe);
      EXPECT_FALSE (dc->show_rules);
      EXPECT_FALSE (dc->show_option_requested);
      EXPECT_FALSE (dc->printer->show_color);
      EXPECT_EQ (URL_FORMAT_NONE, dc->printer->url_format);
      EXPECT_EQ (nullptr, dc->print_path_hook);
      EXPECT_FALSE (dc->output_format->is_machine_readable_on_stderr ());
      // Replacing the format writes its file.
      dc->set_output_format (new text_output_format (dc));
      // With no diagnostics the JSON file starts with an empty array and the SARIF file with its
      // schema member; only those prefixes are compared.
      EXPECT_EQ (
        code == 1 ? "[]\n" : "{\"$schema\"",
        fmt_test::read_file (base + (code == 1 ? ".tovra.json" : ".sarif"))
          .substr (0, code == 1 ? 3 : 10));
    }
}

// Per these cases, space, percent, colon, hash and question mark become uppercase %XX, each byte
// of a multibyte character is encoded on its own, and slash, tilde, hyphen, underscore and dot are
// kept.
TEST (JsonFormatObjects, UriEncoding)
{
  static const struct
  {
    const char *in, *out;
  } cases[] = {
    {"/usr/include/stdio.h", "/usr/include/stdio.h"},
    {"a b/c%d.c", "a%20b/c%25d.c"},
    {"x:y#z?.c", "x%3Ay%23z%3F.c"},
    {"caf\xc3\xa9.c", "caf%C3%A9.c"},
    {"~user-dir_1.2/f.c", "~user-dir_1.2/f.c"},
  };
  for (const auto &c : cases)
    {
      // The URI is heap-allocated and released with free.
      char *uri = make_uri_from_file_name (c.in);
      EXPECT_STREQ (c.out, uri);
      free (uri);
    }
}

} // namespace
