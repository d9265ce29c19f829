// The token lexer: token kinds and spellings for tricky inputs (checked
// against clang's token dump where clang lexes the same way), flags and
// ranges, identifiers with '$', universal character names and UTF-8,
// numbers, comments and their diagnostics, NUL and invalid bytes, and the
// recognition of fall-through comments.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "lex-fixture.h"
#include "tests/support/row-names.h"

namespace
{

// Checks the token lexer, cpp_lex_one_token, mostly through lex_fixture::kinds, against tables of
// inputs with their expected "KIND:spelling" strings; each table becomes parameterised tests named
// after their input or settings. For the table rows marked as agreeing with clang, the oracle
// tests write the rows of one language to a temporary file, run clang's token dump once on it,
// parse the records into the same "MARKS KIND:spelling" form and compare them row by row by line
// number; they are skipped when clang cannot be run. Other tests set settings or lexer state by
// hand and check flags, places, recorded diagnostics and the state left behind. A round trip at
// the end prints random token sequences and expects lexing the printed text to give the same
// tokens.
typedef std::vector<std::string> strings;

// One row of the kinds table: the language to lex in, the input, and the expected strings as
// lex_fixture::kinds writes them.
struct lex_case
{
  int language;
  const char *text;
  strings tokens;
  // Whether clang's lexer gives the same tokens; when it does not, the
  // comment says why and the expectation is this lexer's own rule.
  bool clang_agrees;
};

// The rows run both in KindsAndSpellings and, where clang_agrees is set, in the clang oracle test,
// which groups them by language.
const lex_case lex_cases[] = {
  // Operators: longest match first.
  {CPP_LANG_EXT_C17, "a+++b", {"NAME:a", "++", "+", "NAME:b"}, true},
  {CPP_LANG_EXT_C17, "a---->b", {"NAME:a", "--", "--", ">", "NAME:b"}, true},
  {CPP_LANG_EXT_C17, "x->*y", {"NAME:x", "->", "*", "NAME:y"}, true},
  {CPP_LANG_CXX17,
   "x->*y.*z",
   {"NAME:x", "->*", "NAME:y", ".*", "NAME:z"},
   true},
  {CPP_LANG_EXT_C17, "a.*b", {"NAME:a", ".", "*", "NAME:b"}, true},
  {CPP_LANG_EXT_C17, "....", {"...", "."}, true},
  {CPP_LANG_EXT_C17, "..", {".", "."}, true},
  {CPP_LANG_EXT_C17,
   "a<<=b>>=c<=d>=e==f!=g",
   {"NAME:a", "<<=", "NAME:b", ">>=", "NAME:c", "<=", "NAME:d", ">=", "NAME:e",
    "==", "NAME:f", "!=", "NAME:g"},
   true},
  {CPP_LANG_EXT_C17,
   "&&&=&|||=|^^=~?,;()[]{}*=%=/=",
   {"&&", "&=", "&", "||", "|=", "|", "^", "^=", "~",  "?", ",",
    ";",  "(",  ")", "[",  "]",  "{", "}", "*=", "%=", "/="},
   true},
  {CPP_LANG_EXT_C17, "a # ## ###", {"NAME:a", "#", "##", "##", "#"}, true},
  // Digraphs.
  {CPP_LANG_EXT_C17,
   "<: :> <% %> %: %:%:",
   {"[:<:", "]::>", "{:<%", "}:%>", "#:%:", "##:%:%:"},
   true},
  {CPP_LANG_EXT_C17, "a %:%", {"NAME:a", "#:%:", "%"}, true},
  // C89 has no digraphs (clang knows them in every C mode).
  {CPP_LANG_C89, "<: %>", {"<", ":", "%", ">"}, false},
  // "<::" in C++11 and later is '<' then '::' unless ':' or '>' follows.
  {CPP_LANG_CXX17, "<::x", {"<", "::", "NAME:x"}, true},
  {CPP_LANG_CXX17, "<:::", {"[:<:", "::"}, true},
  {CPP_LANG_CXX17, "<::>", {"[:<:", "]::>"}, true},
  {CPP_LANG_CXX98, "<::x", {"[:<:", ":", "NAME:x"}, true},
  {CPP_LANG_EXT_C17, "<::x", {"[:<:", ":", "NAME:x"}, true},
  // The scope operator: the ormel dialects of C (here ormel17) keep "::"
  // as one token (clang: two colons).
  {CPP_LANG_EXT_C17, "a::b", {"NAME:a", "::", "NAME:b"}, false},
  {CPP_LANG_C17, "a::b", {"NAME:a", ":", ":", "NAME:b"}, true},
  {CPP_LANG_CXX11, "a::b", {"NAME:a", "::", "NAME:b"}, true},
  // The three-way comparison from C++20 on.
  {CPP_LANG_CXX20, "a<=>b", {"NAME:a", "<=>", "NAME:b"}, true},
  {CPP_LANG_CXX17, "a<=>b", {"NAME:a", "<=", ">", "NAME:b"}, true},
  {CPP_LANG_EXT_C23, "a<=>b", {"NAME:a", "<=", ">", "NAME:b"}, true},
  // '@' is always a token of its own (clang: an unknown character).
  {CPP_LANG_EXT_C17, "@a", {"@", "NAME:a"}, false},
  // C++ operator names are operators spelled as names.
  {CPP_LANG_CXX17,
   "a and b not_eq c",
   {"NAME:a", "&&:and", "NAME:b", "!=:not_eq", "NAME:c"},
   true},
  // Identifiers with '$', universal character names and UTF-8.
  {CPP_LANG_EXT_C17, "$x a$b $", {"NAME:$x", "NAME:a$b", "NAME:$"}, true},
  {CPP_LANG_EXT_C17,
   "caf\\u00e9 \\U000000e9t\xc3\xa9",
   {"NAME:caf\\u00e9", "NAME:\\U000000e9t\xc3\xa9"},
   true},
  {CPP_LANG_CXX23,
   "\xce\xb1\xce\xb2 x\xc3\xa9",
   {"NAME:\xce\xb1\xce\xb2", "NAME:x\xc3\xa9"},
   true},
  // A backslash that does not start a universal character name.
  {CPP_LANG_EXT_C17, "a\\b", {"NAME:a", "OTHER:\\", "NAME:b"}, true},
  // Preprocessing numbers.
  {CPP_LANG_EXT_C17,
   "0x1p-3 1e+5 1.2.3 .5e-1x 0x1e+1",
   {"NUMBER:0x1p-3", "NUMBER:1e+5", "NUMBER:1.2.3", "NUMBER:.5e-1x",
    "NUMBER:0x1e+1"},
   true},
  // Without p exponents "p-" ends the number (clang keeps the sign in
  // C++14 all the same).
  {CPP_LANG_CXX14, "0x1p-3", {"NUMBER:0x1p", "-", "NUMBER:3"}, false},
  {CPP_LANG_CXX14,
   "1'000'000 0x1'f",
   {"NUMBER:1'000'000", "NUMBER:0x1'f"},
   true},
  {CPP_LANG_EXT_C17, "1'000'", {"NUMBER:1", "CHAR:'000'"}, true},
  {CPP_LANG_CXX14, "1'e+5", {"NUMBER:1'e", "+", "NUMBER:5"}, true},
  // A '$' continues a number as it continues a name (clang: it does not).
  {CPP_LANG_EXT_C17, "12ab_$c", {"NUMBER:12ab_$c"}, false},
  {CPP_LANG_EXT_C17, "1.e\\u00e9", {"NUMBER:1.e\\u00e9"}, true},
  // Comments are white space.
  {CPP_LANG_EXT_C17,
   "a/**/b/*x*/*c//d\ne",
   {"NAME:a", "NAME:b", "*", "NAME:c", "NAME:e"},
   true},
  {CPP_LANG_EXT_C17, "a/*/b*/c", {"NAME:a", "NAME:c"}, true},
  {CPP_LANG_EXT_C17, "a/=b", {"NAME:a", "/=", "NAME:b"}, true},
  // C90: "//*" starts no comment.
  {CPP_LANG_C89, "a //*b*/ c", {"NAME:a", "/", "NAME:c"}, true},
  // Literals.
  {CPP_LANG_CXX11,
   "'a' L'b' u'c' U'd' \"e\" L\"f\" u\"g\" U\"h\" u8\"i\"",
   {"CHAR:'a'", "WCHAR:L'b'", "CHAR16:u'c'", "CHAR32:U'd'", "STRING:\"e\"",
    "WSTRING:L\"f\"", "STRING16:u\"g\"", "STRING32:U\"h\"",
    "UTF8STRING:u8\"i\""},
   true},
  {CPP_LANG_CXX17,
   "u8'a' R\"x(a)x\" LR\"(b)\" u8R\"(c)\"",
   {"UTF8CHAR:u8'a'", "STRING:R\"x(a)x\"", "WSTRING:LR\"(b)\"",
    "UTF8STRING:u8R\"(c)\""},
   true},
  // Without the prefixes of later languages the letters are names.
  {CPP_LANG_C89,
   "u'a' U\"b\" u8\"c\" R\"d\"",
   {"NAME:u", "CHAR:'a'", "NAME:U", "STRING:\"b\"", "NAME:u8", "STRING:\"c\"",
    "NAME:R", "STRING:\"d\""},
   true},
  {CPP_LANG_CXX11, "u8'a'", {"NAME:u8", "CHAR:'a'"}, true},
  {CPP_LANG_CXX11,
   "\"a\\\"b\" 'c\\''",
   {"STRING:\"a\\\"b\"", "CHAR:'c\\''"},
   true},
  {CPP_LANG_CXX11,
   "\"s\"_x 'c'_y",
   {"STRING_USERDEF:\"s\"_x", "CHAR_USERDEF:'c'_y"},
   true},
  // Any name that is not a macro is a suffix (clang leaves out the names
  // reserved for later standards).
  {CPP_LANG_CXX11, "\"t\"sv", {"STRING_USERDEF:\"t\"sv"}, false},
  // Stray characters.
  {CPP_LANG_EXT_C17, "` \x7f", {"OTHER:`", "OTHER:\x7f"}, true},
};

class LexCases : public ::testing::TestWithParam<lex_case>
{
};

// Lexes a row's text with the raw lexer and compares every token's kind and spelling; messages are
// not checked.
TEST_P (LexCases, KindsAndSpellings)
{
  const lex_case &c = GetParam ();
  lex_fixture f (c.language);
  // '$' rows would otherwise add a pedwarn; our_tokens uses the same settings so both tests lex
  // alike.
  f.settings ().warn_dollar_signs = 0;
  check_settings (f.pfile);
  f.push (c.text);
  // kinds () uses cpp_lex_one_token, so a '#' in a row stays a token and no directive is run.
  EXPECT_EQ (c.tokens, f.kinds ()) << c.text;
}

// The rows are named from their text.
INSTANTIATE_NAMED_TEST_SUITE_P (&lex_case::text, Table, LexCases,
                                ::testing::ValuesIn (lex_cases));

// ---------------------------------------------------------------------------
// clang as an oracle: for the rows where it lexes the same way, its token
// dump must give the same kinds, spellings and line-start and white-space
// flags as this lexer.

const char *
clang_language (int language, bool *cxx)
{
  *cxx = true;
  // C++ languages are tried first with *cxx left true; any other language falls through to the C
  // names below with *cxx false.
  switch (language)
    {
    case CPP_LANG_CXX98:
      return "c++98";
    case CPP_LANG_CXX11:
      return "c++11";
    case CPP_LANG_CXX14:
      return "c++14";
    case CPP_LANG_CXX17:
      return "c++17";
    case CPP_LANG_CXX20:
      return "c++20";
    case CPP_LANG_CXX23:
      // CPP_LANG_CXX23 is run as clang's "c++2b".
      return "c++2b";
    default:
      break;
    }
  *cxx = false;
  switch (language)
    {
    case CPP_LANG_C89:
      return "c89";
    case CPP_LANG_C17:
      return "c17";
    case CPP_LANG_EXT_C23:
      return "gnu2x";
    default:
      // Every C language not named above, the ormel17 dialect among them, is run as "gnu17".
      return "gnu17";
    }
}

// Maps the kind names of clang's token dump to the names this lexer's fixture uses: operators by
// their spelling, literals and names by kind; kinds missing here are taken for keywords by
// clang_tokens.
const std::map<std::string, std::string> &
clang_kind_names ()
{
  static const std::map<std::string, std::string> names = {
    {"l_square", "["},
    {"r_square", "]"},
    {"l_paren", "("},
    {"r_paren", ")"},
    {"l_brace", "{"},
    {"r_brace", "}"},
    {"period", "."},
    {"ellipsis", "..."},
    {"amp", "&"},
    {"ampamp", "&&"},
    {"ampequal", "&="},
    {"star", "*"},
    {"starequal", "*="},
    {"plus", "+"},
    {"plusplus", "++"},
    {"plusequal", "+="},
    {"minus", "-"},
    {"arrow", "->"},
    {"minusminus", "--"},
    {"minusequal", "-="},
    {"tilde", "~"},
    {"exclaim", "!"},
    {"exclaimequal", "!="},
    {"slash", "/"},
    {"slashequal", "/="},
    {"percent", "%"},
    {"percentequal", "%="},
    {"less", "<"},
    {"lessless", "<<"},
    {"lessequal", "<="},
    {"lesslessequal", "<<="},
    {"spaceship", "<=>"},
    {"greater", ">"},
    {"greatergreater", ">>"},
    {"greaterequal", ">="},
    {"greatergreaterequal", ">>="},
    {"caret", "^"},
    {"caretequal", "^="},
    {"pipe", "|"},
    {"pipepipe", "||"},
    {"pipeequal", "|="},
    {"question", "?"},
    {"colon", ":"},
    {"semi", ";"},
    {"equal", "="},
    {"equalequal", "=="},
    {"comma", ","},
    {"hash", "#"},
    {"hashhash", "##"},
    {"coloncolon", "::"},
    {"periodstar", ".*"},
    {"arrowstar", "->*"},
    {"numeric_constant", "NUMBER"},
    {"char_constant", "CHAR"},
    {"wide_char_constant", "WCHAR"},
    {"utf16_char_constant", "CHAR16"},
    {"utf32_char_constant", "CHAR32"},
    {"utf8_char_constant", "UTF8CHAR"},
    {"string_literal", "STRING"},
    {"wide_string_literal", "WSTRING"},
    {"utf16_string_literal", "STRING16"},
    {"utf32_string_literal", "STRING32"},
    {"utf8_string_literal", "UTF8STRING"},
    {"unknown", "OTHER"},
    {"identifier", "NAME"},
  };
  return names;
}

// The kind as clang would name it: literal kinds without their
// user-defined mark, operator names as the operators they spell.
std::string
oracle_kind (const lexed_token_view &t)
{
  // The user-defined literal kinds map back by offset, CPP_STRING_USERDEF to CPP_STRING and so on,
  // which needs each user-defined range to list its kinds in the same order as the plain one.
  std::string kind = kind_name (t.type);
  if (t.type >= CPP_CHAR_USERDEF && t.type <= CPP_UTF8CHAR_USERDEF)
    kind = kind_name (t.type - CPP_CHAR_USERDEF + CPP_CHAR);
  else if (t.type >= CPP_STRING_USERDEF && t.type <= CPP_UTF8STRING_USERDEF)
    kind = kind_name (t.type - CPP_STRING_USERDEF + CPP_STRING);
  return kind;
}

std::string
flag_marks (bool line_start, bool space)
{
  // "^" for a token that starts a line, "_" for one with white space before it; a token with both
  // gives "^_".
  return std::string (line_start ? "^" : "") + (space ? "_" : "");
}

bool
have_clang ()
{
  // The check runs clang once per process: -1 until then, 1 when "clang --version" succeeded, 0
  // when it failed.
  static int found = -1;
  if (found < 0)
    found = system ("clang --version > /dev/null 2>&1") == 0;
  return found == 1;
}

// One token of clang's dump: the line it is on and its text in the form our_tokens writes.
struct clang_token
{
  int line;
  std::string text; // "MARKS KIND:spelling"
};

// Runs clang's token dump on TEXT.
std::vector<clang_token>
clang_tokens (const std::string &text, int language)
{
  char dir[] = "/tmp/lexoracle-XXXXXX";
  if (mkdtemp (dir) == nullptr)
    return {{0, "mkdtemp failed"}};
  bool cxx;
  const char *std_name = clang_language (language, &cxx);
  // The suffix must match the language, as "-x" is given with it.
  std::string path = std::string (dir) + (cxx ? "/t.cc" : "/t.c");
  FILE *f = fopen (path.c_str (), "wb");
  fwrite (text.data (), 1, text.size (), f);
  fclose (f);
  std::string command
    = std::string ("clang -fsyntax-only -Xclang -dump-tokens -x ")
      + (cxx ? "c++" : "c") + " -std=" + std_name + " " + path + " 2>&1";
  FILE *p = popen (command.c_str (), "r");
  std::string output;
  char buf[4096];
  size_t n;
  while ((n = fread (buf, 1, sizeof buf, p)) > 0)
    output.append (buf, n);
  pclose (p);
  // The file and then the directory are removed before the output is parsed.
  unlink (path.c_str ());
  rmdir (dir);

  std::vector<clang_token> out;
  size_t pos = 0;
  std::string line;
  while (pos < output.size ())
    {
      // A token's record may go on over several lines (the unclean
      // spelling of a spliced token); it ends with its location.
      size_t end = output.find ('\n', pos);
      if (end == std::string::npos)
        end = output.size ();
      line += output.substr (pos, end - pos);
      pos = end + 1;
      // A complete record ends with its location, so the last "\tLoc=<" marks it; the spelling
      // opens at the first " '".
      size_t loc = line.rfind ("\tLoc=<");
      size_t quote = line.find (" '");
      // A line with no location but with a quoted spelling and no ": " is the start of a record
      // split over lines, so it is kept with its newline and the next line appended; anything else
      // is a diagnostic and is dropped.
      if (loc == std::string::npos || quote == std::string::npos)
        {
          if (line.find ("\tLoc=<") == std::string::npos
              && quote != std::string::npos
              && line.find (": ") == std::string::npos)
            {
              line += "\n";
              continue;
            }
          line.clear ();
          continue; // a diagnostic
        }
      // The kind is everything before the spelling's opening quote.
      std::string kind = line.substr (0, quote);
      // The spelling ends at the quote followed by a tab; the flags such as "[StartOfLine]" and
      // "[LeadingSpace]" lie between it and the location.
      size_t close = line.find ("'\t", quote + 2);
      std::string spelling = line.substr (quote + 2, close - quote - 2);
      std::string marks = line.substr (close + 2, loc - close - 2);
      // The first colon after "Loc=<" comes after the path, which holds none, so atoi reads the
      // line: "Loc=<.../t.c:3:5>" gives 3.
      size_t colon = line.find (':', loc);
      int number
        = colon == std::string::npos ? 0 : atoi (line.c_str () + colon + 1);
      line.clear ();
      // Reading stops at the end-of-file record.
      if (kind == "eof")
        break;
      auto it = clang_kind_names ().find (kind);
      if (it != clang_kind_names ().end ())
        kind = it->second;
      else
        // A keyword: clang names it by its spelling.
        kind = "NAME";
      // The record takes the same form our_tokens builds, for example "^ NAME:int".
      out.push_back (
        {number, flag_marks (marks.find ("StartOfLine") != std::string::npos,
                             marks.find ("LeadingSpace") != std::string::npos)
                   + " " + kind + ":" + spelling});
    }
  return out;
}

// Lexes TEXT with the raw lexer under the settings of KindsAndSpellings and writes each token as
// "MARKS KIND:spelling", with user-defined literals under their plain kind, for comparison with
// clang's records.
strings
our_tokens (const std::string &text, int language)
{
  lex_fixture f (language);
  f.settings ().warn_dollar_signs = 0;
  check_settings (f.pfile);
  f.push (text);
  strings out;
  for (const lexed_token_view &t : f.lex_all ())
    out.push_back (
      flag_marks (t.flags & TOKEN_LINE_START, t.flags & TOKEN_SPACE_BEFORE)
      + " " + oracle_kind (t) + ":" + t.spelling);
  return out;
}

// The tokens of lines FIRST to LAST.
strings
lines_of (const std::vector<clang_token> &tokens, int first, int last)
{
  strings out;
  for (const clang_token &t : tokens)
    if (t.line >= first && t.line <= last)
      out.push_back (t.text);
  return out;
}

// One clang run for each language: the rows stand on lines of their own.
TEST (ClangOracle, TheRowsClangAgreesWith)
{
  if (!have_clang ())
    GTEST_SKIP () << "clang is not installed";
  // Rows are grouped by language, so clang runs once per language used by an agreeing row.
  std::map<int, std::vector<const lex_case *>> by_language;
  for (const lex_case &c : lex_cases)
    if (c.clang_agrees)
      by_language[c.language].push_back (&c);
  for (const auto &group : by_language)
    {
      std::string text;
      std::vector<int> first_lines;
      int line = 1;
      for (const lex_case *c : group.second)
        {
          first_lines.push_back (line);
          text += c->text;
          text += "\n";
          for (const char *p = c->text; *p; p++)
            line += *p == '\n';
          line++;
        }
      // A last entry past the final row lets each row's range end at first_lines[i + 1] - 1.
      first_lines.push_back (line);
      std::vector<clang_token> tokens = clang_tokens (text, group.first);
      for (size_t i = 0; i < group.second.size (); i++)
        {
          const lex_case *c = group.second[i];
          // Each row is lexed alone by this lexer, and its first token also starts a line, so its
          // marks match clang's for the same row inside the joined file.
          EXPECT_EQ (lines_of (tokens, first_lines[i], first_lines[i + 1] - 1),
                     our_tokens (c->text, c->language))
            << c->text;
        }
    }
}

// Flags over several lines, indentation, comments and splices.
TEST (ClangOracle, FlagsAcrossLines)
{
  if (!have_clang ())
    GTEST_SKIP () << "clang is not installed";
  // One text mixing a tab and indentation, a block comment between tokens, a backslash-newline
  // inside "f\ng", a line comment, a blank line and a trailing block comment.
  const char *text
    = "int a;\n  b/* c */d  e\n\tf\\\ng // h\ni\n\n   j/**/\nk\n";
  EXPECT_EQ (lines_of (clang_tokens (text, CPP_LANG_EXT_C17), 1, 100),
             our_tokens (text, CPP_LANG_EXT_C17));
}

// ---------------------------------------------------------------------------
// Flags and ranges.

TEST (Lexer, FlagsOfLineStartsAndWhiteSpace)
{
  lex_fixture f;
  f.push ("a\n  b c/**/d\n");
  auto tokens = f.lex_all ();
  ASSERT_EQ (4u, tokens.size ());
  // "a" starts the first line; the indented "b" starts a line and has white space before it.
  EXPECT_EQ (TOKEN_LINE_START, tokens[0].flags);
  EXPECT_EQ (TOKEN_LINE_START | TOKEN_SPACE_BEFORE, tokens[1].flags);
  EXPECT_EQ (TOKEN_SPACE_BEFORE, tokens[2].flags);
  // The comment between "c" and "d" counts as white space.
  EXPECT_EQ (TOKEN_SPACE_BEFORE, tokens[3].flags);
}

TEST (Lexer, TokensCarryTheirRanges)
{
  lex_fixture f;
  f.push ("  foo + 123\n\"ab\" <<=\nx\\\nyz");
  auto tokens = f.lex_all ();
  ASSERT_EQ (6u, tokens.size ());
  EXPECT_EQ ((place{1, 3, 5}), tokens[0].where);
  EXPECT_EQ ((place{1, 7, 7}), tokens[1].where);
  EXPECT_EQ ((place{1, 9, 11}), tokens[2].where);
  EXPECT_EQ ((place{2, 1, 4}), tokens[3].where);
  EXPECT_EQ ((place{2, 6, 8}), tokens[4].where);
  // A name spliced over two lines ends on the second one.
  EXPECT_EQ ("xyz", tokens[5].spelling);
  EXPECT_EQ ((place{3, 1, 2}), tokens[5].where);
  // The end of the input is on the line after the last.
  EXPECT_EQ (5, f.where (f.pfile->line_maps->highest_line_start).line);
}

TEST (Lexer, PinnedLocationsApplyToEveryToken)
{
  lex_fixture f;
  f.push ("a b");
  // A location at column 40 of the current line is pinned for every token lexed until it is
  // released.
  location_t pinned = linemap_position_for_column (f.maps, 40);
  cpp_force_token_location (f.pfile, pinned);
  const lexed_token *t = cpp_lex_one_token (f.pfile);
  EXPECT_EQ (40, f.where (t->location).first);
  cpp_release_token_location (f.pfile);
  t = cpp_lex_one_token (f.pfile);
  // Once released, "b" gets its own column 3 again.
  EXPECT_EQ (3, f.where (t->location).first);
}

TEST (Lexer, TheEndOfInputStandsOnALineOfItsOwnAndPopsTheBuffer)
{
  lex_fixture f;
  f.push ("a\nb\n");
  f.lex_all ();
  // Reaching the end of the only buffer pops it, leaving no buffers.
  EXPECT_EQ (nullptr, f.pfile->buffers);
  // Asking again keeps giving the end.
  EXPECT_EQ (CPP_EOF, cpp_lex_one_token (f.pfile)->type);
}

TEST (Lexer, TheEndInsideADirectiveKeepsTheBuffer)
{
  lex_fixture f;
  f.push ("a b\nc\n");
  // The line is fetched first so that directive mode holds for a line already started.
  f.prime ();
  f.pfile->lex.directive_mode = 1;
  // In directive mode the end comes at the end of the line: "c" is not lexed and the buffer stays.
  EXPECT_EQ ((strings{"NAME:a", "NAME:b"}), f.kinds ());
  EXPECT_NE (nullptr, f.pfile->buffers);
  f.pfile->lex.directive_mode = 0;
  // Leaving directive mode lets lexing go on with the next line of the same buffer.
  EXPECT_EQ ((strings{"NAME:c"}), f.kinds ());
}

TEST (Lexer, TokenRunsRestartAtEachLineUnlessHeld)
{
  lex_fixture f;
  f.push ("a b\nc\nd\n");
  cpp_lex_one_token (f.pfile);
  cpp_lex_one_token (f.pfile);
  const lexed_token *c = cpp_lex_one_token (f.pfile);
  // "c" starts a new line, so it is stored at the base of the first run again, over the slot "a"
  // used.
  EXPECT_EQ (f.pfile->first_run.base, c);
  // While tokens are held the run is not restarted: "d" goes into the slot after "c", although it
  // starts a line too.
  f.pfile->token_hold_count = 1;
  const lexed_token *d = cpp_lex_one_token (f.pfile);
  EXPECT_EQ (c + 1, d);
}

// A splice in a last line that has no line end is not at the end of the
// file; a backslash that ends the text is.
TEST (Lexer, SplicesInALastLineWithoutLineEnd)
{
  lex_fixture f;
  // The backslash-newline joins the lines, and the final "b" without a line end gives no message.
  f.push ("a\\\nb");
  EXPECT_EQ ((strings{"NAME:ab"}), f.kinds ());
  EXPECT_TRUE (f.messages ().empty ());

  lex_fixture g;
  g.push ("a\\\nb\\");
  EXPECT_EQ ((strings{"NAME:ab"}), g.kinds ());
  // A backslash that ends the text is reported, though "ab" is still one name.
  EXPECT_EQ ((strings{"pedwarn: backslash-newline at end of file"}),
             g.messages ());
}

TEST (Lexer, LinesEndingInCarriageReturns)
{
  lex_fixture f;
  f.push ("a\r\nb\rc");
  auto tokens = f.lex_all ();
  ASSERT_EQ (3u, tokens.size ());
  EXPECT_EQ (1, tokens[0].where.line);
  EXPECT_EQ (2, tokens[1].where.line);
  EXPECT_EQ (3, tokens[2].where.line);
}

// ---------------------------------------------------------------------------
// Identifiers.

TEST (Identifiers, DollarSignsWarnOnceAndCanBeTurnedOff)
{
  lex_fixture f;
  f.push ("$a b$ $");
  EXPECT_EQ ((strings{"NAME:$a", "NAME:b$", "NAME:$"}), f.kinds ());
  // Three names use '$' and only one pedwarn is given.
  EXPECT_EQ ((strings{"pedwarn: '$' in identifier or number"}), f.messages ());

  lex_fixture g;
  g.settings ().dollars_in_identifiers = 0;
  g.push ("$a b$");
  // Without '$' in identifiers each '$' is a stray token and the names around it stand alone.
  EXPECT_EQ ((strings{"OTHER:$", "NAME:a", "NAME:b", "OTHER:$"}), g.kinds ());
  EXPECT_TRUE (g.messages ().empty ());
}

TEST (Identifiers, UniversalCharacterNamesAreCanonicalisedToUtf8)
{
  lex_fixture f (CPP_LANG_CXX17);
  f.push ("caf\\u00e9 caf\xc3\xa9 caf\\U000000E9");
  std::vector<const lexed_token *> tokens;
  for (int i = 0; i < 3; i++)
    tokens.push_back (cpp_lex_one_token (f.pfile));
  for (const lexed_token *t : tokens)
    {
      ASSERT_EQ (CPP_NAME, t->type);
      // The escaped, raw UTF-8 and eight-digit spellings all share a node whose text is UTF-8.
      EXPECT_STREQ ("caf\xc3\xa9", t->val.node.node->text);
    }
  EXPECT_EQ (tokens[0]->val.node.node, tokens[1]->val.node.node);
  // The spelling kept with a token is the one written, digit case and all.
  EXPECT_STREQ ("caf\\u00e9", tokens[0]->val.node.spelling->text);
  EXPECT_STREQ ("caf\\U000000E9", tokens[2]->val.node.spelling->text);
  // The spelling for output writes the character as a UCN.
  EXPECT_STREQ ("caf\\U000000e9", cpp_token_text (f.pfile, tokens[1]));
  EXPECT_TRUE (f.messages ().empty ());
}

TEST (Identifiers, ExtendedCharactersNeedExtendedIdentifiers)
{
  lex_fixture f (CPP_LANG_C89);
  // C89 has no extended characters in identifiers: the two bytes of é are one stray token, and the
  // backslash is a stray token followed by the name "u00e9".
  f.push ("caf\xc3\xa9 x\\u00e9");
  EXPECT_EQ (
    (strings{"NAME:caf", "OTHER:\xc3\xa9", "NAME:x", "OTHER:\\", "NAME:u00e9"}),
    f.kinds ());
}

TEST (Identifiers, CharactersThatCannotStartAnIdentifier)
{
  lex_fixture f (CPP_LANG_CXX23);
  f.settings ().pedantic = 1;
  // U+0301 (a combining mark) may continue an identifier but not start one.
  f.push ("\\u0301x");
  // The token is still one name with the mark in it; only the error is added.
  EXPECT_EQ ((strings{"NAME:\\u0301x"}), f.kinds ());
  EXPECT_EQ ((strings{"error: universal character \\u0301 is not valid at the "
                      "start of an identifier"}),
             f.messages ());
}

// One normalization row: the value given to normalization_check, the input, and the expected
// messages; each row is lexed in the ormel17 dialect.
struct normalization_case
{
  int check;
  const char *text;
  strings messages;
};

class Normalization : public ::testing::TestWithParam<normalization_case>
{
};

TEST_P (Normalization, Warnings)
{
  const normalization_case &c = GetParam ();
  lex_fixture f (CPP_LANG_EXT_C17);
  f.settings ().normalization_check = c.check;
  f.push (c.text);
  f.lex_all ();
  EXPECT_EQ (c.messages, f.messages ()) << c.text;
  // Each message must carry the normalization reason and ask for its source to be escaped.
  for (const recorded_message &m : f.diagnostics)
    {
      EXPECT_EQ (CPP_WARN_NORMALIZE, m.reason);
      EXPECT_TRUE (m.escaped);
    }
}

// In these rows check 1 reports text not in NFC, check 0 reports text not in NFKC, and check 3
// reports nothing; a number is reported with its spelling as written, an identifier with an
// eight-digit UCN.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &normalization_case::text, Table, Normalization,
  ::testing::Values (
    // 'e' and a combining acute accent compose: not in NFC.
    normalization_case{
      1, "e\xcc\x81", {"warning: `e\\U00000301' is not in NFC"}},
    normalization_case{
      1, "e\\u0301", {"warning: `e\\U00000301' is not in NFC"}},
    normalization_case{3, "e\\u0301", {}},
    // The ligature U+FB01 is in NFC but not in NFKC.
    normalization_case{1, "\xef\xac\x81x", {}},
    normalization_case{
      0, "\xef\xac\x81x", {"warning: `\\U0000fb01x' is not in NFKC"}},
    // In a number too.
    normalization_case{
      1, "1e\\u0301", {"warning: `1e\\u0301' is not in NFC"}}));

TEST (Normalization, PedanticInIdentifiersWithXidRules)
{
  // C++23 is lexed with the default normalization setting, and the message comes as a pedwarn.
  lex_fixture f (CPP_LANG_CXX23);
  f.push ("e\xcc\x81");
  f.lex_all ();
  EXPECT_EQ ((strings{"pedwarn: `e\\U00000301' is not in NFC"}), f.messages ());
  ASSERT_EQ (1u, f.diagnostics.size ());
  // The message covers the three bytes of the name, columns 1 to 3.
  EXPECT_EQ ((place{1, 1, 3}), f.diagnostics[0].where);
}

TEST (Identifiers, DiagnosticNames)
{
  lex_fixture f (CPP_LANG_EXT_C17);
  f.settings ().pedantic = 1;
  f.settings ().warn_named_operators = 1;
  check_settings (f.pfile);
  ident_node *poisoned = cpp_lookup_identifier (f.pfile, "gets", 4);
  // "gets" is poisoned only for this fixture's instance; the flags are set on its node before
  // lexing.
  poisoned->flags |= IDENT_POISONED | IDENT_DIAGNOSTIC;
  f.push ("gets __VA_ARGS__ __VA_OPT__ xor");
  f.lex_all ();
  // One message per name, in input order; "xor" is warned about as a C++ operator name while
  // lexing C.
  EXPECT_EQ (
    (strings{"error: attempt to use poisoned \"gets\"",
             "pedwarn: __VA_ARGS__ can only appear in the expansion of a C99 "
             "variadic macro",
             "pedwarn: __VA_OPT__ can only appear in the expansion of a C++20 "
             "variadic macro",
             "warning: identifier \"xor\" is a special operator name in C++"}),
    f.messages ());

  // Allowed where they belong, and silent in skipped groups.
  lex_fixture g (CPP_LANG_C99);
  g.settings ().pedantic = 1;
  g.settings ().va_opt_allowed = 0;
  // The lexer flag stands for lexing inside a variadic macro's definition, where __VA_ARGS__ is
  // allowed.
  g.pfile->lex.va_names_allowed = 1;
  g.push ("__VA_ARGS__ __VA_OPT__");
  g.lex_all ();
  // With __VA_OPT__ not allowed, only it is reported, and with a message naming the standard that
  // brings it.
  EXPECT_EQ ((strings{"pedwarn: __VA_OPT__ is not available until C23"}),
             g.messages ());

  lex_fixture h (CPP_LANG_CXX17);
  h.pfile->lex.skipping_group = 1;
  h.push ("__VA_ARGS__");
  h.lex_all ();
  // Nothing is reported in a skipped group.
  EXPECT_TRUE (h.messages ().empty ());
}

TEST (Identifiers, OperatorNamesInCxx)
{
  lex_fixture f (CPP_LANG_CXX17);
  check_settings (f.pfile);
  f.push ("a bitor b compl c");
  auto tokens = f.lex_all ();
  ASSERT_EQ (5u, tokens.size ());
  // "bitor" lexes as the '|' operator with TOKEN_NAMED_OP set, while its spelling stays "bitor".
  EXPECT_EQ (CPP_OR, tokens[1].type);
  EXPECT_EQ (TOKEN_NAMED_OP | TOKEN_SPACE_BEFORE, tokens[1].flags);
  EXPECT_EQ ("bitor", tokens[1].spelling);
  EXPECT_EQ (CPP_COMPL, tokens[3].type);
}

TEST (Identifiers, LookupAtText)
{
  lex_fixture f;
  f.push ("");
  // The lookup reads the name from the given text up to the first character that cannot continue
  // it, here ')'.
  ident_node *node
    = lookup_identifier_at (f.pfile, (const unsigned char *) "abc)");
  EXPECT_STREQ ("abc", node->text);
}

// ---------------------------------------------------------------------------
// Numbers.

TEST (Numbers, AdjacentDigitSeparators)
{
  lex_fixture f (CPP_LANG_CXX14);
  // Separators at the end of a number are not part of it.
  f.push ("1''0 2'' 3'4");
  // Two separators in a row inside a number stay in it with an error; at the end of a number they
  // are not taken, so "2''" gives "2" and the empty character constant "''".
  EXPECT_EQ ((strings{"NUMBER:1''0", "NUMBER:2", "CHAR:''", "NUMBER:3'4"}),
             f.kinds ());
  // Only "1''0" is reported.
  EXPECT_EQ ((strings{"error: adjacent digit separators"}), f.messages ());
}

TEST (Numbers, SeparatorBeforeAnExponentLetter)
{
  lex_fixture f (CPP_LANG_CXX17);
  f.push ("0x1'p+1 1e'+1");
  // A separator right before the exponent letter keeps the letter but not the sign: "0x1'p" ends
  // before "+"; after "1e" the quote begins no separator and the rest of the line is one stray
  // token.
  EXPECT_EQ (
    (strings{"NUMBER:0x1'p", "+", "NUMBER:1", "NUMBER:1e", "OTHER:'+1"}),
    f.kinds ());
}

// ---------------------------------------------------------------------------
// Comments.

TEST (Comments, NestedOpenerAndMultiLineLineComment)
{
  lex_fixture f;
  f.settings ().warn_comment_in_comment = 1;
  f.push ("/* a /* b */ c // d \\\n e\nf /*/ */ g /**/ /*/*/");
  EXPECT_EQ ((strings{"NAME:c", "NAME:f", "NAME:g"}), f.kinds ());
  EXPECT_EQ (
    (strings{"warning: \"/*\" within comment", "warning: multi-line comment"}),
    f.messages ());
  EXPECT_EQ (CPP_WARN_COMMENTS, f.diagnostics[0].reason);
  EXPECT_EQ ((place{1, 6, 6}), f.diagnostics[0].where);

  // With default settings neither warning is given.
  lex_fixture quiet;
  quiet.push ("/* a /* b */ // d \\\n e\n");
  quiet.lex_all ();
  EXPECT_TRUE (quiet.messages ().empty ());
}

TEST (Comments, BlockCommentsSpanLines)
{
  lex_fixture f;
  f.push ("a /* x\n y\n z */ b\nc");
  auto tokens = f.lex_all ();
  ASSERT_EQ (3u, tokens.size ());
  EXPECT_EQ ((place{3, 7, 7}), tokens[1].where);
  EXPECT_EQ (TOKEN_SPACE_BEFORE, tokens[1].flags);
  EXPECT_EQ ((place{4, 1, 1}), tokens[2].where);
}

TEST (Comments, UnterminatedComment)
{
  lex_fixture f;
  f.push ("a /* b\nc\n");
  // Everything after the unterminated opener is swallowed, "c" included.
  EXPECT_EQ ((strings{"NAME:a"}), f.kinds ());
  EXPECT_EQ ((strings{"error: unterminated comment"}), f.messages ());
  // The error points at the opener, column 3.
  EXPECT_EQ ((place{1, 3, 3}), f.diagnostics[0].where);
}

// One row of the C90 line-comment tests: the language, whether pedantic is set, the value for
// warn_c90_c99_compat (-1 or 1 in the rows), and the messages expected for one file.
struct line_comment_case
{
  int language;
  bool pedantic;
  int compat;
  strings messages;
};

// A row is named after its settings: the language as praxc's -std=
// names it (-x for assembler), "pedantic", and "compat" when the C90
// compatibility warning is asked for.  A test name holds no '+': "++" is
// written "xx" there.
std::string
line_comment_row (const line_comment_case &c)
{
  // The names are indexed by language value, and the static_assert ties their count to
  // CPP_LANG_ASM, so assembler, the value after the last, takes the name given below.
  static const char *const standards[]
    = {"ormel90",   "ormel99",        "ormel11",   "ormel17",   "ormel23",
       "c90",       "iso9899:199409", "c99",       "c11",       "c17",
       "c23",       "ormel++98",      "c++98",     "ormel++11", "c++11",
       "ormel++14", "c++14",          "ormel++17", "c++17",     "ormel++20",
       "c++20",     "ormel++23",      "c++23",     "ormel++26", "c++26"};
  static_assert (sizeof standards / sizeof *standards == CPP_LANG_ASM,
                 "a name for every language");
  std::string name
    = c.language == CPP_LANG_ASM ? "assembler-with-cpp" : standards[c.language];
  // Each "++" becomes "xx": "c++98" with pedantic set gives "cxx98 pedantic".
  for (size_t plus = name.find ("++"); plus != std::string::npos;
       plus = name.find ("++", plus))
    name.replace (plus, 2, "xx");
  return name + (c.pedantic ? " pedantic" : "")
         + (c.compat > 0 ? " compat" : "");
}

class LineComments : public ::testing::TestWithParam<line_comment_case>
{
};

// Two line comments in each of two files: the diagnostic comes once per
// file, followed by its note.
TEST_P (LineComments, ReportedOncePerFile)
{
  const line_comment_case &c = GetParam ();
  lex_fixture f (c.language);
  f.settings ().pedantic = c.pedantic;
  f.settings ().warn_c90_c99_compat = (signed char) c.compat;
  f.push ("a // one\nb // two\n");
  // The second buffer is on top, so it is lexed first and its tokens come before those of the
  // first.
  f.push ("c // three\nd // four\n");
  EXPECT_EQ ((strings{"NAME:c", "NAME:d", "NAME:a", "NAME:b"}), f.kinds ());
  // Each file reports once with its note, so the row's messages appear twice.
  strings twice = c.messages;
  twice.insert (twice.end (), c.messages.begin (), c.messages.end ());
  EXPECT_EQ (twice, f.messages ());
}

const char *const once_note
  = "note: (this will be reported only once per input file)";

// Strict C90 and C94 give an error; the compatibility warning replaces it; the ormel89 dialect
// reports only when pedantic or asked; C99 reports only with the compatibility warning; C++98
// never.
INSTANTIATE_NAMED_TEST_SUITE_P (
  line_comment_row, Table, LineComments,
  ::testing::Values (
    line_comment_case{
      CPP_LANG_C89,
      false,
      -1,
      {"error: C++ style comments are not allowed in ISO C90", once_note}},
    line_comment_case{
      CPP_LANG_C94,
      false,
      -1,
      {"error: C++ style comments are not allowed in ISO C90", once_note}},
    line_comment_case{
      CPP_LANG_C89,
      false,
      1,
      {"warning: C++ style comments are incompatible with C90", once_note}},
    line_comment_case{
      CPP_LANG_EXT_C89,
      true,
      -1,
      {"pedwarn: C++ style comments are not allowed in ISO C90", once_note}},
    line_comment_case{CPP_LANG_EXT_C89, false, -1, {}},
    line_comment_case{
      CPP_LANG_EXT_C89,
      false,
      1,
      {"warning: C++ style comments are incompatible with C90", once_note}},
    line_comment_case{
      CPP_LANG_C99,
      false,
      1,
      {"warning: C++ style comments are incompatible with C90", once_note}},
    line_comment_case{CPP_LANG_C99, true, -1, {}},
    line_comment_case{CPP_LANG_CXX98, false, 1, {}}));

TEST (Comments, C90LineCommentsInDirectivesSkippedGroupsAndSystemHeaders)
{
  lex_fixture f (CPP_LANG_C89);
  f.push ("a // b");
  f.prime ();
  f.pfile->lex.directive_mode = 1;
  // In a C90 directive "//" starts no comment and lexes as two '/' tokens.
  EXPECT_EQ ((strings{"NAME:a", "/", "/", "NAME:b"}), f.kinds ());
  f.pfile->lex.directive_mode = 0;

  lex_fixture g (CPP_LANG_C89);
  g.pfile->lex.skipping_group = 1;
  g.push ("a // b");
  // The same holds in a skipped group.
  EXPECT_EQ ((strings{"NAME:a", "/", "/", "NAME:b"}), g.kinds ());

  lex_fixture h (CPP_LANG_C89);
  // A system header takes the line comment as a comment and reports nothing.
  h.push ("a // b")->sysp = 1;
  EXPECT_EQ ((strings{"NAME:a"}), h.kinds ());
  EXPECT_TRUE (h.messages ().empty ());

  lex_fixture t (CPP_LANG_EXT_C17);
  t.settings ().traditional = 1;
  t.push ("a // b");
  // Traditional mode does not take "//" as a comment either.
  EXPECT_EQ ((strings{"NAME:a", "/", "/", "NAME:b"}), t.kinds ());
}

TEST (Comments, KeptAsTokensAndInTheTable)
{
  lex_fixture f;
  f.settings ().drop_comments = 0;
  f.pfile->lex.keep_comments = 1;
  f.push ("a /* b */ // c\nd");
  // With comments kept, each comment comes back as a token between the tokens around it.
  EXPECT_EQ ((strings{"NAME:a", "COMMENT:/* b */", "COMMENT:// c", "NAME:d"}),
             f.kinds ());
  // Kept comments are also stored in the instance's comment table, in input order.
  comment_table *table = cpp_get_comment_table (f.pfile);
  ASSERT_EQ (2u, table->count);
  EXPECT_EQ (256u, table->capacity);
  EXPECT_STREQ ("/* b */", table->entries[0].text);
  EXPECT_STREQ ("// c", table->entries[1].text);
  EXPECT_EQ (11, f.where (table->entries[1].location).first);
}

TEST (Comments, LineCommentsInDirectivesAreKeptAsBlockComments)
{
  lex_fixture f;
  f.settings ().drop_comments = 0;
  f.pfile->lex.keep_comments = 1;
  f.push ("// a */ b\n");
  f.prime ();
  f.pfile->lex.directive_mode = 1;
  EXPECT_EQ ((strings{"COMMENT:/* a *| b*/"}), f.kinds ());
  f.pfile->lex.directive_mode = 0;

  lex_fixture g;
  g.settings ().drop_comments = 0;
  g.pfile->lex.keep_comments = 1;
  // The same rewriting applies while macro arguments are being collected.
  g.pfile->lex.collecting_arguments = 2;
  g.push ("/// x/\n");
  EXPECT_EQ ((strings{"COMMENT:/*| x|*/"}), g.kinds ());
}

TEST (Comments, TheCommentHookSeesEveryComment)
{
  // Static so the lambda, which captures nothing, can reach it from inside the hook.
  static std::vector<std::string> seen;
  seen.clear ();
  lex_fixture f;
  f.pfile->hooks.on_comment = [] (cpp_instance *, location_t,
                                  const unsigned char *text, size_t length) {
    seen.push_back (std::string ((const char *) text, length));
  };
  f.push ("a /* b */ c // d\n");
  f.lex_all ();
  // The hook gets each comment's text, both kinds, whether or not comments are kept.
  EXPECT_EQ ((strings{"/* b */", "// d"}), seen);
}

// ---------------------------------------------------------------------------
// Fall-through comments.

struct fallthrough_case
{
  // One recognition row: the fall-through level, the comment text between its markers, and whether
  // it counts as a fall-through mark.
  int level;
  const char *comment; // between the comment markers
  bool marks;
};

// A row is named after its level and comment.
std::string
fallthrough_row (const fallthrough_case &c)
{
  return "level " + std::to_string (c.level) + " " + c.comment;
}

class Fallthrough : public ::testing::TestWithParam<fallthrough_case>
{
};

TEST_P (Fallthrough, Recognition)
{
  const fallthrough_case &c = GetParam ();
  const unsigned char *text = (const unsigned char *) c.comment;
  // The text is given without its comment markers, as a begin and end pointer.
  EXPECT_EQ (c.marks,
             fallthrough_comment_p (c.level, text, text + strlen (c.comment)))
    << c.level << " \"" << c.comment << "\"";
}

// Levels 0 and 5 mark nothing and level 1 marks any comment, empty included; level 2 finds a
// fall-through phrase anywhere in any case; levels 3 and 4 accept the lint forms; level 4 takes
// only capitals otherwise, and level 3 adds mixed-case forms and "else" or "intentional" prefixes
// whose case must match the rest.
INSTANTIATE_NAMED_TEST_SUITE_P (
  fallthrough_row, Levels, Fallthrough,
  ::testing::Values (
    fallthrough_case{0, " FALLTHRU ", false},
    fallthrough_case{1, " anything ", true}, fallthrough_case{1, "", true},
    fallthrough_case{5, " FALLTHRU ", false},
    // Level 2: anywhere, any case.
    fallthrough_case{2, " and then it falls through to the next", true},
    fallthrough_case{2, "FALL-THRU", true},
    fallthrough_case{2, "fall - - thr", false},
    fallthrough_case{2, "xx falls thru", true},
    fallthrough_case{2, "fallthru", true},
    fallthrough_case{2, "fallthr", false},
    fallthrough_case{2, "no mark here", false},
    // Levels 3 and 4: the lint forms.
    fallthrough_case{3, "-fallthrough", true},
    fallthrough_case{4, "-fallthrough", true},
    fallthrough_case{3, "-fallthrough ", false},
    fallthrough_case{3, "@fallthrough@", true},
    fallthrough_case{3, "lint -fallthrough \t", true},
    fallthrough_case{3, "lint -fallthrough x", false},
    fallthrough_case{3, "lintx", false},
    // Level 4: only the capitals.
    fallthrough_case{4, " FALLTHRU ", true},
    fallthrough_case{4, "\tFALLTHROUGH", true},
    fallthrough_case{4, " fall through ", false},
    fallthrough_case{4, " FALLTHRU.", false},
    // Level 3.
    fallthrough_case{3, " FALLTHRU ", true},
    fallthrough_case{3, " FALL THROUGH ", true},
    fallthrough_case{3, " FALLS THRU ", true},
    fallthrough_case{3, " FALL-THROUGH ", true},
    fallthrough_case{3, " Fall through. ", true},
    fallthrough_case{3, " Falls Through ", true},
    fallthrough_case{3, " Fall-thru ", true},
    fallthrough_case{3, " Fallthrough ", true},
    fallthrough_case{3, " FallThrough ", false},
    fallthrough_case{3, " fall through ", true},
    fallthrough_case{3, " falls thru!!", true},
    fallthrough_case{3, " fallthrough - into the default case", true},
    fallthrough_case{3, " fallthrough into the default case", false},
    fallthrough_case{3, "...!fall-thru", true},
    fallthrough_case{3, " Else, fall through.", true},
    fallthrough_case{3, " else fall through", true},
    fallthrough_case{3, " else Fall through", false},
    fallthrough_case{3, " else, FALLTHRU", false},
    fallthrough_case{3, " ELSE FALLTHRU", true},
    fallthrough_case{3, " ELSE Fallthru", false},
    fallthrough_case{3, " Else FALLTHRU", true},
    fallthrough_case{3, " elsefall through", false},
    fallthrough_case{3, " intentional fall through", true},
    fallthrough_case{3, " Intentionally fall through", true},
    fallthrough_case{3, " intentionally Fall through", false},
    fallthrough_case{3, " INTENTIONALLY FALLTHRU", true},
    fallthrough_case{3, " INTENTIONAL Fallthru", false},
    fallthrough_case{3, " Intentional FALLTHROUGH", true},
    fallthrough_case{3, " fall", false}, fallthrough_case{3, "", false}));

TEST (Fallthrough, MarksTheNextIdentifier)
{
  lex_fixture f;
  f.settings ().fallthrough_level = 3;
  f.push (
    "a /* FALLTHRU */ b\nc // Else, fall through.\nd /* FallThrough */ e\n");
  auto tokens = f.lex_all ();
  ASSERT_EQ (5u, tokens.size ());
  EXPECT_FALSE (tokens[0].flags & TOKEN_AFTER_FALLTHROUGH);
  EXPECT_TRUE (tokens[1].flags & TOKEN_AFTER_FALLTHROUGH);
  EXPECT_FALSE (tokens[2].flags & TOKEN_AFTER_FALLTHROUGH);
  EXPECT_TRUE (tokens[3].flags & TOKEN_AFTER_FALLTHROUGH);
  EXPECT_FALSE (tokens[4].flags & TOKEN_AFTER_FALLTHROUGH);
}

TEST (Fallthrough, KeptCommentsCarryTheMark)
{
  lex_fixture f;
  f.settings ().fallthrough_level = 4;
  f.settings ().drop_comments = 0;
  f.pfile->lex.keep_comments = 1;
  f.push ("/* FALLTHROUGH */ x");
  auto tokens = f.lex_all ();
  ASSERT_EQ (2u, tokens.size ());
  // A kept comment token carries the mark itself, and the token after it does not.
  EXPECT_TRUE (tokens[0].flags & TOKEN_AFTER_FALLTHROUGH);
  EXPECT_FALSE (tokens[1].flags & TOKEN_AFTER_FALLTHROUGH);
}

// ---------------------------------------------------------------------------
// NUL characters and bytes that are not UTF-8.

TEST (StrayBytes, NulCharactersAreWhiteSpace)
{
  lex_fixture f;
  // Two runs of NUL bytes give two warnings, one per run; the NULs count as white space before
  // "b".
  f.push (std::string ("a\0\0b \0 c", 8));
  auto tokens = f.lex_all ();
  ASSERT_EQ (3u, tokens.size ());
  EXPECT_EQ (TOKEN_SPACE_BEFORE, tokens[1].flags);
  EXPECT_EQ ((strings{"warning: null character(s) ignored",
                      "warning: null character(s) ignored"}),
             f.messages ());
  // The NUL message asks for its source to be escaped.
  EXPECT_TRUE (f.diagnostics[0].escaped);
}

TEST (StrayBytes, FormFeedInADirectiveIsPedantic)
{
  lex_fixture f;
  f.settings ().pedantic = 1;
  // Form feeds and vertical tabs are white space between the names; pedantic mode reports each one
  // inside a directive.
  f.push ("a\fb\vc\fd");
  f.prime ();
  f.pfile->lex.directive_mode = 1;
  f.lex_all ();
  EXPECT_EQ ((strings{"pedwarn: form feed in preprocessing directive",
                      "pedwarn: vertical tab in preprocessing directive",
                      "pedwarn: form feed in preprocessing directive"}),
             f.messages ());
  ASSERT_EQ (3u, f.diagnostics.size ());
  // The first form feed sits at column 2.
  EXPECT_EQ (2, f.diagnostics[0].where.first);
  f.pfile->lex.directive_mode = 0;
}

// One invalid-UTF-8 row: the input, its tokens with or without the warning, and the messages with
// warn_invalid_utf8 set to 1.
struct utf8_case
{
  const char *text;
  strings tokens;
  strings messages; // with warn_invalid_utf8 1
};

class InvalidUtf8 : public ::testing::TestWithParam<utf8_case>
{
};

TEST_P (InvalidUtf8, StrayBytes)
{
  const utf8_case &c = GetParam ();
  lex_fixture quiet (CPP_LANG_EXT_C17);
  quiet.push (c.text);
  EXPECT_EQ (c.tokens, quiet.kinds ());
  // Without the setting the same bytes lex the same way and give no message.
  EXPECT_TRUE (quiet.messages ().empty ());

  lex_fixture f (CPP_LANG_EXT_C17);
  f.settings ().warn_invalid_utf8 = 1;
  f.push (c.text);
  EXPECT_EQ (c.tokens, f.kinds ());
  EXPECT_EQ (c.messages, f.messages ());
  for (const recorded_message &m : f.diagnostics)
    EXPECT_EQ (CPP_WARN_INVALID_UTF8, m.reason);
}

INSTANTIATE_NAMED_TEST_SUITE_P (
  &utf8_case::text, Table, InvalidUtf8,
  ::testing::Values (
    utf8_case{
      "\x80", {"OTHER:\x80"}, {"warning: invalid UTF-8 character <80>"}},
    utf8_case{
      "\xc3(", {"OTHER:\xc3", "("}, {"warning: invalid UTF-8 character <c3>"}},
    // The report covers the two bytes; the continuation byte is not
    // reported again.
    utf8_case{"\xe2\x82x",
              {"OTHER:\xe2", "OTHER:\x82", "NAME:x"},
              {"warning: invalid UTF-8 character <e2><82>"}},
    utf8_case{"\xf0\x9f\x98 \xbf",
              {"OTHER:\xf0", "OTHER:\x9f", "OTHER:\x98", "OTHER:\xbf"},
              {"warning: invalid UTF-8 character <f0><9f><98>",
               "warning: invalid UTF-8 character <bf>"}},
    // Overlong forms and surrogates are not UTF-8.
    utf8_case{"\xc0\x80",
              {"OTHER:\xc0", "OTHER:\x80"},
              {"warning: invalid UTF-8 character <c0><80>"}},
    utf8_case{"\xed\xa0\x80",
              {"OTHER:\xed", "OTHER:\xa0", "OTHER:\x80"},
              {"warning: invalid UTF-8 character <ed><a0><80>"}},
    // Beyond U+10FFFF: one token, reported.
    utf8_case{"\xf4\x90\x80\x80",
              {"OTHER:\xf4\x90\x80\x80"},
              {"warning: invalid UTF-8 character <f4><90><80><80>"}},
    // Valid characters that are not identifier characters in C.
    utf8_case{
      "\xc2\xa0\xe2\x88\x92", {"OTHER:\xc2\xa0", "OTHER:\xe2\x88\x92"}, {}}));

TEST (StrayBytes, InvalidUtf8InCommentsAndLiterals)
{
  lex_fixture f;
  f.settings ().warn_invalid_utf8 = 1;
  // Bad bytes are reported in comments, strings and character constants alike, while the valid é
  // next to them is not; the tokens are those of the literals alone.
  f.push ("/* \xff \xc3\xa9 */ // \xe2\x82\n\"\x80\xc3\xa9\" 'a\xc3'");
  EXPECT_EQ ((strings{"STRING:\"\x80\xc3\xa9\"", "CHAR:'a\xc3'"}), f.kinds ());
  EXPECT_EQ ((strings{"warning: invalid UTF-8 character <ff>",
                      "warning: invalid UTF-8 character <e2><82>",
                      "warning: invalid UTF-8 character <80>",
                      "warning: invalid UTF-8 character <c3>"}),
             f.messages ());
  // Columns count from 1, as every column shown: the bad byte is the
  // line's fourth.
  EXPECT_EQ (4, f.diagnostics[0].where.first);
  EXPECT_EQ (1, f.diagnostics[1].where.line);
  EXPECT_EQ (2, f.diagnostics[2].where.line);
}

TEST (StrayBytes, PedanticInvalidUtf8)
{
  lex_fixture f;
  // With 2 and pedantic set the message comes as a pedwarn.
  f.settings ().warn_invalid_utf8 = 2;
  f.settings ().pedantic = 1;
  f.push ("\x80");
  f.lex_all ();
  EXPECT_EQ ((strings{"pedwarn: invalid UTF-8 character <80>"}), f.messages ());
}

TEST (StrayBytes, BinaryInputIsLexedToTheEnd)
{
  std::string text;
  // 4096 bytes made from a fixed formula, the same on every run.
  for (int i = 0; i < 4096; i++)
    text.push_back ((char) ((i * 7919) >> 3));
  lex_fixture f (CPP_LANG_CXX23);
  f.settings ().warn_invalid_utf8 = 1;
  f.settings ().warn_bidi = 7;
  f.settings ().warn_comment_in_comment = 1;
  f.push (text);
  f.lex_all ();
  // The buffer has been popped, so lexing got through to the end of the bytes.
  EXPECT_EQ (nullptr, f.pfile->buffers);
}

} // namespace

namespace
{

// ---------------------------------------------------------------------------
// Printing tokens: a line break before each token that starts a line, a
// blank where the token had white space before it or where the two
// tokens' spellings would run together.  Lexing the printed text must give
// the same tokens back.

std::string
print_tokens (int language, const std::string &text, strings *tokens)
{
  // Lexes TEXT, appends each token's description to TOKENS, and returns the spellings joined: a
  // line break before a token that starts a line, else a blank where the token had white space
  // before it or where tokens_need_space says the two would run together.
  lex_fixture f (language);
  f.settings ().warn_dollar_signs = 0;
  check_settings (f.pfile);
  f.push (text);
  std::string out;
  // The zeroed token stands before the first one but is never compared, since the first token gets
  // no separator.
  lexed_token previous = {};
  bool first = true;
  for (int guard = 0; guard < 100000; guard++)
    {
      const lexed_token *t = cpp_lex_one_token (f.pfile);
      if (t->type == CPP_EOF)
        break;
      if (!first)
        {
          if (t->flags & TOKEN_LINE_START)
            out += "\n";
          else if ((t->flags & TOKEN_SPACE_BEFORE)
                   || tokens_need_space (f.pfile, &previous, t))
            out += " ";
        }
      lexed_token_view v = f.view (t);
      out += v.spelling;
      tokens->push_back (lex_fixture::describe (v));
      // The previous token is kept as a copy, because the lexer may reuse a run's slots once a new
      // line starts.
      previous = *t;
      first = false;
    }
  return out;
}

TEST (Printing, PrintedTokensLexTheSame)
{
  static const char *const fragments[]
    = {"+",  "-",        "=", "<",  ">",  ":",   "%",    ".", "&",  "|",
       "#",  "/",        "*", "!",  "1",  "0x",  "e",    "p", "'",  "a",
       "u8", "L",        "R", "\"", "\\", "$",   "(",    ")", "_s", "?",
       "@",  "\xc3\xa9", " ", "\n", "9",  "'b'", "\"c\""};
  // A fixed seed gives the same 3000 inputs on every run.
  std::mt19937 random (20240611);
  const int languages[] = {CPP_LANG_EXT_C17, CPP_LANG_C89,   CPP_LANG_CXX11,
                           CPP_LANG_CXX20,   CPP_LANG_CXX98, CPP_LANG_EXT_C23};
  for (int i = 0; i < 3000; i++)
    {
      std::string text;
      // Each input joins 1 to 12 fragments, in a language picked from the six below.
      int n = 1 + (int) (random () % 12);
      for (int k = 0; k < n; k++)
        text += fragments[random () % (sizeof fragments / sizeof fragments[0])];
      int language
        = languages[random () % (sizeof languages / sizeof languages[0])];
      strings first, second;
      std::string printed = print_tokens (language, text, &first);
      // A stray backslash printed last on a line would splice the lines
      // when read again: no spacing can keep it (the printer's concern).
      if (!printed.empty () && printed.back () == '\\')
        continue;
      // Any backslash-newline in the printed text would splice lines when lexed again, so such
      // inputs are skipped too.
      if (printed.find ("\\\n") != std::string::npos)
        continue;
      print_tokens (language, printed, &second);
      // Lexing the printed text must give back the same kinds and spellings as lexing the input.
      EXPECT_EQ (first, second) << "language " << language << ": \"" << text
                                << "\" printed as \"" << printed << "\"";
    }
}

} // namespace
