// Message formatting: every directive, quoting and colour, hyperlinks from
// the urlifier (also across chunks), the client hooks, and malformed
// formats ending in an internal check.

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "test-support.h"
#include "tovra/pretty-print.h"
#include "tovra/urlifier.h"

namespace
{

// Plain quotes, as the expectations are written with them.
class Format : public testing::Test
{
protected:
  // open_quote and close_quote are globals. SetUp saves them and TearDown restores them, so the
  // plain quotes never reach other tests.
  void
  SetUp () override
  {
    m_open = open_quote;
    m_close = close_quote;
    open_quote = "`";
    close_quote = "'";
  }
  void
  TearDown () override
  {
    open_quote = m_open;
    close_quote = m_close;
  }

private:
  // The saved globals, restored by TearDown.
  const char *m_open, *m_close;
};

// A fresh printer for each call keeps quoting, colour and chunk state from carrying over. The
// result is copied into a std::string before the printer is destroyed.
template <typename... Args>
std::string
fmt (bool color, const char *format, Args... args)
{
  pretty_printer pp;
  pp.show_color = color;
  pp_print (&pp, format, args...);
  return pp_formatted_text (&pp);
}

// Captureless lambdas convert to this function pointer, which lets the case tables be static
// arrays.
struct format_case
{
  const char *expected;
  std::string (*run) ();
};

// The colour starts for quoted text and for event paths, plus the stop sequence, as the default
// table gives them.
#define Q_ON "\33[01m\33[K"
#define PATH_ON "\33[01;36m\33[K"
#define OFF "\33[m\33[K"

TEST_F (Format, Directives)
{
  // %@ takes a pointer to an event id and prints it one higher in parentheses: 2 becomes (3) and 7
  // becomes (8).
  static const int event_ids[] = {2, 7};
  static const int list3[] = {1, 2, 3};
  static const int list1[] = {0};
  // Most rows end in a %x of 0x12345678; if a length flag read the wrong size from the argument
  // list, that last number would come out wrong. %o prints octal (15 as 17). "%.*s" with -1 prints
  // the whole string, and with 7 it stops at the string's end. "%2$.*1$s" takes its precision from
  // argument 1. %qc and %qs write controls as \xNN. %Z prints an int array of the given count, and
  // nothing for 0.
  static const format_case cases[] = {
    {"unformatted", [] { return fmt (false, "unformatted"); }},
    {"-27 12345678", [] { return fmt (false, "%d %x", -27, 0x12345678); }},
    {"-5 12345678", [] { return fmt (false, "%i %x", -5, 0x12345678); }},
    {"10 12345678", [] { return fmt (false, "%u %x", 10, 0x12345678); }},
    {"17 12345678", [] { return fmt (false, "%o %x", 15, 0x12345678); }},
    {"cafebabe 12345678",
     [] { return fmt (false, "%x %x", 0xcafebabe, 0x12345678); }},
    {"-27 12345678", [] { return fmt (false, "%ld %x", -27L, 0x12345678); }},
    {"-5 12345678", [] { return fmt (false, "%li %x", -5L, 0x12345678); }},
    {"10 12345678", [] { return fmt (false, "%lu %x", 10UL, 0x12345678); }},
    {"17 12345678", [] { return fmt (false, "%lo %x", 15UL, 0x12345678); }},
    {"cafebabe 12345678",
     [] { return fmt (false, "%lx %x", 0xcafebabeUL, 0x12345678); }},
    {"-27 12345678", [] { return fmt (false, "%lld %x", -27LL, 0x12345678); }},
    {"-5 12345678", [] { return fmt (false, "%lli %x", -5LL, 0x12345678); }},
    {"10 12345678", [] { return fmt (false, "%llu %x", 10ULL, 0x12345678); }},
    {"17 12345678", [] { return fmt (false, "%llo %x", 15ULL, 0x12345678); }},
    {"cafebabe 12345678",
     [] { return fmt (false, "%llx %x", 0xcafebabeULL, 0x12345678); }},
    {"-27 12345678",
     [] { return fmt (false, "%zd %x", (ptrdiff_t) -27, 0x12345678); }},
    {"10 12345678",
     [] { return fmt (false, "%zu %x", (size_t) 10, 0x12345678); }},
    {"17 12345678",
     [] { return fmt (false, "%zo %x", (size_t) 15, 0x12345678); }},
    {"cafebabe 12345678",
     [] { return fmt (false, "%zx %x", (size_t) 0xcafebabe, 0x12345678); }},
    {"-5 12345678",
     [] { return fmt (false, "%ti %x", (ptrdiff_t) -5, 0x12345678); }},
    {"10 12345678",
     [] { return fmt (false, "%tu %x", (ptrdiff_t) 10, 0x12345678); }},
    {"1afebabe 12345678",
     [] { return fmt (false, "%tx %x", (ptrdiff_t) 0x1afebabe, 0x12345678); }},
    {"-27 12345678", [] { return fmt (false, "%wd %x", -27L, 0x12345678); }},
    {"-5 12345678", [] { return fmt (false, "%wi %x", -5L, 0x12345678); }},
    {"10 12345678", [] { return fmt (false, "%wu %x", 10UL, 0x12345678); }},
    {"17 12345678", [] { return fmt (false, "%wo %x", 15UL, 0x12345678); }},
    {"0xcafebabe 12345678",
     [] { return fmt (false, "%wx %x", 0xcafebabeUL, 0x12345678); }},
    {"18446744073709551615",
     [] { return fmt (false, "%llu", 18446744073709551615ULL); }},
    {"-9223372036854775808",
     [] { return fmt (false, "%ld", (long) INT64_MIN); }},
    {"1.000000 12345678", [] { return fmt (false, "%f %x", 1.0, 0x12345678); }},
    {"A 12345678", [] { return fmt (false, "%c %x", 'A', 0x12345678); }},
    {"`A' `\\x01'", [] { return fmt (false, "%qc %qc", 'A', 1); }},
    {"hello world 12345678",
     [] { return fmt (false, "%s %x", "hello world", 0x12345678); }},
    {"123 12345678",
     [] { return fmt (false, "%.*s %x", 3, "12345", 0x12345678); }},
    {"1234 12345678",
     [] { return fmt (false, "%.*s %x", -1, "1234", 0x12345678); }},
    {"12345 12345678",
     [] { return fmt (false, "%.*s %x", 7, "12345", 0x12345678); }},
    {"abc 12345678",
     [] { return fmt (false, "%.3s %x", "abcdef", 0x12345678); }},
    {"12 ab", [] { return fmt (false, "%2$.*1$s %3$.2s", 2, "12345", "abc"); }},
    {"normal colored normal 12345678",
     [] {
       return fmt (false, "normal %rcolored%R normal %x", "error", 0x12345678);
     }},
    {"normal \33[01;31m\33[Kcolored\33[m\33[K normal 12345678",
     [] {
       // With colour on, %r emits the named colour's start. An unknown name such as "nosuch" emits
       // nothing, yet %R still writes the stop.
       return fmt (true, "normal %rcolored%R normal %x", "error", 0x12345678);
     }},
    {"x unknown colour" OFF " y",
     [] { return fmt (true, "x %runknown colour%R y", "nosuch"); }},
    {"% 12345678", [] { return fmt (false, "%% %x", 0x12345678); }},
    {"` 12345678", [] { return fmt (false, "%< %x", 0x12345678); }},
    {"' 12345678", [] { return fmt (false, "%> %x", 0x12345678); }},
    {"' 12345678", [] { return fmt (false, "%' %x", 0x12345678); }},
    {"`foo' 12345678", [] { return fmt (false, "%qs %x", "foo", 0x12345678); }},
    {"`" Q_ON "foo" OFF "' 12345678",
     [] { return fmt (true, "%qs %x", "foo", 0x12345678); }},
    {"`a\\x0ab'", [] { return fmt (false, "%qs", "a\nb"); }},
    {"`" Q_ON "x" OFF "'", [] { return fmt (true, "%<x%>"); }},
    {"first `free' at (3); second `free' at (8)",
     [] {
       // Each %< %> pair is quoted separately, and the two %@ directives consume the pointers in
       // order.
       return fmt (false, "first %<free%> at %@; second %<free%> at %@",
                   &event_ids[0], &event_ids[1]);
     }},
    {"first `" Q_ON "free" OFF "' at " PATH_ON "(3)" OFF "; second `" Q_ON
     "free" OFF "' at " PATH_ON "(8)" OFF,
     [] {
       return fmt (true, "first %<free%> at %@; second %<free%> at %@",
                   &event_ids[0], &event_ids[1]);
     }},
    {"1, 2, 3 12345678",
     [] { return fmt (false, "%Z %x", list3, 3u, 0x12345678); }},
    {"0 12345678", [] { return fmt (false, "%Z %x", list1, 1u, 0x12345678); }},
    {"[] 12345678",
     [] { return fmt (false, "[%Z] %x", list1, 0u, 0x12345678); }},
    {"the quick brown fox jumps over the lazy dog",
     [] {
       return fmt (false, "the %s %s %s jumps over the %s %s", "quick", "brown",
                   "fox", "lazy", "dog");
     }},
    {"item 3 of 7", [] { return fmt (false, "item %i of %i", 3, 7); }},
    {"problem with `bar' at line 10",
     [] { return fmt (false, "problem with %qs at line %i", "bar", 10); }},
    {"foo: second bar: first",
     [] { return fmt (false, "foo: %2$s bar: %1$s", "first", "second"); }},
    {"foo: 1066 bar: 1776",
     [] { return fmt (false, "foo: %2$i bar: %1$i", 1776, 1066); }},
    {"foo: second bar: 1776",
     [] { return fmt (false, "foo: %2$s bar: %1$i", 1776, "second"); }},
    {"\33]8;;u\33\\x\33]8;;\33\\",
     [] {
       pretty_printer pp;
       // Only these hand-built printers set a URL format. fmt's printers keep the default, which
       // writes the text inside %{ %} without a link.
       pp.url_format = URL_FORMAT_ST;
       pp_print (&pp, "%{x%}", "u");
       return std::string (pp_formatted_text (&pp));
     }},
    {"\33]8;;u\ax\33]8;;\a",
     [] {
       pretty_printer pp;
       pp.url_format = URL_FORMAT_BEL;
       pp_print (&pp, "%{x%}", "u");
       return std::string (pp_formatted_text (&pp));
     }},
    {"x", [] { return fmt (false, "%{x%}", "u"); }},
  };
  // SCOPED_TRACE tags any failure with the expected text, since the rows carry no other name.
  for (const format_case &c : cases)
    {
      SCOPED_TRACE (c.expected);
      EXPECT_EQ (c.run (), c.expected);
    }
}

TEST_F (Format, ErrnoText)
{
  pretty_printer pp;
  // %m takes no argument, so 5 goes to %d. errno is set just before pp_print so that nothing else
  // can change it in between.
  errno = ENOENT;
  pp_print (&pp, "open: %m (%d)", 5);
  EXPECT_EQ (std::string (pp_formatted_text (&pp)),
             std::string ("open: ") + strerror (ENOENT) + " (5)");
}

// While the printer escapes controls (messages of the text format), the
// C0 control characters of %s, %.*s and %c arguments but the tab are
// written as \xNN (DEL is not a C0 character); the format's own text is
// left alone, and without the setting arguments are written as they are.
TEST_F (Format, ControlCharactersOfArguments)
{
  static const struct
  {
    bool escape;
    const char *expected;
  } cases[] = {
    {true, "<\\x1b]0;t\\x07|a\tb\\x0ac|\\x1b[2|\x7f|`\\x1b'>\x1b"},
    {false, "<\x1b]0;t\x07|a\tb\nc|\x1b[2|\x7f|`\\x1b'>\x1b"},
  };
  for (const auto &c : cases)
    {
      pretty_printer pp;
      pp.escape_controls = c.escape;
      // Unlike %s, %.*s and %c, the %qs argument is escaped in both modes (`\x1b'). The tab and
      // the DEL given to %c pass through unchanged.
      pp_print (&pp, "<%s|%s|%.*s|%c|%qs>\x1b", "\x1b]0;t\x07", "a\tb\nc", 3,
                "\x1b[2J", 0x7f, "\x1b");
      EXPECT_EQ (std::string (pp_formatted_text (&pp)), c.expected) << c.escape;
    }
}

TEST_F (Format, FloatsAndPointersOfAnySize)
{
  // The largest doubles need over 300 digits: more than the scratch buffer.
  char expected[1024];
  // The expectation comes from the C library's own %f at run time, so it holds for whatever digits
  // that prints.
  snprintf (expected, sizeof expected, "%f|%f", DBL_MAX, -DBL_MAX);
  EXPECT_EQ (fmt (false, "%f|%f", DBL_MAX, -DBL_MAX), expected);
  int object;
  // The address of a real local object, compared with snprintf's %p of the same pointer.
  snprintf (expected, sizeof expected, "%p", (void *) &object);
  EXPECT_EQ (fmt (false, "%p", (void *) &object), expected);
}

TEST_F (Format, NullUrlLeavesNoLinkOpen)
{
  // "%{" with a null URL opens nothing and leaves no state behind: a later
  // link is written in full.
  pretty_printer pp;
  pp.url_format = URL_FORMAT_ST;
  // The cast gives the variadic argument pointer type. The output still carries the end sequence
  // after x. skipping_null_url is false afterwards, so the following pp_begin_url writes a
  // complete link.
  pp_print (&pp, "%{x%} ", (const char *) nullptr);
  EXPECT_FALSE (pp.skipping_null_url);
  pp_begin_url (&pp, "v");
  pp_string (&pp, "y");
  pp_end_url (&pp);
  EXPECT_EQ (std::string (pp_formatted_text (&pp)),
             "x\33]8;;\33\\ \33]8;;v\33\\y\33]8;;\33\\");
}

TEST_F (Format, WrapsTheWholeMessage)
{
  // Arguments are formatted without wrapping; the message is wrapped as a
  // whole when written, after the prefix.
  pretty_printer pp (20);
  // With a cutoff of 20, the prefix appears only on the first line and continuation lines start
  // with three spaces. Each line breaks after the last word that fits, e.g. "PREFIX: the quick "
  // is 18 characters and "brown" would pass 20.
  pp_replace_prefix (&pp, strdup ("PREFIX: "));
  pp_print (&pp, "the %s brown fox %s over the lazy dog", "quick", "jumps");
  EXPECT_EQ (
    std::string (pp_formatted_text (&pp)),
    "PREFIX: the quick \n   brown fox jumps \n   over the lazy \n   dog");

  pretty_printer plain (20);
  pp_replace_prefix (&plain, strdup ("PREFIX: "));
  // pp_print_plain writes neither the prefix nor line breaks. Afterwards the printer still has a
  // cutoff of 20 and PREFIX_ONCE.
  pp_print_plain (&plain, "the %s brown fox %s over the lazy dog", "quick",
                  "jumps");
  EXPECT_EQ (std::string (pp_formatted_text (&plain)),
             "the quick brown fox jumps over the lazy dog");
  EXPECT_EQ (plain.line_cutoff, 20);
  EXPECT_EQ (plain.prefix_rule, PREFIX_ONCE);
}

TEST_F (Format, ManyDirectives)
{
  // 29 directives fit in one format.
  std::string format;
  // 29 is the most that fits; 30 fail the check in ArgumentLimitsFailChecks.
  for (int i = 0; i < 29; i++)
    format += "%d,";
  pretty_printer pp;
  pp_print (&pp, format.c_str (), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
            14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28);
  EXPECT_EQ (std::string (pp_formatted_text (&pp)),
             "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,"
             "24,25,26,27,28,");
}

// An urlifier that knows one option.
class test_urlifier : public urlifier
{
public:
  char *
  get_url_for_quoted_text (const char *text, size_t length) const override
  {
    // calls is mutable because the lookup is const. The tests read it to see whether any span was
    // looked up.
    calls++;
    // The span comes as a pointer and a length, not as a terminated string, so the length is
    // compared before the bytes. Only "-foption" gets a URL, returned as a strdup copy.
    if (length == strlen ("-foption") && memcmp (text, "-foption", length) == 0)
      return strdup ("http://example.com");
    return nullptr;
  }
  mutable int calls = 0;
};

// Builds a fresh urlifier and printer per call. prefix may be null, and with_urlifier false passes
// a null urlifier, so no span is looked up.
template <typename... Args>
std::string
urlified (diagnostic_url_format url_format, bool with_urlifier,
          const char *prefix, const char *format, Args... args)
{
  test_urlifier u;
  pretty_printer pp;
  pp.url_format = url_format;
  if (prefix)
    pp_replace_prefix (&pp, strdup (prefix));
  pp_print_urlified (&pp, with_urlifier ? &u : nullptr, format, args...);
  return pp_formatted_text (&pp);
}

// The ST and BEL forms of the link that test_urlifier gives for -foption.
#define LINK_ST "\33]8;;http://example.com\33\\-foption\33]8;;\33\\"
#define LINK_BEL "\33]8;;http://example.com\a-foption\33]8;;\a"

TEST_F (Format, UrlifiedQuotedSpans)
{
  // URL_FORMAT_NONE writes no link even with an urlifier, and an unknown span stays plain. %qs
  // arguments are linked like %< %> spans.
  static const format_case cases[] = {
    {"foo `" LINK_ST "' `unrecognized' bar",
     [] {
       return urlified (URL_FORMAT_ST, true, nullptr,
                        "foo %<-foption%> %<unrecognized%> bar");
     }},
    {"foo `" LINK_BEL "' `unrecognized' bar",
     [] {
       return urlified (URL_FORMAT_BEL, true, nullptr,
                        "foo %<-foption%> %<unrecognized%> bar");
     }},
    {"foo `-foption' `unrecognized' bar",
     [] {
       return urlified (URL_FORMAT_NONE, true, nullptr,
                        "foo %<-foption%> %<unrecognized%> bar");
     }},
    {"foo `-foption' `unrecognized' bar",
     [] {
       return urlified (URL_FORMAT_ST, false, nullptr,
                        "foo %<-foption%> %<unrecognized%> bar");
     }},
    {"foo `" LINK_ST "' `unrecognized' bar",
     [] {
       return urlified (URL_FORMAT_ST, true, nullptr, "foo %qs %qs bar",
                        "-foption", "unrecognized");
     }},
    // Spans that cross chunks are linked in phase 3.
    {"foo `" LINK_ST "' bar",
     [] {
       // The span's text is split between the literal "-f" and the %s argument "option", so it is
       // only complete once the chunks are joined.
       return urlified (URL_FORMAT_ST, true, nullptr, "foo %<-f%s%> bar",
                        "option");
     }},
    {"foo `" LINK_ST "' bar",
     [] {
       return urlified (URL_FORMAT_ST, true, nullptr, "foo %<-f%s%s%> bar",
                        "opt", "ion");
     }},
    {"foo `" LINK_ST "' bar",
     [] {
       // Numbered arguments put the pieces in order: "-f", argument 2 "op", "t", argument 1 "io",
       // then "n", giving "-foption".
       return urlified (URL_FORMAT_ST, true, nullptr,
                        "foo %<-f%2$st%1$sn%> bar", "io", "op");
     }},
    {"foo `" LINK_ST "' bar `" LINK_ST "' baz",
     [] {
       return urlified (URL_FORMAT_ST, true, nullptr,
                        "foo %<-f%sion%> bar %<-f%sion%> baz", "opt", "opt");
     }},
    {"foo `" LINK_ST "' bar `" LINK_ST "' baz",
     [] {
       // Here the first span's text begins with an argument rather than literal text.
       return urlified (URL_FORMAT_ST, true, nullptr,
                        "foo %<%sption%> bar %<-f%sion%> baz", "-fo", "opt");
     }},
    // Three spans ending in one chunk after links were inserted in it.
    {"`" LINK_ST "'`" LINK_ST "'`" LINK_ST "'",
     [] {
       return urlified (URL_FORMAT_ST, true, nullptr,
                        "%<-f%sion%>%<-f%sion%>%<-foption%>", "opt", "opt");
     }},
    {"PREFIXfoo `" LINK_ST "' `unrecognized' bar",
     [] {
       // The prefix is written before the message and stays outside every link.
       return urlified (URL_FORMAT_ST, true, "PREFIX",
                        "foo %<-foption%> %<unrecognized%> bar");
     }},
  };
  for (const format_case &c : cases)
    {
      SCOPED_TRACE (c.expected);
      EXPECT_EQ (c.run (), c.expected);
    }
}

TEST_F (Format, UnfinishedFormattingIsReleased)
{
  // Phases 1 and 2 without phase 3, with spans waiting for it: destroying
  // the printer frees everything (checked by the sanitizer build).
  test_urlifier u;
  pretty_printer pp;
  pp.url_format = URL_FORMAT_ST;
  // A variadic lambda builds a text_message over its own va_list and runs pp_format, which covers
  // phases 1 and 2 without writing output. va_end follows once pp_format has returned.
  auto start = [&] (const char *format, ...) {
    va_list ap;
    va_start (ap, format);
    text_message msg = {format, &ap, 0, nullptr, nullptr};
    pp_format (&pp, &msg, &u);
    va_end (ap);
  };
  start ("a %<-f%s%> b", "option");
  // The second formatting starts while the first one's spans are still pending. The output then
  // holds only the second message.
  start ("c %<-f%s%> d", "option");
  EXPECT_NE (pp.buffer->chunk_array, nullptr);
  // The urlifier is passed again, because phase 3 is where the spans that cross chunks get their
  // links.
  pp_output_formatted_text (&pp, &u);
  EXPECT_EQ (std::string (pp_formatted_text (&pp)), "c `" LINK_ST "' d");
  EXPECT_NE (pp.buffer->chunk_array, nullptr);
}

TEST_F (Format, EmptyQuotedSpanIsNotLookedUp)
{
  test_urlifier u;
  pretty_printer pp;
  pp.url_format = URL_FORMAT_ST;
  // Both "%<%>" and a %qs of "" yield empty spans.
  pp_print_urlified (&pp, &u, "%<%> %qs", "");
  EXPECT_EQ (u.calls, 0);
  EXPECT_EQ (std::string (pp_formatted_text (&pp)), "`' `'");
}

TEST_F (Format, UrlifiedWithColour)
{
  test_urlifier u;
  pretty_printer pp;
  pp.url_format = URL_FORMAT_ST;
  pp.show_color = true;
  pp_print_urlified (&pp, &u, "%qs", "-foption");
  // The colour start comes right after the open quote, the link sits inside the colour, and the
  // stop comes before the close quote.
  EXPECT_EQ (std::string (pp_formatted_text (&pp)), "`" Q_ON LINK_ST OFF "'");
}

// A decoder for "%E" (an int printed in brackets) that clears the quoted
// flag: the open quote is written, the closing is left to the decoder.
bool
test_decoder (pretty_printer *pp, text_message *text, const char *directive,
              int length_code, bool wide, bool plus, bool hash, bool *quoted,
              const char **)
{
  // Any other letter returns false, which the formatter treats as a failed check (the %F case in
  // ArgumentLimitsFailChecks).
  if (*directive != 'E')
    return false;
  int value = va_arg (*text->args, int);
  char buf[64];
  // Each flag that is set adds a marker: "%+#E" with 2 gives "[2 + #]", "%qE" with 3 gives "[3
  // q]", and "%lE" gives "[4 l]".
  snprintf (buf, sizeof buf, "[%d%s%s%s%s%s]", value, length_code ? " l" : "",
            wide ? " w" : "", plus ? " +" : "", hash ? " #" : "",
            *quoted ? " q" : "");
  pp_string (pp, buf);
  *quoted = false;
  return true;
}

TEST_F (Format, DecoderAndPostprocessor)
{
  class counting_postprocessor : public format_postprocessor
  {
  public:
    // Holds only a pointer to the counter, so a clone counts into the same int.
    explicit counting_postprocessor (int *count) : m_count (count) {}
    format_postprocessor *
    clone () const override
    {
      return new counting_postprocessor (m_count);
    }
    void
    handle (pretty_printer *) override
    {
      // Runs once per pp_print: handled is 1 after one message, even though the message has five
      // directives.
      ++*m_count;
    }

  private:
    int *m_count;
  };

  int handled = 0;
  pretty_printer pp;
  pp.format_decoder = test_decoder;
  pp.format_postprocessor = new counting_postprocessor (&handled);
  // The %s after the decoder's directives is still handled by the printer itself.
  pp_print (&pp, "%E %+#E %qE %lE %s", 1, 2, 3, 4L, "x");
  EXPECT_EQ (std::string (pp_formatted_text (&pp)),
             "[1] [2 + #] `[3 q] [4 l] x");
  EXPECT_EQ (handled, 1);

  // The copy keeps the decoder and a postprocessor counting into the same int, so printing on it
  // makes handled 2. The copy is released with delete.
  pretty_printer *copy = pp.clone ();
  EXPECT_EQ (copy->format_decoder, test_decoder);
  pp_print (copy, "%E", 5);
  EXPECT_EQ (handled, 2);
  delete copy;
}

TEST_F (Format, NestedFormatting)
{
  // Formatting may start again from inside an argument's decoder; each
  // level keeps its own chunks.
  pretty_printer pp;
  // A captureless lambda converts to the decoder's function-pointer type. It reads the outer
  // argument "in" with va_arg and formats it in a separate inner printer. The outer formatting
  // then goes on to consume "out".
  pp.format_decoder
    = [] (pretty_printer *pp, text_message *text, const char *directive, int,
          bool, bool, bool, bool *, const char **) {
        if (*directive != 'N')
          return false;
        pretty_printer inner;
        // The inner printer's text is copied into pp before inner is destroyed at the end of the
        // decoder.
        pp_print (&inner, "<%s %d>", va_arg (*text->args, const char *), 7);
        pp_string (pp, pp_formatted_text (&inner));
        return true;
      };
  pp_print (&pp, "a %N b %s", "in", "out");
  EXPECT_EQ (std::string (pp_formatted_text (&pp)), "a <in 7> b out");
}

// Malformed formats are internal checks in the formatter.
TEST_F (Format, MalformedFormatsFailChecks)
{
  // Each row runs in a death-test child, where the reporter installed first turns the failed check
  // into an exit. The same three strings are passed to every format.
  static const struct
  {
    const char *format;
  } cases[] = {
    {"trailing %"}, // lone percent
    {"%q"},         // flags without a letter
    {"%1s"},        // number without "$"
    {"%0$s"},       // argument numbers start at 1
    {"%31$s"},      // beyond 30 arguments
    {"%99999999999$s"},
    {"%1$s %s"},   // numbered, then unnumbered
    {"%s %1$s"},   // unnumbered, then numbered
    {"%1$s %1$s"}, // one argument used twice
    {"%2$s"},      // a gap in the numbering
    {"%1$s %3$s"},
    {"%.5d"}, // precision only for strings
    {"%.*d"},
    {"%.s%"},
    {"%3$.*1$s"}, // the precision must be the previous argument
    {"%qqs"},     // repeated flags
    {"%++d"},
    {"%##d"},
    {"%wwd"},
    {"%lzd"}, // conflicting length flags
    {"%zld"},
    {"%tzd"},
    {"%llld"},
    {"%wld"},
    {"%lwd"},
    {"%y"}, // unknown directive without decoder
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.format);
      EXPECT_EXIT (
        {
          install_exiting_check_reporter ();
          pretty_printer pp;
          pp_print (&pp, c.format, "a", "b", "c");
        },
        testing::ExitedWithCode (4),
        check_failure_regex ("pp_format", "tovra/pretty-print-format.cc"));
    }
}

TEST_F (Format, ArgumentLimitsFailChecks)
{
  // 30 directives do not fit in the chunk slots.
  std::string format;
  // One more than the 29 that ManyDirectives shows to fit.
  for (int i = 0; i < 30; i++)
    format += "%d,";
  // Only the failing check's function and source file are matched, not its message.
  EXPECT_EXIT (
    {
      install_exiting_check_reporter ();
      pretty_printer pp;
      pp_print (&pp, format.c_str (), 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                29);
    },
    testing::ExitedWithCode (4),
    check_failure_regex ("pp_format", "tovra/pretty-print-format.cc"));

  // -1 is not an event id that %@ accepts, and the failure is reported from pp_format.
  static const int unknown_event = -1;
  EXPECT_EXIT (
    {
      install_exiting_check_reporter ();
      pretty_printer pp;
      pp_print (&pp, "at %@", &unknown_event);
    },
    testing::ExitedWithCode (4),
    check_failure_regex ("pp_format", "tovra/pretty-print-format.cc"));

  // A decoder that refuses the directive.
  EXPECT_EXIT (
    {
      install_exiting_check_reporter ();
      pretty_printer pp;
      pp.format_decoder = test_decoder;
      pp_print (&pp, "%F", 1);
    },
    testing::ExitedWithCode (4),
    check_failure_regex ("pp_format", "tovra/pretty-print-format.cc"));

  // "%}" in a printer whose hyperlink style is not one of the three.
  EXPECT_EXIT (
    {
      install_exiting_check_reporter ();
      pretty_printer pp;
      pp.url_format = (diagnostic_url_format) 9;
      pp_print (&pp, "x%}");
    },
    testing::ExitedWithCode (4),
    check_failure_regex ("get_end_url_string", "tovra/diagnostic-color.cc"));
}

} // namespace
