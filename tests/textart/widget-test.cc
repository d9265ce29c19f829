// Widgets: measuring, stacking and painting.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test-support.h"
#include "tovra/text-art/widget.h"

using namespace text_art;

namespace
{

// A leaf that asks for a fixed size and fills whatever it is given.
class filler_widget : public widget
{
public:
  filler_widget (size s, char ch) : m_size (s), m_ch (ch) {}
  const char *
  describe () const override
  {
    return "filler_widget";
  }
  size
  compute_requested_size () override
  {
    return m_size;
  }
  void
  paint_to_canvas (canvas &c) override
  {
    // Fills the allocated rectangle rather than m_size, so a container that allocates more than
    // was requested shows in the output.
    c.fill (get_allocated_rect (), styled_unichar (m_ch));
  }

private:
  size m_size;
  char m_ch;
};

TEST (TextArtWidgetTest, TextWidget)
{
  style_manager sm;
  text_widget w (styled_string (sm, "hello world"));
  canvas c = w.make_canvas (sm);
  // Columns by one line: "hello world" is 11.
  EXPECT_EQ (c.get_size (), size (11, 1));
  EXPECT_EQ (canvas_text (c), "hello world\n");
  EXPECT_STREQ (w.describe (), "text_widget");
  // Double-width characters are measured by their columns.
  text_widget wide (styled_string (sm, "\xE6\x96\x87x"));
  canvas cw = wide.make_canvas (sm);
  // The wide character takes two columns and 'x' one, three in all.
  EXPECT_EQ (cw.get_size (), size (3, 1));
  EXPECT_EQ (canvas_text (cw), "\xE6\x96\x87x\n");
}

TEST (TextArtWidgetTest, VboxOfLines)
{
  style_manager sm;
  vbox_widget box;
  std::string expected;
  for (int i = 0; i < 5; i++)
    {
      std::string line = "this is line " + std::to_string (i);
      box.add_child (std::unique_ptr<widget> (
        new text_widget (styled_string (sm, line.c_str ()))));
      expected += line + "\n";
    }
  EXPECT_EQ (box.compute_requested_size (), size (14, 5));
  canvas c = box.make_canvas (sm);
  EXPECT_EQ (canvas_text (c), expected);
  EXPECT_STREQ (box.describe (), "vbox_widget");
}

TEST (TextArtWidgetTest, VboxGivesEveryChildItsFullWidth)
{
  style_manager sm;
  vbox_widget box;
  box.add_child (
    std::unique_ptr<widget> (new filler_widget (size (1, 3), 'a')));
  box.add_child (
    std::unique_ptr<widget> (new filler_widget (size (4, 1), 'b')));
  box.add_child (
    std::unique_ptr<widget> (new filler_widget (size (1, 2), 'c')));
  canvas c = box.make_canvas (sm);
  // Widest child 4, heights 3 + 1 + 2 = 6.
  EXPECT_EQ (box.get_requested_size (), size (4, 6));
  // Read after make_canvas has placed the children: each sits directly below the last, at y 0, 3
  // and 4, stretched to the full width 4 but keeping its own height.
  EXPECT_EQ (box.get_child (0).get_allocated_rect (),
             rect (coord (0, 0), size (4, 3)));
  EXPECT_EQ (box.get_child (1).get_allocated_rect (),
             rect (coord (0, 3), size (4, 1)));
  EXPECT_EQ (box.get_child (2).get_allocated_rect (),
             rect (coord (0, 4), size (4, 2)));
  // The child's requested size stays 1 by 3 despite the wider allocation.
  EXPECT_EQ (box.get_child (0).get_requested_size (), size (1, 3));
  EXPECT_EQ (canvas_text (c), "aaaa\naaaa\naaaa\nbbbb\ncccc\ncccc\n");
  vbox_widget empty;
  // A box with no children requests 0 by 0.
  EXPECT_EQ (empty.compute_requested_size (), size (0, 0));
}

TEST (TextArtWidgetTest, WrapperAndCanvasWidgets)
{
  style_manager sm;
  auto *inner = new filler_widget (size (3, 3), 'w');
  // wrap takes ownership; inner stays valid while wrap lives and is read after painting.
  wrapper_widget wrap ((std::unique_ptr<widget> (inner)));
  // The wrapper requests exactly its child's size.
  EXPECT_EQ (wrap.compute_requested_size (), size (3, 3));
  canvas c = wrap.make_canvas (sm);
  // The wrapper gives its child the whole rectangle at the origin.
  EXPECT_EQ (inner->get_allocated_rect (), rect (coord (0, 0), size (3, 3)));
  EXPECT_EQ (canvas_text (c), "www\nwww\nwww\n");
  EXPECT_STREQ (wrap.describe (), "wrapper_widget");

  canvas owned (size (5, 3), sm);
  owned.fill (rect (coord (0, 0), size (5, 3)), styled_unichar ('a'));
  canvas_widget cw (std::move (owned));
  // The canvas is moved into the widget and drawn unchanged.
  EXPECT_EQ (canvas_text (cw.make_canvas (sm)), "aaaaa\naaaaa\naaaaa\n");
  EXPECT_STREQ (cw.describe (), "canvas_widget");

  // A canvas widget inside a box, below a line of text.
  vbox_widget box;
  box.add_child (
    std::unique_ptr<widget> (new text_widget (styled_string (sm, "title"))));
  canvas small (size (2, 2), sm);
  small.paint (coord (1, 1), styled_unichar ('z'));
  box.add_child (
    std::unique_ptr<widget> (new canvas_widget (std::move (small))));
  // The box is five wide from "title"; the 2×2 canvas sits below with a blank top row and 'z' in
  // column 1, and the expected text leaves out blank cells at the ends of lines.
  EXPECT_EQ (canvas_text (box.make_canvas (sm)), "title\n\n z\n");
}

} // namespace
