// Tables: spans, sizing, borders in both themes, alignment and offsets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test-support.h"
#include "tovra/text-art/table.h"

using namespace text_art;

namespace
{

// Wraps a plain C string as unstyled cell content registered with SM; every test here builds and
// draws a table with one and the same manager.
cell_content
text (style_manager &sm, const char *s)
{
  return cell_content (styled_string (sm, s));
}

// Adds a newline after every row, as canvas_text ends each canvas row with one; for example lines
// ({"ab", "c"}) gives "ab\nc\n", and an empty list gives an empty string.
std::string
lines (std::initializer_list<const char *> rows)
{
  std::string result;
  for (const char *r : rows)
    result += std::string (r) + "\n";
  return result;
}

// Renders with canvas_text's defaults, no colour and no hyperlinks, so expected strings hold plain
// characters only.
std::string
draw (const table &t, const style_manager &sm, const theme &th)
{
  return canvas_text (t.make_canvas (th, sm));
}

// A figure in both themes.
struct figure
{
  const char *name;
  // Called with a fresh style_manager for each figure, and that manager is the one the table is
  // then drawn with.
  table (*build) (style_manager &);
  std::string ascii;
  // Also the expected text for emoji_theme, whose line art matches unicode_theme's.
  std::string unicode;
};

// Every position gets a cell, empty strings included, so all nine get borders; each column is one
// wide because its widest text is one character.
table
tic_tac_toe (style_manager &sm)
{
  table t (size (3, 3));
  // Indexed [y][x], while coord takes (x, y).
  const char *cells[3][3] = {{"X", "", ""}, {"O", "O", ""}, {"X", "", "O"}};
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++)
      t.set_cell_at (coord (x, y), text (sm, cells[y][x]));
  return t;
}

table
simple_spans (style_manager &sm)
{
  // "ABC" spans three one-wide columns, 1+1+1 plus two inner borders, five in all, and the
  // expected text shows it with one space either side; "DE" in a three-wide span shows as "DE ".
  table t (size (3, 3));
  t.set_cell_span (rect (coord (0, 0), size (3, 1)), text (sm, "ABC"));
  t.set_cell_span (rect (coord (0, 1), size (2, 1)), text (sm, "DE"));
  t.set_cell_at (coord (2, 1), text (sm, "F"));
  t.set_cell_at (coord (0, 2), text (sm, "G"));
  t.set_cell_at (coord (1, 2), text (sm, "H"));
  t.set_cell_at (coord (2, 2), text (sm, "I"));
  return t;
}

table
string_literal (style_manager &sm)
{
  // Column 10 gets no cell in row 1 and both row-2 spans skip it, so only the full-width title
  // covers it; the expected text draws it zero wide, which is where "||" and "++" come from.
  table t (size (14, 3));
  t.set_cell_span (rect (coord (0, 0), size (14, 1)),
                   text (sm, "String literal"));
  const char *hello = "hello world!";
  for (int x = 0; x < 10; x++)
    {
      // The two-byte buffer holds one character and its terminator; the loop takes the first ten
      // characters, "hello worl", and the row resumes with "d" at x = 11.
      char s[2] = {hello[x], 0};
      t.set_cell_at (coord (x, 1), text (sm, s));
    }
  t.set_cell_at (coord (11, 1), text (sm, "d"));
  t.set_cell_at (coord (12, 1), text (sm, "!"));
  t.set_cell_at (coord (13, 1), text (sm, "NUL"));
  t.set_cell_span (rect (coord (0, 2), size (10, 1)),
                   cell_content (styled_string::from_fmt (
                     sm, nullptr, "'buf' (char[%i])", 10)));
  // "overflow" needs eight columns but its three cells give 1+1+1 plus two borders, five; the
  // expected text has the NUL column widened to four, giving 1+1+4+2 = 8.
  t.set_cell_span (rect (coord (11, 2), size (3, 1)), text (sm, "overflow"));
  return t;
}

table
emoji_cell (style_manager &sm)
{
  table t (size (1, 1));
  // The content measures two columns by one row, hence the two-dash border in the figure.
  t.set_cell_at (coord (0, 0), text (sm, "\xF0\x9F\x99\x82"));
  return t;
}

table
holes (style_manager &sm)
{
  // Only the plus-shaped middle has cells; the four corner positions stay free, and the expected
  // text draws neither content nor borders there.
  table t (size (3, 3));
  t.set_cell_at (coord (1, 0), text (sm, "A"));
  t.set_cell_at (coord (0, 1), text (sm, "B"));
  t.set_cell_at (coord (1, 1), text (sm, "C"));
  t.set_cell_at (coord (2, 1), text (sm, "D"));
  t.set_cell_at (coord (1, 2), text (sm, "E"));
  return t;
}

TEST (TextArtTableTest, FiguresInBothThemes)
{
  const figure figures[] = {
    {"tic-tac-toe", tic_tac_toe,
     lines ({"+-+-+-+", "|X| | |", "+-+-+-+", "|O|O| |", "+-+-+-+", "|X| |O|",
             "+-+-+-+"}),
     lines ({"┌─┬─┬─┐", "│X│ │ │", "├─┼─┼─┤", "│O│O│ │", "├─┼─┼─┤", "│X│ │O│",
             "└─┴─┴─┘"})},
    {"spans", simple_spans,
     lines ({"+-----+", "| ABC |", "+---+-+", "|DE |F|", "+-+-+-+", "|G|H|I|",
             "+-+-+-+"}),
     lines ({"┌─────┐", "│ ABC │", "├───┬─┤", "│DE │F│", "├─┬─┼─┤", "│G│H│I│",
             "└─┴─┴─┘"})},
    {"string literal", string_literal,
     lines (
       {"+-----------------------------+", "|       String literal        |",
        "+-+-+-+-+-+-+-+-+-+-++-+-+----+", "|h|e|l|l|o| |w|o|r|l||d|!|NUL |",
        "+-+-+-+-+-+-+-+-+-+-++-+-+----+", "| 'buf' (char[10])  ||overflow|",
        "+-------------------++--------+"}),
     lines (
       {"┌─────────────────────────────┐", "│       String literal        │",
        "├─┬─┬─┬─┬─┬─┬─┬─┬─┬─┬┬─┬─┬────┤", "│h│e│l│l│o│ │w│o│r│l││d│!│NUL │",
        "├─┴─┴─┴─┴─┴─┴─┴─┴─┴─┤├─┴─┴────┤", "│ 'buf' (char[10])  ││overflow│",
        "└───────────────────┘└────────┘"})},
    {"emoji", emoji_cell, lines ({"+--+", "|🙂|", "+--+"}),
     lines ({"┌──┐", "│🙂│", "└──┘"})},
    {"holes", holes,
     lines (
       {"  +-+", "  |A|", "+-+-+-+", "|B|C|D|", "+-+-+-+", "  |E|", "  +-+"}),
     lines (
       {"  ┌─┐", "  │A│", "┌─┼─┼─┐", "│B│C│D│", "└─┼─┼─┘", "  │E│", "  └─┘"})},
  };
  ascii_theme a;
  unicode_theme u;
  emoji_theme e;
  for (const figure &f : figures)
    {
      style_manager sm;
      table t = f.build (sm);
      EXPECT_EQ (draw (t, sm, a), f.ascii) << f.name;
      EXPECT_EQ (draw (t, sm, u), f.unicode) << f.name;
      EXPECT_EQ (draw (t, sm, e), f.unicode) << f.name;
    }
}

TEST (TextArtTableTest, EmojiContentSize)
{
  style_manager sm;
  table t = emoji_cell (sm);
  // This two-by-one size is what the "+--+" border of the emoji figure is built from.
  EXPECT_EQ (t.placed_cell_at (coord (0, 0))->get_content ().get_canvas_size (),
             size (2, 1));
}

TEST (TextArtTableTest, LargeSpansAndPlacedCellAt)
{
  style_manager sm;
  // The ten spans below tile the 5×5 grid without gaps or overlap: 9+1+2+1+1+1+4+2+2+2 = 25
  // positions.
  table t (size (5, 5));
  struct
  {
    const char *text;
    rect r;
  } cells[] = {
    {"A", rect (coord (0, 0), size (3, 3))},
    {"B", rect (coord (3, 0), size (1, 1))},
    {"C", rect (coord (4, 0), size (1, 2))},
    {"D", rect (coord (3, 1), size (1, 1))},
    {"E", rect (coord (3, 2), size (1, 1))},
    {"F", rect (coord (4, 2), size (1, 1))},
    {"G", rect (coord (0, 3), size (2, 2))},
    {"H", rect (coord (2, 3), size (1, 2))},
    {"I", rect (coord (3, 3), size (2, 1))},
    {"J", rect (coord (3, 4), size (2, 1))},
  };
  // Placed in list order; none overlaps an earlier one, so set_cell_span accepts each.
  for (const auto &c : cells)
    t.set_cell_span (c.r, text (sm, c.text));
  ascii_theme a;
  EXPECT_EQ (draw (t, sm, a),
             lines ({"+---+-+-+", "|   |B| |", "|   +-+C|", "| A |D| |",
                     "|   +-+-+", "|   |E|F|", "+-+-+-+-+", "| | | I |",
                     "|G|H+---+", "| | | J |", "+-+-+---+"}));
  // Every cell of every span leads back to its placed cell.
  for (const auto &c : cells)
    for (int y = c.r.get_min_y (); y < c.r.get_next_y (); y++)
      for (int x = c.r.get_min_x (); x < c.r.get_next_x (); x++)
        {
          const placed_cell *pc = t.placed_cell_at (coord (x, y));
          // Stops this test before pc is dereferenced if a position has no cell.
          ASSERT_NE (pc, nullptr);
          EXPECT_EQ (pc->get_rect (), c.r);
        }
  // The grid is laid out from the table alone; its 9 by 11 size matches the drawn text, nine
  // characters per line and eleven lines.
  standalone_table_grid g (t);
  EXPECT_EQ (g.get_canvas_size (), size (9, 11));
}

TEST (TextArtTableTest, HolesHaveNoPlacedCell)
{
  style_manager sm;
  // The four corners of the holes figure have no cell.
  table t = holes (sm);
  for (coord c : {coord (0, 0), coord (2, 0), coord (0, 2), coord (2, 2)})
    EXPECT_EQ (t.placed_cell_at (c), nullptr);
  // Positions outside the 3×3 table, at x = -1 and x = 3, report -1.
  EXPECT_EQ (t.occupant_or_free (coord (-1, 0)), -1);
  EXPECT_EQ (t.occupant_or_free (coord (3, 1)), -1);
  // (1, 1) holds C, the third cell that holes sets, and yields 2.
  EXPECT_EQ (t.occupant_or_free (coord (1, 1)), 2);
}

TEST (TextArtTableTest, SmallCellsBesideALargeSpan)
{
  style_manager sm;
  // Only rows 7 to 9 get cells: two one-column cells per row beside a 32-column span on the right.
  table t (size (34, 10));
  for (int y = 7; y < 10; y++)
    {
      t.set_cell_at (coord (0, y), text (sm, "Entry 1"));
      t.set_cell_at (coord (1, y), text (sm, "Value"));
    }
  t.set_cell_span (rect (coord (2, 7), size (32, 3)), text (sm, "Options"));
  ascii_theme a;
  std::string out = draw (t, sm, a);
  std::vector<std::string> rows;
  // Splits the drawing at each newline, keeping each line without it; the search stops after the
  // last newline, so no empty trailing piece is added.
  for (size_t pos = 0, nl; (nl = out.find ('\n', pos)) != std::string::npos;
       pos = nl + 1)
    rows.push_back (out.substr (pos, nl - pos));
  ASSERT_EQ (rows.size (), 14u);
  // Rows 0 to 6 are zero high: canvas rows 0 to 6 are their borders and
  // row 7 the top border of the last three rows; the span's five lines
  // are canvas rows 8 to 12.
  const std::string inner = "+-------+-----+" + std::string (31, ' ') + "|";
  EXPECT_EQ (rows[9], inner);
  EXPECT_EQ (rows[11], inner);
  EXPECT_EQ (rows[10].substr (0, 15), "|Entry 1|Value|");
  // Options appears only on row 10, the middle of the span's five lines, which begins with the
  // middle small row's two cells.
  EXPECT_NE (rows[10].find ("Options"), std::string::npos);
  for (int r : {8, 9, 11, 12})
    EXPECT_EQ (rows[r].find ("Options"), std::string::npos) << r;
  // The span's right border closes the row.
  EXPECT_EQ (rows[10].back (), '|');
}

TEST (TextArtTableTest, Alignment)
{
  style_manager sm;
  // Each 3×3 span gets a label naming its alignments; x and y, 0 to 2, are cast to h_align and
  // v_align, and the expected text shows them as left, center, right and top, center, bottom in
  // that order.
  table t (size (9, 9));
  const char *h[] = {"left", "center", "right"};
  const char *v[] = {"top", "center", "bottom"};
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++)
      {
        std::string s = std::string (h[x]) + " " + v[y];
        t.set_cell_span (rect (coord (x * 3, y * 3), size (3, 3)),
                         text (sm, s.c_str ()), (h_align) x, (v_align) y);
      }
  ascii_theme a;
  std::string out = draw (t, sm, a);
  // Each column is as wide as its longest label: "left center" 11, "center center" 13, "right
  // center" 12; every span shows two text lines, with a bottom-aligned label on the second.
  EXPECT_EQ (out, lines ({"+-----------+-------------+------------+",
                          "|left top   | center top  |   right top|",
                          "|           |             |            |",
                          "+-----------+-------------+------------+",
                          "|left center|center center|right center|",
                          "|           |             |            |",
                          "+-----------+-------------+------------+",
                          "|           |             |            |",
                          "|left bottom|center bottom|right bottom|",
                          "+-----------+-------------+------------+"}));
}

TEST (TextArtTableTest, PaintAtOffsetClearsItsRectangle)
{
  style_manager sm;
  table t (size (3, 3));
  const char *names[3][3] = {{"top left", "top middle", "top right"},
                             {"middle left", "middle middle", "middle right"},
                             {"bottom left", "bottom middle", "bottom right"}};
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++)
      t.set_cell_at (coord (x, y), text (sm, names[y][x]));
  // One grid gives both the size and the layout for painting, so the painted table matches what
  // was measured.
  standalone_table_grid g (t);
  size ts = g.get_canvas_size ();
  // Five extra columns and rows with the table at (3, 3) leave a margin of three on the left and
  // top and two on the right and bottom.
  canvas c (size (ts.w + 5, ts.h + 5), sm);
  // The check below relies on the debug fill leaving '*' wherever the table does not paint.
  c.debug_fill ();
  unicode_theme u;
  t.paint_to_canvas (c, coord (3, 3), g.get_grid (), u);
  for (int y = 0; y < ts.h + 5; y++)
    for (int x = 0; x < ts.w + 5; x++)
      {
        bool inside = x >= 3 && x < 3 + ts.w && y >= 3 && y < 3 + ts.h;
        // Inside the table's rectangle every position, blanks included, must be overwritten;
        // outside it every '*' must survive.
        EXPECT_EQ (c.get (coord (x, y)).get_code () == '*', !inside)
          << x << "," << y;
      }
  // The table itself reads as when drawn alone.
  canvas alone = t.make_canvas (u, sm);
  for (int y = 0; y < ts.h; y++)
    for (int x = 0; x < ts.w; x++)
      EXPECT_EQ (c.get (coord (x + 3, y + 3)).get_code (),
                 alone.get (coord (x, y)).get_code ());
}

TEST (TextArtTableTest, AppendRow)
{
  style_manager sm;
  // Starts with zero rows; append_row returns the new row's index, 0 to 4 here, and each row is
  // appended before its cells are set.
  table t (size (3, 0));
  for (int y = 0; y < 5; y++)
    {
      EXPECT_EQ (t.append_row (), y);
      for (int x = 0; x < 3; x++)
        t.set_cell_at (coord (x, y), cell_content (styled_string::from_fmt (
                                       sm, nullptr, "%i, %i", x, y)));
    }
  ascii_theme a;
  std::string out = draw (t, sm, a);
  // Keeps the text up to and including the second newline, the top border and first row; each
  // column is four wide because every label, such as "0, 0", has four characters.
  EXPECT_EQ (out.substr (0, out.find ('\n', out.find ('\n') + 1) + 1),
             "+----+----+----+\n|0, 0|1, 0|2, 0|\n");
  // get_size counts the appended rows: 3 by 5.
  EXPECT_EQ (t.get_size (), size (3, 5));
}

TEST (TextArtTableTest, MaybeSetCellSpanAndMerge)
{
  style_manager sm;
  table t (size (3, 2));
  // "x" at (1, 1) lies inside the 2×2 span tried next.
  t.set_cell_at (coord (1, 1), text (sm, "x"));
  // maybe_set_cell_span places nothing when the rectangle overlaps a cell: the count stays one and
  // (0, 0) stays free.
  t.maybe_set_cell_span (rect (coord (0, 0), size (2, 2)), text (sm, "big"));
  EXPECT_EQ (t.get_placed_cells ().size (), 1u);
  EXPECT_EQ (t.placed_cell_at (coord (0, 0)), nullptr);
  // The top row is still free, so this span is placed.
  t.maybe_set_cell_span (rect (coord (0, 0), size (3, 1)), text (sm, "top"));
  EXPECT_EQ (t.get_placed_cells ().size (), 2u);

  table other (size (1, 1));
  other.set_cell_at (coord (0, 0), text (sm, "m"), h_align::left,
                     v_align::bottom);
  // Moves OTHER's single cell in with its origin at (2, 1), a free position; the checks show it
  // keeps its alignments and content.
  t.merge_table (std::move (other), coord (2, 1));
  const placed_cell *pc = t.placed_cell_at (coord (2, 1));
  ASSERT_NE (pc, nullptr);
  EXPECT_EQ (pc->get_x_align (), h_align::left);
  EXPECT_EQ (pc->get_y_align (), v_align::bottom);
  EXPECT_EQ (pc->get_content ().get_canvas_size (), size (1, 1));
}

TEST (TextArtTableTest, EmptyTables)
{
  style_manager sm;
  ascii_theme a;
  // No cells: no borders, only the empty rows of the canvas.
  EXPECT_EQ (draw (table (size (0, 0)), sm, a), "\n");
  EXPECT_EQ (draw (table (size (2, 0)), sm, a), "\n");
  table one (size (1, 1));
  EXPECT_EQ (draw (one, sm, a), "\n\n");
}

TEST (TextArtTableDeathTest, InternalChecks)
{
  style_manager sm;
  table t (size (2, 2));
  // The cell at (1, 1) is what the 2×2 span at the origin overlaps.
  t.set_cell_at (coord (1, 1), text (sm, "x"));
  // Each case names the function, file and line of the check it must trip: zero width or height,
  // the overlap with "x", a negative height, and spans reaching x = 2 or y = 2 on this 2×2 table.
  struct
  {
    rect r;
    bool maybe;
    const char *func;
    const char *file;
    int line;
  } cases[] = {
    {rect (coord (0, 0), size (0, 1)), false, "set_cell_span",
     "tovra/text-art/table", 140},
    {rect (coord (0, 0), size (1, 0)), false, "set_cell_span",
     "tovra/text-art/table", 141},
    {rect (coord (0, 0), size (2, 2)), false, "set_cell_span",
     "tovra/text-art/table", 148},
    {rect (coord (0, 0), size (0, 1)), true, "maybe_set_cell_span",
     "tovra/text-art/table", 162},
    {rect (coord (0, 0), size (1, -1)), true, "maybe_set_cell_span",
     "tovra/text-art/table", 163},
    {rect (coord (1, 0), size (2, 1)), false, "get_idx", "tovra/text-art/types",
     197},
    {rect (coord (0, 0), size (1, 3)), true, "get_idx", "tovra/text-art/types",
     199},
  };
  // Each statement runs in a child process, so the reporter installed there and any change to t
  // stay out of the parent, and every case starts from the same table.
  for (const auto &k : cases)
    EXPECT_DEATH (
      {
        install_exiting_check_reporter ();
        if (k.maybe)
          t.maybe_set_cell_span (k.r, text (sm, "y"));
        else
          t.set_cell_span (k.r, text (sm, "y"));
      },
      check_regex (k.func, k.file, k.line));

  // A text wider than its span, on a grid sized before it was placed.
  table u (size (1, 1));
  // The order matters: the grid is taken from the empty table, so its single column has no room
  // for the four-character text set next.
  standalone_table_grid g (u);
  u.set_cell_at (coord (0, 0), text (sm, "wide"));
  canvas c (size (10, 10), sm);
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      u.paint_all_contents (c, coord (0, 0), g.get_grid ());
    },
    check_regex ("paint_cell_contents_to_canvas", "tovra/text-art/table", 67));
}

} // namespace
