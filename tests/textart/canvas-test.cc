// Canvas painting and writing rows to a pretty printer.
#include <gtest/gtest.h>

#include <string>

#include "test-support.h"
#include "tovra/text-art/types.h"

using namespace text_art;

namespace
{

// Every row is empty, since trailing blanks are dropped, yet each still gets a newline.
TEST (TextArtCanvasTest, BlankCanvasAndPrefix)
{
  style_manager sm;
  canvas blank (size (5, 5), sm);
  EXPECT_EQ (canvas_text (blank), "\n\n\n\n\n");
  EXPECT_EQ (canvas_text (blank, false, URL_FORMAT_NONE, "  "),
             "  \n  \n  \n  \n  \n");
  pretty_printer pp;
  EXPECT_EQ (blank.write_to_pp (&pp, nullptr), 5);
  EXPECT_EQ (blank.last_nonblank_x (0), -1);
}

TEST (TextArtCanvasTest, DiagonalKeepsLeadingBlanks)
{
  style_manager sm;
  canvas c (size (3, 3), sm);
  c.paint (coord (0, 0), styled_unichar ('A'));
  c.paint (coord (1, 1), styled_unichar ('B'));
  c.paint (coord (2, 2), styled_unichar ('C'));
  // Blanks before a painted cell are kept and those after it dropped, so row 1 is one blank then
  // B.
  EXPECT_EQ (canvas_text (c), "A\n B\n  C\n");
  EXPECT_EQ (canvas_text (c, false, URL_FORMAT_NONE, "    "),
             "    A\n     B\n      C\n");
  EXPECT_EQ (c.last_nonblank_x (1), 1);
}

TEST (TextArtCanvasTest, DebugFillAndFill)
{
  style_manager sm;
  canvas c (size (5, 3), sm);
  c.debug_fill ();
  EXPECT_EQ (canvas_text (c), "*****\n*****\n*****\n");
  // An empty or negative rect paints nothing.
  c.fill (rect (coord (1, 1), size (0, 2)), styled_unichar ('x'));
  c.fill (rect (coord (1, 1), size (2, -1)), styled_unichar ('x'));
  // Only this rect has positive width and height: it covers x 1 and 2 of row 1, giving *xx**.
  c.fill (rect (coord (1, 1), size (2, 1)), styled_unichar ('x'));
  EXPECT_EQ (canvas_text (c), "*****\n*xx**\n*****\n");
}

TEST (TextArtCanvasTest, DoubleWidthPlaceholderIsSkipped)
{
  style_manager sm;
  canvas c (size (6, 1), sm);
  c.paint_text (coord (0, 0), styled_string (sm, "012345"));
  EXPECT_EQ (canvas_text (c), "012345\n");
  // The double-width emoji starts at x 2 and also covers x 3, so the six columns hold 01, the
  // emoji and 45.
  c.paint_text (coord (2, 0), styled_string (0x1F642));
  EXPECT_EQ (canvas_text (c), "01\xF0\x9F\x99\x82"
                              "45\n");
  // Cell 3 still holds '3'; it is left out of the output because it follows a double-width
  // character.
  EXPECT_EQ (c.get (coord (3, 0)).get_code (), (cppchar_t) '3');
}

// Paints the cells whose squared distance from the centre is at most radius squared; styled discs
// give the ring beyond radius minus 2 style 1 and the inside style 2, and unstyled ones alternate
// A and B by the parity of x + y.
static canvas
make_disc (const style_manager &sm, int size_, bool styled)
{
  canvas c (size (size_, size_), sm);
  const int radius = size_ / 2 - 1;
  const int cx = size_ / 2, cy = size_ / 2;
  for (int y = 0; y < size_; y++)
    for (int x = 0; x < size_; x++)
      {
        int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        if (d2 > radius * radius)
          continue;
        if (styled)
          {
            bool outer = d2 > (radius - 2) * (radius - 2);
            c.paint (coord (x, y), styled_unichar ('*', false, outer ? 1 : 2));
          }
        else
          c.paint (coord (x, y), styled_unichar ((x + y) % 2 ? 'B' : 'A'));
      }
  return c;
}

TEST (TextArtCanvasTest, DiscOfLetters)
{
  style_manager sm;
  // Size 30 gives radius 14 about (15, 15), so row 0 lies outside the disc and comes out empty.
  canvas c = make_disc (sm, 30, false);
  std::string text = canvas_text (c);
  // Row by row: blank rows outside the disc, each disc row from its
  // leading blanks to its last letter.
  size_t pos = 0;
  for (int y = 0; y < 30; y++)
    {
      size_t nl = text.find ('\n', pos);
      ASSERT_NE (nl, std::string::npos);
      std::string row = text.substr (pos, nl - pos);
      int last = c.last_nonblank_x (y);
      // Written rows keep their leading blanks and end at the last painted cell.
      EXPECT_EQ ((int) row.size (), last + 1) << "row " << y;
      if (last >= 0)
        {
          EXPECT_NE (row.back (), ' ');
        }
      pos = nl + 1;
    }
  EXPECT_EQ (pos, text.size ());
  EXPECT_EQ (text.substr (0, 1), "\n");
}

TEST (TextArtCanvasTest, ColouredDisc)
{
  style_manager sm;
  style green, red;
  green.m_fg_color = style::color (style::named_color::GREEN);
  red.m_fg_color = style::color (style::named_color::RED);
  // The expected escapes depend on green getting id 1 and red id 2, the ids the painted cells
  // name.
  ASSERT_EQ (sm.get_or_create_id (green), 1);
  ASSERT_EQ (sm.get_or_create_id (red), 2);
  canvas c (size (10, 10), sm);
  // Row 1 of the disc: cells 2 to 8, the middle one inner.
  for (int x = 2; x <= 8; x++)
    c.paint (coord (x, 1), styled_unichar ('*', false, x == 5 ? 2 : 1));
  std::string on = canvas_text (c, true);
  std::string off = canvas_text (c, false);
  // Searching from offset 1 skips the empty row 0; escapes appear only where the style changes,
  // with a reset at the row's end.
  EXPECT_EQ (on.substr (0, on.find ('\n', 1) + 1),
             "\n  \33[32m\33[K***\33[31m\33[K*\33[32m\33[K***\33[m\33[K\n");
  EXPECT_EQ (off.substr (0, off.find ('\n', 1) + 1), "\n  *******\n");
}

TEST (TextArtCanvasTest, BoldWordAndEmojiVariant)
{
  style_manager sm;
  style bold;
  bold.m_bold = true;
  style::id_t b = sm.get_or_create_id (bold);
  canvas c (size (16, 1), sm);
  c.paint_text (coord (0, 0), styled_string (sm, "before "));
  for (int i = 0; i < 3; i++)
    c.paint (coord (7 + i, 0), styled_unichar ("foo"[i], false, b));
  c.paint_text (coord (10, 0), styled_string (sm, " after"));
  // Bold is written as 00;01 and cleared with 00 before the plain text resumes; the unstyled runs
  // carry no escapes.
  EXPECT_EQ (canvas_text (c, true),
             "before \33[00;01m\33[Kfoo\33[00m\33[K after\n");
  EXPECT_EQ (canvas_text (c, false), "before foo after\n");

  canvas one (size (1, 1), sm);
  // With the emoji flag the sign is followed by its selector bytes, whether colour is on or off.
  one.paint (coord (0, 0), styled_unichar (0x26A0, true));
  EXPECT_EQ (canvas_text (one, false), "\xE2\x9A\xA0\xEF\xB8\x8F\n");
  EXPECT_EQ (canvas_text (one, true), "\xE2\x9A\xA0\xEF\xB8\x8F\n");
  canvas five (size (5, 1), sm);
  // Five columns are enough: the sign and its selector, read from the text, take one cell and test
  // the other four.
  five.paint_text (coord (0, 0),
                   styled_string (sm, "\xE2\x9A\xA0\xEF\xB8\x8Ftest"));
  EXPECT_EQ (canvas_text (five), "\xE2\x9A\xA0\xEF\xB8\x8Ftest\n");
}

TEST (TextArtCanvasTest, HyperlinksByFormat)
{
  style_manager sm;
  canvas c (size (9, 3), sm);
  styled_string foo (sm, "foo");
  foo.set_url (sm, "https://example.com/foo");
  styled_string bar (sm, "bar");
  bar.set_url (sm, "https://example.com/bar");
  c.paint_text (coord (1, 1), foo);
  c.paint_text (coord (5, 1), bar);
  // Links appear only with colour on and a URL format chosen; ST and BEL differ in the terminator,
  // each link wraps its own word, and the trailing blank column is dropped.
  struct
  {
    bool color;
    diagnostic_url_format url;
    const char *row1;
  } cases[] = {
    {false, URL_FORMAT_NONE, " foo bar"},
    {true, URL_FORMAT_NONE, " foo bar"},
    {true, URL_FORMAT_ST,
     " \33]8;;https://example.com/foo\33\\foo\33]8;;\33\\ "
     "\33]8;;https://example.com/bar\33\\bar\33]8;;\33\\"},
    {true, URL_FORMAT_BEL,
     " \33]8;;https://example.com/foo\afoo\33]8;;\a "
     "\33]8;;https://example.com/bar\abar\33]8;;\a"},
  };
  for (const auto &k : cases)
    EXPECT_EQ (canvas_text (c, k.color, k.url),
               std::string ("\n") + k.row1 + "\n\n")
      << k.color << " " << k.url;
}

TEST (TextArtCanvasTest, ZeroWidthCharactersJoinTheirLeftNeighbour)
{
  style_manager sm;
  canvas c (size (4, 2), sm);
  // A zero-width space painted at the start of a row is dropped; after a
  // character it travels with that character.
  c.paint (coord (0, 0), styled_unichar (0x200B));
  EXPECT_EQ (c.get (coord (0, 0)).get_code (), (cppchar_t) ' ');
  // The zero-width space becomes a combining character of a at x 0, so b lands at x 1, not x 2.
  c.paint_text (coord (0, 1), styled_string (sm, "a\xE2\x80\x8B"
                                                 "b"));
  EXPECT_EQ (c.get (coord (0, 1)).get_code (), (cppchar_t) 'a');
  ASSERT_EQ (c.get (coord (0, 1)).get_combining_chars ().size (), 1u);
  EXPECT_EQ (c.get (coord (1, 1)).get_code (), (cppchar_t) 'b');
  EXPECT_EQ (canvas_text (c), "\na\xE2\x80\x8B"
                              "b\n");

  // At the start of a text it is dropped rather than joining whatever the
  // canvas holds to the left of the text.
  c.paint_text (coord (2, 1), styled_string (sm, "\xE2\x80\x8B"
                                                 "c"));
  EXPECT_EQ (c.get (coord (1, 1)).get_combining_chars ().size (), 0u);
  EXPECT_EQ (c.get (coord (2, 1)).get_code (), (cppchar_t) 'c');

  // At the end of a text that fills its row, it joins the last character.
  canvas full (size (2, 1), sm);
  // Two columns hold this text because the trailing zero-width space joins b instead of needing a
  // third cell.
  full.paint_text (coord (0, 0), styled_string (sm, "ab\xE2\x80\x8B"));
  EXPECT_EQ (full.get (coord (1, 0)).get_combining_chars ().size (), 1u);

  // After a double-width character it joins that character, not the
  // placeholder.
  canvas w (size (3, 1), sm);
  w.paint_text (coord (0, 0), styled_string (sm, "\xE6\x96\x87\xE2\x80\x8Bx"));
  // The wide character covers x 0 and 1; the space joins x 0 and the x follows at 2.
  EXPECT_EQ (w.get (coord (0, 0)).get_combining_chars ().size (), 1u);
  EXPECT_EQ (w.get (coord (2, 0)).get_code (), (cppchar_t) 'x');
}

TEST (TextArtCanvasTest, CombiningCharactersAreWrittenAfterTheirBase)
{
  style_manager sm;
  canvas c (size (2, 1), sm);
  // The combining mark shares its base's cell, so the base and ! fit two columns, and the mark is
  // written straight after its base.
  c.paint_text (coord (0, 0), styled_string (sm, "\xD0\xA3\xCC\x86!"));
  EXPECT_EQ (canvas_text (c), "\xD0\xA3\xCC\x86!\n");
}

TEST (TextArtCanvasTest, MoveKeepsCellsAndStyles)
{
  style_manager sm;
  style red;
  red.m_fg_color = style::color (style::named_color::RED);
  canvas c (size (2, 1), sm);
  c.paint (coord (0, 0),
           styled_unichar ('r', false, sm.get_or_create_id (red)));
  canvas moved (std::move (c));
  // Moving keeps the painted cell's style, so the red escapes still come out.
  EXPECT_EQ (canvas_text (moved, true), "\33[31m\33[Kr\33[m\33[K\n");
}

TEST (TextArtCanvasTest, DumpToStderr)
{
  style_manager sm;
  canvas c (size (2, 2), sm);
  c.paint (coord (1, 0), styled_unichar ('A'));
  testing::internal::CaptureStderr ();
  c.dump_to_stderr (false);
  // Without colour the dump is the plain rows, with one more newline after the last row.
  EXPECT_EQ (testing::internal::GetCapturedStderr (), " A\n\n\n");
}

// The reporter is installed inside each death statement, so only the child runs with it; the regex
// names the failing function, file and check line.
TEST (TextArtCanvasDeathTest, InternalChecks)
{
  style_manager sm;
  canvas c (size (3, 2), sm);
  struct
  {
    coord at;
    int line;
  } cases[] = {
    {coord (-1, 0), 196},
    {coord (3, 0), 197},
    {coord (0, -1), 198},
    {coord (0, 2), 199},
  };
  // Negative coordinates and coordinates equal to the width 3 or the height 2 each hit a separate
  // bounds check in get_idx.
  for (const auto &k : cases)
    EXPECT_DEATH (
      {
        install_exiting_check_reporter ();
        c.paint (k.at, styled_unichar ('x'));
      },
      check_regex ("get_idx", "tovra/text-art/types", k.line));
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      styled_unichar bad ('x', false, 128);
    },
    check_regex ("styled_unichar", "tovra/text-art/types", 376));
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      styled_unichar zw (0x200B);
      (void) zw.double_width_p ();
    },
    check_regex ("double_width_p", "tovra/text-art/types", 386));
  // Text running off the right edge is the caller's error.
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      c.paint_text (coord (1, 0), styled_string (sm, "abc"));
    },
    check_regex ("get_idx", "tovra/text-art/types", 197));
}

} // namespace
