// Text styles: colour equality, the style manager's ids, and the SGR and
// OSC 8 sequences that change a terminal from one style to another.
#include "tovra/text-art/types.h"

#include <cstring>

namespace text_art
{

#define STYLE_SRC "tovra/text-art/style"

bool
style::color::operator== (const color &other) const
{
  // Colours of different kinds never compare equal. For one kind, only the union member that kind
  // uses is compared.
  if (m_kind != other.m_kind)
    return false;
  switch (m_kind)
    {
    case kind::NAMED_COLOR:
      return (u.m_named.m_name == other.u.m_named.m_name
              && u.m_named.m_bright == other.u.m_named.m_bright);
    case kind::PALETTE_INDEX:
      return u.m_index == other.u.m_index;
    case kind::DIRECT_RGB:
      return (u.m_rgb.m_r == other.u.m_rgb.m_r
              && u.m_rgb.m_g == other.u.m_rgb.m_g
              && u.m_rgb.m_b == other.u.m_rgb.m_b);
    }
  // Only reached if m_kind holds none of the three kinds.
  assertion_failed (STYLE_SRC, 58, "operator==");
}

// SGR parameters of the named colours: [background][bright][name].
static const char *const sgr_color_codes[2][2][9]
  = {{{"", "30", "31", "32", "33", "34", "35", "36", "37"},
      {"", "90", "91", "92", "93", "94", "95", "96", "97"}},
     {{"", "40", "41", "42", "43", "44", "45", "46", "47"},
      {"", "100", "101", "102", "103", "104", "105", "106", "107"}}};

// need_separator is shared by every parameter of one SGR sequence, so a ";" goes before each
// parameter except the first.
static void
write_sgr_param (pretty_printer *pp, const char *param, bool &need_separator)
{
  if (need_separator)
    pp_string (pp, ";");
  need_separator = true;
  pp_string (pp, param);
}

void
style::color::print_sgr (pretty_printer *pp, bool fg,
                         bool &need_separator) const
{
  // Palette and direct colours always add a parameter: foreground palette 200 writes "38;5;200"
  // and background red 255, green 0, blue 10 writes "48;2;255;0;10". A named colour adds nothing
  // when its table entry is empty.
  switch (m_kind)
    {
    case kind::PALETTE_INDEX:
      write_sgr_param (pp, fg ? "38" : "48", need_separator);
      pp_print (pp, ";5;%i", (int) u.m_index);
      return;
    case kind::DIRECT_RGB:
      write_sgr_param (pp, fg ? "38" : "48", need_separator);
      pp_print (pp, ";2;%i;%i;%i", (int) u.m_rgb.m_r, (int) u.m_rgb.m_g,
                (int) u.m_rgb.m_b);
      return;
    case kind::NAMED_COLOR:
      {
        uint32_t name = (uint32_t) u.m_named.m_name;
        // The name indexes the innermost table dimension of nine entries, so it must be at most 8.
        TEXT_ART_CHECK (name <= 8, STYLE_SRC, 129, "print_sgr");
        const char *text
          = sgr_color_codes[fg ? 0 : 1][u.m_named.m_bright ? 1 : 0][name];
        if (text[0] != '\0')
          write_sgr_param (pp, text, need_separator);
        return;
      }
    }
  assertion_failed (STYLE_SRC, 87, "print_sgr");
}

bool
style::operator== (const style &other) const
{
  // Unlike print_changes, equality also compares the link target, so two styles that differ only
  // in URL get separate ids.
  return (m_bold == other.m_bold && m_underscore == other.m_underscore
          && m_blink == other.m_blink && m_fg_color == other.m_fg_color
          && m_bg_color == other.m_bg_color && m_url == other.m_url);
}

void
style::set_style_url (const char *url)
{
  // Each byte of URL becomes one code point as it is, without UTF-8 decoding. URL must not be
  // null, since it is read up to its terminating NUL.
  m_url.clear ();
  for (const unsigned char *p = (const unsigned char *) url; *p; p++)
    m_url.push_back (*p);
}

// Whether C may be written inside an OSC 8 sequence.  Control characters
// (C0, DEL and C1) could end the sequence early and start another one, so
// they are left out of a link's target.
static bool
url_code_point_writable_p (cppchar_t c)
{
  // For example, ESC (0x1b), BEL (0x07) and the C1 string terminator 0x9c are all dropped, while
  // any printable character, including a non-ASCII one, is written.
  return !(c < 0x20 || (c >= 0x7f && c <= 0x9f));
}

void
style::print_changes (pretty_printer *pp, const style &old_style,
                      const style &new_style)
{
  // The SGR sequence is written only when colour output is on and a visual attribute differs; a
  // change of link alone produces no SGR.
  if (pp->show_color
      && (old_style.m_bold != new_style.m_bold
          || old_style.m_underscore != new_style.m_underscore
          || old_style.m_blink != new_style.m_blink
          || old_style.m_fg_color != new_style.m_fg_color
          || old_style.m_bg_color != new_style.m_bg_color))
    {
      pp_string (pp, "\33[");
      bool need_separator = false;
      // "00" resets every attribute first whenever either style has bold, underscore or blink, so
      // attributes the new style lacks are switched off. The new style's attributes are then
      // switched back on.
      if (old_style.m_bold || old_style.m_underscore || old_style.m_blink
          || new_style.m_bold || new_style.m_underscore || new_style.m_blink)
        {
          pp_string (pp, "00");
          need_separator = true;
        }
      if (new_style.m_bold)
        write_sgr_param (pp, "01", need_separator);
      if (new_style.m_underscore)
        write_sgr_param (pp, "04", need_separator);
      if (new_style.m_blink)
        write_sgr_param (pp, "05", need_separator);
      new_style.m_fg_color.print_sgr (pp, true, need_separator);
      new_style.m_bg_color.print_sgr (pp, false, need_separator);
      // "m" ends the SGR sequence, and ESC [ K erases to the end of the line in the new colours.
      pp_string (pp, "m\33[K");
    }

  // Links are handled apart from colour: they depend on url_format, not show_color. An old link is
  // closed whenever the target changes, even if no new link is opened.
  if (old_style.m_url == new_style.m_url)
    return;
  if (!old_style.m_url.empty ())
    pp_end_url (pp);
  if (pp->url_format == URL_FORMAT_NONE || new_style.m_url.empty ())
    return;
  // An OSC 8 sequence with empty parameters. The terminator written after the target must match
  // url_format, either ST (ESC backslash) or BEL.
  pp_string (pp, "\33]8;;");
  for (cppchar_t c : new_style.m_url)
    if (url_code_point_writable_p (c))
      pp_code_point (pp, c);
  switch (pp->url_format)
    {
    case URL_FORMAT_ST:
      pp_string (pp, "\33\\");
      break;
    case URL_FORMAT_BEL:
      pp_string (pp, "\a");
      break;
    default:
      assertion_failed (STYLE_SRC, 247, "print_changes");
    }
}

// Id 0 is always the default style, so characters with style id 0 are plain and 0 is a safe
// fallback id.
style_manager::style_manager () { m_styles.push_back (style ()); }

style::id_t
style_manager::get_or_create_id (const style &s)
{
  // A linear search finds an equal style, so each distinct style gets exactly one id.
  // print_any_style_changes relies on this when it expects different ids to mean different styles.
  for (size_t i = 0; i < m_styles.size (); i++)
    if (m_styles[i] == s)
      return (style::id_t) i;
  // When the table is full, the style is lost and the character falls back to the default style 0
  // instead of failing.
  if (m_styles.size () >= max_styles)
    return 0;
  m_styles.push_back (s);
  return (style::id_t) (m_styles.size () - 1);
}

const style &
style_manager::get_style (style::id_t id) const
{
  // The id must be one already returned by get_or_create_id, or 0.
  tovra_check (id < m_styles.size ());
  return m_styles[id];
}

void
style_manager::print_any_style_changes (pretty_printer *pp, style::id_t old_id,
                                        style::id_t new_id) const
{
  TEXT_ART_CHECK (pp != nullptr, STYLE_SRC, 295, "print_any_style_changes");
  // Equal ids need no output. Different ids must hold different styles, which holds because
  // get_or_create_id never stores the same style twice.
  if (old_id == new_id)
    return;
  const style &old_style = get_style (old_id);
  const style &new_style = get_style (new_id);
  TEXT_ART_CHECK (old_style != new_style, STYLE_SRC, 301,
                  "print_any_style_changes");
  style::print_changes (pp, old_style, new_style);
}

} // namespace text_art
