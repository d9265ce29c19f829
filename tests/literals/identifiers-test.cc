// Identifier characters and Unicode names: the table behind the language
// rules, normalization tracking, UTF-8 identifier characters, identifiers
// spelled with escapes, and exact and loose name lookup.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "literal-instance.h"

// Defined alongside the identifier table; the first test below pins its value.
extern const int ucn_identifier_row_count;

// The identifier pool belongs to the preprocessor's lexer; these tests only
// need to see what is entered into it.
static std::string last_pool_text;
// Every lookup returns this one node. Tests therefore check node identity, and read last_pool_text
// to see what was entered.
static ident_node pool_node;

// Stands in for the lexer's pool in this test binary. It records the text it is given and fails
// the test if a caller asks for anything but insertion.
string_pool_entry *
string_pool_lookup (string_pool *, const char *text, size_t length, int insert)
{
  EXPECT_EQ (1, insert);
  last_pool_text.assign (text, length);
  return &pool_node;
}

namespace
{

// Rule sets to compare. ALL is the only non-pedantic one.
enum mode
{
  ALL,
  C99_PEDANTIC,
  C11_PEDANTIC,
  XID_PEDANTIC,
  CXX98_PEDANTIC
};

// C11_PEDANTIC sets both c99_rules and c11_identifier_chars. XID_PEDANTIC and CXX98_PEDANTIC both
// set is_cxx, and CXX98_PEDANTIC sets nothing besides is_cxx and pedantic.
void
set_rules (literal_instance &inst, mode m)
{
  cpp_settings &s = inst.settings ();
  s.pedantic = m != ALL;
  s.c99_rules = m == C99_PEDANTIC || m == C11_PEDANTIC;
  s.c11_identifier_chars = m == C11_PEDANTIC;
  s.xid_identifier_chars = m == XID_PEDANTIC;
  s.is_cxx = m == XID_PEDANTIC || m == CXX98_PEDANTIC;
}

// Each call builds a fresh instance and a zeroed normalization state, so results do not depend on
// earlier characters. A result of 0 means the character was rejected.
int
classify (mode m, uint32_t c)
{
  literal_instance inst;
  set_rules (inst, m);
  normalization_state nst = {0, 0, 0};
  return classify_identifier_codepoint (inst.pfile, c, &nst);
}

// 2769 rows is what the sources give.  Every code point's flags and
// combining class were read again, independently of the generator, from
// the Unicode data (XID from the 15.1 files; combining classes and quick
// checks, unchanged in 15.1, from the 15.0 ones) and the annex lists, and
// match the table; adjacent rows always differ.  The count is that of this
// reading: one more row needs an annex list or an identifier-NFC
// membership other than these, since almost any single change of an annex
// range end moves it by one.
TEST (IdentifierTable, RowCountFollowsTheData)
{
  // The value is tied to the generated table; regenerating it from changed data is expected to
  // change this number.
  EXPECT_EQ (2769, ucn_identifier_row_count);
}

TEST (IdentifierTable, RowsAreConsistent)
{
  // Every code point up to U+10FFFF has a row: the last one answers.
  literal_instance inst;
  normalization_state nst = {0, 0, 0};
  // The last code point still finds a row. U+EFFFD being accepted while U+EFFFE is rejected shows
  // a row boundary between them.
  EXPECT_EQ (0, classify_identifier_codepoint (inst.pfile, 0x10FFFF, &nst));
  EXPECT_EQ (1, classify_identifier_codepoint (inst.pfile, 0xEFFFD, &nst));
  EXPECT_EQ (0, classify_identifier_codepoint (inst.pfile, 0xEFFFE, &nst));
}

TEST (IdentifierTable, LanguageRules)
{
  struct row
  {
    uint32_t c;
    // Expected results under ALL, C99_PEDANTIC, C11_PEDANTIC and XID_PEDANTIC, in that order;
    // CXX98_PEDANTIC is not exercised here.
    int all, c99, c11, xid;
  } rows[] = {
    {0x00C0, 1, 1, 1, 1},  {0x00A8, 1, 0, 1, 0}, {0x00A0, 0, 0, 0, 0},
    {0x00A7, 0, 0, 0, 0},  {0x0660, 1, 2, 1, 2}, {0x0300, 2, 0, 2, 2},
    {0xAC00, 1, 1, 1, 1},  {0xD7A3, 1, 1, 1, 1}, {0x1F602, 1, 0, 1, 0},
    {0x2EBF0, 1, 0, 1, 1}, {0x200D, 1, 0, 1, 2}, {0x10FFFF, 0, 0, 0, 0},
  };
  for (const row &r : rows)
    {
      EXPECT_EQ (r.all, classify (ALL, r.c)) << std::hex << r.c;
      EXPECT_EQ (r.c99, classify (C99_PEDANTIC, r.c)) << std::hex << r.c;
      EXPECT_EQ (r.c11, classify (C11_PEDANTIC, r.c)) << std::hex << r.c;
      EXPECT_EQ (r.xid, classify (XID_PEDANTIC, r.c)) << std::hex << r.c;
    }
}

TEST (IdentifierTable, NormalizationState)
{
  struct row
  {
    // previous and prev_class seed the state as if earlier characters had been seen; level is the
    // expected normalization level after c. Per the row comments, 0 goes with NFKC text and 1 with
    // NFC text that is not NFKC.
    uint32_t previous;
    unsigned char prev_class;
    uint32_t c;
    int level;
  } rows[] = {
    {'a', 0, 0x0300, 3}, // a + grave composes to U+00E0
    {'q', 0, 0x0300, 0},    {0x1100, 0, 0x1161, 2}, // L + V jamo
    {0x1161, 0, 0x1161, 0}, {0xAC00, 0, 0x11A8, 2}, // LV syllable + T jamo
    {0xAC01, 0, 0x11A8, 0}, {'q', 230, 0x0316, 3},  // class 220 after class 230
    {'q', 220, 0x0301, 0},  {0, 0, 0x00C0, 0},      // NFKC
    {0, 0, 0x00AA, 1},                              // NFC, not NFKC
  };
  for (const row &r : rows)
    {
      literal_instance inst;
      // Seeding the state directly lets each row test a single step, without building the history
      // through earlier calls.
      normalization_state nst = {r.previous, r.prev_class, 0};
      EXPECT_NE (0, classify_identifier_codepoint (inst.pfile, r.c, &nst))
        << std::hex << r.c;
      EXPECT_EQ (r.level, nst.level) << std::hex << r.previous << " " << r.c;
      // A raised level brings no message here; classification only records it in the state.
      EXPECT_EQ ("", inst.messages ());
    }

  // The state follows starters and classes.
  literal_instance inst;
  normalization_state nst = {0, 0, 0};
  // The starter U+00E1 becomes previous. The class-220 mark U+0316 then leaves previous alone and
  // sets prev_class.
  classify_identifier_codepoint (inst.pfile, 0xE1, &nst);
  EXPECT_EQ (0xE1u, nst.previous);
  classify_identifier_codepoint (inst.pfile, 0x0316, &nst);
  EXPECT_EQ (0xE1u, nst.previous);
  EXPECT_EQ (220, nst.prev_class);
  // A character no language allows leaves the state alone.
  normalization_state before = nst;
  EXPECT_EQ (0, classify_identifier_codepoint (inst.pfile, 0x00A0, &nst));
  EXPECT_EQ (before.previous, nst.previous);
  EXPECT_EQ (before.prev_class, nst.prev_class);
}

TEST (IdentifierTable, XidProperty)
{
  struct row
  {
    uint32_t c;
    // Going by the rows, bit 1 marks characters that may start an identifier and bit 2 those that
    // may continue one. Letters give 3, '_' and digits give 2, and '$' gives 0. Values past
    // U+10FFFF, up to 0xFFFFFFFF, give 0.
    unsigned expected;
  } rows[] = {
    {'a', 3},        {'Z', 3},    {'_', 2},    {'5', 2},    {0x0300, 2},
    {0x0660, 2},     {0x00C0, 3}, {0x0024, 0}, {' ', 0},    {0x110000, 0},
    {0xFFFFFFFF, 0}, {0x00A0, 0}, {0x4E00, 3}, {0x00B7, 2},
  };
  for (const row &r : rows)
    EXPECT_EQ (r.expected, codepoint_xid_property (r.c)) << std::hex << r.c;
}

TEST (IdentifierChars, Utf8)
{
  struct row
  {
    bool cxx;
    // pos is the character's position in the identifier. Rejected characters at a later position
    // in C return false and leave p unmoved. In C++ they are consumed, with their code point, and
    // diagnosed. A truncated sequence or an empty input gives false, cp 0 and nothing consumed.
    int pos;
    const char *text;
    bool result;
    uint32_t cp;
    size_t consumed;
    const char *messages;
  } rows[] = {
    {false, 1, "\xC3\x80", true, 0xC0, 2, ""},
    {false, 2, "\xC2\xA0", false, 0xA0, 0, ""},
    {true, 2, "\xC2\xA0", true, 0xA0, 2,
     "3:extended character \xC2\xA0 is not valid in an identifier\n"},
    {false, 0, "\xC2\xA0", true, 0xA0, 2, ""},
    {false, 0, "a", true, 'a', 1, ""},
    {true, 2, "a", true, 'a', 1,
     "3:extended character a is not valid in an identifier\n"},
    {false, 2, "\xC3", false, 0, 0, ""},
    {false, 2, "", false, 0, 0, ""},
  };
  for (const row &r : rows)
    {
      literal_instance inst;
      inst.settings ().is_cxx = r.cxx;
      const unsigned char *p = (const unsigned char *) r.text;
      const unsigned char *limit = p + strlen (r.text);
      normalization_state nst = {0, 0, 0};
      // Preset so the rows show that cp is written on every path, including failures where it
      // becomes 0.
      uint32_t cp = 0xDEAD;
      EXPECT_EQ (r.result, check_utf8_identifier_char (inst.pfile, &p, limit,
                                                       r.pos, &nst, &cp))
        << r.text;
      EXPECT_EQ (r.cp, cp) << r.text;
      EXPECT_EQ (r.consumed, (size_t) (p - (const unsigned char *) r.text))
        << r.text;
      EXPECT_EQ (r.messages, inst.messages ()) << r.text;
    }

  literal_instance pedantic;
  set_rules (pedantic, C99_PEDANTIC);
  // U+0660 is accepted at position 1 under C99 pedantic rules, but it draws the message about the
  // start of an identifier.
  const unsigned char digit[] = {0xD9, 0xA0}; // U+0660
  const unsigned char *p = digit;
  normalization_state nst = {0, 0, 0};
  uint32_t cp;
  EXPECT_TRUE (
    check_utf8_identifier_char (pedantic.pfile, &p, digit + 2, 1, &nst, &cp));
  EXPECT_EQ ("3:extended character \xD9\xA0 is not valid at the start of an "
             "identifier\n",
             pedantic.messages ());
}

TEST (IdentifierChars, UcnIdentifierSpelling)
{
  struct row
  {
    const char *spelling;
    std::string utf8;
  } rows[] = {
    {"a\\u00e9b", "a\xC3\xA9"
                  "b"},
    {"\\U0001F602x", "\xF0\x9F\x98\x82x"},
    {"x\\u{e9}", "x\xC3\xA9"},
    {"\\u0024y", "$y"},
    {"\\N{LATIN SMALL LETTER E WITH ACUTE}z", "\xC3\xA9z"},
    {"\\N{NO SUCH NAME}", std::string ("\x01", 1)},
  };
  for (const row &r : rows)
    {
      literal_instance inst;
      // The escapes are turned into UTF-8 and handed to string_pool_lookup above. Even an unknown
      // \N name still produces one lookup, of a single byte, with no message recorded.
      ident_node *node = cpp_lookup_ucn_identifier (
        inst.pfile, (const unsigned char *) r.spelling, strlen (r.spelling));
      EXPECT_EQ (&pool_node, node);
      EXPECT_EQ (r.utf8, last_pool_text) << r.spelling;
      EXPECT_EQ ("", inst.messages ());
    }
}

// Strict lookup in unicode_names, with no buffer for the canonical name.
int32_t
exact (const char *name)
{
  return unicode_name_lookup (name, strlen (name), unicode_names, nullptr);
}

TEST (UnicodeNames, Exact)
{
  struct row
  {
    const char *name;
    int32_t cp;
  } rows[] = {
    {"LATIN SMALL LETTER A", 0x61},
    {"LATIN SMALL LETTER", -1},
    {"LATIN SMALL LETTER AB", -1},
    {"latin small letter a", -1},
    {"SPACE", 0x20},
    {"DIGIT ZERO", 0x30},
    {"FACE WITH TEARS OF JOY", 0x1F602},
    {"LINE FEED", 0x0A},
    {"BYTE ORDER MARK", 0xFEFF},
    {"ZERO WIDTH NO-BREAK SPACE", 0xFEFF},
    {"BOM", -1},
    {"HANGUL JUNGSEONG O-E", 0x1180},
    {"HANGUL JUNGSEONG OE", 0x116C},
    {"HANGUL SYLLABLE GA", 0xAC00},
    {"HANGUL SYLLABLE A", 0xC544},
    {"HANGUL SYLLABLE GAX", -1},
    {"HANGUL SYLLABLE GAG", 0xAC01},
    {"HANGUL SYLLABLE HIH", 0xD7A3},
    {"HANGUL SYLLABLE ", -1},
    {"CJK UNIFIED IDEOGRAPH-4E00", 0x4E00},
    {"CJK UNIFIED IDEOGRAPH-4e00", 0x4E00},
    {"CJK UNIFIED IDEOGRAPH-4E0", -1},
    {"CJK UNIFIED IDEOGRAPH-A000", -1},
    {"CJK UNIFIED IDEOGRAPH-2EBF0", 0x2EBF0},
    {"CJK UNIFIED IDEOGRAPH-", -1},
    {"TANGUT IDEOGRAPH-18D08", 0x18D08},
    {"TANGUT IDEOGRAPH-18D09", -1},
    {"KHITAN SMALL SCRIPT CHARACTER-18B00", 0x18B00},
    {"NUSHU CHARACTER-1B170", 0x1B170},
    {"CJK COMPATIBILITY IDEOGRAPH-F900", 0xF900},
    {"CJK COMPATIBILITY IDEOGRAPH-FA6E", -1},
    {"IDEOGRAPHIC DESCRIPTION CHARACTER ROTATION", 0x2FFF},
    {"IDEOGRAPHIC DESCRIPTION CHARACTER SUBTRACTION", 0x31EF},
    {"", -1},
    {"ZZZZ", -1},
  };
  // Matching is case-sensitive and needs the whole name. Hangul syllables and the hex-suffixed
  // ideograph names are computed, and their suffix may be lowercase but must be exact in length
  // and within range. Hyphens count, so "O-E" and "OE" are different characters.
  for (const row &r : rows)
    EXPECT_EQ (r.cp, exact (r.name)) << r.name;
}

TEST (UnicodeNames, Loose)
{
  struct row
  {
    const char *written;
    int32_t cp;
    const char *official;
  } rows[] = {
    {"latin_small_letter a", 0x61, "LATIN SMALL LETTER A"},
    {"LatinSmallLetterA", 0x61, "LATIN SMALL LETTER A"},
    {"Hangul Jungseong O-E", 0x1180, "HANGUL JUNGSEONG O-E"},
    {"Hangul Jungseong OE", 0x116C, "HANGUL JUNGSEONG OE"},
    {"hangul jungseong o_e", 0x116C, "HANGUL JUNGSEONG OE"},
    {"zero width no break space", 0xFEFF, "ZERO WIDTH NO-BREAK SPACE"},
    {"hangul syllable gag", 0xAC01, "HANGUL SYLLABLE GAG"},
    {"cjk unified ideograph-4e00", 0x4E00, "CJK UNIFIED IDEOGRAPH-4E00"},
    {"tibetan letter -a", 0x0F60, "TIBETAN LETTER -A"},
    {"no such name at all", -1, nullptr},
  };
  for (const row &r : rows)
    {
      // On success the official spelling is written into canon; rows expecting -1 do not check it.
      char canon[256] = "";
      EXPECT_EQ (
        r.cp, unicode_name_lookup_loose (r.written, strlen (r.written), canon))
        << r.written;
      if (r.official)
        {
          EXPECT_STREQ (r.official, canon) << r.written;
        }
    }
  char canon[256];
  // A written name of 89 characters is rejected outright.
  std::string long_name (89, 'A');
  EXPECT_EQ (-1, unicode_name_lookup_loose (long_name.c_str (),
                                            long_name.size (), canon));
}

} // namespace
