// The canvas: painting styled cells and writing the rows to a pretty
// printer with SGR colours and OSC 8 hyperlinks.
#include "tovra/text-art/types.h"

#include <cstdio>
#include <cstring>

#include "vexprep.h"

namespace text_art
{

styled_unichar::styled_unichar (cppchar_t ch, bool emoji, unsigned style_id)
    : m_word (0)
{
  TEXT_ART_CHECK (style_id < 128, "tovra/text-art/types", 376,
                  "styled_unichar");
  m_word = (ch & 0xffffff) | ((emoji ? 1u : 0u) << 24) | (style_id << 25);
}

void
styled_unichar::set_style_id (unsigned style_id)
{
  TEXT_ART_CHECK (style_id < 128, "tovra/text-art/types", 376,
                  "styled_unichar");
  m_word = (m_word & 0x1ffffff) | (style_id << 25);
}

bool
styled_unichar::double_width_p () const
{
  int width = cpp_wcwidth (get_code ());
  TEXT_ART_CHECK (width == 1 || width == 2, "tovra/text-art/types", 386,
                  "double_width_p");
  return width == 2;
}

canvas::canvas (text_art::size s, const style_manager &sm)
    : m_cells (s), m_style_mgr (sm)
{
  fill (rect (coord (0, 0), s), cell_t (' '));
}

void
canvas::paint (coord c, const cell_t &cell)
{
  int width = cpp_wcwidth (cell.get_code ());
  if (width == 1 || width == 2)
    {
      m_cells.set (c, cell);
      return;
    }
  // A character that takes no column of its own cannot fill a cell: it
  // joins the character to its left, skipping a double-width character's
  // placeholder, and is dropped when the row has nothing to its left.
  // Only that cell needs to lie on the canvas: after the last character
  // of a row, C itself is one past the right edge.
  if (c.x == 0)
    {
      TEXT_ART_CHECK (c.y >= 0, "tovra/text-art/types", 198, "get_idx");
      TEXT_ART_CHECK (c.y < get_size ().h, "tovra/text-art/types", 199,
                      "get_idx");
      return;
    }
  coord prev (c.x - 1, c.y);
  if (c.x >= 2 && m_cells.get (coord (c.x - 2, c.y)).double_width_p ())
    prev.x = c.x - 2;
  cell_t &target = m_cells.get (prev);
  target.add_combining_char (cell.get_code ());
  for (cppchar_t ch : cell.get_combining_chars ())
    target.add_combining_char (ch);
}

void
canvas::paint_text (coord c, const styled_string &text)
{
  coord pos = c;
  bool painted = false;
  for (const styled_unichar &ch : text)
    {
      int width = cpp_wcwidth (ch.get_code ());
      if (width == 1 || width == 2)
        {
          paint (pos, ch);
          pos.x += width;
          painted = true;
        }
      else if (painted)
        // Joins the character painted just before it.
        paint (pos, ch);
      // A zero-width character at the start of the text has nothing of
      // its own to join and is dropped.
    }
}

void
canvas::fill (rect r, const cell_t &cell)
{
  for (int y = r.get_min_y (); y < r.get_next_y (); y++)
    for (int x = r.get_min_x (); x < r.get_next_x (); x++)
      paint (coord (x, y), cell);
}

void
canvas::debug_fill ()
{
  fill (rect (coord (0, 0), get_size ()), cell_t ('*'));
}

int
canvas::last_nonblank_x (int y) const
{
  // Check the row even when the canvas has no columns.
  TEXT_ART_CHECK (y >= 0, "tovra/text-art/types", 198, "get_idx");
  TEXT_ART_CHECK (y < get_size ().h, "tovra/text-art/types", 199, "get_idx");
  for (int x = get_size ().w - 1; x >= 0; x--)
    if (!get (coord (x, y)).plain_blank_p ())
      return x;
  return -1;
}

int
canvas::write_to_pp (pretty_printer *pp, const char *prefix) const
{
  const int h = get_size ().h;
  for (int y = 0; y < h; y++)
    {
      if (prefix)
        pp_string (pp, prefix);

      pretty_printer scratch;
      scratch.show_color = pp->show_color;
      scratch.url_format = pp->url_format;

      const int last = last_nonblank_x (y);
      style::id_t current = 0;
      for (int x = 0; x <= last; x++)
        {
          if (x > 0 && get (coord (x - 1, y)).double_width_p ())
            continue;
          const cell_t &cell = get (coord (x, y));
          if (cell.get_style_id () != current)
            m_style_mgr.print_any_style_changes (&scratch, current,
                                                 cell.get_style_id ());
          pp_code_point (&scratch, cell.get_code ());
          if (cell.emoji_variant_p ())
            pp_code_point (&scratch, 0xFE0F);
          // Combining characters follow their base character, so that
          // accents read from the text are not lost on output.
          for (cppchar_t ch : cell.get_combining_chars ())
            pp_code_point (&scratch, ch);
          current = cell.get_style_id ();
        }
      m_style_mgr.print_any_style_changes (&scratch, current, 0);

      const char *text = pp_formatted_text (&scratch);
      size_t len = strlen (text);
      while (len > 0 && text[len - 1] == ' ')
        len--;
      pp_append_range (pp, text, text + len);
      pp_line_break (pp);
    }
  return h;
}

void
canvas::dump_to_stderr (bool styled) const
{
  pretty_printer pp;
  if (styled)
    {
      pp.show_color = true;
      pp.url_format = determine_url_format (2);
    }
  write_to_pp (&pp, nullptr);
  fprintf (stderr, "%s\n", pp_formatted_text (&pp));
}

} // namespace text_art
