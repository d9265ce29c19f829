// Character, string and raw string literals and header names: prefixes,
// unterminated literals, NUL bytes, user-defined suffixes and macro names
// after a literal, raw strings with their spliced lines and trigraphs
// restored, delimiter errors and raw strings that run out of input.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex-fixture.h"
#include "tests/support/row-names.h"

namespace
{

// Both the expected token lists and the expected message lists have this form and are compared
// whole, so order and count both matter.
typedef std::vector<std::string> strings;

// One table row: the language the fixture lexes, the input, and what kinds() and messages() must
// return for it.
struct literal_case
{
  int language;
  const char *text;
  // Each entry is "KIND:spelling" for names and literals and the bare spelling for punctuators, as
  // the rows below expect.
  strings tokens;
  // Each entry is "level: text", in the order issued; an empty list means no diagnostic at all may
  // be issued.
  strings messages;
};

class Literals : public ::testing::TestWithParam<literal_case>
{
};

// Every row gets a fresh fixture, so no macro or setting carries over between rows; the input is
// streamed with each failure to show which row failed.
TEST_P (Literals, Table)
{
  const literal_case &c = GetParam ();
  lex_fixture f (c.language);
  f.push (c.text);
  EXPECT_EQ (c.tokens, f.kinds ()) << c.text;
  EXPECT_EQ (c.messages, f.messages ()) << c.text;
}

// In C++17 each of L, u, U and u8 picks its own kind, and R after any of them keeps that kind:
// uR"(c)" is STRING16 and a plain R"(a)" is STRING.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &literal_case::text, Prefixes, Literals,
  ::testing::Values (
    literal_case{CPP_LANG_CXX17,
                 "L'a' u'b' U'c' u8'd' 'e' L\"f\" u\"g\" U\"h\" u8\"i\" \"j\"",
                 {"WCHAR:L'a'", "CHAR16:u'b'", "CHAR32:U'c'", "UTF8CHAR:u8'd'",
                  "CHAR:'e'", "WSTRING:L\"f\"", "STRING16:u\"g\"",
                  "STRING32:U\"h\"", "UTF8STRING:u8\"i\"", "STRING:\"j\""},
                 {}},
    literal_case{CPP_LANG_CXX17,
                 "R\"(a)\" LR\"(b)\" uR\"(c)\" UR\"(d)\" u8R\"(e)\"",
                 {"STRING:R\"(a)\"", "WSTRING:LR\"(b)\"", "STRING16:uR\"(c)\"",
                  "STRING32:UR\"(d)\"", "UTF8STRING:u8R\"(e)\""},
                 {}},
    // Without raw strings the R is a name; L stays a prefix everywhere.
    literal_case{CPP_LANG_C11,
                 "R\"a\" LR\"b\" L'c' u\"d\"",
                 {"NAME:R", "STRING:\"a\"", "NAME:LR", "STRING:\"b\"",
                  "WCHAR:L'c'", "STRING16:u\"d\""},
                 {}},
    // Prefixes only directly before the quote.
    literal_case{CPP_LANG_CXX17,
                 "L 'a' u8 \"b\" Rx\"c\" u8x'd'",
                 {"NAME:L", "CHAR:'a'", "NAME:u8", "STRING:\"b\"", "NAME:Rx",
                  "STRING:\"c\"", "NAME:u8x", "CHAR:'d'"},
                 {}}));

// An unterminated string or character ends at the line end as an OTHER token with a pedwarn, and
// lexing goes on with the next line; in assembler input a lone quote gives OTHER with no
// diagnostic.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &literal_case::text, Unterminated, Literals,
  ::testing::Values (
    literal_case{CPP_LANG_EXT_C17,
                 "x \"abc\ny",
                 {"NAME:x", "OTHER:\"abc", "NAME:y"},
                 {"pedwarn: missing terminating \" character"}},
    literal_case{CPP_LANG_EXT_C17,
                 "'a\\'\n",
                 {"OTHER:'a\\'"},
                 {"pedwarn: missing terminating ' character"}},
    literal_case{CPP_LANG_ASM, "don't", {"NAME:don", "OTHER:'t"}, {}}));

// A backslash escapes the next character, so \" and \' do not close the literal, while in "\\" the
// last quote closes it because the backslash before it was itself escaped.
INSTANTIATE_NAMED_TEST_SUITE_P (&literal_case::text, Escapes, Literals,
                                ::testing::Values (literal_case{
                                  CPP_LANG_EXT_C17,
                                  "\"a\\\"b\" '\\'' \"\\\\\" x",
                                  {"STRING:\"a\\\"b\"", "CHAR:'\\''",
                                   "STRING:\"\\\\\"", "NAME:x"},
                                  {}}));

TEST (Literals, UnterminatedLiteralLocation)
{
  // Uses the fixture's default language.
  lex_fixture f;
  f.push ("  'abc");
  auto tokens = f.lex_all ();
  ASSERT_EQ (1u, tokens.size ());
  // The fields are line, first column and last column: two blanks put the quote at column 3 and
  // the last c at column 6.
  EXPECT_EQ ((place{1, 3, 6}), tokens[0].where);
  ASSERT_EQ (1u, f.diagnostics.size ());
  // The diagnostic points at the opening quote, not at the line end.
  EXPECT_EQ (3, f.diagnostics[0].where.first);
}

// In text that is not cleaned (preprocessed input) a backslash can stand
// before a line end; it does not hide the line end.
TEST (Literals, BackslashBeforeTheLineEnd)
{
  lex_fixture f;
  f.push ("\"a\\\n\"", true);
  EXPECT_EQ ((strings{"OTHER:\"a\\", "OTHER:\""}), f.kinds ());
  EXPECT_EQ ((strings{"pedwarn: missing terminating \" character",
                      "pedwarn: missing terminating \" character"}),
             f.messages ());
}

TEST (Literals, NulBytesAreKept)
{
  lex_fixture f;
  // The length is passed so the embedded NULs are kept: a string holding a, NUL, b, NUL, then 'c
  // and a NUL, ten bytes in all.
  f.push (std::string ("\"a\0b\0\" 'c\0", 10));
  auto tokens = f.lex_all ();
  ASSERT_EQ (2u, tokens.size ());
  EXPECT_EQ (CPP_STRING, tokens[0].type);
  // The spelling keeps both NULs: six bytes with the quotes.
  EXPECT_EQ (std::string ("\"a\0b\0\"", 6), tokens[0].spelling);
  EXPECT_EQ (CPP_OTHER, tokens[1].type);
  // One NUL warning per literal holding a NUL, issued even for the unterminated 'c literal, which
  // then also gets its pedwarn.
  EXPECT_EQ ((strings{"warning: null character(s) preserved in literal",
                      "warning: null character(s) preserved in literal",
                      "pedwarn: missing terminating ' character"}),
             f.messages ());

  lex_fixture skipping;
  // In a group being skipped the same kind of literal is lexed without any NUL warning.
  skipping.pfile->lex.skipping_group = 1;
  skipping.push (std::string ("\"a\0\"", 4));
  skipping.lex_all ();
  EXPECT_TRUE (skipping.messages ().empty ());
}

TEST (Literals, LiteralsHaveRanges)
{
  lex_fixture f (CPP_LANG_CXX11);
  f.push (" u8\"abc\"_x 'q'");
  auto tokens = f.lex_all ();
  ASSERT_EQ (2u, tokens.size ());
  // The range runs from the u at column 2 to the end of the suffix _x at column 10, so a suffix is
  // part of the token's range; 'q' spans 12 to 14.
  EXPECT_EQ ((place{1, 2, 10}), tokens[0].where);
  EXPECT_EQ ((place{1, 12, 14}), tokens[1].where);
}

// ---------------------------------------------------------------------------
// User-defined suffixes.

class Suffixes : public ::testing::Test
{
protected:
  // Makes NAME a user macro of F.
  static void
  define (lex_fixture &f, const char *name)
  {
    cpp_lookup_identifier (f.pfile, name, strlen (name))->node_type
      = IDENT_USER_MACRO;
  }
};

// In C++11 an identifier right after a literal becomes its suffix and turns the kind into its
// _USERDEF form, with or without a leading underscore, and $ counts as an identifier character.
TEST_F (Suffixes, NamesAfterLiteralsAreSuffixes)
{
  lex_fixture f (CPP_LANG_CXX11);
  f.push ("\"a\"_s 'b'_c u8\"d\"x R\"(e)\"_r U'f'__y L\"g\"$h");
  EXPECT_EQ (
    (strings{"STRING_USERDEF:\"a\"_s", "CHAR_USERDEF:'b'_c",
             "UTF8STRING_USERDEF:u8\"d\"x", "STRING_USERDEF:R\"(e)\"_r",
             "CHAR32_USERDEF:U'f'__y", "WSTRING_USERDEF:L\"g\"$h"}),
    f.kinds ());
}

// A suffix that names a user macro is split off as a NAME with a warning, for plain and raw
// strings alike; _MAC, with a single leading underscore, stays a suffix, while __MAC and MAC are
// split off.
TEST_F (Suffixes, MacroNamesAreGivenBack)
{
  lex_fixture f (CPP_LANG_CXX11);
  define (f, "MAC");
  define (f, "__MAC");
  define (f, "_MAC");
  f.push ("\"a\"MAC \"b\"__MAC \"c\"_MAC R\"(d)\"MAC");
  EXPECT_EQ (
    (strings{"STRING:\"a\"", "NAME:MAC", "STRING:\"b\"", "NAME:__MAC",
             "STRING_USERDEF:\"c\"_MAC", "STRING:R\"(d)\"", "NAME:MAC"}),
    f.kinds ());
  const char *text
    = "warning: invalid suffix on literal; C++11 requires a space "
      "between literal and string macro";
  // One warning per split-off name, three in all.
  EXPECT_EQ ((strings{text, text, text}), f.messages ());
  for (const recorded_message &m : f.diagnostics)
    EXPECT_EQ (CPP_WARN_LITERAL_SUFFIX, m.reason);

  lex_fixture quiet (CPP_LANG_CXX11);
  // With the warning off only the diagnostics change; the macro name is still split off.
  quiet.settings ().warn_literal_suffix = 0;
  define (quiet, "MAC");
  quiet.push ("\"a\"MAC");
  EXPECT_EQ ((strings{"STRING:\"a\"", "NAME:MAC"}), quiet.kinds ());
  EXPECT_TRUE (quiet.messages ().empty ());
}

TEST_F (Suffixes, Cxx11CompatibilityWarning)
{
  // Before C++11 there are no suffixes, so "b"x lexes as two tokens; only the name that is a macro
  // draws the compatibility warning.
  lex_fixture f (CPP_LANG_CXX98);
  f.settings ().warn_cxx11_compat = true;
  define (f, "MAC");
  f.push ("\"a\"MAC \"b\"x");
  EXPECT_EQ ((strings{"STRING:\"a\"", "NAME:MAC", "STRING:\"b\"", "NAME:x"}),
             f.kinds ());
  EXPECT_EQ (
    (strings{
      "warning: C++11 requires a space between string literal and macro"}),
    f.messages ());
  // Index 0 is the single diagnostic checked just above.
  EXPECT_EQ (CPP_WARN_CXX11_COMPAT, f.diagnostics[0].reason);
}

TEST_F (Suffixes, SuffixesAreCheckedForNormalization)
{
  lex_fixture f (CPP_LANG_CXX11);
  // The suffix _e followed by U+0301 is not in NFC; the pedwarn names the whole literal with its
  // suffix.
  f.push ("\"a\"_e\\u0301");
  EXPECT_EQ ((strings{"STRING_USERDEF:\"a\"_e\\u0301"}), f.kinds ());
  EXPECT_EQ ((strings{"pedwarn: `\"a\"_e\\u0301' is not in NFC"}),
             f.messages ());
}

// ---------------------------------------------------------------------------
// Raw strings.

TEST (RawStrings, OnOneLine)
{
  lex_fixture f (CPP_LANG_CXX11);
  // Delimiters used: x; none, with a quote and backslash-n kept as written; xy, so the )x" inside
  // does not close it; and a double quote, accepted as a delimiter character.
  f.push ("R\"x(a)x\" R\"(\"\\n)\" R\"xy()x\"y)xy\" \"\" R\"\"(a)\"\"");
  EXPECT_EQ (
    (strings{"STRING:R\"x(a)x\"", "STRING:R\"(\"\\n)\"",
             "STRING:R\"xy()x\"y)xy\"", "STRING:\"\"", "STRING:R\"\"(a)\"\""}),
    f.kinds ());
}

TEST (RawStrings, AcrossLines)
{
  lex_fixture f (CPP_LANG_CXX11);
  f.push ("R\"(a\nb)\" c\nd");
  auto tokens = f.lex_all ();
  ASSERT_EQ (3u, tokens.size ());
  EXPECT_EQ ("R\"(a\nb)\"", tokens[0].spelling);
  // The token's line is where it starts, while its last column counts on the line where it ends:
  // in b)" the closing quote is column 3.
  EXPECT_EQ (1, tokens[0].where.line);
  EXPECT_EQ (1, tokens[0].where.first);
  EXPECT_EQ (3, tokens[0].where.last); // on the second line
  EXPECT_EQ ((place{2, 5, 5}), tokens[1].where);
  EXPECT_EQ ((place{3, 1, 1}), tokens[2].where);
}

TEST (RawStrings, SplicedLinesAreRestored)
{
  lex_fixture f (CPP_LANG_CXX11);
  f.push ("R\"x(a\\\nb\\  \nc)x\" d\ne");
  auto tokens = f.lex_all ();
  ASSERT_EQ (3u, tokens.size ());
  // A splice with blanks before its line end comes back with its blanks.
  EXPECT_EQ ("R\"x(a\\\nb\\  \nc)x\"", tokens[0].spelling);
  // The splices still count as lines, and are not reported.
  EXPECT_EQ ((place{3, 6, 6}), tokens[1].where);
  EXPECT_EQ ((place{4, 1, 1}), tokens[2].where);
  // Not even the blanks after a backslash draw a warning.
  EXPECT_TRUE (f.messages ().empty ());
}

TEST (RawStrings, SplicesInThePrefixAndDelimiter)
{
  lex_fixture f (CPP_LANG_CXX11);
  // The splice inside the prefix still joins u8 and R, but the delimiter is seen with its
  // backslash, so everything up to the closing quote becomes one OTHER token with an error.
  f.push ("u8\\\nR\"a\\\nb(x)ab\"\n");
  EXPECT_EQ ((strings{"OTHER:u8\\\nR\"a\\\nb(x)ab\""}), f.kinds ());
  EXPECT_EQ ((strings{"error: invalid character '\\' in raw string delimiter"}),
             f.messages ());
}

TEST (RawStrings, TrigraphsAreRestored)
{
  // C++11 (strict) replaces trigraphs.
  lex_fixture f (CPP_LANG_CXX11);
  f.settings ().warn_trigraphs = 1;
  f.push ("R\"(?\?=?\?(?\?/\n?\?))\" ?\?=\n");
  EXPECT_EQ ((strings{"STRING:R\"(?\?=?\?(?\?/\n?\?))\"", "#"}), f.kinds ());
  // Only the trigraph outside the literal is reported.
  EXPECT_EQ ((strings{"warning: trigraph ?\?= converted to #"}), f.messages ());
}

TEST (RawStrings, RestoredCharactersCloseTheLiteral)
{
  lex_fixture f (CPP_LANG_CXX11);
  // The delimiter is a trigraph, and the ')' of the closing sequence is
  // the last character of a trigraph.
  f.push ("R\"?\?=(a)?\?=\" R\"(b?\?)\" c");
  EXPECT_EQ (
    (strings{"STRING:R\"?\?=(a)?\?=\"", "STRING:R\"(b?\?)\"", "NAME:c"}),
    f.kinds ());
  // Trigraphs restored inside raw strings are never reported.
  EXPECT_TRUE (f.messages ().empty ());
}

TEST (RawStrings, TrigraphsOffStayAsTheyAre)
{
  lex_fixture f (CPP_LANG_EXT_CXX11);
  check_settings (f.pfile);
  f.push ("R\"(?\?=)\" ?\?=");
  EXPECT_EQ ((strings{"STRING:R\"(?\?=)\"", "?", "?", "="}), f.kinds ());
  EXPECT_EQ (
    (strings{"warning: trigraph ?\?= ignored, use -trigraphs to enable"}),
    f.messages ());
}

struct delimiter_case
{
  const char *text;
  strings tokens;
  // The message without its "error: " prefix, which the test adds.
  const char *message;
  // The column the single error must point at.
  int column;
};

class Delimiters : public ::testing::TestWithParam<delimiter_case>
{
};

TEST_P (Delimiters, Errors)
{
  const delimiter_case &c = GetParam ();
  lex_fixture f (CPP_LANG_CXX11);
  f.push (c.text);
  EXPECT_EQ (c.tokens, f.kinds ());
  EXPECT_EQ ((strings{std::string ("error: ") + c.message}), f.messages ());
  ASSERT_EQ (1u, f.diagnostics.size ());
  EXPECT_EQ (c.column, f.diagnostics[0].where.first);
}

// Seventeen a's is one over the limit of 16, and the error points at the seventeenth, column 19;
// the other rows point at the bad character or new-line in the delimiter, and each literal becomes
// OTHER up to the next double quote.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &delimiter_case::text, Table, Delimiters,
  ::testing::Values (
    delimiter_case{
      "R\"aaaaaaaaaaaaaaaaa(x)aaaaaaaaaaaaaaaaa\" y",
      {"OTHER:R\"aaaaaaaaaaaaaaaaa(x)aaaaaaaaaaaaaaaaa\"", "NAME:y"},
      "raw string delimiter longer than 16 characters",
      19},
    delimiter_case{"R\"a b(x)a b\"",
                   {"OTHER:R\"a b(x)a b\""},
                   "invalid character ' ' in raw string delimiter",
                   4},
    delimiter_case{"R\"\\(x)\\\"",
                   {"OTHER:R\"\\(x)\\\""},
                   "invalid character '\\' in raw string delimiter",
                   3},
    delimiter_case{"R\"a)b(x)\"",
                   {"OTHER:R\"a)b(x)\""},
                   "invalid character ')' in raw string delimiter",
                   4},
    // After the error the literal runs to the next double quote, across
    // lines when needed.
    delimiter_case{"R\"ab\ncd(x)\" e",
                   {"OTHER:R\"ab\ncd(x)\"", "NAME:e"},
                   "invalid new-line in raw string delimiter",
                   5}));

TEST (RawStrings, UnterminatedAtTheEndOfInput)
{
  lex_fixture f (CPP_LANG_CXX11);
  // The closing )y" does not match the delimiter x, so the literal runs to the end of input: a is
  // the only token, and nothing comes out for the raw string or for d.
  f.push ("a R\"x(b\nc)y\"\nd");
  auto tokens = f.lex_all ();
  ASSERT_EQ (1u, tokens.size ());
  EXPECT_EQ ((strings{"error: unterminated raw string"}), f.messages ());
  EXPECT_EQ ((place{1, 3, 3}), f.diagnostics[0].where);
  // The input buffer stack is left empty.
  EXPECT_EQ (nullptr, f.pfile->buffers);
}

TEST (RawStrings, UnterminatedInADirective)
{
  lex_fixture f (CPP_LANG_CXX11);
  f.push ("a R\"(b\nc");
  f.prime ();
  // In directive mode the unterminated raw string stops at the line end as OTHER with the error;
  // once the mode is cleared, lexing resumes with c on the next line.
  f.pfile->lex.directive_mode = 1;
  EXPECT_EQ ((strings{"NAME:a", "OTHER:R\"(b"}), f.kinds ());
  EXPECT_EQ ((strings{"error: unterminated raw string"}), f.messages ());
  f.pfile->lex.directive_mode = 0;
  EXPECT_EQ ((strings{"NAME:c"}), f.kinds ());
}

TEST (RawStrings, UnterminatedWhileCollectingArgumentsAtTheLastLine)
{
  lex_fixture f (CPP_LANG_CXX11);
  f.push ("R\"(b");
  f.prime ();
  // With this set to 2, a raw string left open on the last line still gives an OTHER token and the
  // error; the setting is cleared after.
  f.pfile->lex.collecting_arguments = 2;
  EXPECT_EQ ((strings{"OTHER:R\"(b"}), f.kinds ());
  EXPECT_EQ ((strings{"error: unterminated raw string"}), f.messages ());
  f.pfile->lex.collecting_arguments = 0;
}

TEST (RawStrings, LongLiteralsSpanTokenBuffers)
{
  std::string body;
  // Each line is "line N" and a newline, so the body holds 3000 newlines.
  for (int i = 0; i < 3000; i++)
    body += "line " + std::to_string (i) + "\n";
  lex_fixture f (CPP_LANG_CXX11);
  f.push ("R\"(" + body + ")\" x");
  auto tokens = f.lex_all ();
  ASSERT_EQ (2u, tokens.size ());
  EXPECT_EQ ("R\"(" + body + ")\"", tokens[0].spelling);
  EXPECT_EQ (3001, tokens[1].where.line);
}

// ---------------------------------------------------------------------------
// Header names.

TEST (HeaderNames, LexedWhereAllowed)
{
  lex_fixture f;
  f.pfile->lex.header_name_mode = 1;
  f.push ("<stdio.h> <a\\b\"c> <=x <abc");
  EXPECT_EQ ((strings{"HEADER_NAME:<stdio.h>", "HEADER_NAME:<a\\b\"c>",
                      "<=", "NAME:x", "<", "NAME:abc"}),
             f.kinds ());
  EXPECT_TRUE (f.messages ().empty ());

  // A fixture without header-name mode lexes the same text as punctuators and names.
  lex_fixture g;
  g.push ("<stdio.h>");
  EXPECT_EQ ((strings{"<", "NAME:stdio", ".", "NAME:h", ">"}), g.kinds ());
}

} // namespace
