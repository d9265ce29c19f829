// Text-art tables: a grid of one-line styled texts, each over a rectangle
// of one or more cells, sized from its contents and drawn on a canvas with
// theme borders that join correctly around spans and empty cells.
#ifndef TOVRA_TEXT_ART_TABLE_H
#define TOVRA_TEXT_ART_TABLE_H

#include <vector>

#include "tovra/text-art/theme.h"
#include "tovra/text-art/types.h"

namespace text_art
{

class table;
class table_grid;

// The text of one placed cell, with its canvas size.
class cell_content
{
public:
  explicit cell_content (styled_string &&text);

  text_art::size
  get_canvas_size () const
  {
    return m_size;
  }
  void paint_at (canvas &c, coord pos) const;

private:
  styled_string m_text;
  text_art::size m_size;
};

enum class h_align
{
  left = 0,
  middle = 1,
  right = 2
};

enum class v_align
{
  top = 0,
  middle = 1,
  bottom = 2
};

class placed_cell
{
public:
  placed_cell (rect r, cell_content &&content, h_align x_align, v_align y_align)
      : m_rect (r), m_content (std::move (content)), m_x_align (x_align),
        m_y_align (y_align)
  {
  }

  const rect &
  get_rect () const
  {
    return m_rect;
  }
  const cell_content &
  get_content () const
  {
    return m_content;
  }
  h_align
  get_x_align () const
  {
    return m_x_align;
  }
  v_align
  get_y_align () const
  {
    return m_y_align;
  }

  // Paints the text inside its span, moved by the alignments.
  void paint_cell_contents_to_canvas (canvas &c, coord offset,
                                      const table_grid &grid) const;

private:
  friend class table;
  rect m_rect;
  cell_content m_content;
  h_align m_x_align;
  v_align m_y_align;
};

// Column widths and row heights of one layout of a table.
class table_sizing
{
public:
  table_sizing (std::vector<int> &col_widths, std::vector<int> &row_heights)
      : m_col_widths (col_widths), m_row_heights (row_heights)
  {
  }

  void fit_single_cells (const table &t);
  void fit_spanning_cells (const table &t);
  // The canvas size of a rectangle of table cells, inner borders included.
  text_art::size span_extent (const rect &r) const;

  std::vector<int> &m_col_widths;
  std::vector<int> &m_row_heights;
};

// Canvas positions of a table's borders.
class table_grid
{
public:
  table_grid (const table &t, table_sizing &sizing);

  void recompute ();
  text_art::size
  get_canvas_size () const
  {
    return m_canvas_size;
  }
  int column_x (int i) const;
  int row_y (int j) const;
  coord
  cell_origin (coord c) const
  {
    return coord (column_x (c.x), row_y (c.y));
  }
  const table_sizing &
  get_sizing () const
  {
    return m_sizing;
  }

private:
  table_sizing &m_sizing;
  text_art::size m_canvas_size;
  std::vector<int> m_col_starts;
  std::vector<int> m_row_starts;
};

class table
{
public:
  explicit table (text_art::size s);
  table (table &&) = default;
  table (const table &) = delete;
  table &operator= (const table &) = delete;

  text_art::size
  get_size () const
  {
    return m_size;
  }
  const std::vector<placed_cell> &
  get_placed_cells () const
  {
    return m_placed_cells;
  }

  int append_row ();
  void set_cell_at (coord c, cell_content &&content,
                    h_align x_align = h_align::middle,
                    v_align y_align = v_align::middle);
  void set_cell_span (rect r, cell_content &&content,
                      h_align x_align = h_align::middle,
                      v_align y_align = v_align::middle);
  void maybe_set_cell_span (rect r, cell_content &&content,
                            h_align x_align = h_align::middle,
                            v_align y_align = v_align::middle);
  void merge_table (table &&other, coord offset);

  // The placed cell covering C, or null when it is free.
  const placed_cell *placed_cell_at (coord c) const;
  int occupant_or_free (coord c) const;
  directions junction_directions (int x, int y) const;

  canvas make_canvas (const theme &t, const style_manager &sm) const;
  void paint_to_canvas (canvas &c, coord offset, const table_grid &grid,
                        const theme &t) const;
  void paint_borders (canvas &c, coord offset, const table_grid &grid,
                      const theme &t) const;
  void paint_all_contents (canvas &c, coord offset,
                           const table_grid &grid) const;
  void dump_to_stderr () const;

private:
  text_art::size m_size;
  std::vector<placed_cell> m_placed_cells;
  array2<int> m_occupancy;
};

// A complete layout of one table in one object.
class standalone_table_grid
{
public:
  explicit standalone_table_grid (const table &t);
  standalone_table_grid (const standalone_table_grid &) = delete;
  standalone_table_grid &operator= (const standalone_table_grid &) = delete;

  const table_grid &
  get_grid () const
  {
    return m_grid;
  }
  text_art::size
  get_canvas_size () const
  {
    return m_grid.get_canvas_size ();
  }

private:
  std::vector<int> m_col_widths;
  std::vector<int> m_row_heights;
  table_sizing m_sizing;
  table_grid m_grid;
};

} // namespace text_art

#endif
