// Text art: the geometry types (positions, extents, rectangles, a checked
// two-dimensional array), text styles and their SGR / OSC 8 output, styled
// characters and strings, and the canvas that tables, widgets and rulers
// paint into and that reaches output through canvas::write_to_pp.
#ifndef TOVRA_TEXT_ART_TYPES_H
#define TOVRA_TEXT_ART_TYPES_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tovra/pretty-print.h"
#include "utility/check.h"

namespace text_art
{

typedef uint32_t cppchar_t;

// Internal check with an explicit position: the text-art sources report
// their failed checks under fixed names so that reports stay stable.
#define TEXT_ART_CHECK(EXPR, PATH, LINE, FUNC)                                 \
  ((EXPR) ? (void) 0 : assertion_failed ((PATH), (LINE), (FUNC)))

/* Geometry.  */

// A cell position: x grows to the right, y grows downward, (0, 0) is the
// top-left cell.
struct coord
{
  int x = 0;
  int y = 0;

  constexpr coord () = default;
  constexpr coord (int x_, int y_) : x (x_), y (y_) {}
};

inline coord
operator+ (coord a, coord b)
{
  return coord (a.x + b.x, a.y + b.y);
}
inline bool
operator== (coord a, coord b)
{
  return a.x == b.x && a.y == b.y;
}
inline bool
operator!= (coord a, coord b)
{
  return !(a == b);
}

// An extent in cells.
struct size
{
  int w = 0;
  int h = 0;

  constexpr size () = default;
  constexpr size (int w_, int h_) : w (w_), h (h_) {}
};

inline bool
operator== (size a, size b)
{
  return a.w == b.w && a.h == b.h;
}
inline bool
operator!= (size a, size b)
{
  return !(a == b);
}

// The cells from top_left up to but excluding top_left + size.
struct rect
{
  coord top_left;
  text_art::size size;

  constexpr rect () = default;
  constexpr rect (coord tl, text_art::size s) : top_left (tl), size (s) {}

  int
  get_min_x () const
  {
    return top_left.x;
  }
  int
  get_min_y () const
  {
    return top_left.y;
  }
  int
  get_next_x () const
  {
    return top_left.x + size.w;
  }
  int
  get_next_y () const
  {
    return top_left.y + size.h;
  }
};

inline bool
operator== (const rect &a, const rect &b)
{
  return a.top_left == b.top_left && a.size == b.size;
}

// A half-open range [begin, end) of canvas positions.
struct int_range
{
  int begin = 0;
  int end = 0;

  constexpr int_range () = default;
  constexpr int_range (int b, int e) : begin (b), end (e) {}
  int
  length () const
  {
    return end - begin;
  }
};

// A w by h array of T in row-major order, every access checked.
template <typename T> class array2
{
public:
  array2 () = default;
  explicit array2 (text_art::size s) : m_size (s)
  {
    tovra_check (s.w >= 0 && s.h >= 0);
    m_elements.resize ((size_t) s.w * (size_t) s.h);
  }

  text_art::size
  get_size () const
  {
    return m_size;
  }

  const T &
  get (coord c) const
  {
    return m_elements[get_idx (c)];
  }
  T &
  get (coord c)
  {
    return m_elements[get_idx (c)];
  }
  void
  set (coord c, const T &value)
  {
    m_elements[get_idx (c)] = value;
  }
  void
  set (coord c, T &&value)
  {
    m_elements[get_idx (c)] = std::move (value);
  }

  // Adds one row of copies of VALUE at the bottom.
  void
  add_row (const T &value)
  {
    m_size.h++;
    m_elements.resize ((size_t) m_size.w * (size_t) m_size.h, value);
  }

  size_t
  get_idx (coord c) const
  {
    TEXT_ART_CHECK (c.x >= 0, "tovra/text-art/types", 196, "get_idx");
    TEXT_ART_CHECK (c.x < m_size.w, "tovra/text-art/types", 197, "get_idx");
    TEXT_ART_CHECK (c.y >= 0, "tovra/text-art/types", 198, "get_idx");
    TEXT_ART_CHECK (c.y < m_size.h, "tovra/text-art/types", 199, "get_idx");
    return (size_t) c.y * (size_t) m_size.w + (size_t) c.x;
  }

private:
  text_art::size m_size;
  std::vector<T> m_elements;
};

/* Styles.  */

struct style
{
  // A style's index in its style_manager; 0 is the plain style.
  typedef unsigned char id_t;
  static const id_t id_plain = 0;

  enum class named_color : uint32_t
  {
    DEFAULT = 0, // the terminal's default colour
    BLACK = 1,
    RED = 2,
    GREEN = 3,
    YELLOW = 4,
    BLUE = 5,
    MAGENTA = 6,
    CYAN = 7,
    WHITE = 8
  };

  struct color
  {
    enum class kind : uint32_t
    {
      NAMED_COLOR = 0,
      PALETTE_INDEX = 1,
      DIRECT_RGB = 2
    };

    color () : m_kind (kind::NAMED_COLOR)
    {
      u.m_named.m_name = named_color::DEFAULT;
      u.m_named.m_bright = false;
    }
    color (named_color name, bool bright = false) : m_kind (kind::NAMED_COLOR)
    {
      u.m_named.m_name = name;
      u.m_named.m_bright = bright;
    }
    explicit color (uint8_t index) : m_kind (kind::PALETTE_INDEX)
    {
      u.m_index = index;
    }
    color (uint8_t r, uint8_t g, uint8_t b) : m_kind (kind::DIRECT_RGB)
    {
      u.m_rgb.m_r = r;
      u.m_rgb.m_g = g;
      u.m_rgb.m_b = b;
    }

    bool operator== (const color &other) const;
    bool
    operator!= (const color &other) const
    {
      return !(*this == other);
    }

    // Appends this colour's SGR parameters as foreground (FG) or
    // background; *NEED_SEPARATOR says whether a ';' must come first.
    void print_sgr (pretty_printer *pp, bool fg, bool &need_separator) const;

    kind m_kind;
    union
    {
      struct
      {
        named_color m_name;
        bool m_bright;
      } m_named;
      uint8_t m_index;
      struct
      {
        uint8_t m_r;
        uint8_t m_g;
        uint8_t m_b;
      } m_rgb;
    } u;
  };

  bool operator== (const style &other) const;
  bool
  operator!= (const style &other) const
  {
    return !(*this == other);
  }

  // Sets the hyperlink to the bytes of URL, one code point per byte.
  void set_style_url (const char *url);

  // Appends what takes a terminal from OLD_STYLE to NEW_STYLE: an SGR
  // sequence when colour is on and the looks differ, and the OSC 8 link
  // changes when the URLs differ.
  static void print_changes (pretty_printer *pp, const style &old_style,
                             const style &new_style);

  bool m_bold = false;
  bool m_underscore = false;
  bool m_blink = false;
  color m_fg_color;
  color m_bg_color;
  std::vector<cppchar_t> m_url; // empty: no hyperlink
};

// The distinct styles of a set of canvases and strings, id = position.
class style_manager
{
public:
  static const size_t max_styles = 127;

  style_manager ();

  // The id of STYLE, registering it when new; 0 once the manager is full.
  style::id_t get_or_create_id (const style &s);
  size_t
  get_num_styles () const
  {
    return m_styles.size ();
  }
  const style &get_style (style::id_t id) const;

  void print_any_style_changes (pretty_printer *pp, style::id_t old_id,
                                style::id_t new_id) const;

private:
  std::vector<style> m_styles;
};

/* Styled characters and strings.  */

// One character cell: a code point with its style id, the emoji-variant
// flag (write U+FE0F after it) and any combining characters.
class styled_unichar
{
public:
  styled_unichar () : m_word (0) {}
  explicit styled_unichar (cppchar_t ch, bool emoji = false,
                           unsigned style_id = 0);

  cppchar_t
  get_code () const
  {
    return m_word & 0xffffff;
  }
  bool
  emoji_variant_p () const
  {
    return (m_word >> 24) & 1;
  }
  style::id_t
  get_style_id () const
  {
    return (style::id_t) (m_word >> 25);
  }
  const std::vector<cppchar_t> &
  get_combining_chars () const
  {
    return m_combining;
  }

  // Whether the character takes two columns; characters of other widths
  // than 1 or 2 fail an internal check.
  bool double_width_p () const;

  // True for U+0020 in the plain style (whatever else the cell holds).
  bool
  plain_blank_p () const
  {
    return get_code () == ' ' && get_style_id () == 0;
  }

  void
  set_emoji_variant ()
  {
    m_word |= 1u << 24;
  }
  void set_style_id (unsigned style_id);
  void
  add_combining_char (cppchar_t ch)
  {
    m_combining.push_back (ch);
  }

private:
  uint32_t m_word;
  std::vector<cppchar_t> m_combining;
};

// A sequence of styled characters: how text enters text art.
class styled_string
{
public:
  typedef std::vector<styled_unichar>::const_iterator const_iterator;

  styled_string () = default;
  // Reads UTF-8 TEXT, turning SGR and OSC 8 escape sequences into styles
  // registered in SM.
  styled_string (style_manager &sm, const char *text);
  // One character in the plain style.
  explicit styled_string (cppchar_t ch, bool emoji = false);

  // The message formatted from FMT through a pretty printer that shows
  // colour and hyperlinks, read back into styled characters.
  static styled_string from_fmt (style_manager &sm,
                                 format_decoder_fn format_decoder,
                                 const char *fmt, ...);
  static styled_string from_fmt_va (style_manager &sm,
                                    format_decoder_fn format_decoder,
                                    const char *fmt, va_list *args);

  size_t
  size () const
  {
    return m_chars.size ();
  }
  bool
  empty () const
  {
    return m_chars.empty ();
  }
  const styled_unichar &
  operator[] (size_t i) const
  {
    return m_chars[i];
  }
  styled_unichar &
  operator[] (size_t i)
  {
    return m_chars[i];
  }
  const_iterator
  begin () const
  {
    return m_chars.begin ();
  }
  const_iterator
  end () const
  {
    return m_chars.end ();
  }

  // The number of canvas columns the string needs.
  int calc_canvas_width () const;

  // Gives every character its style with URL as hyperlink.
  void set_url (style_manager &sm, const char *url);

  void append (const styled_string &other);
  void
  push_back (styled_unichar ch)
  {
    m_chars.push_back (std::move (ch));
  }
  styled_unichar &
  back ()
  {
    return m_chars.back ();
  }

private:
  std::vector<styled_unichar> m_chars;
};

/* Canvas.  */

// A fixed-size grid of styled cells over a style manager (which must
// outlive it).  The cell right of a double-width character is its
// placeholder and is never written out.
class canvas
{
public:
  typedef styled_unichar cell_t;

  canvas (text_art::size s, const style_manager &sm);
  canvas (canvas &&) = default;
  canvas (const canvas &) = default;
  canvas &operator= (canvas &&) = delete;
  canvas &operator= (const canvas &) = delete;

  text_art::size
  get_size () const
  {
    return m_cells.get_size ();
  }
  const cell_t &
  get (coord c) const
  {
    return m_cells.get (c);
  }
  const style_manager &
  get_style_manager () const
  {
    return m_style_mgr;
  }

  // Stores CELL at C.  A character of display width 0 is not stored: it
  // joins the character to its left as a combining character, or is
  // dropped at the start of a row.
  void paint (coord c, const cell_t &cell);
  // Paints TEXT along row c.y from c.x on; a double-width character takes
  // two cells, a zero-width one none (it joins the character before it in
  // TEXT, and is dropped when it comes first).
  void paint_text (coord c, const styled_string &text);
  void fill (rect r, const cell_t &cell);
  void debug_fill ();

  // The x of the last cell of row Y that is not a plain blank, or -1.
  int last_nonblank_x (int y) const;

  // Writes the rows to PP, each after PREFIX (when not null) and ended by
  // a line break, without trailing blanks; each cell is its code point,
  // U+FE0F when it has the emoji-variant flag, then its combining
  // characters, with SGR and OSC 8 changes where the style changes (as far
  // as PP's colour flag and hyperlink format allow).  Gives the number of
  // rows written.
  int write_to_pp (pretty_printer *pp, const char *prefix = nullptr) const;
  void dump_to_stderr (bool styled) const;

private:
  array2<cell_t> m_cells;
  const style_manager &m_style_mgr;
};

} // namespace text_art

#endif
