// Character-set conversion: strict UTF-8 validity, the built-in Unicode
// converters, iconv conversions, and whole-file conversion to UTF-8.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "test-support.h"
#include "utility/checked-alloc.h"
#include "vexprep.h"

namespace
{

// Raw byte strings; vectors give the assertions equality and printing.
typedef std::vector<unsigned char> bytes;

// Passes the exact size, so embedded NULs and the empty input are checked as data.
bool
valid (const bytes &b)
{
  return cpp_valid_utf8_p ((const char *) b.data (), b.size ());
}

TEST (ValidUtf8, ListedCases)
{
  // Accepted cases include NUL and control bytes, a four-byte emoji, F4 8F BF BF (U+10FFFF, the
  // top of the Unicode range) and the empty input.
  const bytes accepted[] = {
    bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'},
    {0xCF, 0x80},
    {0xE6, 0x96, 0x87, 0xE5, 0xAD, 0x97, 0xE5, 0x8C, 0x96, 0xE3, 0x81, 0x91},
    {0xF0, 0x9F, 0x98, 0x82},
    {0x0D, 0x0A, 0x0B, 0x00, 0x01},
    {0xF4, 0x8F, 0xBF, 0xBF},
    {},
  };
  for (const bytes &b : accepted)
    EXPECT_TRUE (valid (b)) << testing::PrintToString (b);

  // Refused: a lead byte broken by ASCII, a value above U+10FFFF, an encoded surrogate, an
  // overlong NUL, and lone bytes that can never start a sequence.
  std::vector<bytes> refused = {
    {0xF0, 0x21, 0x9F, 0x21, 0x98, 0x21, 0x82, 0x21},
    {0xF4, 0x90, 0x80, 0x80},
    {0xED, 0xA0, 0x80},
    {0xC0, 0x80},
    {0xC0},
    {0xC1},
    {0xFE},
    {0xFF},
  };
  // Every continuation byte on its own is refused.
  for (int c = 0x80; c <= 0xBF; c++)
    refused.push_back ({(unsigned char) c});
  // Every lead byte from C0 to FD followed by a space, which is not a continuation byte, is
  // refused.
  for (int c = 0xC0; c <= 0xFD; c++)
    refused.push_back ({(unsigned char) c, ' '});
  for (const bytes &b : refused)
    EXPECT_FALSE (valid (b)) << testing::PrintToString (b);
}

// The well-formed byte sequences of the Unicode standard (the rule a strict
// decoder such as Python's applies), written as ranges per lead byte.
bool
well_formed (const unsigned char *s, size_t n)
{
  size_t i = 0;
  while (i < n)
    {
      unsigned char c = s[i];
      int len;
      // lo and hi bound only the second byte; later bytes always use 80 to BF.
      unsigned char lo = 0x80, hi = 0xBF;
      // Narrowed second-byte ranges exclude overlong forms (E0 needs A0 or more, F0 needs 90 or
      // more), surrogates (ED stops at 9F) and values past U+10FFFF (F4 stops at 8F); C0, C1 and
      // F5 to FF reach the final else and fail.
      if (c <= 0x7F)
        len = 1;
      else if (c >= 0xC2 && c <= 0xDF)
        len = 2;
      else if (c == 0xE0)
        len = 3, lo = 0xA0;
      else if (c >= 0xE1 && c <= 0xEC)
        len = 3;
      else if (c == 0xED)
        len = 3, hi = 0x9F;
      else if (c >= 0xEE && c <= 0xEF)
        len = 3;
      else if (c == 0xF0)
        len = 4, lo = 0x90;
      else if (c >= 0xF1 && c <= 0xF3)
        len = 4;
      else if (c == 0xF4)
        len = 4, hi = 0x8F;
      else
        return false;
      // A sequence cut off by the end of the input is malformed.
      if (i + len > n)
        return false;
      for (int k = 1; k < len; k++)
        {
          // Example: E0 80 80 fails at the second byte because 80 is below the E0 lower bound A0.
          unsigned char lim_lo = k == 1 ? lo : 0x80,
                        lim_hi = k == 1 ? hi : 0xBF;
          if (s[i + k] < lim_lo || s[i + k] > lim_hi)
            return false;
        }
      i += len;
    }
  return true;
}

// Compares cpp_valid_utf8_p with well_formed on every string of one, two and three bytes.
TEST (ValidUtf8, AgreesWithAStrictDecoderOnShortSequences)
{
  unsigned char b[4];
  size_t mismatches = 0;
  for (unsigned v = 0; v < (1u << 24); v++)
    {
      b[0] = (unsigned char) (v >> 16);
      b[1] = (unsigned char) (v >> 8);
      b[2] = (unsigned char) v;
      // The one-byte check reads only b[2], so limiting v to 256 covers each byte once; the
      // two-byte check reads b[1] and b[2], covered by v below 65536.
      if (v < 256)
        mismatches += cpp_valid_utf8_p ((const char *) b + 2, 1)
                      != well_formed (b + 2, 1);
      if (v < 65536)
        mismatches += cpp_valid_utf8_p ((const char *) b + 1, 2)
                      != well_formed (b + 1, 2);
      // Disagreements are counted rather than asserted one by one, so a failure yields one message
      // instead of up to millions.
      mismatches
        += cpp_valid_utf8_p ((const char *) b, 3) != well_formed (b, 3);
    }
  EXPECT_EQ (0u, mismatches);
}

// All 65536 first and second byte pairs against 12 by 12 tails make 9,437,184 four-byte strings.
TEST (ValidUtf8, AgreesWithAStrictDecoderOnFourByteSequences)
{
  // Every lead and second byte with the boundary values of the last two.
  const unsigned char tails[]
    = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF4, 0xFF};
  unsigned char b[4];
  size_t mismatches = 0, valid_count = 0;
  for (unsigned v = 0; v < 65536; v++)
    for (unsigned char t2 : tails)
      for (unsigned char t3 : tails)
        {
          b[0] = (unsigned char) (v >> 8);
          b[1] = (unsigned char) v;
          b[2] = t2;
          b[3] = t3;
          bool want = well_formed (b, 4);
          valid_count += want;
          mismatches += cpp_valid_utf8_p ((const char *) b, 4) != want;
        }
  EXPECT_EQ (0u, mismatches);
  // Confirms the tails reach some well-formed sequences, such as F0 90 80 80, so agreement is not
  // only on refusals.
  EXPECT_GT (valid_count, 0u);
}

// ---------------------------------------------------------------------------
// Built-in converters.

struct convert_case
{
  const char *name;
  charset_convert_fn fn;
  // Passed as the converter's first argument; in these cases 1 selects big-endian and 0
  // little-endian.
  int64_t big_endian;
  bytes input;
  int error; // 0 for success
  bytes output;
};

TEST (Converters, BuiltinUnicodeConverters)
{
  // U+1F602 in UTF-16 is the pair D83D DE02, which little-endian writes as 3D D8 02 DE; the UTF-32
  // converter accepts the five-byte form F8 88 80 80 80 as 0x200000 while the UTF-16 one refuses
  // it; the counting converter writes one space per character, so 'a', the two-byte pi and 'b'
  // give three.
  const convert_case cases[] = {
    {"utf8->utf16le emoji",
     utf8_to_utf16_converter,
     0,
     {0xF0, 0x9F, 0x98, 0x82},
     0,
     {0x3D, 0xD8, 0x02, 0xDE}},
    {"utf8->utf16be emoji",
     utf8_to_utf16_converter,
     1,
     {0xF0, 0x9F, 0x98, 0x82},
     0,
     {0xD8, 0x3D, 0xDE, 0x02}},
    {"utf8->utf16le bmp",
     utf8_to_utf16_converter,
     0,
     {'A', 0xE2, 0x82, 0xAC},
     0,
     {0x41, 0x00, 0xAC, 0x20}},
    {"utf8->utf16 above U+10FFFF",
     utf8_to_utf16_converter,
     0,
     {0xF8, 0x88, 0x80, 0x80, 0x80},
     EILSEQ,
     {}},
    {"utf8->utf16 truncated",
     utf8_to_utf16_converter,
     0,
     {0xE6, 0x96},
     EINVAL,
     {}},
    {"utf8->utf16 overlong",
     utf8_to_utf16_converter,
     0,
     {0xC0, 0x80},
     EILSEQ,
     {}},
    {"utf8->utf16 surrogate",
     utf8_to_utf16_converter,
     0,
     {0xED, 0xA0, 0x80},
     EILSEQ,
     {}},
    {"utf8->utf32le",
     utf8_to_utf32_converter,
     0,
     {'A', 0xF0, 0x9F, 0x98, 0x82},
     0,
     {0x41, 0, 0, 0, 0x02, 0xF6, 0x01, 0x00}},
    {"utf8->utf32be",
     utf8_to_utf32_converter,
     1,
     {'A', 0xF0, 0x9F, 0x98, 0x82},
     0,
     {0, 0, 0, 0x41, 0x00, 0x01, 0xF6, 0x02}},
    {"utf8->utf32 five-byte form",
     utf8_to_utf32_converter,
     1,
     {0xF8, 0x88, 0x80, 0x80, 0x80},
     0,
     {0x00, 0x20, 0x00, 0x00}},
    {"utf8->utf32 bad continuation",
     utf8_to_utf32_converter,
     1,
     {0xE6, 0x41, 0x87},
     EILSEQ,
     {}},
    {"utf16le->utf8 pair",
     utf16_to_utf8_converter,
     0,
     {0x3D, 0xD8, 0x02, 0xDE},
     0,
     {0xF0, 0x9F, 0x98, 0x82}},
    {"utf16be->utf8",
     utf16_to_utf8_converter,
     1,
     {0x00, 0x41, 0x20, 0xAC},
     0,
     {'A', 0xE2, 0x82, 0xAC}},
    {"utf16 lone low surrogate",
     utf16_to_utf8_converter,
     0,
     {0x00, 0xDC},
     EILSEQ,
     {}},
    {"utf16 high surrogate at end",
     utf16_to_utf8_converter,
     0,
     {0x41, 0x00, 0x3D, 0xD8},
     EINVAL,
     {}},
    {"utf16 three bytes",
     utf16_to_utf8_converter,
     0,
     {0x41, 0x00, 0x42},
     EINVAL,
     {}},
    {"utf16 high then non-low",
     utf16_to_utf8_converter,
     1,
     {0xD8, 0x3D, 0x00, 0x41},
     EILSEQ,
     {}},
    {"utf32le->utf8",
     utf32_to_utf8_converter,
     0,
     {0x02, 0xF6, 0x01, 0x00},
     0,
     {0xF0, 0x9F, 0x98, 0x82}},
    {"utf32be->utf8", utf32_to_utf8_converter, 1, {0, 0, 0, 0x41}, 0, {'A'}},
    {"utf32 surrogate",
     utf32_to_utf8_converter,
     1,
     {0, 0, 0xD8, 0},
     EILSEQ,
     {}},
    {"utf32 0x7fffffff",
     utf32_to_utf8_converter,
     1,
     {0x7F, 0xFF, 0xFF, 0xFF},
     EILSEQ,
     {}},
    {"utf32 five bytes",
     utf32_to_utf8_converter,
     1,
     {0, 0, 0, 0x41, 0},
     EINVAL,
     {}},
    {"counting",
     char_counting_converter,
     0,
     {'a', 0xCF, 0x80, 'b'},
     0,
     {' ', ' ', ' '}},
  };
  for (const convert_case &tc : cases)
    {
      SCOPED_TRACE (tc.name);
      // The buffer already holds one byte and has room for two, so a successful converter must
      // append after '#' and grow the storage; only bytes after the first are compared.
      conversion_buffer out = {(unsigned char *) malloc_or_die (2), 2, 1};
      out.text[0] = '#';
      // Cleared so the errno check sees only what the converter set.
      errno = 0;
      bool ok = tc.fn (tc.big_endian, tc.input.data (), tc.input.size (), &out);
      // An expected error of 0 means success; EINVAL is expected where input ends mid-character or
      // has a partial unit, EILSEQ for malformed or out-of-range values.
      EXPECT_EQ (tc.error == 0, ok);
      if (tc.error)
        {
          EXPECT_EQ (tc.error, errno);
          EXPECT_EQ (1u, out.len); // nothing of the failed call counts
        }
      else
        {
          bytes got (out.text + 1, out.text + out.len);
          EXPECT_EQ (tc.output, got);
        }
      free (out.text);
    }
}

// Names match regardless of case, arguments are target then source, and a built-in choice keeps
// its byte-order flag in cd: 0 for little-endian UTF-16, 1 for big-endian UTF-32, -1 for identity.
TEST (Converters, OpeningConverters)
{
  charset_converter c = open_charset_converter (nullptr, "UTF-8", "utf-8");
  EXPECT_EQ (identity_converter, c.convert);
  EXPECT_EQ (-1, c.cd);
  EXPECT_EQ (-1, c.width);
  c = open_charset_converter (nullptr, "utf-16le", "Utf-8");
  EXPECT_EQ (utf8_to_utf16_converter, c.convert);
  EXPECT_EQ (0, c.cd);
  c = open_charset_converter (nullptr, "UTF-8", "UTF-32BE");
  EXPECT_EQ (utf32_to_utf8_converter, c.convert);
  EXPECT_EQ (1, c.cd);
  // A very long name is measured, not cut to a fixed buffer.
  std::string long_name (5000, 'X');
  c = open_charset_converter (nullptr, long_name.c_str (), "UTF-8");
  EXPECT_EQ (identity_converter, c.convert);
}

// A charset with no built-in converter goes through iconv_converter, called with cd as its first
// argument just like the built-ins.
TEST (Converters, IconvPath)
{
  charset_converter c = open_charset_converter (nullptr, "IBM1047", "UTF-8");
  ASSERT_EQ (iconv_converter, c.convert);
  // No free room at all: the output grows 256 bytes at a time.
  std::string input (5000, 'A');
  input += "Hello";
  conversion_buffer out = {nullptr, 0, 0};
  ASSERT_TRUE (c.convert (c.cd, (const unsigned char *) input.data (),
                          input.size (), &out));
  // A single-byte target: 5005 input bytes give 5005 output bytes, with 'A' as C1 and "Hello" as
  // C8 85 93 93 96.
  ASSERT_EQ (input.size (), out.len);
  EXPECT_EQ (0xC1, out.text[0]);
  EXPECT_EQ (bytes ({0xC8, 0x85, 0x93, 0x93, 0x96}),
             bytes (out.text + 5000, out.text + 5005));
  // Invalid UTF-8 in the input.
  const unsigned char bad[] = {'a', 0xFF, 'b'};
  // A failed call leaves the length as it was, so the 'a' before the bad byte is not kept.
  uint64_t len_before = out.len;
  EXPECT_FALSE (c.convert (c.cd, bad, sizeof bad, &out));
  EXPECT_EQ (len_before, out.len);
  free (out.text);
  test_instance ti;
  ti.pfile->narrow_cset_desc = c; // closed by the instance
}

// The wide charset follows wchar_bits and byte order unless a name is given; char16 follows the
// instance byte order, and each token type maps to the matching descriptor.
TEST (Converters, InstanceConverters)
{
  struct
  {
    const char *name;
    uint64_t wchar_bits;
    bool big_endian;
    const char *wide_name;
    const char *want_wide;
    charset_convert_fn want_fn;
  } cases[] = {
    {"default", 32, true, nullptr, "UTF-32BE", utf8_to_utf32_converter},
    {"16-bit little-endian", 16, false, nullptr, "UTF-16LE",
     utf8_to_utf16_converter},
    {"16-bit big-endian", 16, true, nullptr, "UTF-16BE",
     utf8_to_utf16_converter},
    {"8-bit", 8, true, nullptr, "UTF-8", identity_converter},
    {"named", 32, true, "UTF-32LE", "UTF-32LE", utf8_to_utf32_converter},
  };
  for (const auto &tc : cases)
    {
      SCOPED_TRACE (tc.name);
      test_instance ti;
      // 8 bits gives UTF-8 with the identity converter; 16 and 32 give UTF-16 or UTF-32, BE or LE
      // from big_endian_bytes.
      ti.pfile->settings.wchar_bits = tc.wchar_bits;
      ti.pfile->settings.big_endian_bytes = tc.big_endian;
      ti.pfile->settings.wide_exec_charset_name = tc.wide_name;
      cpp_setup_converters (ti.pfile);
      EXPECT_STREQ (tc.want_wide, ti.pfile->wide_cset_desc.to);
      EXPECT_EQ (tc.want_fn, ti.pfile->wide_cset_desc.convert);
      // The wide width equals wchar_bits, while narrow, char16 and char32 widths stay at 8, 16 and
      // 32 in every case.
      EXPECT_EQ ((int) tc.wchar_bits, ti.pfile->wide_cset_desc.width);
      EXPECT_EQ (8, ti.pfile->narrow_cset_desc.width);
      EXPECT_EQ (16, ti.pfile->char16_cset_desc.width);
      EXPECT_EQ (32, ti.pfile->char32_cset_desc.width);
      EXPECT_STREQ (tc.big_endian ? "UTF-16BE" : "UTF-16LE",
                    ti.pfile->char16_cset_desc.to);
      EXPECT_EQ (identity_converter, ti.pfile->utf8_cset_desc.convert);
      EXPECT_EQ (ti.pfile->wide_cset_desc.convert,
                 converter_for_token_type (ti.pfile, CPP_WSTRING).convert);
      EXPECT_EQ (ti.pfile->char16_cset_desc.convert,
                 converter_for_token_type (ti.pfile, CPP_CHAR16).convert);
      EXPECT_EQ (ti.pfile->char32_cset_desc.convert,
                 converter_for_token_type (ti.pfile, CPP_STRING32).convert);
      EXPECT_TRUE (ti.diagnostics.empty ());
    }
}

// An unknown target yields the identity converter plus one error naming both charsets, so text
// passes through unconverted.
TEST (Converters, UnsupportedCharsetIsReportedAndPassesText)
{
  test_instance ti;
  charset_converter c
    = open_charset_converter (ti.pfile, "NO-SUCH-CHARSET", "UTF-8");
  EXPECT_EQ (identity_converter, c.convert);
  ASSERT_EQ (1u, ti.diagnostics.size ());
  EXPECT_EQ (CPP_DIAG_ERROR, ti.diagnostics[0].level);
  EXPECT_EQ ("conversion from UTF-8 to NO-SUCH-CHARSET not supported by iconv",
             ti.diagnostics[0].message);
}

// Each basic source character maps to its execution-charset byte; anything else gives 0 and a
// diagnostic.
TEST (Converters, HostCharToExecutionChar)
{
  test_instance ti;
  ti.pfile->settings.exec_charset_name = "IBM1047";
  cpp_setup_converters (ti.pfile);
  EXPECT_EQ (0xC1, host_char_to_execution_char (ti.pfile, 'A'));
  EXPECT_EQ (0x81, host_char_to_execution_char (ti.pfile, 'a'));
  EXPECT_TRUE (ti.diagnostics.empty ());
  // 0x7F is outside the basic source set, which gives 0 and a CPP_DIAG_ICE diagnostic.
  EXPECT_EQ (0, host_char_to_execution_char (ti.pfile, 0x7F));
  ASSERT_EQ (1u, ti.diagnostics.size ());
  EXPECT_EQ (CPP_DIAG_ICE, ti.diagnostics[0].level);
  EXPECT_EQ ("character 0x7f is not in the basic source character set\n",
             ti.diagnostics[0].message);

  test_instance utf16;
  utf16.pfile->settings.exec_charset_name = "UTF-16LE";
  cpp_setup_converters (utf16.pfile);
  // 'A' takes two bytes in UTF-16LE, so there is no single execution byte and 0 is returned.
  EXPECT_EQ (0, host_char_to_execution_char (utf16.pfile, 'A'));
  ASSERT_EQ (1u, utf16.diagnostics.size ());
  EXPECT_EQ ("character 0x41 is not unibyte in execution character set",
             utf16.diagnostics[0].message);
}

// ---------------------------------------------------------------------------
// Whole-file conversion.

struct file_case
{
  const char *name;
  const char *charset;
  bytes input;
  bytes text; // expected text, without padding
  // The byte expected right after the text.
  char sentinel;
  size_t bom; // bytes skipped at the start of the buffer
};

// After conversion the text is followed by a sentinel and at least 15 zero bytes; the sentinel is
// '\r' when the text ends in CR and '\n' otherwise, including empty text.
TEST (ConvertInput, PaddingSentinelAndByteOrderMark)
{
  const file_case cases[] = {
    {"utf-8", "UTF-8", {'a', 'b', '\n'}, {'a', 'b', '\n'}, '\n', 0},
    {"ends in CR", "UTF-8", {'a', '\r'}, {'a', '\r'}, '\r', 0},
    {"empty", "UTF-8", {}, {}, '\n', 0},
    {"byte-order mark",
     "UTF-8",
     {0xEF, 0xBB, 0xBF, 'x', '\n'},
     {'x', '\n'},
     '\n',
     3},
    {"only the mark", "UTF-8", {0xEF, 0xBB, 0xBF}, {}, '\n', 3},
    {"latin-1",
     "ISO-8859-1",
     {'c', 'a', 'f', 0xE9},
     {'c', 'a', 'f', 0xC3, 0xA9},
     '\n',
     0},
    {"utf-16le with mark",
     "UTF-16LE",
     {0xFF, 0xFE, 'h', 0, '\r', 0},
     {'h', '\r'},
     '\r',
     3},
    {"ebcdic", "IBM1047", {0xC8, 0x89, 0x25}, {'H', 'i', '\n'}, '\n', 0},
  };
  for (const file_case &tc : cases)
    {
      SCOPED_TRACE (tc.name);
      // One spare byte past the input; the call gets buffer size and data length separately, and
      // the test later frees only start, never buf.
      unsigned char *buf
        = (unsigned char *) malloc_or_die (tc.input.size () + 1);
      if (!tc.input.empty ())
        memcpy (buf, tc.input.data (), tc.input.size ());
      unsigned char *start = nullptr;
      // Preset so a call that leaves len unset fails the text comparison.
      size_t len = 12345;
      const unsigned char *text
        = convert_input_to_utf8 (nullptr, tc.charset, buf, tc.input.size () + 1,
                                 tc.input.size (), &start, &len);
      ASSERT_NE (nullptr, text);
      // text must sit bom bytes after start; for UTF-16LE the FF FE mark becomes the UTF-8 mark EF
      // BB BF, hence 3.
      EXPECT_EQ (start + tc.bom, text);
      EXPECT_EQ (tc.text, bytes (text, text + len));
      EXPECT_EQ (tc.sentinel, (char) text[len]);
      // Checks padding bytes 1 through 15 after the sentinel.
      for (int i = 1; i < 16; i++)
        EXPECT_EQ (0, text[len + i]) << "padding byte " << i;
      free (start);
    }
}

// Three bytes are not whole UTF-16LE units; without an instance the call fails, with one it
// reports and yields empty text, and an unsupported charset is reported but its bytes pass
// through.
TEST (ConvertInput, FailuresWithAndWithoutInstance)
{
  const unsigned char odd[] = {'a', 0, 'b'};
  {
    unsigned char *buf = (unsigned char *) malloc_or_die (sizeof odd);
    memcpy (buf, odd, sizeof odd);
    // start and len are preset to values the call must overwrite with null and 0.
    unsigned char *start = (unsigned char *) 1;
    size_t len = 7;
    EXPECT_EQ (nullptr,
               convert_input_to_utf8 (nullptr, "UTF-16LE", buf, sizeof odd,
                                      sizeof odd, &start, &len));
    EXPECT_EQ (nullptr, start);
    EXPECT_EQ (0u, len);
  }
  {
    test_instance ti;
    unsigned char *buf = (unsigned char *) malloc_or_die (sizeof odd);
    memcpy (buf, odd, sizeof odd);
    unsigned char *start = nullptr;
    size_t len = 7;
    const unsigned char *text = convert_input_to_utf8 (
      ti.pfile, "UTF-16LE", buf, sizeof odd, sizeof odd, &start, &len);
    ASSERT_NE (nullptr, text);
    EXPECT_EQ (0u, len);
    // The empty result still carries the '\n' sentinel.
    EXPECT_EQ ('\n', text[0]);
    ASSERT_EQ (1u, ti.diagnostics.size ());
    EXPECT_EQ ("failure to convert UTF-16LE to UTF-8",
               ti.diagnostics[0].message);
    free (start);
  }
  {
    test_instance ti;
    unsigned char *buf = (unsigned char *) malloc_or_die (4);
    memcpy (buf, "abc", 4);
    unsigned char *start = nullptr;
    size_t len = 0;
    const unsigned char *text = convert_input_to_utf8 (
      ti.pfile, "NO-SUCH-CHARSET", buf, 4, 3, &start, &len);
    ASSERT_EQ (1u, ti.diagnostics.size ());
    EXPECT_EQ (
      "conversion from NO-SUCH-CHARSET to UTF-8 not supported by iconv",
      ti.diagnostics[0].message);
    // The unconverted bytes come back unchanged with length 3.
    EXPECT_EQ ("abc", std::string ((const char *) text, len));
    free (start);
  }
}

// utf8_bom_length gives 3 only when all three mark bytes fit in the given length; two bytes of it
// give 0.
TEST (ConvertInput, SmallHelpers)
{
  EXPECT_STREQ ("UTF-8", default_input_charset ());
  EXPECT_TRUE (charset_is_utf8 ("utf-8"));
  EXPECT_FALSE (charset_is_utf8 ("UTF-16"));
  const unsigned char mark[] = {0xEF, 0xBB, 0xBF};
  EXPECT_EQ (3, utf8_bom_length (mark, 3));
  EXPECT_EQ (0, utf8_bom_length (mark, 2));
}

} // namespace
