// The printer: prefixes, wrapping and indentation, escaping, hyperlinks,
// the buffer's text and flushing, and the Graphviz writers.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "test-support.h"
#include "tovra/pretty-print.h"

namespace
{

// Returns a std::string copy of the formatted text, so EXPECT_EQ compares contents, not pointers
// into the printer's buffer.
std::string
text_of (pretty_printer &pp)
{
  return pp_formatted_text (&pp);
}

// A memory stream that collects what the printer flushes.
struct memory_stream
{
  // open_memstream stores the buffer pointer and length here; both are updated only when the
  // stream is flushed or closed.
  char *data = nullptr;
  size_t size = 0;
  FILE *fp;
  memory_stream () { fp = open_memstream (&data, &size); }
  ~memory_stream ()
  {
    // open_memstream can fail and leave fp null, and fclose must not be given null; closing comes
    // before free because closing may still move or grow data.
    if (fp)
      fclose (fp);
    free (data);
  }
  std::string
  contents ()
  {
    // Without the flush, data and size may not yet hold the last bytes the printer wrote.
    fflush (fp);
    return std::string (data, size);
  }
};

TEST (PrettyPrint, CharBetweenStrings)
{
  pretty_printer pp;
  pp_string (&pp, "hello");
  pp_char (&pp, ' ');
  pp_string (&pp, "world");
  EXPECT_EQ (text_of (pp), "hello world");
}

// rule is the prefix rule, cutoff the line width given to the printer (0 in the unwrapped cases),
// and line1 and line2 are each followed by a line break.
struct prefix_case
{
  int rule;
  int cutoff;
  const char *line1;
  const char *line2;
  const char *expected;
};

TEST (PrettyPrint, PrefixRulesAndWrapping)
{
  // With PREFIX_ONCE, later lines start with three blanks instead of the prefix. With a cutoff of
  // 20, PREFIX_NEVER breaks after "the quick brown fox " (20 columns, trailing blank kept) because
  // "jumps" no longer fits.
  static const prefix_case cases[] = {
    {PREFIX_ONCE, 0, "the quick brown fox", "jumps over the lazy dog",
     "PREFIX: the quick brown fox\n   jumps over the lazy dog\n"},
    {PREFIX_NEVER, 0, "the quick brown fox", "jumps over the lazy dog",
     "the quick brown fox\njumps over the lazy dog\n"},
    {PREFIX_EVERY_LINE, 0, "the quick brown fox", "jumps over the lazy dog",
     "PREFIX: the quick brown fox\nPREFIX: jumps over the lazy dog\n"},
    {PREFIX_ONCE, 20, "the quick brown fox jumps over the lazy dog",
     "able was I ere I saw elba",
     "PREFIX: the quick \n   brown fox jumps \n   over the lazy \n   dog\n"
     "   able was I ere I \n   saw elba\n"},
    {PREFIX_NEVER, 20, "the quick brown fox jumps over the lazy dog",
     "able was I ere I saw elba",
     "the quick brown fox \njumps over the lazy \ndog\nable was I ere I \n"
     "saw elba\n"},
    // 20 columns less an 8-byte prefix leaves under 32: lines run to 52.
    {PREFIX_EVERY_LINE, 20, "the quick brown fox jumps over the lazy dog",
     "able was I ere I saw elba",
     "PREFIX: the quick brown fox jumps over the lazy dog\n"
     "PREFIX: able was I ere I saw elba\n"},
  };
  // Each case gets a fresh printer. The prefix is a heap copy because the printer owns it and
  // frees or releases it, as PrefixOwnership shows.
  for (const prefix_case &c : cases)
    {
      // Labels any failure with the expected text, so a failing case in the table can be
      // identified.
      SCOPED_TRACE (c.expected);
      pretty_printer pp (c.cutoff);
      pp.prefix_rule = c.rule;
      pp_replace_prefix (&pp, strdup ("PREFIX: "));
      pp_string (&pp, c.line1);
      pp_line_break (&pp);
      pp_string (&pp, c.line2);
      pp_line_break (&pp);
      EXPECT_EQ (text_of (pp), c.expected);
    }
}

TEST (PrettyPrint, MaximumLength)
{
  pretty_printer pp (20);
  EXPECT_EQ (pp.maximum_length, 20);
  pp.prefix_rule = PREFIX_EVERY_LINE;
  pp_replace_prefix (&pp, strdup ("PREFIX: "));
  // The same rule as the last prefix case: a cutoff of 20 less the 8-byte prefix is under 32, so
  // the maximum length becomes 52.
  EXPECT_EQ (pp.maximum_length, 52);
  // An explicit wrap width replaces the derived value: 60 less 8 still leaves at least 32, so 60
  // stands unchanged.
  pp_set_wrap_width (&pp, 60);
  EXPECT_EQ (pp.maximum_length, 60);
  EXPECT_EQ (pp_room_left_on_line (&pp), 60);
  // Writing "abc" first emits the 8-byte prefix, which leaves 60 - 8 - 3 = 49.
  pp_string (&pp, "abc");
  EXPECT_EQ (pp_room_left_on_line (&pp), 49); // prefix and text
}

TEST (PrettyPrint, PrefixOwnership)
{
  pretty_printer pp;
  pp_replace_prefix (&pp, strdup ("p: "));
  pp_string (&pp, "x");
  // The first text emits the prefix, and indentation takes the prefix's length of 3.
  EXPECT_TRUE (pp.emitted_prefix);
  EXPECT_EQ (pp.indentation, 3);
  // Releasing hands the string back to the caller, who must free it, and leaves the printer with
  // no prefix.
  char *prefix = pp_release_prefix (&pp);
  EXPECT_STREQ (prefix, "p: ");
  EXPECT_EQ (pp.prefix, nullptr);
  free (prefix);
  // A new prefix resets both the emitted flag and the indentation, so the next text starts with
  // "q: ".
  pp_replace_prefix (&pp, strdup ("q: "));
  EXPECT_FALSE (pp.emitted_prefix);
  EXPECT_EQ (pp.indentation, 0);
  pp_free_prefix (&pp);
  EXPECT_EQ (pp.prefix, nullptr);
}

TEST (PrettyPrint, CopyTakesMaximumLengthAndDropsPrefix)
{
  pretty_printer src (0);
  src.prefix_rule = PREFIX_EVERY_LINE;
  pp_replace_prefix (&src, strdup ("PREFIX: "));
  src.show_color = true;
  src.url_format = URL_FORMAT_BEL;
  // The copy gets no prefix and the source's line cutoff of 0, but it keeps the colour flag, the
  // URL format and the prefix rule.
  pretty_printer copy (src);
  EXPECT_EQ (copy.prefix, nullptr);
  EXPECT_EQ (copy.line_cutoff, 0);
  EXPECT_TRUE (copy.show_color);
  EXPECT_EQ (copy.url_format, URL_FORMAT_BEL);
  EXPECT_EQ (copy.prefix_rule, PREFIX_EVERY_LINE);

  // The clone's cutoff is the source's maximum length, 52 (20 widened for the 8-byte prefix), not
  // its cutoff of 20. A pending null-URL skip is cleared, and the clone starts with empty text and
  // no prefix.
  pretty_printer wrapping (20);
  wrapping.prefix_rule = PREFIX_EVERY_LINE;
  pp_replace_prefix (&wrapping, strdup ("PREFIX: "));
  wrapping.skipping_null_url = true;
  pretty_printer *clone = wrapping.clone ();
  EXPECT_EQ (clone->line_cutoff, 52);
  EXPECT_EQ (clone->prefix, nullptr);
  EXPECT_FALSE (clone->skipping_null_url);
  pp_string (clone, "text");
  EXPECT_STREQ (pp_formatted_text (clone), "text");
  delete clone;
}

TEST (PrettyPrint, LeadingBlanksAtLineStart)
{
  // With wrapping, a range at a line start loses its leading blanks (not
  // its tabs); pp_string keeps them.  Without wrapping nothing is dropped.
  pretty_printer wrap (40);
  const char *text = "   x";
  // The end pointer is exclusive, so text + 4 covers all four bytes; the three leading blanks go.
  pp_append_range (&wrap, text, text + 4);
  pp_line_break (&wrap);
  // A tab comes first here, so nothing counts as leading blanks and the blank after the tab stays.
  const char *tabbed = "\t y";
  pp_append_range (&wrap, tabbed, tabbed + 3);
  pp_line_break (&wrap);
  pp_string (&wrap, "  z");
  EXPECT_EQ (text_of (wrap), "x\n\t y\n  z");

  pretty_printer plain;
  pp_append_range (&plain, text, text + 4);
  EXPECT_EQ (text_of (plain), "   x");
}

TEST (PrettyPrint, CharNeverSplitsUtf8)
{
  const char emoji[] = "\xf0\x9f\x98\x82";
  // The width is 3, so "---" fills the first line and the emoji's lead byte triggers the break;
  // its four bytes still go out together.
  pretty_printer pp (3);
  for (const char *p = "---"; *p; p++)
    pp_char (&pp, *p);
  for (const char *p = emoji; *p; p++)
    pp_char (&pp, *p);
  EXPECT_EQ (text_of (pp), std::string ("---\n") + emoji);

  // After "--" the four emoji bytes stay on the line unbroken, and only the next '-' starts a new
  // line.
  pretty_printer pp2 (3);
  pp_char (&pp2, '-');
  pp_char (&pp2, '-');
  for (const char *p = emoji; *p; p++)
    pp_char (&pp2, *p);
  pp_char (&pp2, '-');
  EXPECT_EQ (text_of (pp2), std::string ("--") + emoji + "\n-");
}

TEST (PrettyPrint, CharDropsBlankAtBreak)
{
  // A word as long as the line at a line start does not get an empty line
  // before it.
  pretty_printer pp (3);
  pp_string (&pp, "abc");
  // The line "abc" is already full at width 3. The blank is dropped at the break instead of
  // opening a line, so the result is "abc\nd" and not "abc\n d".
  pp_char (&pp, ' ');
  pp_char (&pp, 'd');
  EXPECT_EQ (text_of (pp), "abc\nd");
}

TEST (PrettyPrint, IndentationAndPendingSpace)
{
  pretty_printer pp;
  pp_string (&pp, "a");
  // The break is followed by two blanks of indentation, and the indentation is still 2 at the end.
  pp_line_break_and_indent (&pp, 2);
  pp_string (&pp, "b");
  // The first call writes one blank and clears the flag, so the second call writes nothing.
  // pp_char_and_blank then adds 'c' and a trailing blank.
  pp.space_pending = 1;
  pp_space_if_pending (&pp);
  pp_space_if_pending (&pp);
  pp_char_and_blank (&pp, 'c');
  EXPECT_EQ (text_of (pp), "a\n  b c ");
  EXPECT_EQ (pp.space_pending, 0);
  EXPECT_EQ (pp.indentation, 2);
}

// A length of -1 means the input runs to its NUL. Any other length is a byte count that may
// include a NUL or cut the string short.
struct quoted_case
{
  const char *input;
  int length;
  const char *expected;
};

TEST (PrettyPrint, QuotedStringEscapes)
{
  // Valid UTF-8 passes through. Controls, DEL and every byte of a malformed, truncated, overlong,
  // surrogate, above-U+10FFFF or 5- and 6-byte sequence become one \xNN each. In the broken emoji,
  // the bytes after '!' no longer follow their lead byte, so each one is escaped.
  static const quoted_case cases[] = {
    {"plain text", -1, "plain text"},
    {"\xf0\x9f\x98\x82", -1, "\xf0\x9f\x98\x82"},       // valid emoji
    {"\xf0!\x9f\x98\x82", -1, "\\xf0!\\x9f\\x98\\x82"}, // broken one
    {"tab\there\n", -1, "tab\\x09here\\x0a"},
    {"del\x7f", -1, "del\\x7f"},
    {"a\0b", 3, "a\\x00b"},
    {"\xc3\xa9", -1, "\xc3\xa9"},
    {"\xc3", -1, "\\xc3"}, // truncated
    {"\xe6\x96", -1, "\\xe6\\x96"},
    {"\xc0\x80", -1, "\\xc0\\x80"},                            // overlong
    {"\xed\xa0\x80", -1, "\\xed\\xa0\\x80"},                   // surrogate
    {"\xf4\x8f\xbf\xbf", -1, "\xf4\x8f\xbf\xbf"},              // U+10FFFF
    {"\xf4\x90\x80\x80", -1, "\\xf4\\x90\\x80\\x80"},          // above it
    {"\xf8\x88\x80\x80\x80", -1, "\\xf8\\x88\\x80\\x80\\x80"}, // 5 bytes
    {"\xfc\x84\x80\x80\x80\x80", -1,
     "\\xfc\\x84\\x80\\x80\\x80\\x80"}, // 6 bytes
    {"abcdef", 3, "abc"},
  };
  for (const quoted_case &c : cases)
    {
      SCOPED_TRACE (c.expected);
      pretty_printer pp;
      pp_quoted_string (&pp, c.input, c.length);
      EXPECT_EQ (text_of (pp), c.expected);
    }
}

// count is how many bytes the decoder may read, length is the expected return value (0 on
// rejection), and value is the expected result (0xffffffff on rejection).
struct utf8_case
{
  const char *bytes;
  size_t count;
  int length;
  uint32_t value;
};

TEST (PrettyPrint, DecodeUtf8Char)
{
  // A sequence is rejected when count is shorter than the sequence, when it is overlong, a
  // surrogate or above U+10FFFF, when a continuation byte is bad (c3 28), when it uses the 5- or
  // 6-byte forms, or when its lead byte is 0x80 or 0xfe.
  static const utf8_case cases[] = {
    {"A", 1, 1, 0x41},
    {"\xc3\xa9", 2, 2, 0xe9},
    {"\xc3\xa9", 1, 0, 0xffffffff}, // count too short
    {"\xe2\x82\xac", 3, 3, 0x20ac},
    {"\xf0\x9f\x99\x82", 4, 4, 0x1f642},
    {"\xf4\x8f\xbf\xbf", 4, 4, 0x10ffff},
    {"\xf4\x90\x80\x80", 4, 0, 0xffffffff},
    {"\x80", 1, 0, 0xffffffff},
    {"\xc1\xbf", 2, 0, 0xffffffff},
    {"\xe0\x9f\xbf", 3, 0, 0xffffffff},
    {"\xf0\x8f\xbf\xbf", 4, 0, 0xffffffff},
    {"\xed\xbf\xbf", 3, 0, 0xffffffff},
    {"\xc3\x28", 2, 0, 0xffffffff},
    {"\xf8\x88\x80\x80\x80", 5, 0, 0xffffffff},
    {"\xfd\xbf\xbf\xbf\xbf\xbf", 6, 0, 0xffffffff},
    {"\xfe", 1, 0, 0xffffffff},
  };
  for (const utf8_case &c : cases)
    {
      SCOPED_TRACE (c.value);
      // value starts at 0, so the rejected cases show that the decoder writes 0xffffffff rather
      // than leaving the value alone.
      uint32_t value = 0;
      EXPECT_EQ (
        decode_utf8_char ((const unsigned char *) c.bytes, c.count, &value),
        c.length);
      EXPECT_EQ (value, c.value);
    }
}

TEST (PrettyPrint, CodePoints)
{
  static const struct
  {
    uint32_t code_point;
    const char *utf8;
  } cases[] = {
    {0x41, "A"},
    {0xe9, "\xc3\xa9"},
    {0x20ac, "\xe2\x82\xac"},
    {0x1f642, "\xf0\x9f\x99\x82"},
    {0x200000, "\xf8\x88\x80\x80\x80"},
    {0x7fffffff, "\xfd\xbf\xbf\xbf\xbf\xbf"},
  };
  for (const auto &c : cases)
    {
      pretty_printer pp;
      pp_code_point (&pp, c.code_point);
      EXPECT_EQ (text_of (pp), c.utf8);
      // line_length counts bytes, for example 6 for 0x7fffffff.
      EXPECT_EQ (pp.buffer->line_length, (int) strlen (c.utf8));
    }
  pretty_printer pp;
  pp_code_point (&pp, 'x');
  // A newline code point starts a new line, so line_length drops back to 0.
  pp_code_point (&pp, '\n');
  EXPECT_EQ (pp.buffer->line_length, 0);
}

struct url_case
{
  diagnostic_url_format format;
  const char *url;
  const char *expected;
};

TEST (PrettyPrint, Hyperlinks)
{
  // The ST form ends both escapes with ESC backslash and the BEL form ends them with BEL. The
  // closing escape carries an empty URL. A null URL gives the bare text in every format.
  static const url_case cases[] = {
    {URL_FORMAT_NONE, "http://example.com", "This is a link"},
    {URL_FORMAT_ST, "http://example.com",
     "\33]8;;http://example.com\33\\This is a link\33]8;;\33\\"},
    {URL_FORMAT_BEL, "http://example.com",
     "\33]8;;http://example.com\aThis is a link\33]8;;\a"},
    {URL_FORMAT_NONE, nullptr, "This is a link"},
    {URL_FORMAT_ST, nullptr, "This is a link"},
    {URL_FORMAT_BEL, nullptr, "This is a link"},
  };
  for (const url_case &c : cases)
    {
      SCOPED_TRACE (c.expected);
      pretty_printer pp;
      pp.url_format = c.format;
      pp_begin_url (&pp, c.url);
      pp_string (&pp, "This is a link");
      pp_end_url (&pp);
      EXPECT_EQ (text_of (pp), c.expected);
      // A null URL must not leave the printer skipping after pp_end_url.
      EXPECT_FALSE (pp.skipping_null_url);
    }
}

// Escape sequences take no column: with colours and a hyperlink the text
// wraps where the plain text does, and no sequence is cut by a line break.
TEST (PrettyPrint, EscapeSequencesTakeNoColumns)
{
  const char *const words[]
    = {"the", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog"};
  std::string plain, escaped;
  // The first pass writes the plain words; the second wraps each word in colour codes and a
  // hyperlink, with the same width of 20.
  for (int with_escapes = 0; with_escapes < 2; with_escapes++)
    {
      pretty_printer pp (20);
      pp.url_format = URL_FORMAT_BEL;
      for (const char *word : words)
        {
          if (with_escapes)
            {
              pp_string (&pp, "\33[01;31m\33[K");
              pp_begin_url (&pp, "https://example.org/a-rather-long-url");
            }
          pp_string (&pp, word);
          if (with_escapes)
            {
              pp_end_url (&pp);
              pp_string (&pp, "\33[m\33[K");
            }
          pp_string (&pp, " ");
        }
      (with_escapes ? escaped : plain) = text_of (pp);
    }
  // "the quick brown fox " is exactly 20 columns, so "jumps" starts the next line.
  EXPECT_EQ (plain, "the quick brown fox \njumps over the lazy \ndog ");
  // Taking the whole sequences out gives the plain text back: the line
  // breaks are the same and none falls inside a sequence.
  std::string stripped = escaped;
  // Each whole sequence is erased wherever it occurs. A line break inside a sequence would stop it
  // from matching, and the result would then differ from the plain text.
  for (const char *sequence :
       {"\33[01;31m\33[K", "\33]8;;https://example.org/a-rather-long-url\a",
        "\33]8;;\a", "\33[m\33[K"})
    for (size_t at; (at = stripped.find (sequence)) != std::string::npos;)
      stripped.erase (at, strlen (sequence));
  EXPECT_EQ (plain, stripped);
}

TEST (PrettyPrint, EscapeSequenceBytes)
{
  static const struct
  {
    const char *text;
    size_t bytes;
  } cases[] = {
    {"plain", 0},
    {"\33[01;31m\33[Kerror\33[m\33[K", 17},
    {"\33]8;;http://x\33\\link\33]8;;\33\\", 22},
    {"\33]8;;http://x\alink\33]8;;\a", 20},
    {"a\33cb", 2},
  };
  for (const auto &c : cases)
    EXPECT_EQ (c.bytes, escape_sequence_bytes (c.text, strlen (c.text)))
      << c.text;
}

// Turning wrapping off for a while gives the line cutoff back afterwards.
TEST (PrettyPrint, WrappingOffForAWhile)
{
  pretty_printer pp (10);
  {
    // The guard sets the cutoff to 0 for its scope; leaving the scope restores both the cutoff and
    // the maximum length to 10.
    pp_wrapping_off no_wrapping (&pp);
    EXPECT_EQ (0, pp.line_cutoff);
    pp_string (&pp, "a line much longer than ten columns");
  }
  EXPECT_EQ (10, pp.line_cutoff);
  EXPECT_EQ (10, pp.maximum_length);
  EXPECT_EQ (text_of (pp), "a line much longer than ten columns");
}

TEST (PrettyPrint, QuotesWithColour)
{
  pretty_printer pp;
  // The false quotes carry no escapes. The true ones put the bold sequence after the opening quote
  // and the reset before the closing quote.
  pp_open_quote (&pp, false);
  pp_string (&pp, "a");
  pp_close_quote (&pp, false);
  pp_open_quote (&pp, true);
  pp_string (&pp, "b");
  pp_close_quote (&pp, true);
  EXPECT_EQ (text_of (pp), "'a''\33[01m\33[Kb\33[m\33[K'");
}

TEST (PrettyPrint, FormattedTextKeepsLaterText)
{
  // Asking for the text must not hide what is appended afterwards.
  memory_stream out;
  pretty_printer pp;
  // Flushes and writes from the printer's buffer go to the memory stream.
  pp.buffer->stream = out.fp;
  pp_string (&pp, "abc");
  EXPECT_STREQ (pp_formatted_text (&pp), "abc");
  EXPECT_EQ (*pp_last_output_char (&pp), 'c');
  pp_string (&pp, "def");
  EXPECT_STREQ (pp_formatted_text (&pp), "abcdef");
  // The flush writes everything and empties the buffer, so afterwards there is no last character
  // and the text is empty.
  pp_flush_unconditionally (&pp);
  EXPECT_EQ (out.contents (), "abcdef");
  EXPECT_EQ (pp_last_output_char (&pp), nullptr);
  EXPECT_STREQ (pp_formatted_text (&pp), "");
}

TEST (PrettyPrint, FlushingAndDiscarding)
{
  memory_stream out;
  pretty_printer pp;
  pp.buffer->stream = out.fp;
  pp_replace_prefix (&pp, strdup ("p: "));
  pp_string (&pp, "one");
  pp_line_break (&pp);
  // With flushing disabled, nothing is written and the text is kept. Indentation and the emitted
  // flag are still reset, so "two" gets the prefix again.
  pp.buffer->flush_on_flush = false;
  pp_flush_if_enabled (&pp);
  EXPECT_EQ (out.contents (), "");
  EXPECT_EQ (pp.indentation, 0);
  EXPECT_FALSE (pp.emitted_prefix);
  pp_string (&pp, "two");
  pp.buffer->flush_on_flush = true;
  // Both buffered lines are written in one go, each with its prefix.
  pp_line_break_and_flush (&pp);
  EXPECT_EQ (out.contents (), "p: one\np: two\n");

  // Text far longer than one obstack chunk is written whole and then
  // dropped, and the printer goes on working.
  std::string big;
  // 5000 copies of "word " make 25000 bytes of text.
  for (int i = 0; i < 5000; i++)
    big += "word ";
  // Without a prefix, the big text is written exactly as given.
  pp_free_prefix (&pp);
  pp_string (&pp, big.c_str ());
  // Discarding drops the buffered text without writing it and resets the line length to 0.
  pp_discard_output (&pp);
  EXPECT_EQ (pp.buffer->line_length, 0);
  EXPECT_STREQ (pp_formatted_text (&pp), "");
  pp_string (&pp, big.c_str ());
  pp_write_to_stream (&pp);
  EXPECT_EQ (out.contents (), "p: one\np: two\n" + big);
}

struct dot_case
{
  bool record;
  const char *text;
  const char *expected;
};

TEST (PrettyPrint, DotLabels)
{
  // In a plain label, a newline becomes \l, a backslash and a newline, and quotes and backslashes
  // are escaped while braces, pipes and angle brackets stay. In a record label, blanks, braces,
  // pipes and angle brackets are escaped too.
  static const dot_case cases[] = {
    {false, "a\nb", "a\\l\\\nb"},
    {false, "say \"hi\" \\ {x|y} <z>", "say \\\"hi\\\" \\\\ {x|y} <z>"},
    {true, "say {x|y} <z>", "say\\ \\{x\\|y\\}\\ \\<z\\>"},
    // A trailing backslash is escaped like any other.
    {false, "ends in \\", "ends in \\\\"},
  };
  for (const dot_case &c : cases)
    {
      SCOPED_TRACE (c.expected);
      memory_stream out;
      pretty_printer pp;
      pp.buffer->stream = out.fp;
      pp_string (&pp, c.text);
      pp_write_text_as_dot_label_to_stream (&pp, c.record);
      EXPECT_EQ (out.contents (), c.expected);
      // Writing the label drains the printer's buffer.
      EXPECT_STREQ (pp_formatted_text (&pp), "");
    }

  memory_stream out;
  pretty_printer pp;
  pp.buffer->stream = out.fp;
  pp_string (&pp, "<a href=\"x\">&</a>");
  // The HTML form turns <, >, " and & into entities.
  pp_write_text_as_html_dot_to_stream (&pp);
  EXPECT_EQ (out.contents (), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

TEST (PrettyPrint, IdentifierForLocale)
{
  static const struct
  {
    const char *input;
    bool utf8_locale;
    const char *expected;
    bool same;
  } cases[] = {
    {"", false, "", true},
    {"foo_bar", false, "foo_bar", true},
    {"caf\xc3\xa9", false, "caf\\U000000e9", false},
    {"caf\xc3\xa9", true, "caf\xc3\xa9", true},
    {"\xf0\x9f\x99\x82x", false, "\\U0001f642x", false},
    {"a\x01", false, "a\\001", false},
    {"a\xc2\x85", true, "a\\302\\205", false}, // U+0085 is a control
    {"bad\xff", true, "bad\\377", false},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.expected);
      // locale_is_utf8 is a global read by identifier_for_locale. It is set for each case and
      // reset to false afterwards, so later tests see the default.
      locale_is_utf8 = c.utf8_locale;
      const char *result = identifier_for_locale (c.input);
      EXPECT_STREQ (result, c.expected);
      // When nothing needs escaping, the input pointer itself comes back. Otherwise a new string
      // is returned, which the caller frees.
      EXPECT_EQ (result == c.input, c.same);
      if (result != c.input)
        free (const_cast<char *> (result));
    }
  locale_is_utf8 = false;
}

TEST (PrettyPrint, TwoCoefficients)
{
  pretty_printer pp;
  // With a second coefficient of 0 only the first is printed; otherwise both are printed as [a,b],
  // INT64_MIN in full.
  pp_print_two_coeff_u16 (&pp, 7, 0);
  pp_char (&pp, ' ');
  pp_print_two_coeff_u16 (&pp, 65535, 2);
  pp_char (&pp, ' ');
  pp_print_two_coeff_s64 (&pp, -5, 0);
  pp_char (&pp, ' ');
  pp_print_two_coeff_s64 (&pp, -5, INT64_MIN);
  pp_char (&pp, ' ');
  pp_print_two_coeff_u64 (&pp, 3, 4);
  EXPECT_EQ (text_of (pp), "7 [65535,2] -5 [-5,-9223372036854775808] [3,4]");
}

// Misuse of the printer is an internal check naming the function.
TEST (PrettyPrintDeathTest, InternalChecks)
{
  static const struct
  {
    const char *function;
    void (*run) ();
  } cases[] = {
    {"pp_string",
     [] {
       pretty_printer pp;
       pp_string (&pp, nullptr);
     }},
    {"pp_quoted_string",
     [] {
       pretty_printer pp;
       pp_quoted_string (&pp, nullptr, 3);
     }},
    {"output_buffer_append_r",
     [] {
       pretty_printer pp;
       pp_string (&pp, "x");
       // The start pointer is null and the end pointer is not.
       pp_append_range (&pp, nullptr, (const char *) 1);
     }},
    {"decode_utf8_char",
     [] {
       uint32_t v;
       // A count of 0 must trip the check even though the byte itself is valid.
       decode_utf8_char ((const unsigned char *) "a", 0, &v);
     }},
    {"pp_begin_url",
     [] {
       pretty_printer pp;
       pp.url_format = (diagnostic_url_format) 7;
       pp_begin_url (&pp, "u");
     }},
    {"get_end_url_string",
     [] {
       pretty_printer pp;
       pp.url_format = (diagnostic_url_format) 7;
       pp_end_url (&pp);
     }},
  };
  // The reporter is installed inside the death-test statement, so only the child's hook changes.
  // The child must exit with 4, and its message must name the function and a file under tovra/.
  for (const auto &c : cases)
    EXPECT_EXIT ((install_exiting_check_reporter (), c.run ()),
                 testing::ExitedWithCode (4),
                 check_failure_regex (c.function, "tovra/.*\\.(cc|h)"));
}

} // namespace
