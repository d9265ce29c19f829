// Tests of the regular-expression engine: syntax and error codes, matching
// semantics through each interface, limits, allocation failure, and the
// differential fixtures generated with Python's `re` (gen_cases.py).
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "utility/regex.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size);

namespace
{

const std::string kDir = std::string (TOVRA_SOURCE_DIR) + "/tests/regex/";

// A compiled POSIX pattern that frees itself.
struct compiled
{
  regex_pattern re;
  int code;
  compiled (const char *text, int cflags)
  {
    memset (&re, 0, sizeof re);
    code = posix_regex_compile (&re, text, cflags);
  }
  ~compiled () { posix_regex_free (&re); }
};

struct span
{
  int start, end;
  bool
  operator== (const span &o) const
  {
    return start == o.start && end == o.end;
  }
};

std::ostream &
operator<< (std::ostream &os, const span &s)
{
  return os << "{" << s.start << ", " << s.end << "}";
}

constexpr int E = REGEX_COMPILE_EXTENDED;
constexpr int I = REGEX_COMPILE_ICASE;
constexpr int NL = REGEX_COMPILE_NEWLINE;

TEST (RegexPosix, DriverVersionPattern)
{
  compiled c ("^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$",
              E | REGEX_COMPILE_NOSUB);
  ASSERT_EQ (c.code, 0);
  struct
  {
    const char *text;
    bool ok;
  } cases[]
    = {{"14.0.1", true}, {"0", true},   {"10.20", true}, {"01.2", false},
       {"1..2", false},  {"1.", false}, {"", false},     {"a1", false},
       {"1.02", false},  {".1", false}};
  for (const auto &t : cases)
    EXPECT_EQ (posix_regex_execute (&c.re, t.text, 0, nullptr, 0) == 0, t.ok)
      << t.text;
}

TEST (RegexPosix, CompileErrors)
{
  struct
  {
    int cflags;
    const char *pattern;
    int code;
  } cases[] = {
    {0, "\\(a", REGEX_EPAREN},
    {0, "a\\)", REGEX_EPAREN}, // "unmatched )" is reported as 8 here
    {E, "(a", REGEX_EPAREN},
    {E, "a)", REGEX_OK}, // an ordinary character in extended syntax
    {E, "((a)|b", REGEX_EPAREN},
    {0, "[z-a]", REGEX_ERANGE},
    {E, "[z-a]", REGEX_ERANGE},
    {E | I, "[Z-a]",
     REGEX_OK}, // valid as written; case folding does not reverse it
    {E, "a{32768}", REGEX_BADBR},
    {E, "a{1,32768}", REGEX_BADBR},
    {E, "a{32767}", REGEX_OK},
    {E, "a{3,2}", REGEX_BADBR},
    {E, "a{x}", REGEX_BADBR},
    {E, "a{}", REGEX_BADBR},
    {0, "a\\{2,1\\}", REGEX_BADBR},
    {0, "a\\{1}", REGEX_BADBR},
    {E, "a{1", REGEX_EBRACE},
    {E, "a{1,", REGEX_EBRACE},
    {0, "a\\{1", REGEX_EBRACE},
    {E, "[a", REGEX_EBRACK},
    {E, "[]", REGEX_EBRACK},
    {E, "[[:alpha:]", REGEX_EBRACK},
    {E, "a\\", REGEX_EESCAPE},
    {E, "\\1", REGEX_ESUBREG},
    {0, "\\(a\\)\\2", REGEX_ESUBREG},
    {E, "[[:nope:]]", REGEX_ECTYPE},
    {E, "[[.ab.]]", REGEX_ECOLLATE},
    {E, "[[=a=]b]", REGEX_OK},
    {E, "*a", REGEX_BADRPT},
    {E, "a|*b", REGEX_BADRPT},
    {E, "(+a)", REGEX_BADRPT},
    {E, "{1}a", REGEX_BADRPT},
    {E, "^*", REGEX_BADRPT},
    {0, "*a", REGEX_OK}, // ordinary star at the start of a basic pattern
    {0, "\\(*a\\)", REGEX_OK},
    {E, "[[:alpha:]-z]", REGEX_ERANGE},
  };
  for (const auto &t : cases)
    {
      compiled c (t.pattern, t.cflags);
      EXPECT_EQ (c.code, t.code) << t.pattern << " flags " << t.cflags;
    }
}

TEST (RegexPosix, CountedInterfaceKeepsUnmatchedParenCode)
{
  unsigned long old = regex_set_syntax (REGEX_SYNTAX_POSIX_BASIC);
  regex_pattern re;
  memset (&re, 0, sizeof re);
  EXPECT_STREQ (regex_compile_pattern ("a\\)", 3, &re), "Unmatched ) or \\)");
  EXPECT_STREQ (regex_compile_pattern ("a\\(", 3, &re), "Unmatched ( or \\(");
  EXPECT_EQ (regex_compile_pattern ("a\\(b\\)", 6, &re), nullptr);
  EXPECT_EQ (regex_set_syntax (old), REGEX_SYNTAX_POSIX_BASIC);
  posix_regex_free (&re);
}

TEST (RegexPosix, ErrorTextTruncation)
{
  char buf[64];
  memset (buf, 'x', sizeof buf);
  EXPECT_EQ (posix_regex_error_text (REGEX_BADBR, nullptr, buf, 8), 24u);
  EXPECT_STREQ (buf, "Invalid");
  EXPECT_EQ (buf[8], 'x'); // nothing written past the size

  memset (buf, 'x', sizeof buf);
  EXPECT_EQ (posix_regex_error_text (REGEX_BADBR, nullptr, buf, 0), 24u);
  EXPECT_EQ (buf[0], 'x');

  EXPECT_EQ (posix_regex_error_text (REGEX_BADBR, nullptr, buf, 24), 24u);
  EXPECT_STREQ (buf, "Invalid content of \\{\\}");
  EXPECT_EQ (posix_regex_error_text (REGEX_BADBR, nullptr, buf, 1), 24u);
  EXPECT_STREQ (buf, "");

  for (int code = 0; code <= 16; ++code)
    {
      EXPECT_EQ (posix_regex_error_text (code, nullptr, buf, sizeof buf),
                 strlen (regex_error_messages[code]) + 1);
      EXPECT_STREQ (buf, regex_error_messages[code]);
    }
  EXPECT_STREQ (regex_error_messages[REGEX_EPAREN], "Unmatched ( or \\(");
  EXPECT_STREQ (regex_error_messages[REGEX_ESPACE], "Memory exhausted");
}

TEST (RegexPosixDeathTest, ErrorTextRejectsCodesOutOfRange)
{
  char buf[8];
  EXPECT_DEATH (posix_regex_error_text (17, nullptr, buf, sizeof buf),
                "posix_regex_error_text");
  EXPECT_DEATH (posix_regex_error_text (-1, nullptr, buf, sizeof buf),
                "posix_regex_error_text");
}

TEST (RegexPosix, MatchSemantics)
{
  struct
  {
    int cflags;
    const char *pattern;
    const char *subject;
    std::vector<span> want; // empty: no match
    int eflags;
  } cases[] = {
    // Leftmost, then longest.
    {E, "a|ab", "ab", {{0, 2}, {-1, -1}}, 0},
    {E, "a|ab", "xxab", {{2, 4}, {-1, -1}}, 0},
    {E, "(a|ab)(c|bcd)", "abcd", {{0, 4}, {0, 1}, {1, 4}}, 0},
    {E, "x*", "axx", {{0, 0}}, 0},
    // Groups that took no part are -1, and so are registers past the groups.
    {E, "(a)|b", "b", {{0, 1}, {-1, -1}, {-1, -1}}, 0},
    {E, "(a)|(b)", "b", {{0, 1}, {-1, -1}, {0, 1}}, 0},
    {E, "(a*)*", "b", {{0, 0}, {0, 0}}, 0},
    {E, "(a|b)*", "abb", {{0, 3}, {2, 3}}, 0},
    {E, "(a){0}b", "ab", {{1, 2}, {-1, -1}}, 0},
    // Case-insensitive.
    {E | I, "A", "a", {{0, 1}}, 0},
    {E | I, "a", "A", {{0, 1}}, 0},
    {E | I, "[a-c]+", "xAbC", {{1, 4}}, 0},
    {E | I, "[^a]", "Ab", {{1, 2}}, 0},
    {E | I, "[[:upper:]]+", "aB", {{0, 2}}, 0},
    {E | I, "(a)\\1", "aA", {{0, 2}, {0, 1}}, 0},
    // Anchors and line flags.
    {E, "^a", "ba", {}, 0},
    {E, "a$", "ab", {}, 0},
    {E, "^a", "a", {}, REGEX_EXEC_NOTBOL},
    {E, "a$", "a", {}, REGEX_EXEC_NOTEOL},
    {E, "^b", "a\nb", {}, 0},
    {E | NL, "^b", "a\nb", {{2, 3}}, 0},
    {E | NL, "a$", "a\nb", {{0, 1}}, 0},
    {E | NL, "a.b", "a\nb", {}, 0},
    {E, "a.b", "a\nb", {{0, 3}}, 0},
    {E | NL, "a[^x]b", "a\nb", {}, 0},
    {E, "a[^x]b", "a\nb", {{0, 3}}, 0},
    {0,
     "a^b",
     "a^b",
     {{0, 3}},
     0}, // not at the start of a basic pattern: ordinary
    {0, "a$b", "a$b", {{0, 3}}, 0},
    {0, "\\(^a\\)", "a", {{0, 1}, {0, 1}}, 0},
    {E, "a^b", "a^b", {}, 0}, // an anchor anywhere in extended syntax
    // Bracket expressions.
    {E, "[[:digit:]]+", "ab123c", {{2, 5}}, 0},
    {E, "[[:alpha:][:digit:]]+", "-a1b-", {{1, 4}}, 0},
    {E, "[^[:space:]]+", "  ab ", {{2, 4}}, 0},
    {E, "[]a]+", "x]a]", {{1, 4}}, 0},
    {E, "[^]a]", "]ab", {{2, 3}}, 0},
    {E, "[a-]+", "x-a-", {{1, 4}}, 0},
    {E, "[\\n]+", "\\n", {{0, 2}}, 0}, // a backslash is an ordinary member
    {E, "[[.-.]a]+", "-a", {{0, 2}}, 0},
    {E, "[[=b=]]", "abc", {{1, 2}}, 0},
    {E,
     "[[:alpha:]",
     "",
     {},
     0}, // (compile error checked elsewhere; skipped below)
    // Back references.
    {0, "\\(a*\\)b\\1", "aabaa", {{0, 5}, {0, 2}}, 0},
    {0, "\\(a*\\)b\\1$", "aaba", {{1, 4}, {1, 2}}, 0},
    {E, "(a|b)\\1", "abba", {{1, 3}, {1, 2}}, 0},
    {0,
     "\\(a\\1\\)",
     "a1",
     {{0, 2}, {0, 2}},
     0}, // reference to an open group: a digit
    // Repetition.
    {E, "a{2,3}", "aaaa", {{0, 3}}, 0},
    {E, "a{2,}", "aaaaa", {{0, 5}}, 0},
    {E, "(ab){2}", "ababab", {{0, 4}, {2, 4}}, 0},
    {E, "(a|b){2,3}c", "ababc", {{1, 5}, {3, 4}}, 0},
    {0, "a\\{2\\}", "aaa", {{0, 2}}, 0},
    {0, "a\\+b\\?", "aab", {{0, 3}}, 0},
    {0, "a+", "a+", {{0, 2}}, 0}, // plain + is ordinary in basic syntax
    {E, "a\\+", "a+", {{0, 2}}, 0},
    // An empty extra pass does not replace the group's last real one.
    {E, "(a*)+b", "aab", {{0, 3}, {0, 2}}, 0},
    {E, "(a*){2,4}", "aaa", {{0, 3}, {3, 3}}, 0},
    // Counts too large to write out as copies run on counters.
    {E, "a{17,20}", "aaaaaaaaaaaaaaaaaaaaaaaaa", {{0, 20}}, 0},
    {E, "a{18}b", "aaaaaaaaaaaaaaaaab aaaaaaaaaaaaaaaaaab", {{19, 38}}, 0},
    {E, "(a|bc){17,}d", "aaaaaaaaaaaaaaaaaabcd", {{0, 21}, {18, 20}}, 0},
    {E, "(a*){17,18}b", "aab", {{0, 3}, {2, 2}}, 0},
    {E, "(ab){0,17}", "ababx", {{0, 4}, {2, 4}}, 0},
    {E, "((a){2}b){17}", "aab", {}, 0},
    {E, "()+", "x", {{0, 0}, {0, 0}}, 0},
    // Alternation in basic syntax, and the extra operators.
    {0, "ab\\|cd", "xcd", {{1, 3}}, 0},
    {E, "\\w+", "  ab_1 ", {{2, 6}}, 0},
    {E, "\\W+", "ab, c", {{2, 4}}, 0},
    {E, "\\bc", "abc c", {{4, 5}}, 0},
    {E, "a\\B.", "ab a", {{0, 2}}, 0},
    {E, "\\<b", "ab b", {{3, 4}}, 0},
    {E, "b\\>", "ba b", {{3, 4}}, 0},
    {E, "\\`a", "aa", {{0, 1}}, 0},
    {E, "a\\'", "aa", {{1, 2}}, 0},
    {E, "\\`b", "ab", {}, 0},
    {E, "a)", "xa)", {{1, 3}}, 0},
  };
  for (const auto &t : cases)
    {
      compiled c (t.pattern, t.cflags);
      if (c.code != 0)
        continue;
      size_t n = t.want.empty () ? 3 : t.want.size ();
      std::vector<regex_submatch> m (n);
      int r = posix_regex_execute (&c.re, t.subject, n, m.data (), t.eflags);
      if (t.want.empty ())
        {
          EXPECT_EQ (r, REGEX_NOMATCH) << t.pattern << " on " << t.subject;
          continue;
        }
      ASSERT_EQ (r, 0) << t.pattern << " on " << t.subject;
      for (size_t i = 0; i < n; ++i)
        EXPECT_EQ ((span{m[i].start, m[i].end}), t.want[i])
          << t.pattern << " on " << t.subject << " register " << i;
    }
}

TEST (RegexPosix, NoSubAndZeroRegisters)
{
  compiled c ("(b)", E | REGEX_COMPILE_NOSUB);
  regex_submatch m[2] = {{7, 7}, {7, 7}};
  EXPECT_EQ (posix_regex_execute (&c.re, "abc", 2, m, 0), 0);
  EXPECT_EQ (m[0].start, 7); // without sub-matches nothing is written
  EXPECT_EQ (posix_regex_execute (&c.re, "ac", 2, m, 0), REGEX_NOMATCH);
  compiled d ("(b)", E);
  EXPECT_EQ (posix_regex_execute (&d.re, "abc", 0, nullptr, 0), 0);
}

TEST (RegexPosix, MoreGroupsThanRecorded)
{
  // Groups past 255 only group; their registers stay -1.
  std::string pattern;
  for (int i = 0; i < 300; ++i)
    pattern += "(a)";
  std::string subject (300, 'a');
  compiled c (pattern.c_str (), E);
  ASSERT_EQ (c.code, 0);
  EXPECT_EQ (c.re.group_count, 300u);
  std::vector<regex_submatch> m (302);
  ASSERT_EQ (
    posix_regex_execute (&c.re, subject.c_str (), m.size (), m.data (), 0), 0);
  EXPECT_EQ ((span{m[0].start, m[0].end}), (span{0, 300}));
  EXPECT_EQ ((span{m[255].start, m[255].end}), (span{254, 255}));
  EXPECT_EQ ((span{m[256].start, m[256].end}), (span{-1, -1}));
  EXPECT_EQ ((span{m[301].start, m[301].end}), (span{-1, -1}));
}

// ---------------------------------------------------------------------------
// The counted interface.

struct counted
{
  regex_pattern re;
  char fastmap[256];
  const char *error;
  counted (const char *text, unsigned long syntax, bool with_fastmap = true)
  {
    memset (&re, 0, sizeof re);
    if (with_fastmap)
      re.fastmap = fastmap;
    unsigned long old = regex_set_syntax (syntax);
    error = regex_compile_pattern (text, strlen (text), &re);
    regex_set_syntax (old);
  }
  ~counted ()
  {
    re.fastmap = nullptr; // ours, not the heap's
    posix_regex_free (&re);
  }
};

TEST (RegexCounted, SearchRangesAndMatch)
{
  for (bool fm : {true, false})
    {
      counted c ("b+", REGEX_SYNTAX_POSIX_EXTENDED, fm);
      ASSERT_EQ (c.error, nullptr);
      const char *s = "abbcab";
      EXPECT_EQ (regex_search (&c.re, s, 6, 0, 6, nullptr), 1);
      EXPECT_EQ (regex_search (&c.re, s, 6, 3, 3, nullptr), 5);
      EXPECT_EQ (regex_search (&c.re, s, 6, 3, 1, nullptr),
                 -1); // candidates 3 and 4
      EXPECT_EQ (regex_search (&c.re, s, 6, 6, -6, nullptr),
                 5); // backward from the end
      EXPECT_EQ (regex_search (&c.re, s, 6, 4, -4, nullptr), 2);
      EXPECT_EQ (regex_search (&c.re, s, 6, 0, 100, nullptr),
                 1); // range clipped
      EXPECT_EQ (regex_search (&c.re, s, 6, 7, 0, nullptr), -1);
      EXPECT_EQ (regex_search (&c.re, s, 6, -1, 3, nullptr), -1);
      EXPECT_EQ (regex_match (&c.re, s, 6, 1, nullptr), 2);
      EXPECT_EQ (regex_match (&c.re, s, 6, 0, nullptr), -1);
    }
}

TEST (RegexCounted, StartAnchoredProgramsTryOnlyPositionZero)
{
  counted c ("\\`ab", REGEX_SYNTAX_POSIX_EXTENDED);
  EXPECT_EQ (regex_search (&c.re, "abab", 4, 0, 4, nullptr), 0);
  EXPECT_EQ (regex_search (&c.re, "abab", 4, 2, 2, nullptr), -1);
  EXPECT_EQ (regex_search (&c.re, "abab", 4, 3, -3, nullptr), 0);
  counted d ("\\`b", REGEX_SYNTAX_POSIX_EXTENDED);
  EXPECT_EQ (regex_search (&d.re, "ab", 2, 0, 2, nullptr), -1);
}

TEST (RegexCounted, TwoStringsActAsOne)
{
  counted c ("c(d+)e$", REGEX_SYNTAX_POSIX_EXTENDED);
  regex_registers regs = {0, nullptr, nullptr};
  const char *whole = "abcdddef";
  // A match that crosses the join of "abcd" and "dde".
  EXPECT_EQ (regex_search_two (&c.re, "abcd", 4, "dde", 3, 0, 7, &regs, 7), 2);
  ASSERT_GE (regs.count, 3u);
  EXPECT_EQ (regs.starts[0], 2);
  EXPECT_EQ (regs.ends[0], 7);
  EXPECT_EQ (regs.starts[1], 3);
  EXPECT_EQ (regs.ends[1], 6);
  EXPECT_EQ (regex_match_two (&c.re, "abcd", 4, "dde", 3, 2, nullptr, 7), 5);
  // STOP ends the subject early, for `$` too.
  EXPECT_EQ (regex_search_two (&c.re, nullptr, 0, whole, 8, 0, 8, nullptr, 8),
             -1);
  EXPECT_EQ (regex_search_two (&c.re, nullptr, 0, whole, 8, 0, 8, nullptr, 7),
             2);
  EXPECT_EQ (regex_match_two (&c.re, whole, 8, nullptr, 0, 2, nullptr, 7), 5);
  free (regs.starts);
  free (regs.ends);
}

TEST (RegexCounted, RegisterModes)
{
  counted c ("(a)(b)?", REGEX_SYNTAX_POSIX_EXTENDED);
  // Allocate: at least 30 entries, then the mode is reallocate.
  regex_registers regs = {0, nullptr, nullptr};
  ASSERT_EQ (regex_search (&c.re, "xa", 2, 0, 2, &regs), 1);
  EXPECT_EQ (regs.count, 30u);
  EXPECT_EQ ((c.re.flags & REGEX_FLAG_REGS_MASK) >> 1, REGEX_REGS_REALLOCATE);
  EXPECT_EQ (regs.starts[1], 1);
  EXPECT_EQ (regs.starts[2], -1);
  EXPECT_EQ (regs.starts[29], -1);
  free (regs.starts);
  free (regs.ends);

  // Caller's arrays, too small: grown to groups + 2.
  int *starts = static_cast<int *> (malloc (sizeof (int)));
  int *ends = static_cast<int *> (malloc (sizeof (int)));
  regex_set_registers (&c.re, &regs, 1, starts, ends);
  ASSERT_EQ (regex_search (&c.re, "ab", 2, 0, 2, &regs), 0);
  EXPECT_EQ (regs.count, 4u);
  EXPECT_EQ (regs.ends[0], 2);
  EXPECT_EQ (regs.starts[2], 1);
  EXPECT_EQ (regs.starts[3], -1);
  free (regs.starts);
  free (regs.ends);

  regex_set_registers (&c.re, &regs, 0, nullptr, nullptr);
  EXPECT_EQ (regs.count, 0u);
  EXPECT_EQ (regs.starts, nullptr);
  EXPECT_EQ ((c.re.flags & REGEX_FLAG_REGS_MASK) >> 1, REGEX_REGS_ALLOCATE);
}

TEST (RegexCounted, FastmapAndEmptyMatch)
{
  counted c ("ab|[c-d]x|\\wz", REGEX_SYNTAX_POSIX_EXTENDED);
  ASSERT_EQ (regex_compile_fastmap (&c.re), 0);
  EXPECT_TRUE (c.re.flags & REGEX_FLAG_FASTMAP_VALID);
  EXPECT_FALSE (c.re.flags & REGEX_FLAG_CAN_BE_NULL);
  for (int ch : {'a', 'c', 'd', 'q', '_', '7'})
    EXPECT_TRUE (c.fastmap[ch]) << char (ch);
  for (int ch : {' ', '-', '\n'})
    EXPECT_FALSE (c.fastmap[ch]) << char (ch);

  counted empty ("a*", REGEX_SYNTAX_POSIX_EXTENDED);
  ASSERT_EQ (regex_compile_fastmap (&empty.re), 0);
  EXPECT_TRUE (empty.re.flags & REGEX_FLAG_CAN_BE_NULL);
  EXPECT_EQ (regex_search (&empty.re, "bbb", 3, 0, 3, nullptr), 0);
  EXPECT_EQ (regex_search (&empty.re, "bbb", 3, 3, 0, nullptr), 3);

  counted newline ("[^a]",
                   REGEX_SYNTAX_POSIX_EXTENDED | REGEX_HAT_LISTS_NOT_NEWLINE);
  ASSERT_EQ (regex_compile_fastmap (&newline.re), 0);
  EXPECT_FALSE (newline.fastmap[(unsigned char) '\n']);
  EXPECT_TRUE (newline.fastmap[200]); // bytes beyond the stored bitmap
}

TEST (RegexCounted, SyntaxBits)
{
  struct
  {
    unsigned long syntax;
    const char *pattern;
    const char *subject;
    int found; // start of the match, -1 none; -3: compile error
  } cases[] = {
    {0, "a+", "xaa", 1},    // syntax 0: + is an operator
    {0, "a{2}", "a{2}", 0}, // no intervals
    {REGEX_LIMITED_OPS, "a+|b", "a+|b", 0},
    {REGEX_NEWLINE_ALT, "ab\ncd", "xcd", 1},
    {REGEX_NO_EXTRA_OPS, "\\w", "aw", 1},
    {REGEX_NO_BK_REFS | REGEX_NO_BK_PARENS, "(a)\\1", "a1", 0},
    {REGEX_BACKSLASH_ESCAPE_IN_LISTS, "[\\]]", "]", 0},
    {REGEX_SYNTAX_POSIX_EXTENDED | REGEX_INVALID_INTERVAL_ORD, "a{x", "a{x", 0},
    {REGEX_SYNTAX_POSIX_EXTENDED | REGEX_INVALID_INTERVAL_ORD, "a{1", "a{1", 0},
    {REGEX_SYNTAX_POSIX_EXTENDED & ~REGEX_CONTEXT_INVALID_OPS, "*a", "a", 0},
    {REGEX_SYNTAX_POSIX_EXTENDED & ~REGEX_UNMATCHED_RIGHT_PAREN_ORD, "a)", "",
     -3},
    {REGEX_SYNTAX_POSIX_EXTENDED & ~REGEX_NO_EMPTY_RANGES, "x[z-a]|y", "y", 0},
    {REGEX_SYNTAX_POSIX_EXTENDED & ~REGEX_DOT_NOT_NULL, "a.", "x", -1},
    {REGEX_SYNTAX_POSIX_EXTENDED | REGEX_NO_POSIX_BACKTRACKING, "a|ab", "ab",
     0},
  };
  for (const auto &t : cases)
    {
      counted c (t.pattern, t.syntax);
      if (t.found == -3)
        {
          EXPECT_NE (c.error, nullptr) << t.pattern;
          continue;
        }
      ASSERT_EQ (c.error, nullptr) << t.pattern << ": " << c.error;
      int size = static_cast<int> (strlen (t.subject));
      EXPECT_EQ (regex_search (&c.re, t.subject, size, 0, size, nullptr),
                 t.found)
        << t.pattern;
    }
  // First match rather than longest.
  counted first ("a|ab",
                 REGEX_SYNTAX_POSIX_EXTENDED | REGEX_NO_POSIX_BACKTRACKING);
  EXPECT_EQ (regex_match (&first.re, "ab", 2, 0, nullptr), 1);
  counted longest ("a|ab", REGEX_SYNTAX_POSIX_EXTENDED);
  EXPECT_EQ (regex_match (&longest.re, "ab", 2, 0, nullptr), 2);
  // A NUL byte and `.`.
  counted dot ("a.b", REGEX_SYNTAX_POSIX_EXTENDED);
  EXPECT_EQ (regex_match (&dot.re, "a\0b", 3, 0, nullptr), -1);
  counted dot_nul ("a.b", REGEX_SYNTAX_POSIX_EXTENDED & ~REGEX_DOT_NOT_NULL);
  EXPECT_EQ (regex_match (&dot_nul.re, "a\0b", 3, 0, nullptr), 3);
}

TEST (RegexSimple, StaticPattern)
{
  // Before any compilation (gtest_discover_tests runs each case in its own
  // process) a null pattern has nothing to fall back on.
  const char *first = regex_compile_simple (nullptr);
  if (first != nullptr)
    {
      EXPECT_STREQ (first, "No previous regular expression");
    }
  EXPECT_EQ (regex_compile_simple ("b\\(c\\)"), nullptr);
  EXPECT_EQ (regex_compile_simple (nullptr), nullptr);
  EXPECT_TRUE (regex_exec_simple ("abc"));
  EXPECT_FALSE (regex_exec_simple ("acb"));
  EXPECT_STREQ (regex_compile_simple ("\\(b"), "Unmatched ( or \\(");
  EXPECT_FALSE (
    regex_exec_simple ("abc")); // a failed compilation leaves nothing to run
  EXPECT_EQ (regex_compile_simple ("^x"), nullptr);
  EXPECT_TRUE (regex_exec_simple ("a\nx")); // newline anchors are on
  // A long pattern outgrows the initial 200-byte program.
  std::string big (600, 'q');
  EXPECT_EQ (regex_compile_simple (big.c_str ()), nullptr);
  EXPECT_TRUE (regex_exec_simple ((big + "!").c_str ()));
}

// ---------------------------------------------------------------------------
// Limits.

TEST (RegexLimits, DeepBacktrackingEndsAsExhausted)
{
  // Every repetition of the group leaves failure points behind, so a long
  // subject needs more stack than allowed: -2, and "memory exhausted" via
  // POSIX (the matcher gave up; it did not find that nothing matches).
  std::string subject (30000, 'a');
  counted c ("(a|b)*c", REGEX_SYNTAX_POSIX_EXTENDED);
  int size = static_cast<int> (subject.size ());
  EXPECT_EQ (regex_match (&c.re, subject.c_str (), size, 0, nullptr), -2);
  EXPECT_EQ (regex_search (&c.re, subject.c_str (), size, 0, size, nullptr),
             -2);
  compiled p ("(a|b)*c", E);
  EXPECT_EQ (posix_regex_execute (&p.re, subject.c_str (), 0, nullptr, 0),
             REGEX_ESPACE);
  // Short subjects are fine.
  EXPECT_EQ (regex_match (&c.re, "abac", 4, 0, nullptr), 4);
  // The limit follows regex_max_failures.
  int saved = regex_max_failures;
  regex_max_failures = 10;
  EXPECT_EQ (
    regex_match (&c.re, "ababababababababababababababababc", 33, 0, nullptr),
    -2);
  regex_max_failures = saved;
}

TEST (RegexLimits, ExponentialBacktrackingIsBounded)
{
  // A shallow stack but exponentially many paths (a back reference, or
  // counters, keep the matcher from merging them): the work budget ends it.
  // The budget follows regex_max_failures; a smaller one keeps this quick.
  int saved = regex_max_failures;
  regex_max_failures = 500;
  std::string subject (60, 'a');
  int size = static_cast<int> (subject.size ());
  for (const char *pattern :
       {"(a|aa)*\\1(a|aa)*c", "(a|aa){0,40}(a|aa){0,40}c"})
    {
      counted c (pattern, REGEX_SYNTAX_POSIX_EXTENDED);
      ASSERT_EQ (c.error, nullptr);
      EXPECT_EQ (regex_search (&c.re, subject.c_str (), size, 0, size, nullptr),
                 -2)
        << pattern;
      compiled p (pattern, E);
      EXPECT_EQ (posix_regex_execute (&p.re, subject.c_str (), 0, nullptr, 0),
                 REGEX_ESPACE);
    }
  regex_max_failures = saved;
  // The same patterns on a short subject still get their answer.
  counted c ("(a|aa)*\\1(a|aa)*c", REGEX_SYNTAX_POSIX_EXTENDED);
  EXPECT_EQ (regex_search (&c.re, "xaaaac", 6, 0, 6, nullptr), 1);
}

TEST (RegexLimits, GivingUpIsNeverNoMatch)
{
  // Nested loops before a back reference: the matcher cannot merge the
  // ways of splitting the text, and the default budget runs out before it
  // finds the match that exists (Python's re finds 'aabbaaba' too, with
  // group 1 'aab').  Running out is an error, never "no match"; with a
  // larger budget the answer comes.
  const char *pattern = "(((.*)*)+|(a|b))[ab]\\1a";
  const char *subject = "aabbaababa";
  compiled p (pattern, E);
  ASSERT_EQ (p.code, 0);
  regex_submatch m[2];
  EXPECT_EQ (posix_regex_execute (&p.re, subject, 2, m, 0), REGEX_ESPACE);
  EXPECT_EQ (posix_regex_execute (&p.re, subject, 0, nullptr, 0), REGEX_ESPACE);
  int saved = regex_max_failures;
  regex_max_failures = 40000;
  int code = posix_regex_execute (&p.re, subject, 2, m, 0);
  regex_max_failures = saved;
  ASSERT_EQ (code, 0);
  EXPECT_EQ ((span{m[0].start, m[0].end}), (span{0, 8}));
  EXPECT_EQ ((span{m[1].start, m[1].end}), (span{0, 3}));
}

TEST (RegexLimits, NestedLoopsGiveDefiniteAnswers)
{
  // Without back references or counters, paths that meet in the same state
  // are explored once, so these finish with a real answer instead of -2.
  std::string subject (80, 'a');
  int size = static_cast<int> (subject.size ());
  struct
  {
    const char *pattern;
    int found;
  } cases[] = {{"(a|aa)*(a|aa)*c", -1},
               {"((a*)*)*b", -1},
               {"(a|aa){2,9}(a|aa)*$", 0},
               {"(a*|(a|b*||b*).*)*x", -1},
               {"(.*)*.*a$", 0}};
  for (const auto &t : cases)
    {
      counted c (t.pattern, REGEX_SYNTAX_POSIX_EXTENDED);
      ASSERT_EQ (c.error, nullptr);
      EXPECT_EQ (regex_search (&c.re, subject.c_str (), size, 0, size, nullptr),
                 t.found)
        << t.pattern;
    }
}

TEST (RegexLimits, SimpleLoopsDoNotGrowTheStack)
{
  // A one-byte loop whose continuation cannot start with the same byte
  // keeps a single failure point, so long subjects match.
  std::string subject = "x" + std::string (200000, 'a') + "b";
  for (const char *pattern : {"xa*b", "x.*", "x[a-c]*$", "a+b"})
    {
      compiled p (pattern, E);
      regex_submatch m[1];
      ASSERT_EQ (posix_regex_execute (&p.re, subject.c_str (), 1, m, 0), 0)
        << pattern;
      EXPECT_EQ (m[0].end, static_cast<int> (subject.size ())) << pattern;
    }
}

TEST (RegexLimits, ProgramSizeLimit)
{
  std::string pattern (70000, 'a');
  compiled c (pattern.c_str (), E);
  EXPECT_EQ (c.code, REGEX_ESIZE);
  // A jump longer than 16 bits cannot be encoded either.
  std::string wide = "(" + std::string (40000, 'a') + ")*";
  compiled w (wide.c_str (), E);
  EXPECT_EQ (w.code, REGEX_ESIZE);
  compiled ok (("(" + std::string (20000, 'a') + ")*").c_str (), E);
  EXPECT_EQ (ok.code, 0);
  compiled big_count ("(ab){32767}", E);
  EXPECT_EQ (big_count.code, 0);
}

// ---------------------------------------------------------------------------
// Allocation failure.

int allocations_left;
void *
failing_allocator (void *block, size_t size)
{
  if (allocations_left-- <= 0)
    return nullptr;
  return realloc (block, size);
}

struct allocator_guard
{
  void *(*saved) (void *, size_t) = regex_allocator;
  allocator_guard () { regex_allocator = failing_allocator; }
  ~allocator_guard () { regex_allocator = saved; }
};

TEST (RegexAllocation, CompileFailureIsMemoryExhausted)
{
  // Fail the first, second, ... allocation of a compilation until it works:
  // each failure is code 12, never an exit, and frees cleanly.
  std::string pattern
    = "((a|b)*[[:alpha:]]{2,5}" + std::string (100, 'x') + ")+\\1";
  int code = REGEX_ESPACE;
  int attempts = 0;
  for (int budget = 0; code == REGEX_ESPACE && budget < 50;
       ++budget, ++attempts)
    {
      regex_pattern re;
      memset (&re, 0, sizeof re);
      {
        allocator_guard g;
        allocations_left = budget;
        code = posix_regex_compile (&re, pattern.c_str (), E | I);
      }
      EXPECT_TRUE (code == REGEX_ESPACE || code == REGEX_OK) << code;
      posix_regex_free (&re);
    }
  EXPECT_EQ (code, REGEX_OK);
  EXPECT_GT (attempts, 3);
}

TEST (RegexAllocation, MatchFailureIsMemoryExhausted)
{
  compiled c ("(a)(b)", E);
  ASSERT_EQ (c.code, 0);
  regex_submatch m[3];
  allocator_guard g;
  for (int budget = 0; budget < 3; ++budget)
    {
      allocations_left = budget;
      EXPECT_EQ (posix_regex_execute (&c.re, "ab", 3, m, 0), REGEX_ESPACE);
    }
  allocations_left = 100;
  EXPECT_EQ (posix_regex_execute (&c.re, "ab", 3, m, 0), 0);
}

TEST (RegexAllocation, SearchAndFastmapReportMinusTwo)
{
  counted c ("(a)b", REGEX_SYNTAX_POSIX_EXTENDED);
  allocator_guard g;
  allocations_left = 0;
  EXPECT_EQ (regex_compile_fastmap (&c.re), -2);
  EXPECT_EQ (regex_search (&c.re, "ab", 2, 0, 2, nullptr), -2);
  regex_registers regs = {0, nullptr, nullptr};
  allocations_left = 4; // fastmap, matcher, but not the registers
  int r = regex_search (&c.re, "ab", 2, 0, 2, &regs);
  EXPECT_TRUE (r == -2 || r == 0);
  free (regs.starts);
  free (regs.ends);
}

// ---------------------------------------------------------------------------
// Differential fixtures.

std::string
decode (const std::string &s)
{
  std::string out;
  for (size_t i = 0; i < s.size (); ++i)
    {
      if (s[i] == '%' && i + 2 < s.size () + 0 && i + 2 <= s.size () - 1)
        {
          out += static_cast<char> (
            strtol (s.substr (i + 1, 2).c_str (), nullptr, 16));
          i += 2;
        }
      else
        {
          out += s[i];
        }
    }
  return out;
}

struct fixture_case
{
  std::string flags, pattern, subject;
  int start, end, py_start, py_end;
  int line;
};

std::vector<fixture_case>
read_fixture (const std::string &name)
{
  std::ifstream in (kDir + name);
  EXPECT_TRUE (in.good ()) << name;
  std::vector<fixture_case> cases;
  std::string line;
  int number = 0;
  while (std::getline (in, line))
    {
      ++number;
      if (line.empty () || line[0] == '#')
        continue;
      std::vector<std::string> f;
      size_t pos = 0;
      for (;;)
        {
          size_t tab = line.find ('\t', pos);
          f.push_back (line.substr (
            pos, tab == std::string::npos ? std::string::npos : tab - pos));
          if (tab == std::string::npos)
            break;
          pos = tab + 1;
        }
      EXPECT_EQ (f.size (), 7u) << name << ":" << number;
      if (f.size () != 7)
        continue;
      cases.push_back ({f[0], decode (f[1]), decode (f[2]),
                        atoi (f[3].c_str ()), atoi (f[4].c_str ()),
                        atoi (f[5].c_str ()), atoi (f[6].c_str ()), number});
    }
  return cases;
}

void
check_fixture (const std::string &name, size_t at_least)
{
  std::vector<fixture_case> cases = read_fixture (name);
  EXPECT_GE (cases.size (), at_least);
  for (const auto &t : cases)
    {
      int cflags = 0;
      if (t.flags.find ('E') != std::string::npos)
        cflags |= E;
      if (t.flags.find ('I') != std::string::npos)
        cflags |= I;
      compiled c (t.pattern.c_str (), cflags);
      ASSERT_EQ (c.code, 0) << name << ":" << t.line << " " << t.pattern;
      regex_submatch m[1];
      int r = posix_regex_execute (&c.re, t.subject.c_str (), 1, m, 0);
      span got = r == 0 ? span{m[0].start, m[0].end} : span{-1, -1};
      EXPECT_EQ (got, (span{t.start, t.end}))
        << name << ":" << t.line << " " << t.pattern << " on \"" << t.subject
        << "\"";
    }
}

TEST (RegexDifferential, AgreesWithPython)
{
  check_fixture ("differential-cases.txt", 300);
}

TEST (RegexDifferential, LeftmostLongestWherePythonDiffers)
{
  check_fixture ("posix-vs-python.txt", 10);
  // The file is only meaningful if Python really answers differently.
  for (const auto &t : read_fixture ("posix-vs-python.txt"))
    EXPECT_FALSE (t.start == t.py_start && t.end == t.py_end) << t.line;
}

// ---------------------------------------------------------------------------
// The fuzz target's corpus (seeds and anything it ever found) replayed.

TEST (RegexFuzzCorpus, Replays)
{
  size_t files = 0;
  for (const char *sub : {"fuzz-corpus/", "fuzz-findings/"})
    {
      std::string dir = kDir + sub;
      DIR *d = opendir (dir.c_str ());
      if (d == nullptr)
        continue;
      while (dirent *e = readdir (d))
        {
          if (e->d_name[0] == '.')
            continue;
          std::ifstream in (dir + e->d_name, std::ios::binary);
          std::string data ((std::istreambuf_iterator<char> (in)),
                            std::istreambuf_iterator<char> ());
          LLVMFuzzerTestOneInput (
            reinterpret_cast<const uint8_t *> (data.data ()), data.size ());
          ++files;
        }
      closedir (d);
    }
  EXPECT_GT (files, 10u);
}

} // namespace
