// Text-art themes: which characters diagrams are drawn with (plain ASCII,
// Unicode box drawing, or box drawing with emoji), the line-art cells that
// join border directions, and the characters of named diagram elements.
#ifndef TOVRA_TEXT_ART_THEME_H
#define TOVRA_TEXT_ART_THEME_H

#include <cstdint>

#include "tovra/text-art/types.h"

namespace text_art
{

// The connections of one cell of line art.
struct directions
{
  bool up = false;
  bool down = false;
  bool left = false;
  bool right = false;

  constexpr directions () = default;
  constexpr directions (bool up_, bool down_, bool left_, bool right_)
      : up (up_), down (down_), left (left_), right (right_)
  {
  }

  // Bit 0 up, bit 1 down, bit 2 left, bit 3 right.
  uint8_t
  as_packed () const
  {
    return (uint8_t) ((up ? 1 : 0) | (down ? 2 : 0) | (left ? 4 : 0)
                      | (right ? 8 : 0));
  }
};

inline bool
operator== (directions a, directions b)
{
  return a.as_packed () == b.as_packed ();
}

// The named elements of diagrams.
enum class theme_cell_kind : int
{
  ruler_left_edge = 0,
  ruler_line = 1,
  ruler_joint = 2,
  ruler_tee_down = 3,
  ruler_tee_up = 4,
  connector_line = 5,
  ruler_right_edge = 6,
  frame_horizontal = 7,
  frame_vertical = 8,
  frame_top_left = 9,
  frame_top_right = 10,
  frame_bottom_left = 11,
  frame_bottom_right = 12,
  arrow_up_head = 13,
  arrow_up_shaft = 14,
  arrow_down_head = 15,
  arrow_down_shaft = 16
};

enum class vertical_arrow_dir
{
  up,
  down
};

// The box-drawing character joining the given directions (a space for
// none).
cppchar_t get_box_drawing_char (directions d);

class theme
{
public:
  typedef theme_cell_kind cell_kind;

  virtual ~theme () {}

  virtual bool uses_unicode () const = 0;
  virtual bool uses_emojis () const = 0;
  virtual styled_unichar line_art_cell (directions d) const = 0;
  virtual cppchar_t get_cppchar (theme_cell_kind kind) const = 0;

  // Paints a vertical arrow in column X over ROWS, its head at the end it
  // points to.
  void draw_vertical_arrow (canvas &c, int x, int_range rows,
                            vertical_arrow_dir dir, unsigned style_id) const;
};

class ascii_theme : public theme
{
public:
  ~ascii_theme () override {}
  bool
  uses_unicode () const override
  {
    return false;
  }
  bool
  uses_emojis () const override
  {
    return false;
  }
  styled_unichar line_art_cell (directions d) const override;
  cppchar_t get_cppchar (theme_cell_kind kind) const override;
};

class unicode_theme : public theme
{
public:
  ~unicode_theme () override {}
  bool
  uses_unicode () const override
  {
    return true;
  }
  bool
  uses_emojis () const override
  {
    return false;
  }
  styled_unichar line_art_cell (directions d) const override;
  cppchar_t get_cppchar (theme_cell_kind kind) const override;
};

class emoji_theme : public unicode_theme
{
public:
  ~emoji_theme () override {}
  bool
  uses_emojis () const override
  {
    return true;
  }
};

} // namespace text_art

#endif
