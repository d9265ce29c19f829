// Bidirectional control characters: contexts left open at each warning
// level for every control character, written in UTF-8 and as universal
// character names, in comments, literals and identifiers; the labels and
// ranges of the warnings; the classification of escapes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex-fixture.h"
#include "tests/support/row-names.h"

namespace
{

typedef std::vector<std::string> strings;

enum role
{
  MARK,
  OPENER,
  CLOSER
};

struct bidi_char
{
  const char *utf8;
  const char *hex;
  const char *name;
  const char *text;
  role kind;
};

const bidi_char bidi_chars[] = {
  {"\xe2\x80\xaa", "202A", "LEFT-TO-RIGHT EMBEDDING",
   "U+202A (LEFT-TO-RIGHT EMBEDDING)", OPENER},
  {"\xe2\x80\xab", "202B", "RIGHT-TO-LEFT EMBEDDING",
   "U+202B (RIGHT-TO-LEFT EMBEDDING)", OPENER},
  {"\xe2\x80\xad", "202D", "LEFT-TO-RIGHT OVERRIDE",
   "U+202D (LEFT-TO-RIGHT OVERRIDE)", OPENER},
  {"\xe2\x80\xae", "202E", "RIGHT-TO-LEFT OVERRIDE",
   "U+202E (RIGHT-TO-LEFT OVERRIDE)", OPENER},
  {"\xe2\x81\xa6", "2066", "LEFT-TO-RIGHT ISOLATE",
   "U+2066 (LEFT-TO-RIGHT ISOLATE)", OPENER},
  {"\xe2\x81\xa7", "2067", "RIGHT-TO-LEFT ISOLATE",
   "U+2067 (RIGHT-TO-LEFT ISOLATE)", OPENER},
  {"\xe2\x81\xa8", "2068", "FIRST STRONG ISOLATE",
   "U+2068 (FIRST STRONG ISOLATE)", OPENER},
  {"\xe2\x80\xac", "202C", "POP DIRECTIONAL FORMATTING",
   "U+202C (POP DIRECTIONAL FORMATTING)", CLOSER},
  {"\xe2\x81\xa9", "2069", "POP DIRECTIONAL ISOLATE",
   "U+2069 (POP DIRECTIONAL ISOLATE)", CLOSER},
  {"\xe2\x80\x8e", "200E", "LEFT-TO-RIGHT MARK", "U+200E (LEFT-TO-RIGHT MARK)",
   MARK},
  {"\xe2\x80\x8f", "200F", "RIGHT-TO-LEFT MARK", "U+200F (RIGHT-TO-LEFT MARK)",
   MARK},
};

const char *const unpaired
  = "warning: unpaired UTF-8 bidirectional control character detected";

// The places a control character can stand in; CHAR is replaced by the
// character in UTF-8 or by an escape.
struct context
{
  const char *name;
  const char *before;
  const char *after;
  bool escape; // holds the character as an escape
};

const context utf8_contexts[] = {
  {"line comment", "// x", " y\n", false},
  {"block comment", "/* x", " */\n", false},
  {"block comment over lines", "/* x", "\n */\n", false},
  {"string", "\"x", "y\"\n", false},
  {"character", "'x", "'\n", false},
  {"raw string", "R\"(x", ")\"\n", false},
  {"identifier", "a", "b\n", false},
};

const context escape_contexts[] = {
  {"string", "\"x", "y\"\n", true},
  {"character", "u'", "'\n", true},
  {"identifier", "a", "b\n", true},
};

std::string
escapes_of (const bidi_char &c, int form)
{
  switch (form)
    {
    case 0:
      return std::string ("\\u") + c.hex;
    case 1:
      return std::string ("\\U0000") + c.hex;
    case 2:
      return std::string ("\\u{00") + c.hex + "}";
    default:
      return std::string ("\\N{") + c.name + "}";
    }
}

// Lexes TEXT in C++23 at LEVEL; the bidirectional warnings only.  All
// the messages go to *ALL when it is given.
strings
bidi_messages (const std::string &text, int level,
               std::vector<recorded_message> *all = nullptr)
{
  lex_fixture f (CPP_LANG_CXX23);
  f.settings ().warn_bidi = (unsigned char) level;
  f.push (text);
  f.lex_all ();
  strings out;
  for (const recorded_message &m : f.diagnostics)
    if (m.reason == CPP_WARN_BIDIRECTIONAL)
      out.push_back ("warning: " + m.text);
  if (all)
    *all = f.diagnostics;
  EXPECT_EQ (0u, bidi_open_count ());
  return out;
}

strings
expected (const bidi_char &c, int level, bool from_ucn)
{
  strings out;
  bool ucn_ok = !from_ucn || (level & 4);
  if ((level & 2) && ucn_ok)
    {
      if (c.kind == CLOSER)
        out.push_back (std::string ("warning: \"") + c.text
                       + "\" is closing an unopened context");
      else
        out.push_back (
          std::string ("warning: found problematic Unicode character \"")
          + c.text + "\"");
    }
  if ((level & 1) && c.kind == OPENER && ucn_ok)
    out.push_back (unpaired);
  return out;
}

TEST (Bidi, EveryCharacterInUtf8AtEveryLevel)
{
  for (int level : {0, 1, 2, 3})
    for (const bidi_char &c : bidi_chars)
      for (const context &where : utf8_contexts)
        EXPECT_EQ (expected (c, level, false),
                   bidi_messages (
                     std::string (where.before) + c.utf8 + where.after, level))
          << c.text << " in " << where.name << " at level " << level;
}

TEST (Bidi, EveryCharacterAsAnEscapeAtEveryLevel)
{
  for (int level : {1, 2, 3, 5, 6, 7})
    for (const bidi_char &c : bidi_chars)
      for (const context &where : escape_contexts)
        for (int form = 0; form < 4; form++)
          {
            std::string text
              = std::string (where.before) + escapes_of (c, form) + where.after;
            EXPECT_EQ (expected (c, level, true), bidi_messages (text, level))
              << text << " at level " << level;
          }
}

TEST (Bidi, EscapesInCommentsAreText)
{
  EXPECT_TRUE (bidi_messages ("// \\u202e\n/* \\u202E */", 7).empty ());
}

TEST (Bidi, UnpairedInALineCommentWithLabels)
{
  std::vector<recorded_message> d;
  strings messages = bidi_messages ("a // x\xe2\x80\xae y\nb", 1, &d);
  EXPECT_EQ ((strings{unpaired}), messages);
  ASSERT_EQ (1u, d.size ());
  const recorded_message &m = d[0];
  EXPECT_TRUE (m.escaped);
  // The caret at the line end, the range on the character.
  EXPECT_EQ ((place{1, 12, 12}), m.where);
  ASSERT_EQ (2u, m.ranges.size ());
  EXPECT_EQ ("end of bidirectional context", m.ranges[0].label);
  EXPECT_EQ ((place{1, 7, 9}), m.ranges[1].where);
  EXPECT_EQ (SHOW_WITHOUT_CARET, m.ranges[1].show_kind);
  EXPECT_EQ ("U+202E (RIGHT-TO-LEFT OVERRIDE)", m.ranges[1].label);
}

TEST (Bidi, PairedAndNestedContexts)
{
  // An isolate closed on its line.
  EXPECT_TRUE (bidi_messages ("// \xe2\x81\xa7 x \xe2\x81\xa9\n", 1).empty ());
  // PDF does not close an isolate: two contexts stay open.
  std::vector<recorded_message> d;
  EXPECT_EQ (
    (strings{
      "warning: unpaired UTF-8 bidirectional control characters detected"}),
    bidi_messages ("\"\xe2\x80\xaa\xe2\x81\xa7\xe2\x80\xac\"", 1, &d));
  ASSERT_EQ (3u, d[0].ranges.size ());
  EXPECT_EQ ("U+202A (LEFT-TO-RIGHT EMBEDDING)", d[0].ranges[1].label);
  EXPECT_EQ ("U+2067 (RIGHT-TO-LEFT ISOLATE)", d[0].ranges[2].label);
  EXPECT_EQ ((place{1, 2, 4}), d[0].ranges[1].where);
  EXPECT_EQ ((place{1, 5, 7}), d[0].ranges[2].where);
  // The caret on the closing quote.
  EXPECT_EQ ((place{1, 11, 11}), d[0].where);
  // A PDI closes the isolate and the embedding opened inside it.
  EXPECT_TRUE (
    bidi_messages ("\"\xe2\x81\xa6\xe2\x80\xab\xe2\x81\xa9\"", 1).empty ());
  // Contexts do not reach over a line end.
  EXPECT_EQ ((strings{unpaired}),
             bidi_messages ("/* \xe2\x80\xae\n\xe2\x80\xac */", 1));
}

TEST (Bidi, ClosingAnUnopenedContext)
{
  EXPECT_EQ (
    (strings{"warning: \"U+202C (POP DIRECTIONAL FORMATTING)\" is closing an "
             "unopened context"}),
    bidi_messages ("// \xe2\x80\xac\n", 2));
  // Closing the open context is not a problem at level 2 either.
  EXPECT_EQ ((strings{"warning: found problematic Unicode character "
                      "\"U+202B (RIGHT-TO-LEFT EMBEDDING)\""}),
             bidi_messages ("// \xe2\x80\xab\xe2\x80\xac\n", 2));
}

TEST (Bidi, Utf8VersusUcnMismatch)
{
  std::vector<recorded_message> d;
  EXPECT_EQ (
    (strings{"warning: UTF-8 vs UCN mismatch when closing a context by "
             "\"U+202C (POP DIRECTIONAL FORMATTING)\""}),
    bidi_messages ("\"a\xe2\x80\xab b\\u202Cc\"", 5, &d));
  const recorded_message &m = d[0];
  EXPECT_EQ ((place{1, 8, 13}), m.where);
  ASSERT_EQ (2u, m.ranges.size ());
  EXPECT_EQ ((place{1, 3, 5}), m.ranges[1].where);
  // The same pair at level 1 is simply closed.
  EXPECT_TRUE (bidi_messages ("\"a\xe2\x80\xab b\\u202Cc\"", 1).empty ());
}

TEST (Bidi, UnclosedUcnContextsNeedTheUcnBit)
{
  EXPECT_TRUE (bidi_messages ("\"\\u202e\"", 1).empty ());
  EXPECT_EQ ((strings{unpaired}), bidi_messages ("\"\\u202e\"", 5));
  // The innermost context decides.
  EXPECT_TRUE (bidi_messages ("\"\xe2\x80\xae\\u202e\"", 1).empty ());
  EXPECT_EQ (
    (strings{
      "warning: unpaired UTF-8 bidirectional control characters detected"}),
    bidi_messages ("\"\\u202e\xe2\x80\xae\"", 1));
}

TEST (Bidi, ControlsInCNames)
{
  // C11 allows U+202A to U+202E in names: the control is part of the
  // name, and the context it opens is reported just after the name (after
  // the whole control, as after a comment or a literal).
  lex_fixture f (CPP_LANG_EXT_C17);
  f.push ("a\xe2\x80\xae b\nc");
  EXPECT_EQ ((strings{"NAME:a\xe2\x80\xae", "NAME:b", "NAME:c"}), f.kinds ());
  EXPECT_EQ ((strings{unpaired}), f.messages ());
  ASSERT_EQ (1u, f.diagnostics.size ());
  EXPECT_EQ ((place{1, 5, 5}), f.diagnostics[0].where);

  lex_fixture g (CPP_LANG_EXT_C17);
  g.settings ().warn_bidi = 2;
  g.push ("a\xe2\x80\xae");
  g.lex_all ();
  EXPECT_EQ ((strings{"warning: found problematic Unicode character "
                      "\"U+202E (RIGHT-TO-LEFT OVERRIDE)\""}),
             g.messages ());
}

TEST (Bidi, AControlAfterANameIsReportedOnce)
{
  // A control that ends a name is looked at when the name's scan meets
  // it and again when it is lexed as the next token; it is reported once.
  lex_fixture f (CPP_LANG_EXT_C17);
  f.settings ().warn_bidi = 2;
  f.push ("a\xe2\x81\xa6");
  EXPECT_EQ ((strings{"NAME:a\xe2\x81\xa6"}), f.kinds ());
  EXPECT_EQ (1u, f.messages ().size ());

  lex_fixture g (CPP_LANG_C17);
  g.settings ().warn_bidi = 2;
  g.settings ().pedantic = 1;
  g.push ("a\xe2\x80\x8e");
  EXPECT_EQ ((strings{"NAME:a", "OTHER:\xe2\x80\x8e"}), g.kinds ());
  EXPECT_EQ ((strings{"warning: found problematic Unicode character "
                      "\"U+200E (LEFT-TO-RIGHT MARK)\""}),
             g.messages ());
}

TEST (Bidi, NothingIsTrackedAtLevelZero)
{
  EXPECT_TRUE (bidi_messages ("// \xe2\x80\xae\n\"\\u202e\"", 0).empty ());
  EXPECT_TRUE (bidi_messages ("// \xe2\x80\xae\n\"\\u202e\"", 4).empty ());
}

struct escape_case
{
  const char *text; // after the backslash and the letter
  bool long_form;
  int kind;
  int length; // of what was examined
};

class UcnKinds : public ::testing::TestWithParam<escape_case>
{
};

TEST_P (UcnKinds, Classification)
{
  const escape_case &c = GetParam ();
  const unsigned char *p = (const unsigned char *) c.text;
  const unsigned char *end;
  EXPECT_EQ (c.kind, ucn_bidi_kind (p, c.long_form, &end)) << c.text;
  if (c.kind)
    {
      EXPECT_EQ (c.length, end - p) << c.text;
    }
}

INSTANTIATE_NAMED_TEST_SUITE_P (
  &escape_case::text, Table, UcnKinds,
  ::testing::Values (escape_case{"202e\n", false, BIDI_RLO, 4},
                     escape_case{"202E\n", false, BIDI_RLO, 4},
                     escape_case{"200f", false, BIDI_RLM, 4},
                     escape_case{"2069", false, BIDI_PDI, 4},
                     escape_case{"206a", false, BIDI_NONE, 0},
                     escape_case{"202", false, BIDI_NONE, 0},
                     escape_case{"{202e}", false, BIDI_RLO, 6},
                     escape_case{"{00202e}", false, BIDI_RLO, 8},
                     escape_case{"{000000000202E}", false, BIDI_RLO, 15},
                     escape_case{"{2e}", false, BIDI_NONE, 0},
                     escape_case{"{202e", false, BIDI_NONE, 0},
                     escape_case{"{1202e}", false, BIDI_NONE, 0},
                     escape_case{"0000202E", true, BIDI_RLO, 8},
                     escape_case{"0000202a", true, BIDI_LRE, 8},
                     escape_case{"0001202E", true, BIDI_NONE, 0},
                     escape_case{"0000202", true, BIDI_NONE, 0}));

TEST (Bidi, NamedEscapes)
{
  lex_fixture f;
  // Named escapes count as universal character names.
  f.push ("\"\\N{RIGHT-TO-LEFT OVERRIDE}\" \"\\N{right-to-left override}\"");
  f.settings ().warn_bidi = 6;
  f.lex_all ();
  EXPECT_EQ ((strings{"warning: found problematic Unicode character "
                      "\"U+202E (RIGHT-TO-LEFT OVERRIDE)\""}),
             f.messages ());
  ASSERT_EQ (1u, f.diagnostics.size ());
  EXPECT_EQ ((place{1, 2, 27}), f.diagnostics[0].where);
}

TEST (Bidi, DisplayTexts)
{
  for (int kind = BIDI_LRE; kind <= BIDI_RLM; kind++)
    EXPECT_EQ (bidi_chars[kind - 1].text, std::string (bidi::to_str (kind)));
}

TEST (Bidi, DeepStacksSpillToTheHeap)
{
  std::string text = "// ";
  for (int i = 0; i < 40; i++)
    text += "\xe2\x80\xab";
  for (int i = 0; i < 39; i++)
    text += "\xe2\x80\xac";
  std::vector<recorded_message> d;
  EXPECT_EQ ((strings{unpaired}), bidi_messages (text + "\n", 1, &d));
  ASSERT_EQ (2u, d[0].ranges.size ());
  EXPECT_EQ ((place{1, 4, 6}), d[0].ranges[1].where);
  EXPECT_EQ (0u, bidi_open_count ());
}

} // namespace
