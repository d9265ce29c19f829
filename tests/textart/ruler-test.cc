// Rulers: label layout and painting in both directions and both themes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test-support.h"
#include "tovra/text-art/ruler.h"

using namespace text_art;

namespace
{

// One label for draw: the ruler range it marks, its text and its frame. The range is half-open.
// The figures put the connector at (begin + end - 1) / 2 rounded down: 0..11 spans columns 0 to 10
// with the connector at 5, and 10..16 spans columns 10 to 15 with the connector at 12.
struct label_desc
{
  int begin, end;
  const char *text;
  label_frame frame;
};

// Ends every row with a newline, as canvas_text does, so an empty row becomes "\n" and a whole
// figure compares as one string.
std::string
lines (std::initializer_list<const char *> rows)
{
  std::string result;
  for (const char *r : rows)
    result += std::string (r) + "\n";
  return result;
}

// Builds a fresh style manager and ruler on each call, attaches every label with style id 0, sizes
// the canvas to exactly what the ruler asks for and paints it at the origin. Drawing the same
// labels under two themes therefore shares no state.
std::string
draw (std::initializer_list<label_desc> labels, label_side side, const theme &t)
{
  style_manager sm;
  ruler r (side);
  for (const label_desc &l : labels)
    r.attach_label (int_range (l.begin, l.end), styled_string (sm, l.text), 0,
                    l.frame);
  canvas c (r.get_size (), sm);
  r.paint_to_canvas (c, coord (0, 0), t);
  return canvas_text (c);
}

// Short names that keep each row of the case table readable.
const label_frame P = label_frame::plain;
const label_frame B = label_frame::boxed;

// One figure drawn under both themes; a theme whose text is empty is skipped, so a case can pin
// down only one of them.
struct ruler_case
{
  const char *name;
  std::initializer_list<label_desc> labels;
  label_side side;
  std::string ascii;   // empty: not checked
  std::string unicode; // empty: not checked
};

TEST (TextArtRulerTest, Figures)
{
  // Labels whose text would touch or overlap share no row: the left one is pushed a row further
  // out and its connector is lengthened. In "touching labels" the 8-wide text centred on 5 starts
  // at 5 - 4 = 1 and ends at 8, and the 7-wide text centred on 12 starts at 12 - 3 = 9; they only
  // touch, yet they still take separate rows. A label wider than the ruler is clamped at column 0
  // and widens the canvas: "long label" is 20 wide around connector 2. A boxed label takes three
  // rows.
  const ruler_case cases[] = {
    {"one label",
     {{0, 11, "foo", P}},
     label_side::below,
     lines ({"|~~~~+~~~~|", "     |", "    foo"}),
     lines ({"├────┬────┤", "     │", "    foo"})},
    {"one label above",
     {{0, 11, "hello world", P}},
     label_side::above,
     lines ({"hello world", "     |", "|~~~~+~~~~|"}),
     lines ({"hello world", "     │", "├────┴────┤"})},
    {"shared column",
     {{0, 11, "foo", P}, {10, 16, "bar", P}},
     label_side::below,
     lines ({"|~~~~+~~~~|~+~~|", "     |      |", "    foo    bar"}),
     lines ({"├────┬────┼─┬──┤", "     │      │", "    foo    bar"})},
    {"shared column above",
     {{0, 11, "foo", P}, {10, 16, "bar", P}},
     label_side::above,
     lines ({"    foo    bar", "     |      |", "|~~~~+~~~~|~+~~|"}),
     lines ({"    foo    bar", "     │      │", "├────┴────┼─┴──┤"})},
    {"touching labels",
     {{0, 11, "12345678", P}, {10, 16, "1234678", P}},
     label_side::below,
     "",
     lines (
       {"├────┬────┼─┬──┤", "     │      │", "     │   1234678", " 12345678"})},
    {"overlapping labels",
     {{0, 11, "123456789", P}, {10, 16, "12346789", P}},
     label_side::below,
     "",
     lines ({"├────┬────┼─┬──┤", "     │      │", "     │  12346789",
             " 123456789"})},
    {"long label",
     {{0, 6, "this is a long label", P}},
     label_side::below,
     "",
     lines ({"├─┬──┤", "  │", "this is a long label"})},
    {"long strings",
     {{0, 11, "long string A", P}, {10, 16, "long string B", P}},
     label_side::below,
     "",
     lines ({"├────┬────┼─┬──┤", "     │      │", "     │long string B",
             "long string A"})},
    {"very long strings",
     {{0, 11, "very long string A", P}, {10, 16, "very long string B", P}},
     label_side::below,
     "",
     lines ({"├────┬────┼─┬──┤", "     │      │", "     │very long string B",
             "very long string A"})},
    {"gap",
     {{0, 5, "foo", P}, {10, 15, "bar", P}},
     label_side::below,
     lines ({"|~+~|     |~+~|", "  |         |", " foo       bar"}),
     ""},
    {"frames",
     {{0, 5, "label 1", B}, {10, 15, "label 2", P}, {20, 25, "label 3", B}},
     label_side::below,
     lines ({"|~+~|     |~+~|     |~+~|", "  |         |         |",
             "  |      label 2  +---+---+", "+-+-----+         |label 3|",
             "|label 1|         +-------+", "+-------+"}),
     lines ({"├─┬─┤     ├─┬─┤     ├─┬─┤", "  │         │         │",
             "  │      label 2  ╭───┴───╮", "╭─┴─────╮         │label 3│",
             "│label 1│         ╰───────╯", "╰───────╯"})},
    {"frames above",
     {{0, 5, "label 1", B}, {10, 15, "label 2", P}, {20, 25, "label 3", B}},
     label_side::above,
     lines ({"+-------+", "|label 1|         +-------+",
             "+-+-----+         |label 3|", "  |      label 2  +---+---+",
             "  |         |         |", "|~+~|     |~+~|     |~+~|"}),
     lines ({"╭───────╮", "│label 1│         ╭───────╮",
             "╰─┬─────╯         │label 3│", "  │      label 2  ╰───┬───╯",
             "  │         │         │", "├─┴─┤     ├─┴─┤     ├─┴─┤"})},
    {"boxed warning",
     {{0, 5, "\xE2\x9A\xA0\xEF\xB8\x8F  this is a warning", B}},
     label_side::below,
     lines ({"|~+~|", "  |", "+-+------------------+",
             "|\xE2\x9A\xA0\xEF\xB8\x8F  this is a warning|",
             "+--------------------+"}),
     ""},
  };
  // Ascii draws ends as '|', fill as '~' and joins as '+'; unicode flips the connector join
  // between ┬ and ┴ with the side.
  ascii_theme a;
  unicode_theme u;
  for (const ruler_case &k : cases)
    {
      if (!k.ascii.empty ())
        {
          EXPECT_EQ (draw (k.labels, k.side, a), k.ascii) << k.name;
        }
      if (!k.unicode.empty ())
        {
          EXPECT_EQ (draw (k.labels, k.side, u), k.unicode) << k.name;
        }
    }
}

// Checks the layout numbers that the figures only show indirectly.
TEST (TextArtRulerTest, LayoutDetails)
{
  style_manager sm;
  ruler r (label_side::below);
  // Attached out of order: layout sorts them.
  r.attach_label (int_range (10, 16), styled_string (sm, "b"), 0);
  r.attach_label (int_range (0, 11), styled_string (sm, "a"), 0);
  // The width comes from the furthest end, 16. The three rows are the ruler line, the connector
  // and the text.
  EXPECT_EQ (r.get_size (), size (16, 3));
  // By here the labels are sorted by start, so index 0 is the range from 0 even though it was
  // attached second.
  const std::vector<ruler_label> &labels = r.get_labels ();
  EXPECT_EQ (labels[0].m_connector_x, 5);
  EXPECT_EQ (labels[1].m_connector_x, 12);
  // With three rows, the ruler line is canvas row 0 when labels go below and canvas row 2 when
  // they go above, so get_canvas_y counts rows outward from the ruler.
  EXPECT_EQ (r.get_canvas_y (0), 0);
  ruler above (label_side::above);
  above.attach_label (int_range (0, 5), styled_string (sm, "x"), 0);
  EXPECT_EQ (above.get_size (), size (5, 3));
  EXPECT_EQ (above.get_canvas_y (0), 2);
  // A ruler with no labels lays out to an empty area.
  ruler none (label_side::below);
  EXPECT_EQ (none.get_size (), size (0, 0));
}

// A label's style id colours its stretch of the ruler and its connector, but not its text or the
// gap between the labels. Each coloured run is closed with a reset.
TEST (TextArtRulerTest, LabelStyles)
{
  style_manager sm;
  style red, green;
  red.m_fg_color = style::color (style::named_color::RED);
  green.m_fg_color = style::color (style::named_color::GREEN);
  ruler r (label_side::below);
  r.attach_label (int_range (0, 5), styled_string (sm, "foo"),
                  sm.get_or_create_id (red));
  r.attach_label (int_range (10, 15), styled_string (sm, "bar"),
                  sm.get_or_create_id (green));
  canvas c (r.get_size (), sm);
  ascii_theme a;
  r.paint_to_canvas (c, coord (0, 0), a);
  EXPECT_EQ (
    canvas_text (c, true),
    lines ({"\33[31m\33[K|~+~|\33[m\33[K     \33[32m\33[K|~+~|\33[m\33[K",
            "  \33[31m\33[K|\33[m\33[K         \33[32m\33[K|\33[m\33[K",
            " foo       bar"}));
}

TEST (TextArtRulerTest, NestedRangesGetRoomToPaint)
{
  // An enclosing range sorts before the one inside it but ends further
  // right; the ruler must still be wide enough for it.
  style_manager sm;
  ruler r (label_side::below);
  r.attach_label (int_range (0, 20), styled_string (sm, "outer"), 0);
  r.attach_label (int_range (4, 9), styled_string (sm, "in"), 0);
  EXPECT_EQ (r.get_size ().w, 20);
  canvas c (r.get_size (), sm);
  ascii_theme a;
  r.paint_to_canvas (c, coord (0, 0), a);
  std::string out = canvas_text (c);
  // Inner is 4..9, with its connector at (4 + 8) / 2 = 6. Outer is 0..20, with its connector at (0
  // + 19) / 2 = 9. The inner segment is painted over the outer one, and the outer stretch still
  // runs to column 19.
  EXPECT_EQ (out.substr (0, out.find ('\n')), "|~~~|~+~|+~~~~~~~~~|");
}

TEST (TextArtRulerTest, TallLabelOnTheRightGetsItsRows)
{
  // A boxed label that nothing collides with, right of a plain one: the
  // area must cover the frame's three rows.
  style_manager sm;
  ruler r (label_side::below);
  r.attach_label (int_range (0, 5), styled_string (sm, "a"), 0);
  r.attach_label (int_range (10, 15), styled_string (sm, "b"), 0,
                  label_frame::boxed);
  // Fifteen columns wide and five rows high: the ruler, the connector, then the box's top, middle
  // and bottom. The plain "a" shares the box's top row.
  EXPECT_EQ (r.get_size (), size (15, 5));
  canvas c (r.get_size (), sm);
  ascii_theme a;
  r.paint_to_canvas (c, coord (0, 0), a);
  // The box around "b" is three columns wide, centred on connector 12. Its top row "+++" has the
  // connector join in the middle.
  EXPECT_EQ (canvas_text (c),
             lines ({"|~+~|     |~+~|", "  |         |", "  a        +++",
                     "           |b|", "           +-+"}));
}

TEST (TextArtRulerTest, PaintAtOffset)
{
  style_manager sm;
  ruler r (label_side::below);
  r.attach_label (int_range (0, 3), styled_string (sm, "x"), 0);
  canvas c (size (5, 4), sm);
  ascii_theme a;
  r.paint_to_canvas (c, coord (2, 1), a);
  // The three-column ruler is painted at column 2, row 1. Row 0 is left untouched and prints as an
  // empty line, because canvas_text drops trailing blanks.
  EXPECT_EQ (canvas_text (c), lines ({"", "  |+|", "   |", "   x"}));
}

// Each EXPECT_DEATH block installs a reporter that exits the process, then checks the message
// against the failing function and its source.
TEST (TextArtRulerDeathTest, InternalChecks)
{
  style_manager sm;
  ruler r (label_side::below);
  r.attach_label (int_range (0, 3), styled_string (sm, "x"), 0);
  // Laid out in the parent process, so each child starts from a three-row layout; rows -1 and 3
  // both fall outside 0..2.
  r.ensure_layout ();
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      r.get_canvas_y (-1);
    },
    check_regex ("get_canvas_y", "tovra/text-art/ruler", 47));
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      r.get_canvas_y (3);
    },
    check_regex ("get_canvas_y", "tovra/text-art/ruler", 48));
  ruler bad_style (label_side::below);
  // Style id 300 was never registered with sm, so the failure comes only when painting looks the
  // style up.
  bad_style.attach_label (int_range (0, 3), styled_string (sm, "x"), 300);
  canvas c (size (3, 3), sm);
  ascii_theme a;
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      bad_style.paint_to_canvas (c, coord (0, 0), a);
    },
    check_regex ("styled_unichar", "tovra/text-art/types", 376));
  // A 2x2 canvas is smaller than the ruler's three rows, so painting indexes past the canvas.
  canvas small (size (2, 2), sm);
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      r.paint_to_canvas (small, coord (0, 0), a);
    },
    check_regex ("get_idx", "tovra/text-art/types", 197));
}

} // namespace
