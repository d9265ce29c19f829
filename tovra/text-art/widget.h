// Text-art widgets: a tree of drawable parts that is measured bottom-up,
// given rectangles top-down and painted into one canvas.  The kinds are a
// wrapper around one child, a vertical box, a line of text and a canvas.
#ifndef TOVRA_TEXT_ART_WIDGET_H
#define TOVRA_TEXT_ART_WIDGET_H

#include <memory>
#include <vector>

#include "tovra/text-art/types.h"

namespace text_art
{

class widget
{
public:
  virtual ~widget () {}

  virtual const char *describe () const = 0;
  virtual text_art::size compute_requested_size () = 0;
  virtual void
  allocate_children ()
  {
  }
  virtual void paint_to_canvas (canvas &c) = 0;

  // Lays out and paints the tree rooted here on a new canvas over SM.
  canvas make_canvas (const style_manager &sm);

  text_art::size
  get_requested_size () const
  {
    return m_requested_size;
  }
  const rect &
  get_allocated_rect () const
  {
    return m_allocated_rect;
  }
  void
  set_requested_size (text_art::size s)
  {
    m_requested_size = s;
  }
  void
  set_allocated_rect (const rect &r)
  {
    m_allocated_rect = r;
  }

protected:
  widget () = default;

private:
  text_art::size m_requested_size;
  rect m_allocated_rect;
};

class wrapper_widget : public widget
{
public:
  explicit wrapper_widget (std::unique_ptr<widget> child)
      : m_child (std::move (child))
  {
  }

  const char *
  describe () const override
  {
    return "wrapper_widget";
  }
  text_art::size compute_requested_size () override;
  void allocate_children () override;
  void paint_to_canvas (canvas &c) override;

private:
  std::unique_ptr<widget> m_child;
};

class parent_widget : public widget
{
public:
  void
  add_child (std::unique_ptr<widget> child)
  {
    m_children.push_back (std::move (child));
  }
  size_t
  get_num_children () const
  {
    return m_children.size ();
  }
  widget &
  get_child (size_t i)
  {
    return *m_children[i];
  }

  void paint_to_canvas (canvas &c) override;

protected:
  std::vector<std::unique_ptr<widget>> m_children;
};

class vbox_widget : public parent_widget
{
public:
  const char *
  describe () const override
  {
    return "vbox_widget";
  }
  text_art::size compute_requested_size () override;
  void allocate_children () override;
};

// One line of styled text.  It asks for the text's display width, so
// double-width characters get their two columns.
class text_widget : public widget
{
public:
  explicit text_widget (styled_string &&text) : m_text (std::move (text)) {}

  const char *
  describe () const override
  {
    return "text_widget";
  }
  text_art::size compute_requested_size () override;
  void paint_to_canvas (canvas &c) override;

private:
  styled_string m_text;
};

class canvas_widget : public widget
{
public:
  explicit canvas_widget (canvas &&c) : m_canvas (std::move (c)) {}

  const char *
  describe () const override
  {
    return "canvas_widget";
  }
  text_art::size compute_requested_size () override;
  void paint_to_canvas (canvas &c) override;

private:
  canvas m_canvas;
};

} // namespace text_art

#endif
