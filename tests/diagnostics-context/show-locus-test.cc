// Quoted source lines, byte for byte: each case writes a small source file,
// makes locations in it, and compares what diagnostic_show_locus prints
// under the test context.  Also the parseable fix-it lines.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "tovra/diagnostic-show-locus.h"
#include "tovra/diagnostic.h"

namespace
{

// Size-rounding hook that asks for exactly the requested size.
size_t
round_to_itself (size_t size)
{
  return size;
}

// A source file, a line table holding its lines and a test context.
class quoted_source
{
public:
  explicit quoted_source (const std::string &content)
  {
    if (line_table == nullptr)
      {
        static line_map_set *host;
        host = (line_map_set *) calloc (1, sizeof (line_map_set));
        linemap_set_init (host, BUILTINS_LOCATION);
        host->round_size_hook = round_to_itself;
        line_table = host;
      }
    char templ[] = "/tmp/d2locus-XXXXXX";
    int fd = mkstemp (templ);
    if (fd < 0)
      abort ();
    if (write (fd, content.data (), content.size ())
        != (ssize_t) content.size ())
      abort ();
    close (fd);
    m_path = templ;
    // Created before the file is entered, so the maps added below are made while this fixture is
    // live.
    m_ltt = new line_table_test ();
    m_map = linemap_add (line_table, LC_ENTER, false, m_path.c_str (), 1);
    int lines = 1;
    for (char c : content)
      lines += c == '\n';
    for (int i = 1; i <= lines + 1; i++)
      linemap_line_start (line_table, (linenum_type) i, 250);
    m_dc = new test_diagnostic_context ();
  }
  // Tears down in reverse order of creation, context before line table fixture, and then removes
  // the file.
  ~quoted_source ()
  {
    delete m_dc;
    delete m_ltt;
    unlink (m_path.c_str ());
  }
  quoted_source (const quoted_source &) = delete;
  quoted_source &operator= (const quoted_source &) = delete;

  // Location of a line and byte column in this file's map. Column 0 stands for the line alone, as
  // the "column 0" case shows.
  location_t
  at (int line, int column)
  {
    return linemap_position_for_line_and_column (
      line_table, m_map, (linenum_type) line, (unsigned) column);
  }
  // All three points lie on one line. For example, range (1, 10, 7, 15) puts the caret at column
  // 10 and covers columns 7 to 15.
  location_t
  range (int line, int caret, int from, int to)
  {
    return make_location (at (line, caret), at (line, from), at (line, to));
  }
  diagnostic_context &
  dc ()
  {
    return *m_dc;
  }
  // Discards earlier printer output first, so the result holds only this quoting. The context
  // itself keeps state between calls, as SameLocationIsNotQuotedTwice shows.
  std::string
  show (rich_location &richloc, diagnostic_kind kind = KIND_ERROR)
  {
    pp_discard_output (m_dc->printer);
    diagnostic_show_locus (m_dc, richloc, kind, m_dc->printer);
    return pp_formatted_text (m_dc->printer);
  }
  const char *
  path () const
  {
    return m_path.c_str ();
  }

private:
  std::string m_path;
  // Owned, created in the constructor and deleted in the destructor.
  line_table_test *m_ltt;
  // The map of the entered file, which at uses for every location.
  const ordinary_line_map *m_map;
  test_diagnostic_context *m_dc;
};

// Gives the same text for every range. The label keeps only the pointer, so the text has to
// outlive it; every use here passes a string literal.
class text_label : public location_label
{
public:
  explicit text_label (const char *text) : m_text (text) {}
  label_string
  text_for_range (unsigned) const override
  {
    return label_string (m_text);
  }

private:
  const char *m_text;
};

// One table row. The name goes into SCOPED_TRACE. run receives a fresh quoted_source holding
// content and returns what show printed, which is compared with expected.
struct locus_case
{
  const char *name;
  std::string content;
  std::function<std::string (quoted_source &)> run;
  std::string expected;
};

// Byte columns: f=1, =5, b=7, .=10, f=11, the d of "field"=15, ;=16. range (1, 10, 7, 15) thus
// covers "bar.field" with the caret on the dot.
const std::string foo = "foo = bar.field;\n";

std::vector<locus_case>
cases ()
{
  std::vector<locus_case> v;
  v.push_back ({"unknown location prints nothing", foo,
                [] (quoted_source &s) {
                  rich_location r (line_table, UNKNOWN_LOCATION);
                  return s.show (r);
                },
                ""});
  // Each quoted line starts with one margin space, so the caret at column 10 follows ten blanks:
  // the margin plus columns 1 to 9.
  v.push_back ({"caret", foo,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.at (1, 10));
                  return s.show (r);
                },
                " foo = bar.field;\n          ^\n"});
  v.push_back ({"column 0 shows the line only", foo,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.at (1, 0));
                  return s.show (r);
                },
                " foo = bar.field;\n"});
  // Columns 7 to 9 get tildes, column 10 the caret, and columns 11 to 15 tildes again.
  v.push_back ({"range with caret", foo,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.range (1, 10, 7, 15));
                  return s.show (r);
                },
                " foo = bar.field;\n       ~~~^~~~~~\n"});
  // Each range's caret is drawn with caret_chars of that range's index. Caret 2 in 1..3 gives
  // "~A~", caret 8 in 7..9 gives "~B~", and caret 13 in 11..15 gives "~~C~~".
  v.push_back ({"caret characters of three ranges", foo,
                [] (quoted_source &s) {
                  s.dc ().caret_chars[0] = 'A';
                  s.dc ().caret_chars[1] = 'B';
                  s.dc ().caret_chars[2] = 'C';
                  rich_location r (line_table, s.range (1, 2, 1, 3));
                  r.append_range (s.range (1, 8, 7, 9), SHOW_WITH_CARET);
                  r.append_range (s.range (1, 13, 11, 15), SHOW_WITH_CARET);
                  return s.show (r);
                },
                " foo = bar.field;\n ~A~   ~B~ ~~C~~\n"});
  // A range whose finish lies before its start on the same line: the
  // primary range keeps its caret, another range is dropped.
  v.push_back ({"reversed primary range on one line", foo,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.range (1, 10, 15, 7));
                  return s.show (r);
                },
                " foo = bar.field;\n          ^\n"});
  v.push_back ({"reversed secondary range on one line", foo,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.range (1, 2, 1, 3));
                  r.append_range (s.range (1, 10, 15, 7), SHOW_WITH_CARET);
                  return s.show (r);
                },
                " foo = bar.field;\n ~^~\n"});
  // Fix-it hints whose byte columns fall inside a character of several
  // bytes (the emoji covers bytes 2 to 5, the pi bytes 7 and 8) are not
  // shown; the hints on character boundaries are.
  const std::string split = "a\xf0\x9f\x98\x82"
                            "b\xcf\x80 = 1;\n";
  // Byte 4 and byte 5 both lie within the emoji, so both insertions and the one-byte replacement
  // are dropped, and only the caret remains.
  v.push_back ({"fix-its inside characters", split,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.at (1, 1));
                  r.fixit_insert_before_at (s.at (1, 4), "{");
                  r.fixit_insert_before_at (s.at (1, 5), "}");
                  r.fixit_replace_at (s.range (1, 5, 5, 5), "zz");
                  return s.show (r);
                },
                " a\xf0\x9f\x98\x82"
                "b\xcf\x80 = 1;\n ^\n"});
  // Byte 6 is "b" and byte 10 is "=", both on boundaries. They sit at display columns 4 and 7
  // because the emoji takes two columns and the pi one. So "}" follows four blanks, the removal
  // dash is at column 7, and "==" is on the next line. Bytes 3 and 8 fall inside characters and
  // are dropped.
  v.push_back ({"fix-its inside and outside characters", split,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.at (1, 1));
                  r.fixit_insert_before_at (s.at (1, 3), "{");
                  r.fixit_insert_before_at (s.at (1, 6), "}");
                  r.fixit_replace_at (s.range (1, 8, 8, 8), "p");
                  r.fixit_replace_at (s.range (1, 10, 10, 10), "==");
                  return s.show (r);
                },
                " a\xf0\x9f\x98\x82"
                "b\xcf\x80 = 1;\n ^\n    }  -\n       ==\n"});
  // A column given apart from the location (a line's location, column 0)
  // is where the caret goes; one given with a range replaces the range.
  v.push_back ({"column override of a line location", foo,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.at (1, 0));
                  r.override_column (10);
                  return s.show (r);
                },
                " foo = bar.field;\n          ^\n"});
  // The override replaces the range 7..9 entirely: only a caret at 13, with no tildes.
  v.push_back ({"column override of a range", foo,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.range (1, 7, 7, 9));
                  r.override_column (13);
                  return s.show (r);
                },
                " foo = bar.field;\n             ^\n"});
  // -fmessage-length wraps message text only: quoted lines, carets, labels
  // and fix-its keep their lines (with colours too), and the wrap width is
  // back afterwards.
  v.push_back (
    {"no wrapping while quoting", foo,
     [] (quoted_source &s) {
       // The wrap width of 8 is far narrower than the label and the replacement text, yet each is
       // printed whole on its own line, and line_cutoff is still 8 afterwards.
       pretty_printer *pp = s.dc ().printer;
       pp_set_wrap_width (pp, 8);
       pp->show_color = true;
       static text_label label ("a label wider than eight");
       rich_location r (line_table, s.range (1, 10, 7, 15), &label);
       r.fixit_replace ("a_replacement_wider_than_eight");
       std::string out = s.show (r);
       EXPECT_EQ (8, pp->line_cutoff);
       return out;
     },
     " foo = bar.field;\n       \33[01;31m\33[K~~~^~~~~~\33[m\33[K\n"
     "          \33[01;31m\33[K|\33[m\33[K\n"
     "          \33[01;31m\33[Ka label wider than eight\33[m\33[K\n"
     "       \33[32m\33[Ka_replacement_wider_than_eight\33[m\33[K\n"});
  v.push_back ({"insertion", foo,
                [] (quoted_source &s) {
                  // The inserted text is printed under its column, 7, below the caret line.
                  rich_location r (line_table, s.at (1, 7));
                  r.fixit_insert_before ("&");
                  return s.show (r);
                },
                " foo = bar.field;\n       ^\n       &\n"});
  v.push_back ({"insertion after a range", foo,
                [] (quoted_source &s) {
                  // Insertion after the range 1..3 starts at column 4, so "[0]" follows four
                  // blanks.
                  rich_location r (line_table, s.range (1, 1, 1, 3));
                  r.fixit_insert_after ("[0]");
                  return s.show (r);
                },
                " foo = bar.field;\n ^~~\n    [0]\n"});
  v.push_back ({"removal", foo,
                [] (quoted_source &s) {
                  // Removal draws a dash under every removed column, 10 to 15.
                  rich_location r (line_table, s.range (1, 10, 10, 15));
                  r.fixit_remove ();
                  return s.show (r);
                },
                " foo = bar.field;\n          ^~~~~~\n          ------\n"});
  v.push_back ({"prefix on every line", foo,
                [] (quoted_source &s) {
                  // With a per-line prefix, every output line starts with it, the fix-it line
                  // included.
                  pretty_printer *pp = s.dc ().printer;
                  pp->prefix_rule = PREFIX_EVERY_LINE;
                  pp_replace_prefix (pp, strdup ("TEST PREFIX:"));
                  rich_location r (line_table, s.range (1, 10, 10, 15));
                  r.fixit_remove ();
                  return s.show (r);
                },
                "TEST PREFIX: foo = bar.field;\nTEST PREFIX:          ^~~~~~\n"
                "TEST PREFIX:          ------\n"});
  v.push_back (
    {"ruler with prefix", foo,
     [] (quoted_source &s) {
       pretty_printer *pp = s.dc ().printer;
       pp->prefix_rule = PREFIX_EVERY_LINE;
       pp_replace_prefix (pp, strdup ("TEST PREFIX:"));
       // With a limit of 50, the ruler has a tens row and a units row covering columns 1 to 50,
       // placed after the prefix and the margin.
       s.dc ().show_ruler = true;
       s.dc ().caret_width_limit = 50;
       rich_location r (line_table, s.range (1, 10, 10, 15));
       r.fixit_remove ();
       return s.show (r);
     },
     "TEST PREFIX:          1         2         3         4         5\n"
     "TEST PREFIX: 12345678901234567890123456789012345678901234567890\n"
     "TEST PREFIX: foo = bar.field;\nTEST PREFIX:          ^~~~~~\n"
     "TEST PREFIX:          ------\n"});
  v.push_back (
    {"ruler with prefix and line numbers", foo,
     [] (quoted_source &s) {
       pretty_printer *pp = s.dc ().printer;
       pp->prefix_rule = PREFIX_EVERY_LINE;
       pp_replace_prefix (pp, strdup ("TEST PREFIX:"));
       s.dc ().show_ruler = true;
       // With line numbers, the ruler rows and the caret and fix-it rows get an empty number field
       // before the bar, and only the source row shows "1".
       s.dc ().show_line_numbers = true;
       s.dc ().caret_width_limit = 50;
       rich_location r (line_table, s.range (1, 10, 10, 15));
       r.fixit_remove ();
       return s.show (r);
     },
     "TEST PREFIX:      |          1         2         3         4         5\n"
     "TEST PREFIX:      | 12345678901234567890123456789012345678901234567890\n"
     "TEST PREFIX:    1 | foo = bar.field;\n"
     "TEST PREFIX:      |          ^~~~~~\n"
     "TEST PREFIX:      |          ------\n"});
  v.push_back (
    {"ruler without a width limit stops at the widest line", foo,
     [] (quoted_source &s) {
       // With no width limit, the ruler stops at the widest quoted line: 16 columns, with the tens
       // digit at column 10.
       s.dc ().show_ruler = true;
       s.dc ().caret_width_limit = INT_MAX;
       rich_location r (line_table, s.at (1, 1));
       return s.show (r);
     },
     "          1      \n 1234567890123456\n foo = bar.field;\n ^\n"});
  v.push_back ({"replacement of the shown range", foo,
                [] (quoted_source &s) {
                  // The replacement is printed under the replaced range, starting at column 11.
                  rich_location r (line_table, s.range (1, 11, 11, 15));
                  r.fixit_replace ("m_field");
                  return s.show (r);
                },
                " foo = bar.field;\n           ^~~~~\n           m_field\n"});
  v.push_back (
    {"replacement of a range not shown", foo,
     [] (quoted_source &s) {
       // When the replaced range is not one of the shown ranges, its columns are first marked with
       // dashes and the replacement goes on the line after.
       rich_location r (line_table, s.at (1, 5));
       r.fixit_replace_at (s.range (1, 11, 11, 15), "m_field");
       return s.show (r);
     },
     " foo = bar.field;\n     ^\n           -----\n           m_field\n"});
  // Each label hangs from its range's first column, joined to it by a bar row.
  v.push_back (
    {"labels", foo,
     [] (quoted_source &s) {
       static text_label l0 ("0"), l1 ("1"), l2 ("2");
       rich_location r (line_table, s.range (1, 1, 1, 3), &l0);
       r.append_range (s.range (1, 7, 7, 9), SHOW_WITHOUT_CARET, &l1);
       r.append_range (s.range (1, 11, 11, 15), SHOW_WITHOUT_CARET, &l2);
       return s.show (r);
     },
     " foo = bar.field;\n ^~~   ~~~ ~~~~~\n |     |   |\n 0     1   2\n"});
  v.push_back (
    {"colliding labels", foo,
     [] (quoted_source &s) {
       // Labels too wide to sit side by side are stacked: the rightmost on the highest row, each
       // earlier range keeping its bar down to its own row.
       static text_label l0 ("label 0"), l1 ("label 1"), l2 ("label 2");
       rich_location r (line_table, s.range (1, 1, 1, 3), &l0);
       r.append_range (s.range (1, 7, 7, 9), SHOW_WITHOUT_CARET, &l1);
       r.append_range (s.range (1, 11, 11, 15), SHOW_WITHOUT_CARET, &l2);
       return s.show (r);
     },
     " foo = bar.field;\n ^~~   ~~~ ~~~~~\n |     |   |\n |     |   label 2\n"
     " |     label 1\n label 0\n"});
  v.push_back (
    {"stacked labels", foo,
     [] (quoted_source &s) {
       // Three ranges over the same columns draw one underline and one bar, and their labels are
       // listed downward in the order they were added.
       static text_label l0 ("label 0"), l1 ("label 1"), l2 ("label 2");
       rich_location r (line_table, s.range (1, 7, 7, 9), &l0);
       r.append_range (s.range (1, 7, 7, 9), SHOW_WITHOUT_CARET, &l1);
       r.append_range (s.range (1, 7, 7, 9), SHOW_WITHOUT_CARET, &l2);
       return s.show (r);
     },
     " foo = bar.field;\n       ^~~\n       |\n       label 0\n"
     "       label 1\n       label 2\n"});
  const std::string emoji
    = "\xf0\x9f\x98\x82_foo = \xcf\x80_bar.\xf0\x9f\x98\x82_field\xcf\x80;\n";
  // Byte 18 is the dot. The emoji takes two display columns and the pi one, so the dot lands at
  // display column 15, after fifteen blanks.
  v.push_back ({"wide characters", emoji,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.at (1, 18));
                  return s.show (r);
                },
                " " + emoji + "               ^\n"});
  // With escaping, each non-ASCII character is written as <U+...> and the underlines widen to
  // cover the escapes. Bytes 1 to 8 become 13 columns, "<U+1F602>_foo". The label texts keep their
  // own bytes.
  v.push_back (
    {"unicode escapes", emoji,
     [] (quoted_source &s) {
       static text_label l0 ("label 0\xf0\x9f\x98\x82"), l1 ("label 1\xcf\x80"),
         l2 ("label 2\xcf\x80");
       rich_location r (line_table, s.range (1, 1, 1, 8), &l0);
       r.append_range (s.range (1, 12, 12, 17), SHOW_WITHOUT_CARET, &l1);
       r.append_range (s.range (1, 19, 19, 30), SHOW_WITHOUT_CARET, &l2);
       r.escape_source_bytes = true;
       return s.show (r);
     },
     " <U+1F602>_foo = <U+03C0>_bar.<U+1F602>_field<U+03C0>;\n"
     " ^~~~~~~~~~~~~   ~~~~~~~~~~~~ ~~~~~~~~~~~~~~~~~~~~~~~\n"
     " |               |            |\n"
     " |               |            label 2\xcf\x80\n"
     " |               label 1\xcf\x80\n"
     " label 0\xf0\x9f\x98\x82\n"});
  v.push_back (
    {"byte escapes", emoji,
     [] (quoted_source &s) {
       // The byte format writes every byte of a character as <xx>, so bytes 1 to 8 take 16 + 4 =
       // 20 columns.
       s.dc ().escape_format = ESCAPE_FORMAT_BYTES;
       rich_location r (line_table, s.range (1, 1, 1, 8));
       r.escape_source_bytes = true;
       return s.show (r);
     },
     " <f0><9f><98><82>_foo = <cf><80>_bar.<f0><9f><98><82>_field<cf><80>;\n"
     " ^~~~~~~~~~~~~~~~~~~~\n"});
  // The explicit length keeps the embedded NUL, which would end a plain C string. It covers the
  // bytes up to and including "after".
  const std::string controls = std::string ("before\0\x01\x02\x03\x0b\x80\xff"
                                            "after\n",
                                            18);
  // Without escaping, control characters are shown as their bytes (and as
  // wide), undecodable bytes are written as they are.
  v.push_back ({"control bytes without escaping", controls,
                [] (quoted_source &s) {
                  // The NUL at byte 7 is shown as four columns, so the caret's underline is
                  // "^~~~". The range at byte 11 lands at display columns 23 to 26.
                  rich_location r (line_table, s.at (1, 7));
                  r.append_range (s.at (1, 11), SHOW_WITHOUT_CARET);
                  return s.show (r);
                },
                std::string (" before<00><01><02><03><0b>\x80\xff"
                             "after\n       ^~~~            ~~~~\n")});
  // Every C0 control character but the two that end lines (line feed,
  // carriage return): none is written as it is; the tab expands to the
  // next tab stop (after 37 display columns).
  std::string every_c0 = "a";
  // Byte 11 is the tab, and byte 27 falls at display column 101: 37 columns of "a" and escapes,
  // three tab columns up to 40, then four columns per escape.
  for (int c = 0; c < 0x20; c++)
    if (c != '\n' && c != '\r')
      every_c0 += (char) c;
  every_c0 += "b\n";
  v.push_back ({"every C0 control character", every_c0,
                [] (quoted_source &s) {
                  // The whole line, over a hundred columns, is quoted in full with this limit.
                  s.dc ().caret_width_limit = 0;
                  rich_location r (line_table, s.at (1, 27));
                  r.append_range (s.at (1, 11), SHOW_WITHOUT_CARET);
                  return s.show (r);
                },
                " a<00><01><02><03><04><05><06><07><08>   <0b><0c><0e><0f>"
                "<10><11><12><13><14><15><16><17><18><19><1a><1b><1c><1d><1e>"
                "<1f>b\n"
                  + std::string (38, ' ') + "~~~" + std::string (60, ' ')
                  + "^~~~\n"});
  // Labels and fix-it texts may hold control characters too (a merged
  // fix-it copies source bytes): they are escaped the same way.
  v.push_back ({"control characters in a label and a fix-it", foo,
                [] (quoted_source &s) {
                  // ESC in the label and ESC and BEL in the replacement are written as <1b> and
                  // <07>.
                  static text_label label ("la\x1b[2Jbel");
                  rich_location r (line_table, s.range (1, 1, 1, 3), &label);
                  r.fixit_replace ("\x1b]0;t\x07");
                  return s.show (r);
                },
                " foo = bar.field;\n ^~~\n |\n la<1b>[2Jbel\n"
                " <1b>]0;t<07>\n"});
  // With Unicode escapes, decodable control characters become <U+00XX>, eight columns each, while
  // the bytes that cannot be decoded stay as <80> and <ff>.
  v.push_back ({"control bytes, unicode escapes", controls,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.at (1, 7));
                  r.append_range (s.at (1, 11), SHOW_WITHOUT_CARET);
                  r.escape_source_bytes = true;
                  return s.show (r);
                },
                " before<U+0000><U+0001><U+0002><U+0003><U+000B><80><ff>after\n"
                "       ^~~~~~~~                        ~~~~~~~~\n"});
  // With byte escapes, control characters and bytes that cannot be decoded alike are written as
  // <xx>.
  v.push_back ({"control bytes, byte escapes", controls,
                [] (quoted_source &s) {
                  s.dc ().escape_format = ESCAPE_FORMAT_BYTES;
                  rich_location r (line_table, s.at (1, 7));
                  r.append_range (s.at (1, 11), SHOW_WITHOUT_CARET);
                  r.escape_source_bytes = true;
                  return s.show (r);
                },
                " before<00><01><02><03><0b><80><ff>after\n       ^~~~         "
                "   ~~~~\n"});
  const std::string tabs = "  \t   This: `\t' is a tab.\n";
  v.push_back (
    {"tabs expand to blanks", tabs,
     [] (quoted_source &s) {
       // With the default stops every 8 columns, the first tab fills columns 3 to 8, so "This"
       // starts at column 12. The quote at byte 15 lands at display column 25, after the second
       // tab fills 19 to 24.
       rich_location r (line_table, s.at (1, 15));
       return s.show (r);
     },
     "            This: `      ' is a tab.\n                         ^\n"});
  std::string twenty;
  for (int i = 1; i <= 20; i++)
    twenty += "this is line " + std::to_string (i) + "\n";
  v.push_back (
    {"multi-line range", twenty,
     [] (quoted_source &s) {
       s.dc ().show_line_numbers = true;
       s.dc ().min_margin_width = 0;
       rich_location r (
         line_table, make_location (s.at (10, 6), s.at (9, 9), s.at (11, 4)));
       return s.show (r);
     },
     " 9 | this is line 9\n   |         ~~~~~~\n10 | this is line 10\n"
     "   | ~~~~~^~~~~~~~~~\n11 | this is line 11\n   | ~~~~  \n"});
  const std::string putchar_src = "test (int ch)\n{\n putchar (ch);\n}\n";
  v.push_back (
    {"two spans with headings", putchar_src,
     [] (quoted_source &s) {
       rich_location r (line_table, s.range (3, 2, 2, 8));
       r.fixit_insert_before_at (s.at (1, 1), "#include <stdio.h>\n");
       return s.show (r);
     },
     "FILENAME:1:1:\n+#include <stdio.h>\n test (int ch)\nFILENAME:3:2:\n"
     "  putchar (ch);\n  ^~~~~~~\n"});
  v.push_back ({"spans merged with line numbers", putchar_src,
                [] (quoted_source &s) {
                  s.dc ().show_line_numbers = true;
                  rich_location r (line_table, s.range (3, 2, 2, 8));
                  r.fixit_insert_before_at (s.at (1, 1),
                                            "#include <stdio.h>\n");
                  return s.show (r);
                },
                "  +++ |+#include <stdio.h>\n    1 | test (int ch)\n    2 | {\n"
                "    3 |  putchar (ch);\n      |  ^~~~~~~\n"});
  const std::string designated = "\nstruct point origin = {x: 0.0,\n";
  v.push_back ({"adjacent fix-its", designated,
                [] (quoted_source &s) {
                  // An insertion at column 24 and a replacement at column 25 print next to each
                  // other as ".=".
                  rich_location r (line_table, s.at (2, 25));
                  r.fixit_insert_before_at (s.at (2, 24), ".");
                  r.fixit_replace_at (s.at (2, 25), "=");
                  return s.show (r);
                },
                " struct point origin = {x: 0.0,\n                         ^\n"
                "                        .=\n"});
  const std::string cast = "  foo *f = (foo *)ptr->field;\n";
  v.push_back (
    {"merged fix-its", cast,
     [] (quoted_source &s) {
       // The three fix-its are merged into one replacement of columns 12 to 28, hence 17 dashes.
       // Its text is "const_cast<", then source "foo *", then "> (", then source "ptr->field",
       // then ")".
       rich_location r (line_table, s.range (1, 19, 19, 28));
       r.fixit_replace_at (s.at (1, 12), "const_cast<");
       r.fixit_replace_at (s.at (1, 18), "> (");
       r.fixit_insert_after (")");
       return s.show (r);
     },
     "   foo *f = (foo *)ptr->field;\n                   ^~~~~~~~~~\n"
     "            -----------------\n            const_cast<foo *> "
     "(ptr->field)\n"});
  v.push_back (
    {"fix-its kept apart", cast,
     [] (quoted_source &s) {
       // Here the fix-its stay separate: each replaced column gets its own dash, and texts that
       // would overlap go on a further line.
       rich_location r (line_table, s.range (1, 19, 19, 28));
       r.fixit_replace_at (s.at (1, 12), "CAST (");
       r.fixit_replace_at (s.at (1, 18), ") (");
       r.fixit_insert_after (")");
       return s.show (r);
     },
     "   foo *f = (foo *)ptr->field;\n                   ^~~~~~~~~~\n"
     "            -\n            CAST (-\n                  ) (        )\n"});
  const std::string a5 = "int a5[][0][0] = { 1, 2 };\n";
  v.push_back (
    {"nine insertions", a5,
     [] (quoted_source &s) {
       // The eight insertions from column 20 to 25 become one replacement of columns 20 to 24,
       // with the text of the insertions at 25 at its end. Insertions at one column keep their
       // order of addition, giving "{{1}}}}, {{{2 }}". The insertion at column 1 stays separate.
       rich_location r (line_table, s.at (1, 20));
       const struct
       {
         int col;
         const char *text;
       } ins[] = {{20, "{{"}, {21, "}}"}, {23, "{"}, {21, "}"}, {23, "{{"},
                  {25, "}"},  {21, "}"},  {1, "{"},  {25, "}"}};
       for (const auto &i : ins)
         r.fixit_insert_before_at (s.at (1, i.col), i.text);
       return s.show (r);
     },
     " int a5[][0][0] = { 1, 2 };\n                    ^\n"
     " {                  -----\n                    {{1}}}}, {{{2 }}\n"});

  v.push_back (
    {"range past the line end with an insertion", foo,
     [] (quoted_source &s) {
       // The finish, column 47, lies past the 16-column line. The underline runs in tildes to
       // column 16 and in blanks up to column 47.
       rich_location r (line_table,
                        make_location (s.at (1, 7), s.at (1, 7), s.at (1, 47)));
       r.fixit_insert_before ("test");
       return s.show (r);
     },
     " foo = bar.field;\n       ^~~~~~~~~~                               \n"
     "       test\n"});
  v.push_back (
    {"removal past the line end", foo,
     [] (quoted_source &s) {
       // The removal dashes cover columns 7 to 47, that is 41 dashes, even beyond the text.
       rich_location r (line_table,
                        make_location (s.at (1, 7), s.at (1, 7), s.at (1, 47)));
       r.fixit_remove ();
       return s.show (r);
     },
     " foo = bar.field;\n       ^~~~~~~~~~                               \n"
     "       "
       + std::string (41, '-') + "\n"});
  v.push_back ({"many insertions at one place", foo,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.at (1, 5));
                  // Nineteen insertions at one column are printed as one string.
                  for (int i = 0; i < 19; i++)
                    r.fixit_insert_before ("a");
                  return s.show (r);
                },
                " foo = bar.field;\n     ^\n     aaaaaaaaaaaaaaaaaaa\n"});
  v.push_back (
    {"many separate insertions", foo,
     [] (quoted_source &s) {
       rich_location r (line_table, s.at (1, 5));
       // Insertions at odd columns from 1 to 37, most of them past the line's end, each print at
       // their own column.
       for (int i = 0; i < 19; i++)
         r.fixit_insert_before_at (s.at (1, 1 + 2 * i), "a");
       return s.show (r);
     },
     " foo = bar.field;\n     ^\n a a a a a a a a a a a a a a a a a a a\n"});
  v.push_back (
    {"labels off", foo,
     [] (quoted_source &s) {
       static text_label l0 ("0"), l1 ("1"), l2 ("2");
       // With labels off, only the underlines are drawn.
       s.dc ().show_labels = false;
       rich_location r (line_table, s.range (1, 1, 1, 3), &l0);
       r.append_range (s.range (1, 7, 7, 9), SHOW_WITHOUT_CARET, &l1);
       r.append_range (s.range (1, 11, 11, 15), SHOW_WITHOUT_CARET, &l2);
       return s.show (r);
     },
     " foo = bar.field;\n ^~~   ~~~ ~~~~~\n"});
  v.push_back (
    {"labels of several lengths", foo,
     [] (quoted_source &s) {
       // "aaaaa" at column 1 and "bbbb" at column 7 fit on one row. "bbbb" ends at column 10,
       // right against "c" at 11, and "c" is given a row of its own above.
       static text_label l0 ("aaaaa"), l1 ("bbbb"), l2 ("c");
       rich_location r (line_table, s.range (1, 1, 1, 3), &l0);
       r.append_range (s.range (1, 7, 7, 9), SHOW_WITHOUT_CARET, &l1);
       r.append_range (s.range (1, 11, 11, 15), SHOW_WITHOUT_CARET, &l2);
       return s.show (r);
     },
     " foo = bar.field;\n ^~~   ~~~ ~~~~~\n |     |   |\n |     |   c\n aaaaa "
     "bbbb\n"});
  v.push_back (
    {"primary range last", foo,
     [] (quoted_source &s) {
       static text_label l0 ("0"), l1 ("1"), l2 ("2");
       // The caret stays on the primary range even though it is the rightmost. Labels are laid out
       // by column, not by the order they were added.
       rich_location r (line_table, s.range (1, 11, 11, 15), &l0);
       r.append_range (s.range (1, 7, 7, 9), SHOW_WITHOUT_CARET, &l1);
       r.append_range (s.range (1, 1, 1, 3), SHOW_WITHOUT_CARET, &l2);
       return s.show (r);
     },
     " foo = bar.field;\n ~~~   ~~~ ^~~~~\n |     |   |\n 2     1   0\n"});
  v.push_back (
    {"nine labelled ranges", foo,
     [] (quoted_source &s) {
       // Three labels on each of three places. The rightmost place's labels come first, top to
       // bottom in order of addition.
       static text_label l[9]
         = {text_label ("label 0a"), text_label ("label 0b"),
            text_label ("label 0c"), text_label ("label 1a"),
            text_label ("label 1b"), text_label ("label 1c"),
            text_label ("label 2a"), text_label ("label 2b"),
            text_label ("label 2c")};
       rich_location r (line_table, s.range (1, 11, 11, 15), &l[0]);
       r.append_range (s.range (1, 11, 11, 15), SHOW_WITHOUT_CARET, &l[1]);
       r.append_range (s.range (1, 11, 11, 15), SHOW_WITHOUT_CARET, &l[2]);
       for (int i = 3; i < 6; i++)
         r.append_range (s.range (1, 7, 7, 9), SHOW_WITHOUT_CARET, &l[i]);
       for (int i = 6; i < 9; i++)
         r.append_range (s.range (1, 1, 1, 3), SHOW_WITHOUT_CARET, &l[i]);
       return s.show (r);
     },
     " foo = bar.field;\n ~~~   ~~~ ^~~~~\n |     |   |\n |     |   label 0a\n"
     " |     |   label 0b\n |     |   label 0c\n |     label 1a\n |     label "
     "1b\n"
     " |     label 1c\n label 2a\n label 2b\n label 2c\n"});
  v.push_back ({"null label text", foo,
                [] (quoted_source &s) {
                  // A label with null text draws neither bar nor label.
                  static text_label none (nullptr);
                  rich_location r (line_table, s.range (1, 1, 1, 3), &none);
                  return s.show (r);
                },
                " foo = bar.field;\n ^~~\n"});
  // The explicit length keeps the leading NUL.
  const std::string nul = std::string ("\0after\n", 7);
  // Without escaping, a NUL is still shown as its byte: control characters
  // never reach the terminal, nor are they lost.
  v.push_back ({"NUL without escaping", nul,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.at (1, 1));
                  return s.show (r);
                },
                " <00>after\n ^~~~\n"});
  v.push_back ({"NUL, unicode escape", nul,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.at (1, 1));
                  r.escape_source_bytes = true;
                  return s.show (r);
                },
                " <U+0000>after\n ^~~~~~~~\n"});
  v.push_back ({"NUL, byte escape", nul,
                [] (quoted_source &s) {
                  s.dc ().escape_format = ESCAPE_FORMAT_BYTES;
                  rich_location r (line_table, s.at (1, 1));
                  r.escape_source_bytes = true;
                  return s.show (r);
                },
                " <00>after\n ^~~~\n"});
  v.push_back ({"multi-line removal refused", "foo = bar (\n      );\n",
                [] (quoted_source &s) {
                  // A removal across two lines is not printed, while the range is still underlined
                  // on both lines.
                  rich_location r (
                    line_table,
                    make_location (s.at (1, 11), s.at (1, 10), s.at (2, 7)));
                  r.fixit_remove ();
                  return s.show (r);
                },
                " foo = bar (\n          ~^\n       );\n       ~    \n"});
  v.push_back ({"inner newline refused", "foo = bar ();\n",
                [] (quoted_source &s) {
                  rich_location r (line_table, s.at (1, 13));
                  // A replacement containing a newline that is not at its end is refused, leaving
                  // only the caret.
                  r.fixit_replace_at (
                    make_location (s.at (1, 4), s.at (1, 4), s.at (1, 6)),
                    "\nfoo");
                  return s.show (r);
                },
                " foo = bar ();\n             ^\n"});
  const std::string cases_src
    = "    case 'a':\n      x = a;\n    case 'b':\n      x = b;\n";
  v.push_back (
    {"new line shows the line before", cases_src,
     [] (quoted_source &s) {
       rich_location r (line_table, s.range (3, 5, 5, 13));
       r.fixit_insert_before_at (s.at (3, 1), "      break;\n");
       return s.show (r);
     },
     "       x = a;\n+      break;\n     case 'b':\n     ^~~~~~~~~\n"});
  v.push_back (
    {"new line with line numbers", cases_src,
     [] (quoted_source &s) {
       s.dc ().show_line_numbers = true;
       rich_location r (line_table, s.range (3, 5, 5, 13));
       r.fixit_insert_before_at (s.at (3, 1), "      break;\n");
       return s.show (r);
     },
     "    2 |       x = a;\n  +++ |+      break;\n    3 |     case 'b':\n"
     "      |     ^~~~~~~~~\n"});
  v.push_back ({"new line not at a line start refused", cases_src,
                [] (quoted_source &s) {
                  rich_location r (line_table, s.range (3, 5, 5, 13));
                  // An insertion ending in a newline but not made at column 1 is refused.
                  r.fixit_insert_before_at (s.at (3, 5), "break;\n");
                  return s.show (r);
                },
                "     case 'b':\n     ^~~~~~~~~\n"});
  const std::string far = "\nstruct point origin = {x: 0.0,\n"
                          + std::string (23, ' ') + "y\n\n\n"
                          + std::string (24, ' ') + ": 0.0};\n";
  v.push_back (
    {"fix-its on two spans", far,
     [] (quoted_source &s) {
       rich_location r (line_table, s.at (6, 25));
       r.fixit_insert_before_at (s.at (3, 24), ".");
       r.fixit_replace_at (s.at (6, 25), "=");
       return s.show (r);
     },
     "FILENAME:3:24:\n                        y\n                        .\n"
     "FILENAME:6:25:\n                         : 0.0};\n"
     "                         ^\n                         =\n"});
  v.push_back ({"fix-its on two spans with line numbers", far,
                [] (quoted_source &s) {
                  // With line numbers, the spans are separated by a "......" row instead of
                  // headings.
                  s.dc ().show_line_numbers = true;
                  rich_location r (line_table, s.at (6, 25));
                  r.fixit_insert_before_at (s.at (3, 24), ".");
                  r.fixit_replace_at (s.at (6, 25), "=");
                  return s.show (r);
                },
                "    3 |                        y\n      |                     "
                "   .\n......\n"
                "    6 |                         : 0.0};\n      |              "
                "           ^\n"
                "      |                         =\n"});
  v.push_back ({"two insertions kept apart", a5,
                [] (quoted_source &s) {
                  // Added in reverse column order, the two insertions are still printed by column,
                  // "}" at 21 and "{" at 23, and are not merged.
                  rich_location r (line_table, s.at (1, 20));
                  r.fixit_insert_before_at (s.at (1, 23), "{");
                  r.fixit_insert_before_at (s.at (1, 21), "}");
                  return s.show (r);
                },
                " int a5[][0][0] = { 1, 2 };\n                    ^\n          "
                "           } {\n"});
  v.push_back (
    {"shorter fix-its kept apart", cast,
     [] (quoted_source &s) {
       rich_location r (line_table, s.range (1, 19, 19, 28));
       r.fixit_replace_at (s.at (1, 12), "CST (");
       r.fixit_replace_at (s.at (1, 18), ") (");
       r.fixit_insert_after (")");
       return s.show (r);
     },
     "   foo *f = (foo *)ptr->field;\n                   ^~~~~~~~~~\n"
     "            -\n            CST ( -\n                  ) (        )\n"});
  v.push_back (
    {"insertion merged with a removal", cast,
     [] (quoted_source &s) {
       // An insertion at column 12 and the removal of columns 12 to 18 merge into a replacement of
       // those seven columns with "(bar *)".
       rich_location r (line_table, s.range (1, 19, 19, 28));
       r.fixit_insert_before_at (s.at (1, 12), "(bar *)");
       r.fixit_remove_at (
         make_location (s.at (1, 12), s.at (1, 12), s.at (1, 18)));
       return s.show (r);
     },
     "   foo *f = (foo *)ptr->field;\n                   ^~~~~~~~~~\n"
     "            -------\n            (bar *)\n"});
  // The byte and display columns differ here. Byte 23, "p", is display column 19, and the merged
  // replacement spans display columns 12 to 29, hence 18 dashes. Its text carries the emoji's
  // bytes unchanged.
  const std::string wide_cast
    = "  f\xf0\x9f\x98\x82 *f = (f\xf0\x9f\x98\x82 *)ptr->field\xcf\x80;\n";
  v.push_back (
    {"merged fix-its over wide characters", wide_cast,
     [] (quoted_source &s) {
       rich_location r (line_table, s.range (1, 23, 23, 34));
       r.fixit_replace_at (s.at (1, 14), "const_cast<");
       r.fixit_replace_at (s.at (1, 22), "> (");
       r.fixit_insert_after (")");
       return s.show (r);
     },
     "   f\xf0\x9f\x98\x82 *f = (f\xf0\x9f\x98\x82 *)ptr->field\xcf\x80;\n"
     "                   ^~~~~~~~~~~\n            ------------------\n"
     "            const_cast<f\xf0\x9f\x98\x82 *> (ptr->field\xcf\x80)\n"});
  // The x's fill columns 1 to 101. The two emojis take bytes 102 to 109 and display columns 102 to
  // 105.
  const std::string emojis = std::string (101, 'x')
                             + "\xf0\x9f\x98\x82\xf0\x9f\x98\x82"
                               " is a pair of emojis that occupies 8 bytes and "
                               "4 display columns, starting at column #102.\n";
  v.push_back (
    {"offset line with a ruler", emojis,
     [] (quoted_source &s) {
       s.dc ().show_line_numbers = true;
       s.dc ().min_margin_width = 5;
       s.dc ().show_ruler = true;
       s.dc ().caret_width_limit = 18;
       // With a limit of 18, the line is shifted so that display column 102 is the first shown.
       // The ruler's units row starts at 2, and its upper rows mark column 110.
       rich_location r (line_table, s.at (1, 102));
       return s.show (r);
     },
     "     |         1         \n     |         1         \n     | "
     "234567890123456789\n"
     "   1 | \xf0\x9f\x98\x82\xf0\x9f\x98\x82 is a pair of emojis that "
     "occupies 8 bytes "
     "and 4 display columns, starting at column #102.\n     | ^\n\n"});
  v.push_back (
    {"offset cutting a wide character", emojis,
     [] (quoted_source &s) {
       s.dc ().show_line_numbers = true;
       s.dc ().min_margin_width = 5;
       s.dc ().show_ruler = true;
       s.dc ().caret_width_limit = 19;
       // Byte 106 starts the second emoji, at display column 104. The view starts at column 103,
       // the second half of the first emoji, which is shown as a blank, so the caret is at the
       // second visible column.
       rich_location r (line_table, s.at (1, 106));
       return s.show (r);
     },
     "     |        1         1 \n     |        1         2 \n     | "
     "3456789012345678901\n"
     "   1 |  \xf0\x9f\x98\x82 is a pair of emojis that occupies 8 bytes "
     "and 4 display columns, starting at column #102.\n     |  ^\n\n"});
  // A caret on a byte inside a character (the third of the first emoji)
  // stands for that character, drawn under its two columns, not under the
  // next one.
  v.push_back (
    {"caret inside a wide character", emojis,
     [] (quoted_source &s) {
       s.dc ().show_line_numbers = true;
       s.dc ().min_margin_width = 5;
       s.dc ().show_ruler = true;
       s.dc ().caret_width_limit = 19;
       // Byte 104 lies inside the first emoji. The view starts at column 101 with one x, and the
       // caret and tilde cover that emoji's two columns, 102 and 103.
       rich_location r (line_table, s.at (1, 104));
       return s.show (r);
     },
     "     |          1         \n     |          1         \n     | "
     "1234567890123456789\n"
     "   1 | x\xf0\x9f\x98\x82\xf0\x9f\x98\x82 is a pair of emojis that "
     "occupies 8 bytes and 4 display columns, starting at column #102.\n"
     "     |  ^~\n\n"});
  v.push_back (
    {"caret kept ten columns from the right edge", emojis,
     [] (quoted_source &s) {
       s.dc ().show_line_numbers = true;
       s.dc ().min_margin_width = 5;
       s.dc ().caret_width_limit = 24;
       // Without a ruler and with a limit of 24, the view starts at column 96. Six x's precede the
       // emojis, so the caret for column 102 is at the seventh visible column.
       rich_location r (line_table, s.at (1, 102));
       return s.show (r);
     },
     "   1 | xxxxxx\xf0\x9f\x98\x82\xf0\x9f\x98\x82 is a pair of emojis that "
     "occupies 8 bytes and 4 display columns, starting at column #102.\n"
     "     |       ^\n\n"});
  return v;
}

TEST (ShowLocus, QuotedSourceTable)
{
  // Each case gets a fresh quoted_source, so the context settings one case changes do not carry
  // into the next.
  for (const locus_case &c : cases ())
    {
      SCOPED_TRACE (c.name);
      quoted_source s (c.content);
      EXPECT_EQ (c.expected, c.run (s));
    }
}

// A tab at display column 103 under every tab stop from 1 to 10: the
// caret lands on the third visible column and no tab byte is printed.
TEST (ShowLocus, TabInAnOffsetLine)
{
  const std::string tail
    = "' is a tab that occupies 1 byte and a variable number of display "
      "columns, starting at column #103.";
  const std::string src = std::string (101, 'x') + "`\t" + tail + "\n";
  // For a tab stop of 1 the backtick is still visible before the one-column tab; for every wider
  // stop, only blanks precede the text.
  for (int tabstop = 1; tabstop <= 10; tabstop++)
    {
      SCOPED_TRACE (tabstop);
      quoted_source s (src);
      s.dc ().tabstop = tabstop;
      s.dc ().show_line_numbers = true;
      s.dc ().min_margin_width = 5;
      s.dc ().caret_width_limit = 20;
      rich_location r (line_table, s.at (1, 104));
      std::string expected = tabstop == 1
                               ? "   1 | ` " + tail + "\n     |   ^\n\n"
                               : "   1 |   " + tail + "\n     |   ^\n\n";
      EXPECT_EQ (expected, s.show (r));
    }
}

// With colour on, the pi after "field" has to follow it with no escape sequence splitting its two
// bytes, and some colour escape has to be present.
TEST (ShowLocus, ColorizedSourceKeepsCharactersWhole)
{
  const std::string src
    = "\xf0\x9f\x98\x82_foo = \xcf\x80_bar.\xf0\x9f\x98\x82_field\xcf\x80;\n";
  quoted_source s (src);
  s.dc ().colorize_source = true;
  s.dc ().printer->show_color = true;
  rich_location r (line_table, s.at (1, 12));
  std::string out = s.show (r);
  size_t first = out.find ("\xcf\x80");
  ASSERT_NE (std::string::npos, first) << out;
  EXPECT_NE (std::string::npos, out.find ("field\xcf\x80", first)) << out;
  EXPECT_NE (std::string::npos, out.find ("\33[")) << out;
}

TEST (ShowLocus, AddLocationIfNearby)
{
  const std::string src
    = "struct same_line { double x; double y; ;\n\n\n\n\nint x;\n";
  quoted_source s (src);
  // The global context is overwritten with the test context for these calls and restored at the
  // end.
  diagnostic_context saved = *main_dc;
  *main_dc = s.dc ();
  {
    rich_location r (line_table, s.at (1, 39));
    // A location on the same line is added as a secondary range and drawn with a tilde at column
    // 18.
    EXPECT_TRUE (add_location_if_nearby (r, s.at (1, 18), true, nullptr));
    EXPECT_EQ (2u, r.get_num_locations ());
    EXPECT_EQ (" struct same_line { double x; double y; ;\n"
               "                  ~                    ^\n",
               s.show (r));
  }
  {
    rich_location r (line_table, s.at (6, 1));
    EXPECT_FALSE (add_location_if_nearby (r, s.at (3, 1), true, nullptr));
    EXPECT_EQ (1u, r.get_num_locations ());
  }
  *main_dc = saved;
}

TEST (ShowLocus, SameLocationIsNotQuotedTwice)
{
  quoted_source s (foo);
  rich_location r (line_table, s.at (1, 10));
  // show discards earlier printer output, so the empty second result comes from the context's own
  // memory of what it quoted.
  EXPECT_EQ (" foo = bar.field;\n          ^\n", s.show (r));
  EXPECT_EQ ("", s.show (r));
}

// Warnings at the same location with columns given apart from it name
// different places: each is quoted.
TEST (ShowLocus, ColumnOverridesAreQuotedEachTime)
{
  quoted_source s (foo);
  // The repeated 11 is quoted again, just like the first one.
  for (int column : {10, 11, 11})
    {
      rich_location r (line_table, s.at (1, 0));
      r.override_column (column);
      EXPECT_EQ (" foo = bar.field;\n" + std::string (column, ' ') + "^\n",
                 s.show (r));
    }
}

// Trailing spaces, tabs and a carriage return are not counted. The result is a byte length: 11 for
// "hello world" with any such tail.
TEST (ShowLocus, TrailingWhitespace)
{
  const struct
  {
    const char *line;
    int expected;
  } t[] = {{"", 0},
           {" ", 0},
           {"\t", 0},
           {"\r", 0},
           {"hello world", 11},
           {"hello world     ", 11},
           {"hello world     \t\t  ", 11},
           {"hello world\r", 11}};
  for (const auto &c : t)
    EXPECT_EQ (c.expected, get_line_bytes_without_trailing_whitespace (
                             c.line, (int) strlen (c.line)))
      << c.line;
}

// A Unicode escape takes 4 columns plus its hex digits, so 8, 9 and 10 for 4, 5 and 6 digits;
// ASCII stays one column. A byte escape takes 4 columns per encoded byte: 8 for a two-byte
// character, 16 for a four-byte one, and 4 for NUL.
TEST (ShowLocus, EscapeWidths)
{
  EXPECT_EQ (8, unicode_escape_width (0x3c0));
  EXPECT_EQ (9, unicode_escape_width (0x1f642));
  EXPECT_EQ (10, unicode_escape_width (0x10ffff));
  EXPECT_EQ (8, byte_escape_width (0x3c0));
  EXPECT_EQ (16, byte_escape_width (0x1f642));
  EXPECT_EQ (16, byte_escape_width (0x10ffff));
  EXPECT_EQ (1, unicode_escape_width ('a'));
  EXPECT_EQ (4, byte_escape_width (0));
}

/* Parseable fix-it lines in both column units.  */

TEST (FixitOutput, ParseableLinesInBothVersions)
{
  // The replacement covers bytes 12 to 17, printed as the half-open 12-18. In display units, the
  // four-byte emoji counts as two columns, so the same span becomes 10-16.
  const std::string src = "smile \xf0\x9f\x98\x82 colour\n";
  quoted_source s (src);
  rich_location r (line_table, s.at (1, 12));
  r.fixit_replace_at (make_location (s.at (1, 12), s.at (1, 12), s.at (1, 17)),
                      "color");
  pretty_printer pp;
  print_parseable_fixits (*s.dc ().source_file_cache, &pp, &r, COLUMN_UNIT_BYTE,
                          8);
  std::string expect_prefix = std::string ("fix-it:\"") + s.path () + "\":";
  EXPECT_EQ (expect_prefix + "{1:12-1:18}:\"color\"\n",
             pp_formatted_text (&pp));
  pretty_printer pp2;
  print_parseable_fixits (*s.dc ().source_file_cache, &pp2, &r,
                          COLUMN_UNIT_DISPLAY, 8);
  EXPECT_EQ (expect_prefix + "{1:10-1:16}:\"color\"\n",
             pp_formatted_text (&pp2));

  // A location without fix-its prints nothing.
  rich_location none (line_table, s.at (1, 1));
  pretty_printer pp3;
  print_parseable_fixits (*s.dc ().source_file_cache, &pp3, &none,
                          COLUMN_UNIT_BYTE, 8);
  EXPECT_STREQ ("", pp_formatted_text (&pp3));
}

// Parseable fix-it lines are read by programs: never wrapped.
TEST (FixitOutput, NeverWrapped)
{
  quoted_source s (foo);
  rich_location r (line_table, s.at (1, 7));
  r.fixit_replace_at (s.range (1, 7, 7, 15), "a_long_replacement");
  // The printer wraps at 10 columns, yet the fix-it line stays whole and line_cutoff keeps its
  // value.
  pretty_printer pp (10);
  print_parseable_fixits (*s.dc ().source_file_cache, &pp, &r, COLUMN_UNIT_BYTE,
                          8);
  EXPECT_EQ (std::string ("fix-it:\"") + s.path ()
               + "\":{1:7-1:16}:\"a_long_replacement\"\n",
             pp_formatted_text (&pp));
  EXPECT_EQ (10, pp.line_cutoff);
}

// Lines past 2147483647 (given by line markers) are written as the
// unsigned numbers they are, never negative.
TEST (FixitOutput, LinesPastIntMaxAreUnsigned)
{
  quoted_source s (foo);
  const linenum_type line = 4294967290u;
  // A rename to big.c at a line above INT_MAX; columns 7 to 9 print as the half-open 7-10.
  linemap_add (line_table, LC_RENAME, false, "big.c", line);
  linemap_line_start (line_table, line, 80);
  location_t from = linemap_position_for_column (line_table, 7);
  location_t to = linemap_position_for_column (line_table, 9);
  rich_location r (line_table, from);
  r.fixit_replace_at (make_location (from, from, to), "x");
  pretty_printer pp;
  print_parseable_fixits (*s.dc ().source_file_cache, &pp, &r, COLUMN_UNIT_BYTE,
                          8);
  EXPECT_STREQ ("fix-it:\"big.c\":{4294967290:7-4294967290:10}:\"x\"\n",
                pp_formatted_text (&pp));
}

TEST (FixitOutput, InsertionRemovalReplacement)
{
  // Six identical lines of 31 digits.
  std::string src;
  for (int i = 0; i < 6; i++)
    src += "0123456789012345678901234567890\n";
  quoted_source s (src);
  location_t span = make_location (s.at (5, 10), s.at (5, 10), s.at (5, 20));
  const struct
  {
    int op;
    const char *expected;
  } t[] = {{0, "{5:10-5:10}:\"added content\"\n"},
           {1, "{5:10-5:21}:\"\"\n"},
           {2, "{5:10-5:21}:\"replacement\"\n"}};
  for (const auto &c : t)
    {
      // An insertion prints as an empty span at column 10. The removal and the replacement of
      // columns 10 to 20 print with the end 21.
      rich_location r (line_table, s.at (5, 10));
      if (c.op == 0)
        r.fixit_insert_before ("added content");
      else if (c.op == 1)
        r.fixit_remove_at (span);
      else
        r.fixit_replace_at (span, "replacement");
      pretty_printer pp;
      print_parseable_fixits (*s.dc ().source_file_cache, &pp, &r,
                              COLUMN_UNIT_BYTE, 8);
      EXPECT_EQ (std::string ("fix-it:\"") + s.path () + "\":" + c.expected,
                 pp_formatted_text (&pp));
    }
}

/* Location texts.  */

TEST (TextFormat, LocationTexts)
{
  const std::string src = "smile \xf0\x9f\x98\x82 colour\n";
  quoted_source s (src);
  diagnostic_context &dc = s.dc ();
  const char *saved = program_basename;
  program_basename = "PROGNAME";
  struct
  {
    const char *file;
    int line, column, origin, unit;
    bool show_column;
    const char *expected;
  } t[] = {
    {nullptr, 0, 0, 1, COLUMN_UNIT_BYTE, true, "PROGNAME:"},
    {"<built-in>", 42, 10, 1, COLUMN_UNIT_BYTE, true, "<built-in>:"},
    {"foo.c", 42, 10, 1, COLUMN_UNIT_BYTE, true, "foo.c:42:10:"},
    {"foo.c", 42, 10, 0, COLUMN_UNIT_BYTE, true, "foo.c:42:9:"},
    {"foo.c", 42, 10, 1001, COLUMN_UNIT_BYTE, true, "foo.c:42:1010:"},
    // No origin overflows the column: it stops at the largest int.
    {"foo.c", 42, 10, INT_MAX, COLUMN_UNIT_BYTE, true, "foo.c:42:2147483647:"},
    {"foo.c", 42, 1, INT_MAX, COLUMN_UNIT_BYTE, true, "foo.c:42:2147483647:"},
    {"foo.c", 42, 0, 1, COLUMN_UNIT_BYTE, true, "foo.c:42:"},
    {"foo.c", 0, 10, 1, COLUMN_UNIT_BYTE, true, "foo.c:"},
    {"foo.c", 42, 10, 1, COLUMN_UNIT_BYTE, false, "foo.c:42:"},
    // Lines past 2147483647 (held in the int as negative values) print as
    // the unsigned numbers they are.
    {"foo.c", (int) 4294967290u, 10, 1, COLUMN_UNIT_BYTE, true,
     "foo.c:4294967290:10:"},
    {"foo.c", INT_MIN, 0, 1, COLUMN_UNIT_BYTE, true, "foo.c:2147483648:"},
    {s.path (), 1, 10, 1, COLUMN_UNIT_DISPLAY, true, nullptr},
    {s.path (), 1, 10, 0, COLUMN_UNIT_DISPLAY, true, nullptr},
  };
  // Used in order by the rows with no fixed text. Byte column 10, the emoji's last byte, becomes
  // display column 8 with origin 1 and 7 with origin 0.
  const char *display_expected[] = {":1:8:", ":1:7:"};
  int display_i = 0;
  for (const auto &c : t)
    {
      dc.column_origin = c.origin;
      dc.column_unit = c.unit;
      dc.show_column = c.show_column;
      expanded_location e = {};
      e.file = c.file;
      e.line = c.line;
      e.column = c.column;
      // location_text returns a heap string, which is freed below.
      char *text = location_text (&dc, e);
      if (c.expected)
        EXPECT_STREQ (c.expected, text);
      else
        EXPECT_EQ (std::string (s.path ()) + display_expected[display_i++],
                   text);
      free (text);
    }
  // Restored so that later tests see the program name they started with.
  program_basename = saved;
}

} // namespace
