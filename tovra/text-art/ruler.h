// Text-art rulers: a horizontal scale of labelled column ranges, each with
// a line segment, a connector from its middle and a text (optionally in a
// frame) above or below the ruler line; colliding labels move outward.
#ifndef TOVRA_TEXT_ART_RULER_H
#define TOVRA_TEXT_ART_RULER_H

#include <vector>

#include "tovra/text-art/theme.h"
#include "tovra/text-art/types.h"

namespace text_art
{

enum class label_side
{
  above = 0,
  below = 1
};

enum class label_frame
{
  plain = 0,
  boxed = 1
};

class ruler_label
{
public:
  ruler_label (int_range range, styled_string &&text, unsigned style_id,
               label_frame frame);

  bool operator<(const ruler_label &other) const;

  int_range m_range;
  styled_string m_text;
  unsigned m_style_id; // checked to be below 128 when painted
  label_frame m_frame;
  rect m_rect; // x: canvas column; y: rows away from the ruler line
  int m_connector_x;
};

class ruler
{
public:
  explicit ruler (label_side side) : m_side (side) {}

  void attach_label (int_range range, styled_string &&text, unsigned style_id,
                     label_frame frame = label_frame::plain);

  void ensure_layout ();
  void layout_labels ();
  // The canvas row of ruler row ROW (0 is the ruler line).
  int get_canvas_y (int row) const;
  text_art::size
  get_size ()
  {
    ensure_layout ();
    return m_size;
  }
  const std::vector<ruler_label> &
  get_labels () const
  {
    return m_labels;
  }

  void paint_to_canvas (canvas &c, coord offset, const theme &t);
  void dump_to_stderr (const style_manager &sm);

private:
  label_side m_side;
  std::vector<ruler_label> m_labels;
  text_art::size m_size;
  bool m_laid_out = false;
};

} // namespace text_art

#endif
