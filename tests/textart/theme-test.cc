// Themes, box drawing and vertical arrows.
#include <gtest/gtest.h>

#include <memory>

#include "test-support.h"
#include "tovra/text-art/theme.h"

using namespace text_art;

namespace
{

// The loop feeds i's bits to directions, 8 to the first argument down to 1 to the last; the final
// check shows as_packed gives back that number, (true, false, false, true) giving 8 + 1 = 9, so
// expected is read in packed order.
TEST (TextArtThemeTest, BoxDrawingTable)
{
  static const cppchar_t expected[16]
    = {0x0020, 0x2576, 0x2574, 0x2500, 0x2577, 0x250C, 0x2510, 0x252C,
       0x2575, 0x2514, 0x2518, 0x2534, 0x2502, 0x251C, 0x2524, 0x253C};
  for (int i = 0; i < 16; i++)
    {
      // Each nonzero mask, such as i & 8 being 8, converts to true.
      directions d (i & 8, i & 4, i & 2, i & 1);
      EXPECT_EQ (get_box_drawing_char (d), expected[i]) << i;
    }
  // The checks after the loop pick entries 0, 3, 12 and 10 of the same table by their flags.
  EXPECT_EQ (get_box_drawing_char (directions (false, false, false, false)),
             (cppchar_t) ' ');
  EXPECT_EQ (get_box_drawing_char (directions (false, false, true, true)),
             0x2500u);
  EXPECT_EQ (get_box_drawing_char (directions (true, true, false, false)),
             0x2502u);
  EXPECT_EQ (get_box_drawing_char (directions (true, false, true, false)),
             0x2518u);
  EXPECT_EQ (directions (true, false, false, true).as_packed (), 9);
}

TEST (TextArtThemeTest, AsciiLineArt)
{
  // In these cases '-' and '|' come only from a plain horizontal or vertical pair; other nonempty
  // combinations, even a single direction, give '+', and none gives a space; every cell is
  // unstyled, id 0, with no emoji variant.
  ascii_theme t;
  struct
  {
    directions d;
    char expected;
  } cases[] = {
    {directions (true, true, true, false), '+'},
    {directions (false, true, false, true), '+'},
    {directions (false, false, true, true), '-'},
    {directions (true, true, false, false), '|'},
    {directions (false, false, false, true), '+'},
    {directions (false, false, false, false), ' '},
    {directions (true, true, true, true), '+'},
  };
  for (const auto &k : cases)
    {
      styled_unichar c = t.line_art_cell (k.d);
      EXPECT_EQ (c.get_code (), (cppchar_t) k.expected);
      EXPECT_EQ (c.get_style_id (), 0);
      EXPECT_FALSE (c.emoji_variant_p ());
    }
  EXPECT_FALSE (t.uses_unicode ());
  EXPECT_FALSE (t.uses_emojis ());
}

TEST (TextArtThemeTest, UnicodeAndEmojiDrawAlike)
{
  unicode_theme u;
  emoji_theme e;
  // All 16 combinations; both themes must also agree with the box-drawing table itself.
  for (int i = 0; i < 16; i++)
    {
      directions d (i & 8, i & 4, i & 2, i & 1);
      EXPECT_EQ (u.line_art_cell (d).get_code (),
                 e.line_art_cell (d).get_code ());
      EXPECT_EQ (u.line_art_cell (d).get_code (), get_box_drawing_char (d));
    }
  // Kinds 0 to 16; the death test below shows 17 is out of range.
  for (int k = 0; k < 17; k++)
    EXPECT_EQ (u.get_cppchar ((theme_cell_kind) k),
               e.get_cppchar ((theme_cell_kind) k));
  EXPECT_TRUE (u.uses_unicode ());
  EXPECT_TRUE (e.uses_unicode ());
  EXPECT_FALSE (u.uses_emojis ());
  EXPECT_TRUE (e.uses_emojis ());
  // Deleted through the base, as the diagnostics engine does.
  std::unique_ptr<theme> owned (new emoji_theme);
  EXPECT_TRUE (owned->uses_emojis ());
}

TEST (TextArtThemeTest, CellKindTables)
{
  // Both tables are indexed by theme_cell_kind, one entry per kind 0 to 16.
  static const char ascii[17] = {'|', '~', '|', '+', '+', '|', '|', '-', '|',
                                 '+', '+', '+', '+', '^', '|', 'v', '|'};
  static const cppchar_t uni[17]
    = {0x251C, 0x2500, 0x253C, 0x252C, 0x2534, 0x2502, 0x2524, 0x2500, 0x2502,
       0x256D, 0x256E, 0x2570, 0x256F, '^',    0x2502, 'v',    0x2502};
  ascii_theme a;
  unicode_theme u;
  for (int k = 0; k < 17; k++)
    {
      EXPECT_EQ (a.get_cppchar ((theme_cell_kind) k), (cppchar_t) ascii[k]);
      EXPECT_EQ (u.get_cppchar ((theme_cell_kind) k), uni[k]);
    }
}

TEST (TextArtThemeTest, VerticalArrows)
{
  style_manager sm;
  unicode_theme u;
  ascii_theme a;
  // For int_range (2, 5) rows 2 to 4 are drawn: down draws the line then 'v' on the last row, up
  // puts '^' first; a one-row range gets only the head, the empty range (3, 3) draws nothing, and
  // the six-row canvas gives six newlines.
  struct
  {
    const theme *t;
    vertical_arrow_dir dir;
    int_range rows;
    const char *expected;
  } cases[] = {
    {&u, vertical_arrow_dir::down, int_range (2, 5),
     "\n\n\xE2\x94\x82\n\xE2\x94\x82\nv\n\n"},
    {&u, vertical_arrow_dir::up, int_range (2, 5),
     "\n\n^\n\xE2\x94\x82\n\xE2\x94\x82\n\n"},
    {&a, vertical_arrow_dir::down, int_range (1, 4), "\n|\n|\nv\n\n\n"},
    {&a, vertical_arrow_dir::up, int_range (3, 4), "\n\n\n^\n\n\n"},
    {&a, vertical_arrow_dir::up, int_range (3, 3), "\n\n\n\n\n\n"},
  };
  for (const auto &k : cases)
    {
      canvas c (size (1, 6), sm);
      k.t->draw_vertical_arrow (c, 0, k.rows, k.dir, 0);
      EXPECT_EQ (canvas_text (c), k.expected);
    }
  style red;
  red.m_fg_color = style::color (style::named_color::RED);
  // The id comes from sm, the manager the canvas below uses, so colour output can resolve it.
  style::id_t id = sm.get_or_create_id (red);
  canvas c (size (1, 2), sm);
  a.draw_vertical_arrow (c, 0, int_range (0, 2), vertical_arrow_dir::down, id);
  // With colour on, '\33[31m' selects red before each character and '\33[m' resets after it, each
  // followed by '\33[K', erase to end of line.
  EXPECT_EQ (canvas_text (c, true),
             "\33[31m\33[K|\33[m\33[K\n\33[31m\33[Kv\33[m\33[K\n");
}

TEST (TextArtThemeDeathTest, InternalChecks)
{
  ascii_theme a;
  unicode_theme u;
  emoji_theme e;
  // Kinds 17, -1 and 99 lie outside 0 to 16; the unicode and emoji themes report the same
  // function, file and line.
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      a.get_cppchar ((theme_cell_kind) 17);
    },
    check_regex ("get_cppchar", "tovra/text-art/theme", 97));
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      u.get_cppchar ((theme_cell_kind) -1);
    },
    check_regex ("get_cppchar", "tovra/text-art/theme", 145));
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      e.get_cppchar ((theme_cell_kind) 99);
    },
    check_regex ("get_cppchar", "tovra/text-art/theme", 145));
  style_manager sm;
  canvas c (size (1, 2), sm);
  // Style id 128 was never created in sm, and the check fires in styled_unichar.
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      a.draw_vertical_arrow (c, 0, int_range (0, 1), vertical_arrow_dir::up,
                             128);
    },
    check_regex ("styled_unichar", "tovra/text-art/types", 376));
  // Rows 0 to 2 on a two-row canvas: row 2 is out of range.
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      a.draw_vertical_arrow (c, 0, int_range (0, 3), vertical_arrow_dir::down,
                             0);
    },
    check_regex ("get_idx", "tovra/text-art/types", 199));
}

} // namespace
