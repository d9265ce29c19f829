// Literal interpretation: prefixes, raw strings, escapes, conversion to the
// execution character sets, character-constant values and messages.

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <utility>
#include <vector>

#include "literal-instance.h"

namespace
{

// Each character becomes one big-endian 32-bit unit, plus a zero unit for the terminator. "ab"
// gives 00 00 00 61 00 00 00 62 00 00 00 00.
std::string
units32be (const std::string &ascii)
{
  std::string out;
  for (char c : ascii + std::string (1, '\0'))
    out += std::string ("\0\0\0", 3) + c;
  return out;
}

// The same for 16-bit units: "ab" gives 00 61 00 62 00 00.
std::string
units16be (const std::string &ascii)
{
  std::string out;
  for (char c : ascii + std::string (1, '\0'))
    out += std::string ("\0", 1) + c;
  return out;
}

TEST (LiteralInterpretation, StringsAndPrefixes)
{
  struct row
  {
    // Every expected value includes the terminator, in the literal's unit width. The raw-string
    // rows show that backslash sequences stay literal text, and U"\U0001F602" shows the default
    // big-endian unit order.
    const char *spelling;
    unsigned char type;
    std::string expected;
  } rows[] = {
    {"\"0123456789\"", CPP_STRING, std::string ("0123456789", 11)},
    {"u8\"0123456789\"", CPP_UTF8STRING, std::string ("0123456789", 11)},
    {"U\"0123456789\"", CPP_STRING32, units32be ("0123456789")},
    {"L\"0123456789\"", CPP_WSTRING, units32be ("0123456789")},
    {"u\"0123456789\"", CPP_STRING16, units16be ("0123456789")},
    {"\"01234\\U00002174\\U00002175789\"", CPP_STRING,
     std::string ("01234\xE2\x85\xB4\xE2\x85\xB5"
                  "789",
                  15)},
    {"\"01234\\u2174\\u2175789\"", CPP_STRING,
     std::string ("01234\xE2\x85\xB4\xE2\x85\xB5"
                  "789",
                  15)},
    {"\"01234\\065 789\"", CPP_STRING, std::string ("012345 789", 11)},
    {"\"01234\\x35 789\"", CPP_STRING, std::string ("012345 789", 11)},
    {"\"before \xE6\x96\x87\xE5\xAD\x97\xE5\x8C\x96\xE3\x81\x91 after\"",
     CPP_STRING,
     std::string (
       "before \xE6\x96\x87\xE5\xAD\x97\xE5\x8C\x96\xE3\x81\x91 after", 26)},
    {"R\"foo(0123456789)foo\"", CPP_STRING, std::string ("0123456789", 11)},
    {"R\"(a\nb\\n)\"", CPP_STRING, std::string ("a\nb\\n", 6)},
    {"u8R\"x(\\t)x\"", CPP_UTF8STRING, std::string ("\\t", 3)},
    {"\"\\a\\b\\f\\n\\r\\t\\v\\e\\E\\\\\\'\\\"\\?\"", CPP_STRING,
     std::string ("\a\b\f\n\r\t\v\x1b\x1b\\'\"?", 14)},
    {"\"\\x{41}\\o{101}\\u{1F602}\\N{LATIN SMALL LETTER A}\"", CPP_STRING,
     std::string ("AA\xF0\x9F\x98\x82"
                  "a",
                  8)},
    {"U\"\\U0001F602\"", CPP_STRING32,
     std::string ("\0\x01\xF6\x02\0\0\0\0", 8)},
    {"u\"\\U0001F602\"", CPP_STRING16, std::string ("\xD8\x3D\xDE\x02\0\0", 6)},
    {"L\"\\xFFFFFFFF\"", CPP_WSTRING,
     std::string ("\xFF\xFF\xFF\xFF\0\0\0\0", 8)},
  };
  // A fresh C++ instance for each row. Every row must pass with no messages at all, which holds
  // for the delimited escapes only because pedantic is off.
  for (const row &r : rows)
    {
      literal_instance inst;
      inst.settings ().is_cxx = 1;
      std::string bytes;
      ASSERT_TRUE (inst.interpret (r.spelling, r.type, &bytes)) << r.spelling;
      EXPECT_EQ (r.expected, bytes) << r.spelling;
      EXPECT_EQ ("", inst.messages ()) << r.spelling;
    }
}

// The same surrogate pair as in the big-endian row, with each unit's two bytes swapped. bytes is
// reused across calls, which works because interpret assigns rather than appends.
TEST (LiteralInterpretation, LittleEndianUnits)
{
  literal_instance inst;
  inst.settings ().big_endian_bytes = false;
  std::string bytes;
  ASSERT_TRUE (inst.interpret ("u\"\\U0001F602\"", CPP_STRING16, &bytes));
  EXPECT_EQ (std::string ("\x3D\xD8\x02\xDE\0\0", 6), bytes);
  ASSERT_TRUE (inst.interpret ("L\"\\x12345678\"", CPP_WSTRING, &bytes));
  EXPECT_EQ (std::string ("\x78\x56\x34\x12\0\0\0\0", 8), bytes);
}

struct escape_case
{
  const char *spelling;
  std::string expected; // the interpreted bytes, terminator included
  cpp_diag_level level;
  const char *message; // null: no message
};

// Every case is interpreted as CPP_STRING in a fresh instance. With a null message the case must
// record nothing and its level is ignored. Otherwise exactly one message is allowed, and its level
// and text must match.
void
run_escape_cases (const escape_case *cases, size_t n, bool pedantic, bool cxx)
{
  for (size_t i = 0; i < n; i++)
    {
      const escape_case &c = cases[i];
      literal_instance inst;
      inst.settings ().pedantic = pedantic;
      inst.settings ().is_cxx = cxx;
      std::string bytes;
      ASSERT_TRUE (inst.interpret (c.spelling, CPP_STRING, &bytes))
        << c.spelling;
      EXPECT_EQ (c.expected, bytes) << c.spelling;
      if (c.message == nullptr)
        EXPECT_EQ ("", inst.messages ()) << c.spelling;
      else
        {
          ASSERT_EQ (1u, inst.recorded.size ())
            << c.spelling << inst.messages ();
          EXPECT_EQ (c.level, inst.recorded[0].level) << c.spelling;
          EXPECT_EQ (c.message, inst.recorded[0].text) << c.spelling;
        }
    }
}

TEST (LiteralInterpretation, NumericEscapes)
{
  // Errors still yield a string. Out-of-range values keep their low byte: \x100 gives 0 and
  // \x123456789 gives 0x89. Octal stops after three digits, so \1234 is \123 (83, 'S') followed by
  // '4'. An \o without braces still reads its digits (\o12 gives 10, '\n') or yields 0 when there
  // are none.
  const escape_case cases[] = {
    {"\"a\\xg\"", std::string ("ag", 3), CPP_DIAG_ERROR,
     "\\x used with no following hex digits"},
    {"\"a\\x{}b\"", std::string ("ab", 3), CPP_DIAG_ERROR,
     "empty delimited escape sequence"},
    {"\"a\\x{41\"", std::string ("a", 2), CPP_DIAG_ERROR,
     "'\\x{' not terminated with '}' after \\x{41"},
    {"\"\\x100\"", std::string ("\0", 2), CPP_DIAG_PEDWARN,
     "hex escape sequence out of range"},
    {"\"\\x123456789\"", std::string ("\x89", 2), CPP_DIAG_PEDWARN,
     "hex escape sequence out of range"},
    {"\"\\400\"", std::string ("\0", 2), CPP_DIAG_PEDWARN,
     "octal escape sequence out of range"},
    {"\"\\1234\"", std::string ("S4", 3), CPP_DIAG_ERROR, nullptr},
    {"\"\\o{}\"", std::string ("", 1), CPP_DIAG_ERROR,
     "empty delimited escape sequence"},
    {"\"\\o{12\"", std::string ("", 1), CPP_DIAG_ERROR,
     "'\\o{' not terminated with '}' after \\o{12"},
    {"\"\\o12\"", std::string ("\n", 2), CPP_DIAG_ERROR,
     "'\\o' not followed by '{'"},
    {"\"\\ox\"", std::string ("\0x", 3), CPP_DIAG_ERROR,
     "'\\o' not followed by '{'"},
  };
  run_escape_cases (cases, sizeof cases / sizeof cases[0], false, false);
}

TEST (LiteralInterpretation, SimpleAndUnknownEscapes)
{
  const escape_case pedantic_cases[] = {
    {"\"\\e\"", std::string ("\x1b", 2), CPP_DIAG_PEDWARN,
     "non-ISO-standard escape sequence, '\\e'"},
    {"\"\\(\"", std::string ("(", 2), CPP_DIAG_PEDWARN,
     "unknown escape sequence: '\\('"},
    {"\"\\q\"", std::string ("q", 2), CPP_DIAG_PEDWARN,
     "unknown escape sequence: '\\q'"},
    {"\"\\x{41}\"", std::string ("A", 2), CPP_DIAG_PEDWARN,
     "delimited escape sequences are only valid in C++23"},
    {"\"\\u{e9}\"", std::string ("\xC3\xA9", 3), CPP_DIAG_PEDWARN,
     "delimited escape sequences are only valid in C++23"},
  };
  // Pedantic C++: \e draws a non-ISO warning, and delimited escapes draw a warning that they
  // belong to C++23.
  run_escape_cases (pedantic_cases,
                    sizeof pedantic_cases / sizeof pedantic_cases[0], true,
                    true);
  // Non-pedantic C++ accepts \( \{ \[ \% silently, but \q is still reported. A control byte after
  // the backslash is shown in octal, as \001.
  const escape_case plain_cases[] = {
    {"\"\\(\\{\\[\\%\"", std::string ("({[%", 5), CPP_DIAG_ERROR, nullptr},
    {"\"\\q\"", std::string ("q", 2), CPP_DIAG_PEDWARN,
     "unknown escape sequence: '\\q'"},
    {"\"\\\x01\"", std::string ("\x01", 2), CPP_DIAG_PEDWARN,
     "unknown escape sequence: '\\001'"},
  };
  run_escape_cases (plain_cases, sizeof plain_cases / sizeof plain_cases[0],
                    false, true);

  // A byte that is not printable is reported escaped.
  literal_instance inst;
  // A null BYTES pointer is accepted when only the messages matter.
  ASSERT_TRUE (inst.interpret ("\"\\\x01\"", CPP_STRING, nullptr));
  ASSERT_EQ (1u, inst.recorded.size ());
  EXPECT_TRUE (inst.recorded[0].escape_source_bytes);

  // Traditional-C warnings carry CPP_WARN_TRADITIONAL and come one per escape, in source order.
  literal_instance trad;
  trad.settings ().warn_traditional = 1;
  trad.settings ().is_cxx = 1;
  std::string bytes;
  ASSERT_TRUE (trad.interpret ("\"\\a\\x41\"", CPP_STRING, &bytes));
  EXPECT_EQ (std::string ("\aA", 3), bytes);
  ASSERT_EQ (2u, trad.recorded.size ());
  EXPECT_EQ (CPP_WARN_TRADITIONAL, trad.recorded[0].reason);
  EXPECT_EQ ("the meaning of '\\a' is different in traditional C",
             trad.recorded[0].text);
  EXPECT_EQ ("the meaning of '\\x' is different in traditional C",
             trad.recorded[1].text);

  // Numeric escapes in an unevaluated string are reported under pedantic. Only the presence of the
  // two texts is checked, not their count or order.
  literal_instance uneval;
  uneval.settings ().pedantic = 1;
  ASSERT_TRUE (uneval.interpret ("\"\\x41\\101\"", CPP_UNEVAL_STRING, &bytes));
  EXPECT_TRUE (uneval.has_message (
    "numeric escape sequence in unevaluated string: '\\x'"));
  EXPECT_TRUE (uneval.has_message (
    "numeric escape sequence in unevaluated string: '\\1'"));
}

TEST (LiteralInterpretation, ConcatenatedSpellings)
{
  literal_instance inst;
  inst.setup ();
  // 4 and 9 are the byte lengths of a and b. The u8 piece adds c\x64 ("cd"), and only the final
  // piece contributes the terminator, giving five bytes.
  const char *a = "\"ab\"", *b = "u8\"c\\x64\"";
  literal_string from[2]
    = {{4, (const unsigned char *) a}, {9, (const unsigned char *) b}};
  literal_string to;
  ASSERT_TRUE (cpp_interpret_strings (inst.pfile, from, 2, &to, CPP_STRING));
  EXPECT_EQ (std::string ("abcd", 5),
             std::string ((const char *) to.text, to.len));
  free (const_cast<unsigned char *> (to.text));
}

TEST (LiteralInterpretation, ExecutionCharsetEbcdic)
{
  // iconv is probed first because whether it knows IBM1047 depends on the system's iconv.
  iconv_t cd = iconv_open ("IBM1047", "UTF-8");
  if (cd == (iconv_t) -1)
    GTEST_SKIP () << "iconv does not know IBM1047";
  iconv_close (cd);
  literal_instance inst;
  inst.settings ().exec_charset_name = "IBM1047";
  std::string bytes;
  ASSERT_TRUE (inst.interpret ("\"0123456789\"", CPP_STRING, &bytes));
  EXPECT_EQ (std::string ("\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\0", 11),
             bytes);
  // Untranslated interpretation leaves the bytes alone.
  literal_string from = {12, (const unsigned char *) "\"0123456789\""};
  literal_string to;
  ASSERT_TRUE (
    cpp_interpret_strings_untranslated (inst.pfile, &from, 1, &to, CPP_STRING));
  EXPECT_EQ (std::string ("0123456789", 11),
             std::string ((const char *) to.text, to.len));
  free (const_cast<unsigned char *> (to.text));
  // With an execution charset other than UTF-8, setup picks the iconv-backed converter for narrow
  // strings.
  EXPECT_EQ ((void *) iconv_converter,
             (void *) inst.pfile->narrow_cset_desc.convert);
  substring_ranges ranges;
  // Substring ranges are refused whenever the execution charset differs from the source charset.
  EXPECT_STREQ ("execution character set != source character set",
                cpp_interpret_string_ranges (inst.pfile, &from, nullptr, 1,
                                             &ranges, CPP_STRING));
}

TEST (LiteralInterpretation, CountSourceChars)
{
  literal_instance inst;
  inst.setup ();
  literal_string s
    = {20, (const unsigned char *) "\"a\\u00e9\xE6\x96\x87\\x41\\n\""};
  // The length 20 given above is replaced with the real length of the spelling.
  s.len = (unsigned) strlen ((const char *) s.text);
  EXPECT_EQ (6u, count_source_chars (inst.pfile, s, CPP_STRING));
  EXPECT_EQ ("", inst.messages ());
  // Diagnostics are muted while counting; the hook comes back.
  literal_string bad = {5, (const unsigned char *) "\"\\xg\""};
  // The malformed escape still counts as characters, and no message gets through while counting.
  EXPECT_EQ (2u, count_source_chars (inst.pfile, bad, CPP_STRING));
  EXPECT_EQ ("", inst.messages ());
  // After counting, the narrow converter is no longer the counting one, so the swap is undone.
  EXPECT_EQ ((void *) char_counting_converter
               != (void *) inst.pfile->narrow_cset_desc.convert,
             true);
}

TEST (LiteralInterpretation, EmitNumericValueNeverShiftsByFullWidth)
{
  literal_instance inst;
  inst.settings ().char_bits = 32;
  conversion_buffer buf = {nullptr, 0, 0};
  // With 32-bit chars, a 64-bit value is emitted as two units, high unit first: 0x11223344 and
  // then 0x55667788. Each stored byte is the unit's low byte, giving 0x44 and then 0x88.
  emit_numeric_value (inst.pfile, 0x1122334455667788ull, &buf, 64);
  ASSERT_EQ (2u, buf.len);
  EXPECT_EQ (0x44, buf.text[0]);
  EXPECT_EQ (0x88, buf.text[1]);
  free (buf.text);

  inst.settings ().char_bits = 8;
  conversion_buffer b2 = {nullptr, 0, 0};
  // With 8-bit chars the 32-bit value comes out big-endian: A1 B2 C3 D4.
  emit_numeric_value (inst.pfile, 0xA1B2C3D4u, &b2, 32);
  ASSERT_EQ (4u, b2.len);
  EXPECT_EQ (0xA1, b2.text[0]);
  EXPECT_EQ (0xD4, b2.text[3]);
  free (b2.text);
}

TEST (CharConstants, Values)
{
  struct row
  {
    const char *spelling;
    unsigned char type;
    bool cxx;
    bool unsigned_char;
    uint32_t value;
    unsigned chars;
    int is_unsigned;
  } rows[] = {
    {"'a'", CPP_CHAR, false, false, 97, 1, 0},
    {"u'a'", CPP_CHAR16, false, false, 97, 1, 1},
    {"U'a'", CPP_CHAR32, false, false, 97, 1, 1},
    {"L'a'", CPP_WCHAR, false, false, 97, 1, 1},
    {"u8'a'", CPP_UTF8CHAR, true, false, 97, 1, 1},
    {"'\\xff'", CPP_CHAR, false, false, 0xFFFFFFFF, 1, 0},
    {"'\\xff'", CPP_CHAR, false, true, 0xFF, 1, 1},
    {"'\\377'", CPP_CHAR, false, false, 0xFFFFFFFF, 1, 0},
    {"'ab'", CPP_CHAR, false, false, 0x6162, 2, 0},
    {"'abcd'", CPP_CHAR, false, false, 0x61626364, 4, 0},
    {"'\\xff\\xfe\\xfd\\xfc'", CPP_CHAR, false, false, 0xFFFEFDFC, 4, 0},
    {"'\\u00e9'", CPP_CHAR, false, false, 0xC3A9, 2, 0},
    {"L'\\x80000000'", CPP_WCHAR, false, false, 0x80000000, 1, 1},
    {"U'\\U0001F602'", CPP_CHAR32, false, false, 0x1F602, 1, 1},
  };
  for (const row &r : rows)
    {
      literal_instance inst;
      inst.settings ().is_cxx = r.cxx;
      inst.settings ().unsigned_char = r.unsigned_char;
      unsigned chars;
      int uns;
      EXPECT_EQ (r.value, inst.char_constant (r.spelling, r.type, &chars, &uns))
        << r.spelling;
      EXPECT_EQ (r.chars, chars) << r.spelling;
      EXPECT_EQ (r.is_unsigned, uns) << r.spelling;
    }
}

TEST (CharConstants, Messages)
{
  struct row
  {
    const char *spelling;
    unsigned char type;
    bool cxx;
    uint32_t value;
    cpp_diag_level level;
    const char *message;
  } rows[] = {
    {"''", CPP_CHAR, false, 0, CPP_DIAG_ERROR, "empty character constant"},
    {"L''", CPP_WCHAR, false, 0, CPP_DIAG_ERROR, "empty character constant"},
    {"u8''", CPP_UTF8CHAR, true, 0, CPP_DIAG_ERROR, "empty character constant"},
    {"u8'ab'", CPP_UTF8CHAR, true, 'b', CPP_DIAG_ERROR,
     "multi-character literal cannot have an encoding prefix"},
    {"u8'\\u00e9'", CPP_UTF8CHAR, true, 0xA9, CPP_DIAG_ERROR,
     "character not encodable in a single code unit"},
    {"'abcde'", CPP_CHAR, false, 0x62636465, CPP_DIAG_WARNING,
     "multi-character literal with 5 characters exceeds 'int' size of 4 bytes"},
    {"L'ab'", CPP_WCHAR, false, 'b', CPP_DIAG_WARNING,
     "multi-character literal cannot have an encoding prefix"},
    {"u'ab'", CPP_CHAR16, true, 'b', CPP_DIAG_ERROR,
     "multi-character literal cannot have an encoding prefix"},
    {"u'\\U0001F602'", CPP_CHAR16, true, 0xDE02, CPP_DIAG_ERROR,
     "character not encodable in a single code unit"},
    {"u'\\U0001F602'", CPP_CHAR16, false, 0xDE02, CPP_DIAG_WARNING,
     "character not encodable in a single code unit"},
  };
  for (const row &r : rows)
    {
      literal_instance inst;
      inst.settings ().is_cxx = r.cxx;
      // A value is still returned after each diagnostic. For a rejected multi-character or
      // unencodable constant, it is the last character or code unit, such as 'b' or 0xDE02.
      EXPECT_EQ (r.value, inst.char_constant (r.spelling, r.type))
        << r.spelling;
      ASSERT_EQ (1u, inst.recorded.size ()) << r.spelling << inst.messages ();
      EXPECT_EQ (r.level, inst.recorded[0].level) << r.spelling;
      EXPECT_EQ (r.message, inst.recorded[0].text) << r.spelling;
    }

  literal_instance multi;
  // warn_multichar adds a warning, with reason CPP_WARN_MULTICHAR, even for an accepted 'ab'.
  multi.settings ().warn_multichar = 1;
  EXPECT_EQ (0x6162u, multi.char_constant ("'ab'", CPP_CHAR));
  ASSERT_EQ (1u, multi.recorded.size ());
  EXPECT_EQ (CPP_WARN_MULTICHAR, multi.recorded[0].reason);
  EXPECT_EQ ("multi-character character constant", multi.recorded[0].text);

  literal_instance wide23;
  wide23.settings ().is_cxx = 1;
  // cxx23_literals turns the wide multi-character constant, only a warning by default, into an
  // error.
  wide23.settings ().cxx23_literals = 1;
  wide23.char_constant ("L'ab'", CPP_WCHAR);
  ASSERT_EQ (1u, wide23.recorded.size ());
  EXPECT_EQ (CPP_DIAG_ERROR, wide23.recorded[0].level);

  literal_instance ped;
  ped.settings ().is_cxx = 1;
  ped.settings ().pedantic = 1;
  // Pedantic C++ warns about the two-byte character but keeps the same value as the non-pedantic
  // case.
  EXPECT_EQ (0xC3A9u, ped.char_constant ("'\\u00e9'", CPP_CHAR));
  ASSERT_EQ (1u, ped.recorded.size ());
  EXPECT_EQ (
    "character not encodable in a single execution character code unit",
    ped.recorded[0].text);
  ped.clear ();
  ped.char_constant ("'a\\u00e9'", CPP_CHAR);
  ASSERT_EQ (1u, ped.recorded.size ());
  EXPECT_EQ (
    "at least one character in a multi-character literal not encodable "
    "in a single execution character code unit",
    ped.recorded[0].text);
}

TEST (CharConstants, NarrowIntPrecision)
{
  literal_instance inst;
  inst.settings ().int_bits = 16;
  // With a 16-bit int, only the last two characters fit: 'abc' gives 0x6263 in the low half, which
  // is all that is compared.
  EXPECT_EQ (0x6263u, inst.char_constant ("'abc'", CPP_CHAR) & 0xFFFF);
  EXPECT_TRUE (inst.has_message (
    "multi-character literal with 3 characters exceeds 'int' size of 2 bytes"));
  // A 16-bit int with its top bit set is sign-extended.
  inst.clear ();
  // 0x8180 has bit 15 set, so it widens to 0xFFFF8180.
  EXPECT_EQ (0xFFFF8180u, inst.char_constant ("'\\x81\\x80'", CPP_CHAR));
}

} // namespace

namespace
{

// The rounding hook returns each request unchanged, so line-map arrays are allocated at exactly
// the size asked for.
size_t
same_size (size_t n)
{
  return n;
}

// A line-map set holding one file whose line 1 has columns.
class one_line_maps
{
public:
  one_line_maps ()
  {
    set = new line_map_set ();
    linemap_set_init (set, BUILTINS_LOCATION);
    set->round_size_hook = same_size;
    linemap_add (set, LC_ENTER, 0, "strings.c", 0);
    linemap_line_start (set, 1, 100);
  }
  // The three arrays are released here before deleting the set itself.
  ~one_line_maps ()
  {
    free (set->ordinary_maps.maps);
    free (set->macro_maps.maps);
    free (set->adhoc_table.entries);
    delete set;
  }
  location_t
  column (unsigned c)
  {
    return linemap_position_for_column (set, c);
  }
  line_map_set *set;
};

struct range_case
{
  const char *spelling;
  // Each pair is the start and finish column of one output byte, terminator included, counted from
  // col0.
  std::vector<std::pair<unsigned, unsigned>> columns; // per result byte
};

TEST (SubstringRanges, ColumnsOfEachByte)
{
  const range_case cases[] = {
    {"\"a\\x41g\"", {{6, 6}, {7, 10}, {11, 11}, {12, 12}}},
    {"\"\\u00e9\"", {{6, 11}, {6, 11}, {12, 12}}},
    {"u8\"\\n\"", {{8, 9}, {10, 10}}},
    {"R\"x(ab)x\"", {{9, 9}, {10, 10}, {11, 11}}},
  };
  for (const range_case &c : cases)
    {
      one_line_maps maps;
      literal_instance inst;
      inst.pfile->line_maps = maps.set;
      inst.setup ();
      location_t start = maps.column (5);
      // This assumes consecutive columns are consecutive locations, which the expected columns
      // rely on.
      location_t col0 = start - 5;
      string_location_reader reader (start, maps.set);
      literal_string from
        = {(unsigned) strlen (c.spelling), (const unsigned char *) c.spelling};
      substring_ranges ranges;
      EXPECT_EQ (nullptr, cpp_interpret_string_ranges (
                            inst.pfile, &from, &reader, 1, &ranges, CPP_STRING))
        << c.spelling;
      ASSERT_EQ ((int) c.columns.size (), ranges.get_num_ranges ())
        << c.spelling;
      for (size_t i = 0; i < c.columns.size (); i++)
        {
          location_span s = ranges.get_range ((int) i);
          EXPECT_EQ (c.columns[i].first, s.m_start - col0)
            << c.spelling << " " << i;
          EXPECT_EQ (c.columns[i].second, s.m_finish - col0)
            << c.spelling << " " << i;
        }
    }
}

TEST (SubstringRanges, Refusals)
{
  one_line_maps maps;
  literal_instance inst;
  inst.pfile->line_maps = maps.set;
  inst.setup ();
  string_location_reader reader (maps.column (1), maps.set);
  literal_string name = {3, (const unsigned char *) "foo"};
  substring_ranges ranges;
  // "foo" has no quotes, so interpretation fails, and no message is recorded for it.
  EXPECT_STREQ ("cpp_interpret_string_1 failed",
                cpp_interpret_string_ranges (inst.pfile, &name, &reader, 1,
                                             &ranges, CPP_STRING));
  EXPECT_EQ ("", inst.messages ());
  // For CPP_STRING32 the charset check fails first, before the spelling is examined.
  EXPECT_STREQ ("execution character set != source character set",
                cpp_interpret_string_ranges (inst.pfile, &name, &reader, 1,
                                             &ranges, CPP_STRING32));
}

TEST (SubstringRanges, ReaderStopsPastColumnLocations)
{
  one_line_maps maps;
  string_location_reader reader (maps.column (1), maps.set);
  // Past this location the reader advances only once. The first span starts here, and every later
  // span stays at the next location.
  reader.loc = 0x60000000;
  EXPECT_EQ (0x60000000u, reader.next_span ().m_start);
  EXPECT_EQ (0x60000001u, reader.next_span ().m_start);
  EXPECT_EQ (0x60000001u, reader.next_span ().m_finish);
  EXPECT_EQ (0x60000001u, reader.loc);

  // Many spans grow the array past its first allocation.
  substring_ranges ranges;
  reader.loc = 100;
  // Starting at location 100, the 20 spans take 100 through 119, one location each.
  ranges.add_n_ranges (20, reader);
  ASSERT_EQ (20, ranges.get_num_ranges ());
  EXPECT_EQ (119u, ranges.get_range (19).m_start);
}

} // namespace
