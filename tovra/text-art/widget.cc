// Widget layout and painting.
#include "tovra/text-art/widget.h"

#include <algorithm>

namespace text_art
{

// Runs the layout passes in the order they depend on. Sizes are measured bottom-up and stored
// first, because allocation reads the stored sizes. The root then gets a rectangle at the origin
// of exactly its requested size, and children are placed top-down from it. Only then is a canvas
// of the root's size painted.
canvas
widget::make_canvas (const style_manager &sm)
{
  text_art::size s = compute_requested_size ();
  set_requested_size (s);
  set_allocated_rect (rect (coord (0, 0), s));
  allocate_children ();
  canvas result (s, sm);
  paint_to_canvas (result);
  return result;
}

text_art::size
wrapper_widget::compute_requested_size ()
{
  text_art::size s = m_child->compute_requested_size ();
  // The size is stored on the child because the child's own allocate_children, and any parent's,
  // read stored sizes and do not measure again.
  m_child->set_requested_size (s);
  return s;
}

void
wrapper_widget::allocate_children ()
{
  m_child->set_allocated_rect (get_allocated_rect ());
  m_child->allocate_children ();
}

void
wrapper_widget::paint_to_canvas (canvas &c)
{
  m_child->paint_to_canvas (c);
}

void
parent_widget::paint_to_canvas (canvas &c)
{
  for (auto &child : m_children)
    child->paint_to_canvas (c);
}

text_art::size
vbox_widget::compute_requested_size ()
{
  // An empty box asks for 0x0.
  text_art::size result (0, 0);
  for (auto &child : m_children)
    {
      text_art::size s = child->compute_requested_size ();
      child->set_requested_size (s);
      result.w = std::max (result.w, s.w);
      // Width is the widest child and height is the sum of the children's heights; children of 5x1
      // and 3x2 give 5x3.
      result.h += s.h;
    }
  return result;
}

void
vbox_widget::allocate_children ()
{
  const rect &box = get_allocated_rect ();
  int y = box.top_left.y;
  for (auto &child : m_children)
    {
      // Every child gets the box's full width and its own requested height, stacked from the box's
      // top row.
      int h = child->get_requested_size ().h;
      child->set_allocated_rect (
        rect (coord (box.top_left.x, y), text_art::size (box.size.w, h)));
      child->allocate_children ();
      y += h;
    }
}

text_art::size
text_widget::compute_requested_size ()
{
  // A text widget always asks for exactly one row.
  return text_art::size (m_text.calc_canvas_width (), 1);
}

void
text_widget::paint_to_canvas (canvas &c)
{
  c.paint_text (get_allocated_rect ().top_left, m_text);
}

text_art::size
canvas_widget::compute_requested_size ()
{
  return m_canvas.get_size ();
}

void
canvas_widget::paint_to_canvas (canvas &c)
{
  const text_art::size s = m_canvas.get_size ();
  const coord origin = get_allocated_rect ().top_left;
  // Every cell of the held canvas is copied, offset by the allocated top-left corner; the
  // allocated size is not consulted.
  for (int y = 0; y < s.h; y++)
    for (int x = 0; x < s.w; x++)
      c.paint (origin + coord (x, y), m_canvas.get (coord (x, y)));
}

} // namespace text_art
