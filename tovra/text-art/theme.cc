// The ASCII, Unicode and emoji themes and the box-drawing table.
#include "tovra/text-art/theme.h"

namespace text_art
{

// Indexed by up * 8 + down * 4 + left * 2 + right.
static const cppchar_t box_drawing_table[16]
  = {0x0020, 0x2576, 0x2574, 0x2500, 0x2577, 0x250C, 0x2510, 0x252C,
     0x2575, 0x2514, 0x2518, 0x2534, 0x2502, 0x251C, 0x2524, 0x253C};

cppchar_t
get_box_drawing_char (directions d)
{
  // Up and right give 8 + 1 = 9, no direction gives entry 0 and all four give 15, so idx always
  // stays within the 16 entries; this weighting differs from the bit order of
  // directions::as_packed.
  unsigned idx
    = (d.up ? 8 : 0) + (d.down ? 4 : 0) + (d.left ? 2 : 0) + (d.right ? 1 : 0);
  return box_drawing_table[idx];
}

// One entry per theme_cell_kind in enum order (kinds 0 to 16), read by ascii_theme::get_cppchar.
static const cppchar_t ascii_cell_chars[17]
  = {'|', '~', '|', '+', '+', '|', '|', '-', '|',
     '+', '+', '+', '+', '^', '|', 'v', '|'};

static const cppchar_t unicode_cell_chars[17]
  = {0x251C, 0x2500, 0x253C, 0x252C, 0x2534, 0x2502, 0x2524, 0x2500, 0x2502,
     0x256D, 0x256E, 0x2570, 0x256F, '^',    0x2502, 'v',    0x2502};

styled_unichar
ascii_theme::line_art_cell (directions d) const
{
  cppchar_t ch;
  // Only a pure vertical run, a pure horizontal run and the empty cell get their own character;
  // any other mix becomes '+', even a single direction such as up alone.
  if (d == directions (true, true, false, false))
    ch = '|';
  else if (d == directions (false, false, true, true))
    ch = '-';
  else if (d == directions ())
    ch = ' ';
  else
    ch = '+';
  return styled_unichar (ch);
}

cppchar_t
ascii_theme::get_cppchar (theme_cell_kind kind) const
{
  unsigned idx = (unsigned) kind;
  // A negative kind wraps to a large unsigned value, so this check rejects it as well.
  TEXT_ART_CHECK (idx < 17, "tovra/text-art/theme", 97, "get_cppchar");
  return ascii_cell_chars[idx];
}

styled_unichar
unicode_theme::line_art_cell (directions d) const
{
  // emoji_theme inherits this, so it draws the same lines as the Unicode theme.
  return styled_unichar (get_box_drawing_char (d));
}

cppchar_t
unicode_theme::get_cppchar (theme_cell_kind kind) const
{
  unsigned idx = (unsigned) kind;
  TEXT_ART_CHECK (idx < 17, "tovra/text-art/theme", 145, "get_cppchar");
  return unicode_cell_chars[idx];
}

void
theme::draw_vertical_arrow (canvas &c, int x, int_range rows,
                            vertical_arrow_dir dir, unsigned style_id) const
{
  bool down = dir == vertical_arrow_dir::down;
  cppchar_t head = get_cppchar (down ? theme_cell_kind::arrow_down_head
                                     : theme_cell_kind::arrow_up_head);
  cppchar_t shaft = get_cppchar (down ? theme_cell_kind::arrow_down_shaft
                                      : theme_cell_kind::arrow_up_shaft);
  styled_unichar head_cell (head, false, style_id);
  styled_unichar shaft_cell (shaft, false, style_id);
  int n = rows.length ();
  // For rows [2, 5) pointing down, y runs 2, 3, 4 with the head at 4; pointing up, it runs 4, 3, 2
  // with the head at 2. An empty range paints nothing.
  int y = down ? rows.begin : rows.end - 1;
  int step = down ? 1 : -1;
  for (int i = 0; i < n; i++, y += step)
    c.paint (coord (x, y), i == n - 1 ? head_cell : shaft_cell);
}

} // namespace text_art
