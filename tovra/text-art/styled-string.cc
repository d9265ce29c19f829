// Styled strings: reading UTF-8 text with SGR and OSC 8 escape sequences
// into styled characters, formatting messages into them, and measuring.
#include "tovra/text-art/types.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include "vexprep.h"

namespace text_art
{

namespace
{

// The state of reading one text: the style in force and the escape
// sequence being collected.
class escape_sequence_reader
{
public:
  // The reader writes into OUT and registers styles in SM as it goes, so both must outlive it. Its
  // style starts as the default style, which has id 0.
  escape_sequence_reader (style_manager &sm, styled_string &out)
      : m_sm (sm), m_out (out)
  {
  }

  void on_char (cppchar_t ch);

private:
  enum class state
  {
    plain_text = 0,
    after_escape = 1,
    csi_parameters = 2,
    csi_intermediates = 3,
    osc_string = 4
  };

  void add_char (cppchar_t ch);
  void on_csi_final_byte (cppchar_t ch);
  void on_osc_end ();
  void apply_sgr (const std::vector<int> &numbers);
  // Called after each change to m_current, so characters added afterwards carry the id of the
  // style now in force.
  void
  update_id ()
  {
    m_current_id = m_sm.get_or_create_id (m_current);
  }

  style_manager &m_sm;
  styled_string &m_out;
  style m_current;
  style::id_t m_current_id = 0;
  state m_state = state::plain_text;
  std::vector<unsigned char> m_parameter_bytes;
  std::vector<unsigned char> m_intermediate_bytes;
  std::vector<cppchar_t> m_osc_text;
};

// Code points arrive one at a time, already decoded. The reader's state carries over between
// calls, so an escape sequence split across calls is still recognised.
void
escape_sequence_reader::on_char (cppchar_t ch)
{
  switch (m_state)
    {
    case state::plain_text:
      if (ch == 0x1b)
        m_state = state::after_escape;
      else
        add_char (ch);
      return;
    // ESC [ starts a CSI sequence (used here for SGR) and ESC ] starts an OSC string (used here
    // for links).
    case state::after_escape:
      if (ch == '[')
        m_state = state::csi_parameters;
      else if (ch == ']')
        m_state = state::osc_string;
      else
        add_char (ch);
      return;
    case state::csi_parameters:
      // In a CSI sequence, bytes 0x30 to 0x3f are parameters (digits, ";" and the like), 0x20 to
      // 0x2f are intermediates, and one byte from 0x40 to 0x7e ends it. For example, ESC [ 1 ; 3 1
      // m collects "1;31" and ends on "m".
      if (ch >= 0x30 && ch <= 0x3f)
        m_parameter_bytes.push_back ((unsigned char) ch);
      else if (ch >= 0x20 && ch <= 0x2f)
        {
          m_intermediate_bytes.push_back ((unsigned char) ch);
          m_state = state::csi_intermediates;
        }
      else if (ch >= 0x40 && ch <= 0x7e)
        on_csi_final_byte (ch);
      else
        add_char (ch);
      return;
    case state::csi_intermediates:
      if (ch >= 0x20 && ch <= 0x2f)
        m_intermediate_bytes.push_back ((unsigned char) ch);
      else if (ch >= 0x40 && ch <= 0x7e)
        on_csi_final_byte (ch);
      else
        add_char (ch);
      return;
    case state::osc_string:
      // An OSC string ends with BEL or with ST (ESC followed by a backslash). The ESC of ST has
      // already been stored as text, so it is removed before the string is handled.
      if (ch == 0x07)
        on_osc_end ();
      else if (ch == '\\' && !m_osc_text.empty () && m_osc_text.back () == 0x1b)
        {
          m_osc_text.pop_back ();
          on_osc_end ();
        }
      else
        m_osc_text.push_back (ch);
      return;
    }
  assertion_failed ("tovra/text-art/styled-string", 61, "on_char");
}

void
escape_sequence_reader::add_char (cppchar_t ch)
{
  // U+FE0F asks for the emoji form of the character before it. It becomes a flag on that
  // character, not a character of its own, and is dropped when nothing precedes it.
  if (ch == 0xFE0F)
    {
      if (!m_out.empty ())
        m_out.back ().set_emoji_variant ();
      return;
    }
  // A combining mark joins the previous character so that both fill one cell. At the very start of
  // the text it becomes a character of its own.
  if (cpp_is_combining_char (ch) && !m_out.empty ())
    {
      m_out.back ().add_combining_char (ch);
      return;
    }
  m_out.push_back (styled_unichar (ch, false, m_current_id));
}

void
escape_sequence_reader::on_osc_end ()
{
  // Only OSC 8 with empty parameters ("8;;" followed by the target) is acted on. Everything after
  // the prefix becomes the link target. A bare "8;;" clears it, which ends the link. Any other OSC
  // string is discarded.
  if (m_osc_text.size () >= 3 && m_osc_text[0] == '8' && m_osc_text[1] == ';'
      && m_osc_text[2] == ';')
    {
      m_current.m_url.assign (m_osc_text.begin () + 3, m_osc_text.end ());
      update_id ();
    }
  m_osc_text.clear ();
  m_state = state::plain_text;
}

void
escape_sequence_reader::on_csi_final_byte (cppchar_t ch)
{
  // Only SGR ("m") changes the style. Any other final byte just discards the sequence.
  // Intermediate bytes are collected but never used.
  if (ch == 'm')
    {
      // ESC [ m with no parameters resets to the default style, like ESC [ 0 m.
      if (m_parameter_bytes.empty ())
        {
          m_current = style ();
          update_id ();
        }
      else
        {
          // Each run of digits is one number; everything else separates.
          // A number too large for an int stays at INT_MAX.
          std::vector<int> numbers;
          bool in_number = false;
          int value = 0;
          // A separator with no digits before it adds no number, so ";1" and "1" both give [1],
          // not [0, 1].
          for (unsigned char b : m_parameter_bytes)
            if (b >= '0' && b <= '9')
              {
                int digit = b - '0';
                if (!in_number)
                  value = 0;
                in_number = true;
                // value * 10 + digit fits in an int exactly when value <= (INT_MAX - digit) / 10.
                // Once value is INT_MAX, the same test holds for every later digit, so it stays
                // there.
                if (value > (INT_MAX - digit) / 10)
                  value = INT_MAX;
                else
                  value = value * 10 + digit;
              }
            else if (in_number)
              {
                numbers.push_back (value);
                in_number = false;
              }
          if (in_number)
            numbers.push_back (value);
          apply_sgr (numbers);
        }
    }
  m_parameter_bytes.clear ();
  m_intermediate_bytes.clear ();
  m_state = state::plain_text;
}

void
escape_sequence_reader::apply_sgr (const std::vector<int> &numbers)
{
  const size_t n = numbers.size ();
  // Numbers apply left to right, so in "0;1" the reset happens before bold is set, while in "1;0"
  // bold is cleared again.
  for (size_t i = 0; i < n; i++)
    {
      int num = numbers[i];
      if (num == 0)
        m_current = style ();
      else if (num == 1)
        m_current.m_bold = true;
      else if (num == 4)
        m_current.m_underscore = true;
      else if (num == 5)
        m_current.m_blink = true;
      else if (num >= 30 && num <= 37)
        m_current.m_fg_color
          = style::color ((style::named_color) (num - 29), false);
      else if (num >= 90 && num <= 97)
        m_current.m_fg_color
          = style::color ((style::named_color) (num - 89), true);
      else if (num >= 40 && num <= 47)
        m_current.m_bg_color
          = style::color ((style::named_color) (num - 39), false);
      else if (num >= 100 && num <= 107)
        m_current.m_bg_color
          = style::color ((style::named_color) (num - 99), true);
      else if (num == 38 || num == 48)
        {
          // Extended colours take extra numbers: 38;5;N selects palette entry N and 38;2;R;G;B a
          // direct colour (48 does the same for the background). Each value keeps only its low 8
          // bits, so 300 becomes 44.
          style::color &target
            = num == 38 ? m_current.m_fg_color : m_current.m_bg_color;
          if (i + 1 >= n)
            continue; // incomplete colour: ignored
          if (numbers[i + 1] == 5)
            {
              // When the numbers that should follow 5 or 2 are missing, setting i to n ends the
              // loop, so the remaining numbers are not read as codes of their own.
              if (i + 2 >= n)
                {
                  i = n;
                  continue;
                }
              target = style::color ((uint8_t) (numbers[i + 2] & 0xff));
              i += 2;
            }
          else if (numbers[i + 1] == 2)
            {
              if (i + 4 >= n)
                {
                  i = n;
                  continue;
                }
              target = style::color ((uint8_t) (numbers[i + 2] & 0xff),
                                     (uint8_t) (numbers[i + 3] & 0xff),
                                     (uint8_t) (numbers[i + 4] & 0xff));
              i += 4;
            }
          else
            {
              // An unknown colour subtype is skipped along with its 38 or 48, and the style is
              // left unchanged.
              i += 1;
              continue;
            }
        }
      else
        continue; // unknown number: ignored
      // Reached only after a recognised code changed m_current; skipped codes leave the current id
      // as it is.
      update_id ();
    }
}

} // anonymous namespace

styled_string::styled_string (style_manager &sm, const char *text)
{
  escape_sequence_reader reader (sm, *this);
  // Bytes are decoded as UTF-8 through a display-width computation. Code points flagged as not
  // valid are left out, so bytes that fail to decode never reach the reader.
  cpp_char_column_policy policy (8, cpp_wcwidth);
  policy.undecoded_byte_width = 1;
  size_t length = strlen (text);
  // The width computation takes an int length; longer texts are read in
  // chunks that end on character boundaries.
  const char *p = text;
  while (length > 0)
    {
      size_t chunk = length;
      // Each chunk is cut at half of INT_MAX, then moved back while the byte at the cut is a UTF-8
      // continuation byte (10xxxxxx), so the next chunk starts on a lead byte. If every byte back
      // to the start is a continuation byte, the full-size cut is kept.
      if (chunk > (size_t) INT_MAX / 2)
        {
          chunk = (size_t) INT_MAX / 2;
          while (chunk > 0 && ((unsigned char) p[chunk] & 0xc0) == 0x80)
            chunk--;
          if (chunk == 0)
            chunk = (size_t) INT_MAX / 2;
        }
      // One reader serves all chunks, so the style in force and any unfinished escape sequence
      // carry over from one chunk to the next.
      cpp_display_width_computation dw (p, (int) chunk, policy);
      while (!dw.done ())
        {
          decoded_codepoint cp;
          dw.step_codepoint (&cp);
          if (cp.valid)
            reader.on_char (cp.codepoint);
        }
      p += chunk;
      length -= chunk;
    }
}

styled_string::styled_string (cppchar_t ch, bool emoji)
{
  // A single character in the default style, flagged as the emoji form when EMOJI is set.
  m_chars.push_back (styled_unichar (ch, emoji, 0));
}

styled_string
styled_string::from_fmt_va (style_manager &sm, format_decoder_fn format_decoder,
                            const char *fmt, va_list *args)
{
  // errno is read before anything else can change it and is passed along with the message to the
  // formatter.
  int saved_errno = errno;
  text_message msg = {fmt, args, saved_errno, nullptr, nullptr};
  pretty_printer pp;
  // Colour and BEL-terminated links are switched on so that the styles the format produces come
  // out as SGR and OSC 8 sequences. The string constructor then reads these back into style ids in
  // SM.
  pp.show_color = true;
  pp.url_format = URL_FORMAT_BEL;
  pp.format_decoder = format_decoder;
  pp_format (&pp, &msg);
  pp_output_formatted_text (&pp);
  return styled_string (sm, pp_formatted_text (&pp));
}

styled_string
styled_string::from_fmt (style_manager &sm, format_decoder_fn format_decoder,
                         const char *fmt, ...)
{
  va_list ap;
  va_start (ap, fmt);
  styled_string result = from_fmt_va (sm, format_decoder, fmt, &ap);
  va_end (ap);
  return result;
}

int
styled_string::calc_canvas_width () const
{
  // Only base characters are counted; combining characters ride in their base character's cell and
  // add no width.
  int width = 0;
  for (const styled_unichar &ch : m_chars)
    width += cpp_wcwidth (ch.get_code ());
  return width;
}

void
styled_string::set_url (style_manager &sm, const char *url)
{
  for (styled_unichar &ch : m_chars)
    {
      // Each character keeps its other attributes and gets only the new link target. Characters
      // that shared a style still share an id afterwards, since get_or_create_id finds the same
      // style again. When SM is full, the id falls back to 0.
      style s = sm.get_style (ch.get_style_id ());
      s.set_style_url (url);
      ch.set_style_id (sm.get_or_create_id (s));
    }
}

void
styled_string::append (const styled_string &other)
{
  // Characters are copied with their style ids as they are, so those ids only mean the same styles
  // if both strings came from the same style_manager.
  m_chars.insert (m_chars.end (), other.m_chars.begin (), other.m_chars.end ());
}

} // namespace text_art
