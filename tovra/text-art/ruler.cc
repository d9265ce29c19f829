// Ruler layout and painting.
#include "tovra/text-art/ruler.h"

#include <algorithm>

#define RULER_SRC "tovra/text-art/ruler"

namespace text_art
{

// The connector sits in the middle column of the range, rounding down: for the range [3, 8) it is
// (3 + 8 - 1) / 2 = 5. Only the size of m_rect is settled here; layout_labels sets its position
// later.
ruler_label::ruler_label (int_range range, styled_string &&text,
                          unsigned style_id, label_frame frame)
    : m_range (range), m_text (std::move (text)), m_style_id (style_id),
      m_frame (frame), m_connector_x ((range.begin + range.end - 1) / 2)
{
  int w = m_text.calc_canvas_width ();
  // A boxed label gets one extra column on each side and a row above and below the text for the
  // frame, so text 5 columns wide needs a 7x3 rectangle.
  if (frame == label_frame::boxed)
    m_rect = rect (coord (0, 0), text_art::size (w + 2, 3));
  else
    m_rect = rect (coord (0, 0), text_art::size (w, 1));
}

// Orders labels by where their range starts, then by where it ends. stable_sort in layout_labels
// relies on this, so labels with equal ranges keep the order in which they were attached.
bool
ruler_label::operator<(const ruler_label &other) const
{
  if (m_range.begin != other.m_range.begin)
    return m_range.begin < other.m_range.begin;
  return m_range.end < other.m_range.end;
}

void
ruler::attach_label (int_range range, styled_string &&text, unsigned style_id,
                     label_frame frame)
{
  m_labels.emplace_back (range, std::move (text), style_id, frame);
  // Any new label can change every label's position, so the cached layout is marked stale and
  // ensure_layout redoes it.
  m_laid_out = false;
}

void
ruler::ensure_layout ()
{
  if (m_laid_out)
    return;
  // Layout only runs when the labels changed since the last call, so repeated get_size and paint
  // calls are cheap.
  layout_labels ();
  m_laid_out = true;
}

void
ruler::layout_labels ()
{
  if (m_labels.empty ())
    return;
  // Both passes below and paint_to_canvas depend on this left-to-right order: each label is
  // compared only with its neighbours in it.
  std::stable_sort (m_labels.begin (), m_labels.end ());

  // Every range must fit, not only the last one: a range that encloses a
  // later-starting one ends further right than it.
  int width = 0;
  for (const ruler_label &l : m_labels)
    width = std::max (width, l.m_range.end);

  const size_t n = m_labels.size ();
  for (size_t i = 0; i < n; i++)
    {
      ruler_label &l = m_labels[i];
      // Each label is centred under its connector but not allowed to start left of the previous
      // label's connector column. For example, a label 6 wide with its connector at 5 would start
      // at 2, but if the previous connector is at 4 it starts at 5.
      int x = l.m_connector_x - l.m_rect.size.w / 2;
      int bound = i == 0 ? 0 : m_labels[i - 1].m_connector_x + 1;
      l.m_rect.top_left.x = std::max (x, bound);
    }

  // Row 0 is the ruler line and row 1 the first connector row, so the nearest a label can be is
  // row 2.
  int y = 2;
  int height = 0;
  // Walks from the rightmost label leftward, so the rightmost label stays nearest the line. Y only
  // grows: once a label is pushed out, every label to its left is at least as far out.
  for (size_t i = n; i-- > 0;)
    {
      ruler_label &l = m_labels[i];
      int right = l.m_rect.top_left.x + l.m_rect.size.w;
      // A label whose right edge reaches the start of the label to its right is pushed past that
      // label's height. For example, with a plain label at row 2 to its right, an overlapping
      // label moves to row 3.
      if (i + 1 < n && right >= m_labels[i + 1].m_rect.top_left.x)
        y += m_labels[i + 1].m_rect.size.h;
      l.m_rect.top_left.y = y;
      width = std::max (width, right);
      // A taller label further right can reach further out than the
      // first one; the area covers every label.
      height = std::max (height, y + l.m_rect.size.h);
    }
  // The width covers both the widest range end and the rightmost label edge.
  m_size = text_art::size (width, height);
}

int
ruler::get_canvas_y (int row) const
{
  TEXT_ART_CHECK (row >= 0, RULER_SRC, 47, "get_canvas_y");
  TEXT_ART_CHECK (row < m_size.h, RULER_SRC, 48, "get_canvas_y");
  // Rows are counted away from the ruler line. Below the line they map straight to canvas rows.
  // Above it they are flipped: with a height of 4, row 0 (the line) becomes canvas row 3 and row 3
  // becomes canvas row 0.
  switch (m_side)
    {
    case label_side::below:
      return row;
    case label_side::above:
      return m_size.h - row - 1;
    }
  // Only reached if m_side holds neither enumerator.
  assertion_failed (RULER_SRC, 52, "get_canvas_y");
}

void
ruler::paint_to_canvas (canvas &c, coord offset, const theme &t)
{
  // The layout must be current before painting, since the label rectangles and m_size come from
  // it. Labels are painted in sorted order, so a later label's cells overwrite an earlier one's
  // where they meet.
  ensure_layout ();
  for (size_t i = 0; i < m_labels.size (); i++)
    {
      const ruler_label &l = m_labels[i];
      auto paint_kind = [&] (int x, int row, theme_cell_kind kind) {
        c.paint (coord (x + offset.x, get_canvas_y (row) + offset.y),
                 styled_unichar (t.get_cppchar (kind), false, l.m_style_id));
      };

      for (int x = l.m_range.begin; x < l.m_range.end; x++)
        {
          theme_cell_kind kind;
          // When the previous range ends in the very column this range begins, the shared cell is
          // drawn as a joint. A one-column range takes this branch, not the right-edge one.
          if (x == l.m_range.begin)
            kind = (i > 0 && m_labels[i - 1].m_range.end - 1 == x)
                     ? theme_cell_kind::ruler_joint
                     : theme_cell_kind::ruler_left_edge;
          else if (x == l.m_range.end - 1)
            kind = theme_cell_kind::ruler_right_edge;
          else if (x == l.m_connector_x)
            {
              switch (m_side)
                {
                case label_side::below:
                  kind = theme_cell_kind::ruler_tee_down;
                  break;
                case label_side::above:
                  kind = theme_cell_kind::ruler_tee_up;
                  break;
                default:
                  assertion_failed (RULER_SRC, 100, "paint_to_canvas");
                }
            }
          else
            kind = theme_cell_kind::ruler_line;
          paint_kind (x, 0, kind);
        }

      // The connector fills every row between the ruler line and the label's top row, so a label
      // pushed outward gets a longer connector.
      for (int row = 1; row < l.m_rect.top_left.y; row++)
        paint_kind (l.m_connector_x, row, theme_cell_kind::connector_line);

      const int rx = l.m_rect.top_left.x;
      const int ry = l.m_rect.top_left.y;
      const int right = rx + l.m_rect.size.w;
      switch (l.m_frame)
        {
        case label_frame::plain:
          c.paint_text (coord (rx + offset.x, get_canvas_y (ry) + offset.y),
                        l.m_text);
          break;
        case label_frame::boxed:
          {
            theme_cell_kind near_left, near_right, crossing, far_left,
              far_right;
            // The near edge of the frame is the one facing the ruler line. The connector meets
            // that edge, so the frame draws a tee at the connector's column instead of a plain
            // horizontal line.
            switch (m_side)
              {
              case label_side::below:
                near_left = theme_cell_kind::frame_top_left;
                near_right = theme_cell_kind::frame_top_right;
                crossing = theme_cell_kind::ruler_tee_up;
                far_left = theme_cell_kind::frame_bottom_left;
                far_right = theme_cell_kind::frame_bottom_right;
                break;
              case label_side::above:
                near_left = theme_cell_kind::frame_bottom_left;
                near_right = theme_cell_kind::frame_bottom_right;
                crossing = theme_cell_kind::ruler_tee_down;
                far_left = theme_cell_kind::frame_top_left;
                far_right = theme_cell_kind::frame_top_right;
                break;
              default:
                assertion_failed (RULER_SRC, 153, "paint_to_canvas");
              }
            // A boxed label is three rows tall, so the far edge is two rows beyond the near edge,
            // with the text on the row between them.
            const int far_row = ry + l.m_rect.size.h - 1;
            paint_kind (rx, ry, near_left);
            for (int x = rx + 1; x <= right - 2; x++)
              paint_kind (x, ry,
                          x == l.m_connector_x
                            ? crossing
                            : theme_cell_kind::frame_horizontal);
            paint_kind (right - 1, ry, near_right);
            paint_kind (rx, ry + 1, theme_cell_kind::frame_vertical);
            c.paint_text (
              coord (rx + 1 + offset.x, get_canvas_y (ry + 1) + offset.y),
              l.m_text);
            paint_kind (right - 1, ry + 1, theme_cell_kind::frame_vertical);
            paint_kind (rx, far_row, far_left);
            for (int x = rx + 1; x <= right - 2; x++)
              paint_kind (x, far_row, theme_cell_kind::frame_horizontal);
            paint_kind (right - 1, far_row, far_right);
          }
          break;
        default:
          assertion_failed (RULER_SRC, 130, "paint_to_canvas");
        }
    }
}

void
ruler::dump_to_stderr (const style_manager &sm)
{
  ensure_layout ();
  // The canvas is exactly the laid-out size, and painting starts at its origin with a Unicode
  // theme. Colour and link output are enabled when it is written.
  canvas c (m_size, sm);
  unicode_theme t;
  paint_to_canvas (c, coord (0, 0), t);
  c.dump_to_stderr (true);
}

} // namespace text_art
