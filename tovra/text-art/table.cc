// Tables: placing spans, sizing columns and rows from the contents, and
// painting borders and texts.
#include "tovra/text-art/table.h"

#include <algorithm>

#define TABLE_SRC "tovra/text-art/table"

namespace text_art
{

// The content is one line of text, so its size is the text's width by one row.
cell_content::cell_content (styled_string &&text)
    : m_text (std::move (text)), m_size (m_text.calc_canvas_width (), 1)
{
}

void
cell_content::paint_at (canvas &c, coord pos) const
{
  c.paint_text (pos, m_text);
}

void
placed_cell::paint_cell_contents_to_canvas (canvas &c, coord offset,
                                            const table_grid &grid) const
{
  text_art::size needed = m_content.get_canvas_size ();
  // The space available is the whole span, interior border lines included. Sizing has already made
  // it at least as large as the content.
  text_art::size available = grid.get_sizing ().span_extent (m_rect);
  TEXT_ART_CHECK (available.w >= needed.w, TABLE_SRC, 67,
                  "paint_cell_contents_to_canvas");
  TEXT_ART_CHECK (available.h >= needed.h, TABLE_SRC, 68,
                  "paint_cell_contents_to_canvas");
  int extra_w = available.w - needed.w;
  int extra_h = available.h - needed.h;
  int dx = 0, dy = 0;
  switch (m_x_align)
    {
    case h_align::left:
      dx = 0;
      break;
    // Middle alignment rounds down, so with 5 spare columns the text starts 2 columns in and
    // leaves 3 on its right.
    case h_align::middle:
      dx = extra_w / 2;
      break;
    case h_align::right:
      dx = extra_w;
      break;
    default:
      assertion_failed (TABLE_SRC, 79, "paint_cell_contents_to_canvas");
    }
  switch (m_y_align)
    {
    case v_align::top:
      dy = 0;
      break;
    case v_align::middle:
      dy = extra_h / 2;
      break;
    case v_align::bottom:
      dy = extra_h;
      break;
    default:
      assertion_failed (TABLE_SRC, 96, "paint_cell_contents_to_canvas");
    }
  // The (1, 1) steps past the border lines at the cell's left and top, so the contents start
  // inside the cell.
  coord pos = offset + grid.cell_origin (m_rect.top_left) + coord (1, 1)
              + coord (dx, dy);
  m_content.paint_at (c, pos);
}

/* table.  */

table::table (text_art::size s) : m_size (s), m_occupancy (s)
{
  // -1 marks a cell position that no placed cell covers yet.
  for (int y = 0; y < s.h; y++)
    for (int x = 0; x < s.w; x++)
      m_occupancy.set (coord (x, y), -1);
}

int
table::append_row ()
{
  m_size.h++;
  // The new row starts empty, and its index is returned so the caller can fill it.
  m_occupancy.add_row (-1);
  return m_size.h - 1;
}

void
table::set_cell_at (coord c, cell_content &&content, h_align x_align,
                    v_align y_align)
{
  set_cell_span (rect (c, text_art::size (1, 1)), std::move (content), x_align,
                 y_align);
}

void
table::set_cell_span (rect r, cell_content &&content, h_align x_align,
                      v_align y_align)
{
  TEXT_ART_CHECK (r.size.w >= 1, TABLE_SRC, 140, "set_cell_span");
  TEXT_ART_CHECK (r.size.h >= 1, TABLE_SRC, 141, "set_cell_span");
  // The span's index in m_placed_cells is written into every position it covers; placed_cell_at
  // and the border drawing both look spans up by this index.
  int idx = (int) m_placed_cells.size ();
  m_placed_cells.emplace_back (r, std::move (content), x_align, y_align);
  for (int y = r.get_min_y (); y < r.get_next_y (); y++)
    for (int x = r.get_min_x (); x < r.get_next_x (); x++)
      {
        int &slot = m_occupancy.get (coord (x, y));
        // Spans must not overlap: each position they cover must still be free.
        TEXT_ART_CHECK (slot == -1, TABLE_SRC, 148, "set_cell_span");
        slot = idx;
      }
}

void
table::maybe_set_cell_span (rect r, cell_content &&content, h_align x_align,
                            v_align y_align)
{
  TEXT_ART_CHECK (r.size.w >= 1, TABLE_SRC, 162, "maybe_set_cell_span");
  TEXT_ART_CHECK (r.size.h >= 1, TABLE_SRC, 163, "maybe_set_cell_span");
  // Unlike set_cell_span, an overlap is not an error: if any position is already taken, nothing is
  // placed and the content is dropped.
  for (int y = r.get_min_y (); y < r.get_next_y (); y++)
    for (int x = r.get_min_x (); x < r.get_next_x (); x++)
      if (m_occupancy.get (coord (x, y)) != -1)
        return;
  set_cell_span (r, std::move (content), x_align, y_align);
}

void
table::merge_table (table &&other, coord offset)
{
  // Each of OTHER's cells moves into this table shifted by OFFSET. The moves follow the same rules
  // as set_cell_span, so the shifted spans must lie in free positions. OTHER's contents are moved
  // out.
  for (placed_cell &pc : other.m_placed_cells)
    set_cell_span (rect (pc.m_rect.top_left + offset, pc.m_rect.size),
                   std::move (pc.m_content), pc.m_x_align, pc.m_y_align);
}

const placed_cell *
table::placed_cell_at (coord c) const
{
  // The returned pointer points into m_placed_cells, so adding more cells can invalidate it.
  int idx = m_occupancy.get (c);
  if (idx == -1)
    return nullptr;
  return &m_placed_cells[idx];
}

int
table::occupant_or_free (coord c) const
{
  // Positions outside the table count as free (-1), so any cell next to the edge differs from its
  // outside neighbour and gets an outer border.
  if (c.x < 0 || c.y < 0 || c.x >= m_size.w || c.y >= m_size.h)
    return -1;
  return m_occupancy.get (c);
}

directions
table::junction_directions (int x, int y) const
{
  // The junction at the top-left corner of cell (X, Y) lies between four cells. It gets an arm in
  // each direction where the two cells on either side of that arm belong to different spans. For a
  // 2x1 span at (0, 0), the junction at (1, 0) sees no one above and the same span on both sides
  // below, so only left and right are set, giving a horizontal line.
  int nw = occupant_or_free (coord (x - 1, y - 1));
  int ne = occupant_or_free (coord (x, y - 1));
  int sw = occupant_or_free (coord (x - 1, y));
  int se = occupant_or_free (coord (x, y));
  return directions (nw != ne, sw != se, nw != sw, ne != se);
}

canvas
table::make_canvas (const theme &t, const style_manager &sm) const
{
  std::vector<int> col_widths (m_size.w, 0);
  std::vector<int> row_heights (m_size.h, 0);
  table_sizing sizing (col_widths, row_heights);
  // Single cells are sized first so that spanning cells only add the space the single cells leave
  // them short of.
  sizing.fit_single_cells (*this);
  sizing.fit_spanning_cells (*this);
  table_grid grid (*this, sizing);
  canvas result (grid.get_canvas_size (), sm);
  paint_to_canvas (result, coord (0, 0), grid, t);
  return result;
}

void
table::paint_to_canvas (canvas &c, coord offset, const table_grid &grid,
                        const theme &t) const
{
  // The area is blanked first, then the borders are drawn, and the contents last, so text
  // overwrites nothing of the borders and leaves no stale cells.
  c.fill (rect (offset, grid.get_canvas_size ()), styled_unichar (' '));
  paint_borders (c, offset, grid, t);
  paint_all_contents (c, offset, grid);
}

void
table::paint_borders (canvas &c, coord offset, const table_grid &grid,
                      const theme &t) const
{
  const styled_unichar vertical
    = t.line_art_cell (directions (true, true, false, false));
  const styled_unichar horizontal
    = t.line_art_cell (directions (false, false, true, true));
  const styled_unichar blank = t.line_art_cell (directions ());
  const std::vector<int> &widths = grid.get_sizing ().m_col_widths;
  const int canvas_h = grid.get_canvas_size ().h;

  for (int y = 0; y < m_size.h; y++)
    {
      const int ry = grid.row_y (y);
      // Each cell gets the junction at its top-left corner, one vertical cell just below that
      // junction when it has a down arm, and a horizontal run across the column's width when it
      // has a right arm.
      for (int x = 0; x < m_size.w; x++)
        {
          const int cx = grid.column_x (x);
          directions d = junction_directions (x, y);
          c.paint (offset + coord (cx, ry), t.line_art_cell (d));
          if (d.down)
            c.paint (offset + coord (cx, ry + 1), vertical);
          if (d.right)
            for (int i = 1; i <= widths[x]; i++)
              c.paint (offset + coord (cx + i, ry), horizontal);
        }
      // The rightmost junction of each row sits on the right border. Nothing lies beyond it, so
      // its right arm is dropped.
      const int cx = grid.column_x (m_size.w);
      directions d = junction_directions (m_size.w, y);
      directions no_right = d;
      no_right.right = false;
      c.paint (offset + coord (cx, ry), t.line_art_cell (no_right));
      c.paint (offset + coord (cx, ry + 1), d.down ? vertical : blank);
    }

  // The bottom border row has nothing below it, so down arms are dropped. Where no span boundary
  // meets the bottom edge, the run is blank.
  const int ry = canvas_h - 1;
  for (int x = 0; x < m_size.w; x++)
    {
      const int cx = grid.column_x (x);
      directions d = junction_directions (x, m_size.h);
      directions no_down = d;
      no_down.down = false;
      c.paint (offset + coord (cx, ry), t.line_art_cell (no_down));
      for (int i = 1; i <= widths[x]; i++)
        c.paint (offset + coord (cx + i, ry), d.right ? horizontal : blank);
    }

  // The bottom-right corner can only join lines coming from above and from the left.
  directions corner = junction_directions (m_size.w, m_size.h);
  c.paint (offset + coord (grid.column_x (m_size.w), ry),
           t.line_art_cell (directions (corner.up, false, corner.left, false)));
}

void
table::paint_all_contents (canvas &c, coord offset,
                           const table_grid &grid) const
{
  for (const placed_cell &pc : m_placed_cells)
    pc.paint_cell_contents_to_canvas (c, offset, grid);
}

void
table::dump_to_stderr () const
{
  // The table is painted with a fresh style manager and a Unicode theme, then written without
  // colour.
  style_manager sm;
  unicode_theme t;
  canvas c = make_canvas (t, sm);
  c.dump_to_stderr (false);
}

/* table_sizing.  */

void
table_sizing::fit_single_cells (const table &t)
{
  for (const placed_cell &pc : t.get_placed_cells ())
    {
      const rect &r = pc.get_rect ();
      // Spanning cells are left to fit_spanning_cells; here each column is widened, and each row
      // heightened, to the largest single cell in it.
      if (r.size != text_art::size (1, 1))
        continue;
      text_art::size needed = pc.get_content ().get_canvas_size ();
      int &w = m_col_widths[r.top_left.x];
      int &h = m_row_heights[r.top_left.y];
      w = std::max (w, needed.w);
      h = std::max (h, needed.h);
    }
}

text_art::size
table_sizing::span_extent (const rect &r) const
{
  // A span also swallows the border lines between its columns and rows. For example, two columns
  // of widths 3 and 4 give 3 + 4 + 1 = 8 columns.
  int w = r.size.w - 1;
  for (int x = r.get_min_x (); x < r.get_next_x (); x++)
    w += m_col_widths[x];
  int h = r.size.h - 1;
  for (int y = r.get_min_y (); y < r.get_next_y (); y++)
    h += m_row_heights[y];
  return text_art::size (w, h);
}

// Spreads SHORTFALL over the COUNT entries of V from FIRST on: an equal
// share each, the remainder to the last.
static void
spread_shortfall (std::vector<int> &v, int first, int count, int shortfall)
{
  // For example, a shortfall of 7 over 3 entries adds 2 to each and the remaining 1 to the last,
  // giving +2, +2, +3. COUNT is at least 1 because every span is at least 1x1.
  int share = shortfall / count;
  for (int i = first; i < first + count; i++)
    {
      v[i] += share;
      shortfall -= share;
    }
  if (shortfall > 0)
    v[first + count - 1] += shortfall;
}

void
table_sizing::fit_spanning_cells (const table &t)
{
  // Spans are fitted in the order they were placed, and each sees the widths and heights earlier
  // spans already grew, so a later span may need less.
  for (const placed_cell &pc : t.get_placed_cells ())
    {
      const rect &r = pc.get_rect ();
      if (r.size == text_art::size (1, 1))
        continue;
      text_art::size needed = pc.get_content ().get_canvas_size ();
      text_art::size extent = span_extent (r);
      if (extent.w < needed.w)
        spread_shortfall (m_col_widths, r.get_min_x (), r.size.w,
                          needed.w - extent.w);
      if (extent.h < needed.h)
        spread_shortfall (m_row_heights, r.get_min_y (), r.size.h,
                          needed.h - extent.h);
    }
}

/* table_grid.  */

table_grid::table_grid (const table &t, table_sizing &sizing)
    : m_sizing (sizing)
{
  m_col_starts.reserve (t.get_size ().w);
  m_row_starts.reserve (t.get_size ().h);
  // Start positions are computed once here; recompute must be called again after the sizing
  // changes.
  recompute ();
}

void
table_grid::recompute ()
{
  m_col_starts.clear ();
  m_row_starts.clear ();
  int pos = 0;
  // Each column takes its width plus one border column before it. Widths [3, 4] give starts 0 and
  // 4 and a canvas width of 10, with the right border at column 9.
  for (int w : m_sizing.m_col_widths)
    {
      m_col_starts.push_back (pos);
      pos += w + 1;
    }
  m_canvas_size.w = pos + 1;
  pos = 0;
  for (int h : m_sizing.m_row_heights)
    {
      m_row_starts.push_back (pos);
      pos += h + 1;
    }
  m_canvas_size.h = pos + 1;
}

int
table_grid::column_x (int i) const
{
  tovra_check (i >= 0 && (size_t) i <= m_col_starts.size ());
  // An index one past the last column names the right border, the canvas's last column.
  if ((size_t) i == m_col_starts.size ())
    return m_canvas_size.w - 1;
  return m_col_starts[i];
}

int
table_grid::row_y (int j) const
{
  tovra_check (j >= 0 && (size_t) j <= m_row_starts.size ());
  // An index one past the last row names the bottom border, the canvas's last row.
  if ((size_t) j == m_row_starts.size ())
    return m_canvas_size.h - 1;
  return m_row_starts[j];
}

/* standalone_table_grid.  */

standalone_table_grid::standalone_table_grid (const table &t)
    : m_col_widths (t.get_size ().w, 0), m_row_heights (t.get_size ().h, 0),
      m_sizing (m_col_widths, m_row_heights), m_grid (t, m_sizing)
{
  // The grid computed its start positions from all-zero sizes, so recompute must follow the
  // fitting or the grid would not match the sizing.
  m_sizing.fit_single_cells (t);
  m_sizing.fit_spanning_cells (t);
  m_grid.recompute ();
}

} // namespace text_art
