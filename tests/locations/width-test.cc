// Display width: the classifiers and their generated tables, the width
// iterator, and conversions between byte and display columns.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "vexprep.h"

// The committed tables, included as the classifiers include them.
#include "libprevex/unicode-tables.inc"

namespace
{

// Tests display-width code: the shape of the generated Unicode tables, the classifiers over code
// point ranges, a regeneration check against installed Unicode data, widths of byte strings under
// several tab stops, stepping one code point at a time, and conversions between byte and display
// columns. policy8 uses tab stop 8 with cpp_wcwidth, and width() measures a whole string with it
// unless another policy is passed.
const cpp_char_column_policy policy8 (8, cpp_wcwidth);

int
width (const std::string &s, const cpp_char_column_policy &p = policy8)
{
  return cpp_display_width (s.data (), (int) s.size (), p);
}

TEST (UnicodeTables, ShapeOfTheGeneratedTables)
{
  struct
  {
    const char *name;
    size_t count, want_count;
    uint32_t first_end, want_first_end;
    int first_value, want_first_value;
    uint32_t last_end, want_last_end;
  } tables[] = {
    {"wcwidth", sizeof wcwidth_table_ends / 4, 957, wcwidth_table_ends[0],
     0x2FF, wcwidth_table_values[0], 1, wcwidth_table_ends[956], 0xE01EF},
    {"combining", sizeof combining_table_ends / 4, 357, combining_table_ends[0],
     0x2FF, combining_table_values[0], 0, combining_table_ends[356], 0x10FFFE},
    {"printable", sizeof printable_table_ends / 4, 1335,
     printable_table_ends[0], 0x1F, printable_table_values[0], 0,
     printable_table_ends[1334], 0x10FFFE},
  };
  // Counts are sizeof divided by 4, the size of each end entry; fixed counts and first and last
  // ends pin the committed tables.
  for (const auto &t : tables)
    {
      SCOPED_TRACE (t.name);
      EXPECT_EQ (t.want_count, t.count);
      EXPECT_EQ (t.want_first_end, t.first_end);
      EXPECT_EQ (t.want_first_value, t.first_value);
      EXPECT_EQ (t.want_last_end, t.last_end);
    }
  // In every table neighbouring values differ, so no two adjacent runs share a value; increasing
  // ends are checked only for wcwidth.
  for (size_t i = 1; i < 957; i++)
    {
      ASSERT_LT (wcwidth_table_ends[i - 1], wcwidth_table_ends[i]);
      ASSERT_NE (wcwidth_table_values[i - 1], wcwidth_table_values[i]);
    }
  for (size_t i = 1; i < 357; i++)
    ASSERT_NE (combining_table_values[i - 1], combining_table_values[i]);
  for (size_t i = 1; i < 1335; i++)
    ASSERT_NE (printable_table_values[i - 1], printable_table_values[i]);
}

TEST (UnicodeTables, Classifiers)
{
  struct
  {
    uint32_t lo, hi;
    int width;
  } widths[] = {
    {0x0000, 0x02FF, 1},     {0x0300, 0x036F, 0},   {0x1100, 0x115F, 2},
    {0x1160, 0x11FF, 0},     {0x3000, 0x3000, 2},   {0x200B, 0x200B, 0},
    {0xFE0F, 0xFE0F, 0},     {0xE0001, 0xE0001, 0}, {0x1F602, 0x1F602, 2},
    {0x10FFFF, 0x10FFFF, 1}, {0xE01F0, 0xE01F0, 1}, {0xFFFFFFFF, 0xFFFFFFFF, 1},
    {0x3248, 0x324F, 2},     {0x00AD, 0x00AD, 1},   {0x0600, 0x0605, 1},
    {0x4E3A, 0x4E3A, 2},     {0x03C0, 0x03C0, 1},   {0x26A0, 0x26A0, 1},
    {0x1F642, 0x1F642, 2},   {0x6587, 0x6587, 2},   {0xD7B0, 0xD7FF, 0},
    {0x2EBF0, 0x2EE5D, 2},   {0x31EF, 0x31EF, 2},
  };
  // The counter is 64-bit so a range ending at 0xFFFFFFFF stops instead of wrapping to 0; ASSERT
  // stops at the first wrong code point, printed in hex.
  for (const auto &w : widths)
    for (uint64_t c = w.lo; c <= w.hi; c++)
      ASSERT_EQ (w.width, cpp_wcwidth ((uint32_t) c)) << std::hex << c;

  for (uint32_t c : {0u, (uint32_t) 'a', 0x5B57u, 0xFE0Fu, 0x034Fu})
    EXPECT_FALSE (cpp_is_combining_char (c)) << std::hex << c;
  for (uint32_t c : {0x0306u, 0x0300u, 0x034Eu, 0x0350u, 0x036Fu})
    EXPECT_TRUE (cpp_is_combining_char (c)) << std::hex << c;

  for (uint32_t c : {0x00ADu, 0xFFFFu, 0xE000u, 0x7Fu, 0x9Fu, 0x1Fu, 0xD800u})
    EXPECT_FALSE (codepoint_printable_p (c)) << std::hex << c;
  for (uint32_t c : {0x00A0u, 0x2028u, 0x20u, 0x7Eu, 0xACu})
    EXPECT_TRUE (codepoint_printable_p (c)) << std::hex << c;
}

// When the Unicode data files are installed, the committed tables must be
// what the generator makes of them.
TEST (UnicodeTables, CommittedTablesMatchTheGenerator)
{
  // Skips unless UnicodeData.txt exists in the directory the generator is then given.
  FILE *probe = fopen ("/usr/share/unicode/UnicodeData.txt", "r");
  if (probe == nullptr)
    GTEST_SKIP () << "Unicode data files not installed";
  fclose (probe);
  std::string out
    = std::string (testing::TempDir ()) + "/unicode-tables-check.inc";
  std::string cmd = std::string ("python3 " TOVRA_SOURCE_DIR
                                 "/libprevex/unicode/gen-unicode-tables.py "
                                 "/usr/share/unicode ")
                    + out + " > /dev/null";
  // The generator writes the tables to out; its standard output is discarded and a nonzero exit
  // fails the test.
  ASSERT_EQ (0, system (cmd.c_str ()));
  auto slurp = [] (const std::string &path) {
    std::ifstream in (path);
    std::stringstream ss;
    ss << in.rdbuf ();
    return ss.str ();
  };
  std::string generated = slurp (out);
  remove (out.c_str ());
  EXPECT_EQ (slurp (TOVRA_SOURCE_DIR "/libprevex/unicode-tables.inc"),
             generated);
}

// Tabs advance to the next multiple of the tab stop: "\tabc\td" at 8 reaches 8, 11, 16, then 17;
// at 3 it reaches 3, 6, 9, 10; at 1 every character takes one column, 6.
TEST (DisplayWidth, Widths)
{
  struct
  {
    const char *name;
    std::string text;
    int tabstop;
    int want;
  } cases[] = {
    {"broken four-byte", "\xF0\x21\x9F\x21\x98\x21\x82\x21", 8, 8},
    {"controls and NUL", std::string ("\x0D\x0A\x0B\x00\x01", 5), 8, 5},
    {"pi", "\xCF\x80", 8, 1},
    {"emoji", "\xF0\x9F\x98\x82", 8, 2},
    {"precomposed", "\xC3\xBF", 8, 1},
    {"y + combining diaeresis", "y\xCC\x88", 8, 1},
    {"han", "\xE4\xB8\xBA", 8, 2},
    {"abc", "abc", 8, 3},
    {"tabs at 1", "\tabc\td", 1, 6},
    {"tabs at 3", "\tabc\td", 3, 10},
    {"tabs at 8", "\tabc\td", 8, 17},
    {"pi abc", "\xCF\x80 abc", 8, 5},
    {"lone continuation", "\x80", 8, 1},
    {"truncated three-byte", "\xE4\xB8", 8, 2},
    {"surrogate", "\xED\xA0\x80", 8, 3},
    {"overlong", "\xC0\x80", 8, 2},
  };
  for (const auto &tc : cases)
    {
      cpp_char_column_policy p (tc.tabstop, cpp_wcwidth);
      EXPECT_EQ (tc.want, width (tc.text, p)) << tc.name;
    }
  // With undecoded_byte_width 4, each byte that does not decode takes 4 columns: 4, then 1 for a,
  // then 4, 9 in all.
  cpp_char_column_policy escaped (8, cpp_wcwidth);
  escaped.undecoded_byte_width = 4;
  // The literal is split so the hex escape does not take in the following a.
  EXPECT_EQ (4 + 1 + 4, width ("\x80"
                               "a\xFF",
                               escaped));
}

// Widths 8, 1, 2 and 1 sum to 12 columns over 1, 1, 4 and 1 bytes, all 7 of s; the final byte is
// reported invalid, so its code point is not checked.
TEST (DisplayWidth, StepCodepointReportsWhatItDecoded)
{
  std::string s = "\ta\xF0\x9F\x98\x82\xFF";
  cpp_display_width_computation dw (s.data (), (int) s.size (), policy8);
  struct
  {
    int width;
    bool valid;
    uint32_t cp;
    int bytes;
  } steps[] = {{8, true, '\t', 1},
               {1, true, 'a', 1},
               {2, true, 0x1F602, 4},
               {1, false, 0, 1}};
  for (const auto &st : steps)
    {
      ASSERT_FALSE (dw.done ());
      decoded_codepoint cp;
      EXPECT_EQ (st.width, dw.step_codepoint (&cp));
      EXPECT_EQ (st.valid, cp.valid);
      if (st.valid)
        {
          EXPECT_EQ (st.cp, cp.codepoint);
        }
      EXPECT_EQ (st.bytes, (int) (cp.next_byte - cp.start_byte));
    }
  EXPECT_TRUE (dw.done ());
  EXPECT_EQ (12, dw.display_cols_processed ());
  EXPECT_EQ ((int) s.size (), dw.bytes_processed ());
}

TEST (DisplayWidth, ByteAndDisplayColumns)
{
  std::string tabs = "\tabc\td";
  // Display column 7 lies inside the first tab, which covers columns 1 to 8, so it maps to byte
  // column 1.
  EXPECT_EQ (1, cpp_display_column_to_byte_column (
                  tabs.data (), (int) tabs.size (), 7, policy8));

  std::string pi = "\xCF\x80 abc";
  // pi is two bytes but one column, so the 6-byte line is 5 columns; the 100 byte columns past its
  // end count one each, so 106 gives 105.
  EXPECT_EQ (105,
             cpp_byte_column_to_display_column (pi.data (), 6, 106, policy8));

  // With no line data, columns pass through unchanged both ways.
  EXPECT_EQ (10000,
             cpp_byte_column_to_display_column (nullptr, 0, 10000, policy8));
  EXPECT_EQ (10000,
             cpp_display_column_to_byte_column (nullptr, 0, 10000, policy8));
  std::string big (10000, 'x');
  EXPECT_EQ (
    0, cpp_byte_column_to_display_column (big.data (), 10000, 0, policy8));
  EXPECT_EQ (
    0, cpp_display_column_to_byte_column (big.data (), 10000, 0, policy8));

  // A column before the line counts as its start.
  EXPECT_EQ (0, cpp_byte_column_to_display_column (pi.data (), 6, -5, policy8));

  // Emoji, blank, emoji, blank, "hello".
  std::string s = "\xF0\x9F\x98\x82 \xF0\x9F\x98\x82 hello";
  // Bytes 4+1+4+1+5 make 15; display columns 2+1+2+1+5 make 11.
  ASSERT_EQ (15u, s.size ());
  int n = (int) s.size ();
  struct
  {
    int display, want_byte;
  } d2b[] = {{2, 4}, {1, 4}, {11, 15}, {111, 115}};
  // A display column inside a wide character maps to the byte at its end, so 1 and 2 both give 4;
  // past column 11 the mapping is one to one, so 111 gives 115.
  for (const auto &c : d2b)
    EXPECT_EQ (c.want_byte, cpp_display_column_to_byte_column (
                              s.data (), n, c.display, policy8))
      << "display " << c.display;
  for (int byte = 0; byte <= 20; byte++)
    {
      int display
        = cpp_byte_column_to_display_column (s.data (), n, byte, policy8);
      if (byte <= 3)
        {
          EXPECT_EQ (byte, display); // truncated sequence: a column per byte
        }
      else if (byte >= 6 && byte <= 8)
        {
          // Byte columns inside the second emoji count one column per byte after the 3 columns
          // before it: byte 6 gives 4.
          EXPECT_EQ (3 + (byte - 5), display);
        }
      else
        {
          // Every other byte column, including those past the end up to 20, survives the round
          // trip through its display column.
          EXPECT_EQ (byte, cpp_display_column_to_byte_column (s.data (), n,
                                                              display, policy8))
            << "byte " << byte;
        }
    }

  cpp_display_width_computation dw (s.data (), n, policy8);
  EXPECT_EQ (0, dw.skip_display_columns (0));
  // Skipping must take the whole wide character, reaching 2 columns and 4 bytes.
  EXPECT_EQ (2,
             dw.skip_display_columns (1)); // a wide char straddles the target
  EXPECT_EQ (4, dw.bytes_processed ());
  // Only 9 of the 11 columns remain after the first emoji, so the skip stops at the end of the
  // run.
  EXPECT_EQ (9, dw.skip_display_columns (100)); // the run ends first
}

TEST (DisplayWidthDeathTest, PolicyNeedsATabStop)
{
  // A tab stop of 0 fails a check in the width computation; the message is matched against that
  // check's location.
  cpp_char_column_policy bad (0, cpp_wcwidth);
  EXPECT_DEATH (cpp_display_width ("a", 1, bad),
                "in cpp_display_width_computation, at libprevex/charset.cc");
}

} // namespace
