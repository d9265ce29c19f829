// Styled strings read from UTF-8 text with SGR and OSC 8 sequences, from
// code points and from formatted messages.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "test-support.h"
#include "tovra/text-art/types.h"

using namespace text_art;

namespace
{

typedef style::named_color nc;

// Re-encodes only each character's base code point, so an attached combining character or emoji
// variant does not appear in the result.
std::string
codes_utf8 (const styled_string &s)
{
  pretty_printer pp;
  for (const styled_unichar &c : s)
    pp_code_point (&pp, c.get_code ());
  return pp_formatted_text (&pp);
}

std::vector<int>
ids (const styled_string &s)
{
  std::vector<int> v;
  for (const styled_unichar &c : s)
    v.push_back (c.get_style_id ());
  return v;
}

// The count is in characters and the width is in canvas columns. In the mixed case, the 7
// characters of "before " plus 4 double-width characters plus the 6 of " after" make 17 characters
// and 7 + 8 + 6 = 21 columns.
TEST (TextArtStyledStringTest, PlainAndWideText)
{
  style_manager sm;
  struct
  {
    const char *text;
    size_t count;
    int width;
  } cases[] = {
    {"hello world!", 12, 12},
    {"\xCF\x80", 1, 1},
    {"\xF0\x9F\x99\x82", 1, 2},
    {"before \xE6\x96\x87\xE5\xAD\x97\xE5\x8C\x96\xE3\x81\x91 after", 17, 21},
    {"", 0, 0},
  };
  for (const auto &k : cases)
    {
      styled_string s (sm, k.text);
      EXPECT_EQ (s.size (), k.count) << k.text;
      EXPECT_EQ (s.calc_canvas_width (), k.width) << k.text;
      EXPECT_EQ (codes_utf8 (s), k.text);
      for (const styled_unichar &c : s)
        {
          EXPECT_EQ (c.get_style_id (), 0);
          EXPECT_FALSE (c.emoji_variant_p ());
        }
    }
  // Plain text registers no style, so only the initial plain style exists.
  EXPECT_EQ (sm.get_num_styles (), 1u);
  styled_string smile (sm, "\xF0\x9F\x99\x82");
  EXPECT_TRUE (smile[0].double_width_p ());
  // Built straight from a code point, with no manager or decoding involved.
  styled_string smile2 (0x1F642);
  EXPECT_EQ (smile2.size (), 1u);
  EXPECT_EQ (smile2[0].get_code (), 0x1F642u);
  EXPECT_EQ (smile2.calc_canvas_width (), 2);
  styled_string kanji (
    sm, "before \xE6\x96\x87\xE5\xAD\x97\xE5\x8C\x96\xE3\x81\x91 after");
  EXPECT_EQ (kanji[7].get_code (), 0x6587u);
  EXPECT_EQ (kanji[10].get_code (), 0x3051u);
  EXPECT_TRUE (kanji[7].double_width_p ());
  styled_string pi (sm, "\xCF\x80");
  EXPECT_FALSE (pi[0].double_width_p ());
}

TEST (TextArtStyledStringTest, EmojiVariantAndCombining)
{
  style_manager sm;
  // U+FE0F after a character folds into it as an emoji-variant flag. The result is one character
  // that still takes a single column.
  styled_string warn (sm, "\xE2\x9A\xA0\xEF\xB8\x8F");
  ASSERT_EQ (warn.size (), 1u);
  EXPECT_EQ (warn[0].get_code (), 0x26A0u);
  EXPECT_TRUE (warn[0].emoji_variant_p ());
  EXPECT_FALSE (warn[0].double_width_p ());
  EXPECT_EQ (warn.calc_canvas_width (), 1);

  // A combining character is attached to the character before it rather than becoming a character
  // of its own.
  styled_string u (sm, "\xD0\xA3\xCC\x86");
  ASSERT_EQ (u.size (), 1u);
  EXPECT_EQ (u[0].get_code (), 0x0423u);
  EXPECT_EQ (u[0].get_combining_chars (), std::vector<cppchar_t>{0x0306});

  // With nothing before them: U+FE0F is dropped, a combining character
  // stands alone.
  styled_string lone_vs (sm, "\xEF\xB8\x8F"
                             "a");
  EXPECT_EQ (codes_utf8 (lone_vs), "a");
  styled_string lone_mark (sm, "\xCC\x86");
  ASSERT_EQ (lone_mark.size (), 1u);
  EXPECT_EQ (lone_mark[0].get_code (), 0x0306u);

  // Undecodable bytes are dropped.
  styled_string bad (sm, "a\xFF"
                         "b\xC3");
  EXPECT_EQ (codes_utf8 (bad), "ab");
}

TEST (TextArtStyledStringTest, Hyperlinks)
{
  const std::string url = "http://example.com"; // 18 characters
  for (const char *term : {"\33\\", "\a"})
    {
      style_manager sm;
      std::string text
        = "\33]8;;" + url + term + "This is a link\33]8;;" + term;
      // The OSC 8 bytes are consumed as markup. The link text gets style 1, whose m_url holds the
      // URL as code points, and the closing OSC 8 returns to style 0.
      styled_string s (sm, text.c_str ());
      EXPECT_EQ (codes_utf8 (s), "This is a link");
      EXPECT_EQ (s.calc_canvas_width (), 14);
      EXPECT_EQ (sm.get_num_styles (), 2u);
      EXPECT_EQ (ids (s), std::vector<int> (14, 1));
      EXPECT_EQ (sm.get_style (1).m_url,
                 std::vector<cppchar_t> (url.begin (), url.end ()));
    }
  // Other OSC texts are ignored; an SGR reset ends a link.
  style_manager sm;
  // Tracing: the title OSC is ignored, so A is 0. Link u gives B style 1. A reset drops the link,
  // so C is 0. Link v is a new style, so D is 2. "0m" resets again, so E is 0.
  styled_string s (sm, "\33]0;title\aA\33]8;;u\aB\33[mC\33]8;;v\aD\33[0mE");
  EXPECT_EQ (codes_utf8 (s), "ABCDE");
  EXPECT_EQ (ids (s), (std::vector<int>{0, 1, 0, 2, 0}));
}

TEST (TextArtStyledStringTest, SgrAttributesAndNamedColours)
{
  struct
  {
    const char *text;
    const char *chars;
    std::vector<int> ids;
    size_t styles;
  } cases[] = {
    {"`\33[01m\33[Kfoo\33[m\33[K'", "`foo'", {0, 1, 1, 1, 0}, 2},
    {"\33[04m\33[KA", "A", {1}, 2},
    {"\33[05m\33[KA", "A", {1}, 2},
    {"0\33[31m\33[KR\33[m\33[K2\33[32m\33[KG\33[m\33[K4",
     "0R2G4",
     {0, 1, 0, 2, 0},
     3},
    // Empty fields separate numbers: "1;;4" is bold, then bold and
    // underscore, each step registering its style.
    {"\33[1;;4mX", "X", {2}, 3},
    // Other final bytes and intermediates are skipped without effect.
    {"\33[2J\33[1 qY", "Y", {0}, 1},
    // A character that breaks a sequence is kept as text.
    {"\33[1\nmZ", "\nZ", {0, 1}, 2},
  };
  for (const auto &k : cases)
    {
      // A fresh manager per case, so the new styles are numbered from 1 and the counts include the
      // plain style.
      style_manager sm;
      styled_string s (sm, k.text);
      EXPECT_EQ (codes_utf8 (s), k.chars) << k.text;
      EXPECT_EQ (ids (s), k.ids) << k.text;
      EXPECT_EQ (sm.get_num_styles (), k.styles) << k.text;
    }
  style_manager sm;
  // SGR changes build on the current style: B keeps the underscore and adds blink. One sequence
  // can set several fields, such as bold, foreground and background here.
  styled_string s (sm, "\33[04m\33[KA\33[05m\33[KB\33[01;31;42mC");
  EXPECT_TRUE (sm.get_style (s[0].get_style_id ()).m_underscore);
  EXPECT_TRUE (sm.get_style (s[1].get_style_id ()).m_blink);
  EXPECT_TRUE (sm.get_style (s[1].get_style_id ()).m_underscore);
  const style &c = sm.get_style (s[2].get_style_id ());
  EXPECT_TRUE (c.m_bold);
  EXPECT_EQ (c.m_fg_color, style::color (nc::RED));
  EXPECT_EQ (c.m_bg_color, style::color (nc::GREEN));
  styled_string r (sm, "0\33[31m\33[KR\33[m\33[K2\33[32m\33[KG");
  EXPECT_EQ (sm.get_style (r[1].get_style_id ()).m_fg_color,
             style::color (nc::RED));
  EXPECT_EQ (sm.get_style (r[3].get_style_id ()).m_fg_color,
             style::color (nc::GREEN));
}

TEST (TextArtStyledStringTest, AllNamedColourCodes)
{
  std::string text = "F";
  for (int code = 30; code <= 37; code++)
    text += "\33[" + std::to_string (code) + "m\33[KF";
  for (int code = 90; code <= 97; code++)
    text += "\33[" + std::to_string (code) + "m\33[KF";
  for (int code = 40; code <= 47; code++)
    text += "\33[" + std::to_string (code) + "m\33[KB";
  for (int code = 100; code <= 107; code++)
    text += "\33[" + std::to_string (code) + "m\33[KB";
  style_manager sm;
  styled_string s (sm, text.c_str ());
  ASSERT_EQ (s.size (), 33u);
  for (int i = 0; i < 33; i++)
    EXPECT_EQ (s[i].get_style_id (), i);
  // The last background code leaves the bright white foreground from the 97 in place.
  const style &last = sm.get_style (32);
  EXPECT_EQ (last.m_fg_color, style::color (nc::WHITE, true));
  EXPECT_EQ (last.m_bg_color, style::color (nc::WHITE, true));
}

TEST (TextArtStyledStringTest, ExtendedColours)
{
  struct
  {
    const char *text;
    bool fg;
    style::color expected;
  } cases[] = {
    {"\33[38;5;232m\33[KF", true, style::color ((uint8_t) 232)},
    {"\33[48;5;231m\33[KB", false, style::color ((uint8_t) 231)},
    {"\33[38;2;243;250;242m\33[KF", true, style::color (243, 250, 242)},
    {"\33[48;2;253;247;231m\33[KB", false, style::color (253, 247, 231)},
    // Low eight bits of a large value.
    {"\33[38;5;257mX", true, style::color ((uint8_t) 1)},
  };
  for (const auto &k : cases)
    {
      style_manager sm;
      styled_string s (sm, k.text);
      ASSERT_EQ (s.size (), 1u);
      EXPECT_EQ (s[0].get_style_id (), 1) << k.text;
      const style &st = sm.get_style (1);
      EXPECT_EQ (k.fg ? st.m_fg_color : st.m_bg_color, k.expected) << k.text;
    }
  // Incomplete or unknown extended colours change nothing, and the
  // numbers after "38;7" still apply.
  for (const char *text : {"\33[38mX", "\33[38;5mX", "\33[48;2;1;2mX"})
    {
      style_manager sm;
      styled_string s (sm, text);
      EXPECT_EQ (s[0].get_style_id (), 0) << text;
    }
  style_manager sm;
  // The unknown subtype 7 is consumed with the 38, so the 1 after it still makes the text bold and
  // the foreground keeps its default.
  styled_string s (sm, "\33[38;7;1mX");
  EXPECT_TRUE (sm.get_style (s[0].get_style_id ()).m_bold);
  EXPECT_EQ (sm.get_style (s[0].get_style_id ()).m_fg_color, style::color ());
}

TEST (TextArtStyledStringTest, OverlongSgrNumbersSaturate)
{
  style_manager sm;
  // Far beyond a 32-bit value: ignored as an unknown number rather than
  // wrapping round to a meaningful one (4294967297 would wrap to 1).
  styled_string s (sm, "\33[4294967297;99999999999999999999mX\33[1mY");
  EXPECT_EQ (s[0].get_style_id (), 0);
  EXPECT_EQ (s[1].get_style_id (), 1);
  // As a palette index the saturated value keeps its low eight bits.
  styled_string p (sm, "\33[38;5;99999999999mZ");
  // The saturated value is INT_MAX, and INT_MAX & 0xff is the index kept.
  EXPECT_EQ (sm.get_style (p[0].get_style_id ()).m_fg_color,
             style::color ((uint8_t) (INT_MAX & 0xff)));
}

TEST (TextArtStyledStringTest, EscapeStates)
{
  style_manager sm;
  // ESC followed by an ordinary character keeps that character and stays
  // after the escape, so "[" still opens a CSI sequence.
  styled_string s (sm, "\33x[1mA");
  EXPECT_EQ (codes_utf8 (s), "xA");
  EXPECT_EQ (ids (s), (std::vector<int>{0, 1}));
  // An unfinished sequence at the end is dropped.
  styled_string t (sm, "ab\33]8;;http://unfinished");
  EXPECT_EQ (codes_utf8 (t), "ab");
  styled_string u (sm, "ab\33[3");
  EXPECT_EQ (codes_utf8 (u), "ab");
  // A backslash not after ESC belongs to the OSC text.
  styled_string v (sm, "\33]8;;a\\b\aX");
  const style &st = sm.get_style (v[0].get_style_id ());
  EXPECT_EQ (st.m_url, (std::vector<cppchar_t>{'a', '\\', 'b'}));
}

TEST (TextArtStyledStringTest, RoundTripThroughCanvas)
{
  // Text written by a canvas with colour and links reads back to the same
  // characters, styles and URLs.
  style_manager sm;
  styled_string src (sm,
                     "\33[01;31mbold red\33[m \33[4;38;5;100;48;2;1;2;3mu\33[m"
                     " \33]8;;https://example.com/x\33\\link\33]8;;\33\\ "
                     "\33[5;95;104mblink\33[m");
  // One row exactly as wide as the text, so the whole string is painted.
  canvas c (size (src.calc_canvas_width (), 1), sm);
  c.paint_text (coord (0, 0), src);
  for (diagnostic_url_format fmt : {URL_FORMAT_ST, URL_FORMAT_BEL})
    {
      std::string text = canvas_text (c, true, fmt);
      style_manager sm2;
      // Read with a separate manager, so ids may differ; the comparison below is of the styles
      // themselves, character by character.
      styled_string back (sm2, text.c_str ());
      // canvas_text ends the row with a newline, which reads back as one more character.
      ASSERT_EQ (back.size (), src.size () + 1); // the newline
      for (size_t i = 0; i < src.size (); i++)
        {
          EXPECT_EQ (back[i].get_code (), src[i].get_code ()) << i;
          EXPECT_EQ (sm2.get_style (back[i].get_style_id ()),
                     sm.get_style (src[i].get_style_id ()))
            << i;
        }
    }
}

TEST (TextArtStyledStringTest, FromFmt)
{
  style_manager sm;
  // "%%" becomes a literal percent sign and the formatted text has no styles.
  styled_string s = styled_string::from_fmt (sm, nullptr, "%%i: %i", 42);
  EXPECT_EQ (codes_utf8 (s), "%i: 42");
  EXPECT_EQ (ids (s), std::vector<int> (6, 0));
  EXPECT_EQ (s.calc_canvas_width (), 6);

  // open_quote and close_quote are globals, so they are restored straight after each call, leaving
  // other tests to see the original quotes.
  const char *saved_open = open_quote, *saved_close = close_quote;
  open_quote = "\xE2\x80\x98";
  close_quote = "\xE2\x80\x99";
  styled_string q = styled_string::from_fmt (sm, nullptr, "%qs", "msg");
  open_quote = saved_open;
  close_quote = saved_close;
  EXPECT_EQ (codes_utf8 (q), "\xE2\x80\x98msg\xE2\x80\x99");
  // %qs wraps its argument in the quote strings and makes only the quoted text bold (style 1); the
  // quotes themselves stay plain.
  EXPECT_EQ (ids (q), (std::vector<int>{0, 1, 1, 1, 0}));
  EXPECT_EQ (sm.get_num_styles (), 2u);
  EXPECT_TRUE (sm.get_style (1).m_bold);

  open_quote = "`";
  close_quote = "'";
  styled_string m
    = styled_string::from_fmt (sm, nullptr, "before %qs after", "foo");
  open_quote = saved_open;
  close_quote = saved_close;
  canvas c (size (m.calc_canvas_width (), 1), sm);
  c.paint_text (coord (0, 0), m);
  // Painted back, the bold span opens with "00;01" and closes with a "00" reset, the same
  // sequences that style::print_changes writes for bold.
  EXPECT_EQ (canvas_text (c, true),
             "before `\33[00;01m\33[Kfoo\33[00m\33[K' after\n");
}

TEST (TextArtStyledStringTest, SetUrlAndAppend)
{
  style_manager sm;
  styled_string s (sm, "a\33[1mb");
  // Every character gets the URL and keeps its other attributes, so b stays bold while both
  // characters gain the link.
  s.set_url (sm, "u");
  EXPECT_EQ (sm.get_style (s[0].get_style_id ()).m_url,
             std::vector<cppchar_t>{'u'});
  EXPECT_TRUE (sm.get_style (s[1].get_style_id ()).m_bold);
  EXPECT_EQ (sm.get_style (s[1].get_style_id ()).m_url,
             std::vector<cppchar_t>{'u'});
  styled_string t (sm, "cd");
  // Appended characters keep their own style ids, so c stays plain and does not pick up the URL.
  s.append (t);
  EXPECT_EQ (codes_utf8 (s), "abcd");
  EXPECT_EQ (s[2].get_style_id (), 0);
}

} // namespace
