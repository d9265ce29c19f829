// Style ids and the SGR / OSC 8 sequences between styles.
#include <gtest/gtest.h>

#include <string>

#include "test-support.h"
#include "tovra/text-art/types.h"

using namespace text_art;

namespace
{

typedef style::named_color nc;

// Writes into a fresh pretty_printer the escape sequences that turn FROM into TO. COLOR enables
// the SGR part, and URL selects whether OSC 8 links are ended with BEL, with ST, or not written at
// all. The cases below show the two settings working independently.
std::string
changes (const style &from, const style &to, bool color = true,
         diagnostic_url_format url = URL_FORMAT_NONE)
{
  pretty_printer pp;
  pp.show_color = color;
  pp.url_format = url;
  style::print_changes (&pp, from, to);
  return pp_formatted_text (&pp);
}

// Id 0 is the plain style and exists from the start, so the count is already 1. A new style gets
// the next id, and asking again for an equal style returns its id without growing the manager.
TEST (TextArtStyleManagerTest, IdsInOrderOfFirstRequest)
{
  style_manager sm;
  EXPECT_EQ (sm.get_num_styles (), 1u);
  EXPECT_EQ (sm.get_or_create_id (style ()), 0);
  EXPECT_EQ (sm.get_num_styles (), 1u);
  style bold;
  bold.m_bold = true;
  EXPECT_EQ (sm.get_or_create_id (bold), 1);
  EXPECT_EQ (sm.get_num_styles (), 2u);
  EXPECT_EQ (sm.get_or_create_id (bold), 1);
  EXPECT_EQ (sm.get_num_styles (), 2u);
  style mb;
  mb.m_fg_color = style::color (nc::MAGENTA);
  mb.m_bg_color = style::color (nc::BLUE);
  EXPECT_EQ (sm.get_or_create_id (mb), 2);
  EXPECT_EQ (sm.get_or_create_id (mb), 2);
  EXPECT_EQ (sm.get_num_styles (), 3u);
}

TEST (TextArtStyleManagerTest, FullManagerGivesThePlainStyle)
{
  style_manager sm;
  // Palette colours 1..126 fill ids 1..126. Together with id 0 that makes 127 styles, the most
  // this manager hands out.
  for (int i = 1; i < 127; i++)
    {
      style s;
      s.m_fg_color = style::color ((uint8_t) i);
      ASSERT_EQ (sm.get_or_create_id (s), i);
    }
  EXPECT_EQ (sm.get_num_styles (), 127u);
  style extra;
  extra.m_bold = true;
  // A new style requested when the manager is full gets the plain id 0 and is not stored; styles
  // already stored are still found, as 42 is below.
  EXPECT_EQ (sm.get_or_create_id (extra), 0);
  EXPECT_EQ (sm.get_num_styles (), 127u);
  style again;
  again.m_fg_color = style::color ((uint8_t) 42);
  EXPECT_EQ (sm.get_or_create_id (again), 42);
}

// A colour's kind and brightness are part of equality: a palette colour never equals a named one
// here, and a bright default differs from a plain default. The link URL is part of style equality
// too.
TEST (TextArtStyleTest, ColourEquality)
{
  EXPECT_EQ (style::color (), style::color (nc::DEFAULT, false));
  EXPECT_NE (style::color (nc::DEFAULT, true), style::color (nc::DEFAULT));
  EXPECT_NE (style::color ((uint8_t) 1), style::color (nc::BLACK));
  EXPECT_EQ (style::color (1, 2, 3), style::color (1, 2, 3));
  EXPECT_NE (style::color (1, 2, 3), style::color (1, 2, 4));
  EXPECT_NE (style::color ((uint8_t) 7), style::color ((uint8_t) 8));
  style a, b;
  a.set_style_url ("x");
  EXPECT_NE (a, b);
  b.set_style_url ("x");
  EXPECT_EQ (a, b);
}

TEST (TextArtStyleTest, AttributeChanges)
{
  style plain;
  struct
  {
    bool style::*flag;
    const char *on;
  } cases[] = {
    {&style::m_bold, "\33[00;01m\33[K"},
    {&style::m_underscore, "\33[00;04m\33[K"},
    {&style::m_blink, "\33[00;05m\33[K"},
  };
  // Turning an attribute on resets first ("00;") and then adds its code. Turning it off is a bare
  // "00" reset. Without colour, nothing is written.
  for (const auto &k : cases)
    {
      style s;
      s.*k.flag = true;
      EXPECT_EQ (changes (plain, s), k.on);
      EXPECT_EQ (changes (s, plain), "\33[00m\33[K");
      EXPECT_EQ (changes (plain, s, false), "");
    }
  EXPECT_EQ (changes (plain, plain), "");
}

TEST (TextArtStyleTest, NamedColourTable)
{
  style plain;
  for (int i = 1; i <= 8; i++)
    for (int bright = 0; bright < 2; bright++)
      for (int fg = 0; fg < 2; fg++)
        {
          style s;
          style::color col ((nc) i, bright);
          (fg ? s.m_fg_color : s.m_bg_color) = col;
          // Named colour i maps to offset i - 1. Foreground starts at 30 and background at 40, and
          // bright adds 60. For example, i = 2 as a bright foreground gives 30 + 60 + 1 = 91.
          int code = (fg ? 30 : 40) + (bright ? 60 : 0) + i - 1;
          EXPECT_EQ (changes (plain, s),
                     "\33[" + std::to_string (code) + "m\33[K");
        }
  style bright_default;
  bright_default.m_fg_color = style::color (nc::DEFAULT, true);
  // A bright default has no code of its own, so only an empty SGR sequence is written.
  EXPECT_EQ (changes (plain, bright_default), "\33[m\33[K");
  bright_default = style ();
  bright_default.m_bg_color = style::color (nc::DEFAULT, true);
  EXPECT_EQ (changes (plain, bright_default), "\33[m\33[K");
}

TEST (TextArtStyleTest, PaletteAndDirectColours)
{
  style plain;
  // Every palette index, including 0..15, uses the 256-colour form 38;5;N or 48;5;N rather than a
  // named code.
  for (int idx : {0, 15, 16, 231, 232, 255})
    {
      style f, b;
      f.m_fg_color = style::color ((uint8_t) idx);
      b.m_bg_color = style::color ((uint8_t) idx);
      EXPECT_EQ (changes (plain, f),
                 "\33[38;5;" + std::to_string (idx) + "m\33[K");
      EXPECT_EQ (changes (plain, b),
                 "\33[48;5;" + std::to_string (idx) + "m\33[K");
    }
  style f, b;
  f.m_fg_color = style::color (243, 250, 242);
  b.m_bg_color = style::color (253, 247, 231);
  EXPECT_EQ (changes (plain, f), "\33[38;2;243;250;242m\33[K");
  EXPECT_EQ (changes (plain, b), "\33[48;2;253;247;231m\33[K");
}

TEST (TextArtStyleTest, CombinedChanges)
{
  style plain;
  style bold_red;
  bold_red.m_bold = true;
  bold_red.m_fg_color = style::color (nc::RED);
  // An attribute in the change brings the "00;" reset, then the attribute and colour codes follow
  // in one sequence.
  EXPECT_EQ (changes (plain, bold_red), "\33[00;01;31m\33[K");
  style red_on_blue, green;
  red_on_blue.m_fg_color = style::color (nc::RED);
  red_on_blue.m_bg_color = style::color (nc::BLUE);
  green.m_fg_color = style::color (nc::GREEN);
  EXPECT_EQ (changes (red_on_blue, green), "\33[32m\33[K");
  // Dropping a colour to the default writes an empty reset.
  EXPECT_EQ (changes (green, plain), "\33[m\33[K");
}

TEST (TextArtStyleTest, HyperlinkChanges)
{
  style plain, linked;
  linked.set_style_url ("https://example.com");
  // A link opens with OSC 8 and the URL, and closes with an empty OSC 8. The terminator is BEL or
  // ST (ESC followed by a backslash), as the format selects.
  EXPECT_EQ (changes (plain, linked, false, URL_FORMAT_BEL),
             "\33]8;;https://example.com\a");
  EXPECT_EQ (changes (linked, plain, false, URL_FORMAT_BEL), "\33]8;;\a");
  EXPECT_EQ (changes (plain, linked, true, URL_FORMAT_ST),
             "\33]8;;https://example.com\33\\");
  EXPECT_EQ (changes (linked, plain, true, URL_FORMAT_ST), "\33]8;;\33\\");
  EXPECT_EQ (changes (plain, linked, true, URL_FORMAT_NONE), "");
  style other;
  other.set_style_url ("b");
  // Moving from one link to another closes the first before opening the second.
  EXPECT_EQ (changes (linked, other, false, URL_FORMAT_BEL),
             "\33]8;;\a\33]8;;b\a");
}

TEST (TextArtStyleTest, UrlBytesAboveAsciiAreCodePoints)
{
  style s;
  s.set_style_url ("a\xE9");
  // Each byte is stored as one code point, so 0xE9 becomes U+00E9 rather than part of a UTF-8
  // sequence. It is written back out as its two UTF-8 bytes.
  ASSERT_EQ (s.m_url.size (), 2u);
  EXPECT_EQ (s.m_url[1], 0xE9u);
  EXPECT_EQ (changes (style (), s, false, URL_FORMAT_BEL),
             "\33]8;;a\xC3\xA9\a");
}

TEST (TextArtStyleTest, UrlControlCharactersAreNotWritten)
{
  // A link target holding ESC, BEL or other control characters must not
  // end the OSC 8 sequence early and start a sequence of its own.
  style s;
  s.set_style_url ("http://x/\33[31m\a\x9b"
                   "2J\x7f"
                   "end");
  // ESC, BEL, 0x9b and DEL are left out, and the printable characters between them are kept as
  // they are.
  EXPECT_EQ (changes (style (), s, false, URL_FORMAT_BEL),
             "\33]8;;http://x/[31m2Jend\a");
  style parsed_from;
  // Set directly on m_url, bypassing set_style_url. The control characters ESC, BEL and 0x9c are
  // still left out when written with the ST format.
  parsed_from.m_url = {'u', 0x1b, ']', '8', 0x07, 0x9c, 'v'};
  EXPECT_EQ (changes (style (), parsed_from, false, URL_FORMAT_ST),
             "\33]8;;u]8v\33\\");
}

TEST (TextArtStyleDeathTest, InternalChecks)
{
  style_manager sm;
  EXPECT_DEATH (
    {
      install_exiting_check_reporter ();
      sm.print_any_style_changes (nullptr, 0, 0);
    },
    check_regex ("print_any_style_changes", "tovra/text-art/style", 295));
}

} // namespace
