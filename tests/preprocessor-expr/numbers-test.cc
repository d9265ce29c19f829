// Preprocessing numbers: the classification flags of integer, floating,
// fixed-point, decimal floating, imaginary, bit-precise, size and
// user-defined spellings with their messages in several languages; integer
// values at precisions up to 128 bits against Python's integers; sign
// extension and the user-defined literal kinds.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "expr-fixture.h"
#include "tests/support/row-names.h"

namespace
{

typedef std::vector<std::string> strings;

// Settings a case changes from its language's defaults.
enum tweak : unsigned
{
  PEDANTIC = 1,
  TRAD = 2,            // traditional-C warnings
  LONG_LONG = 4,       // long long warnings
  C23_COMPAT = 8,      // C11-C23 compatibility warnings on
  // This is applied after C23_COMPAT, so a row with both bits ends with the C11-C23 warnings off.
  C23_COMPAT_OFF = 16, // ... off altogether
  NO_EXT = 32,         // no extension suffixes
  NO_UDL = 64          // no user-defined literals
};

// Only the settings named by TWEAKS are written, and the rest keep the language's defaults. That
// is why the same spelling can expect different flags and messages in different languages, as
// "0b1" does in C17, C++11 and C23.
void
apply (cpp_settings &s, unsigned tweaks)
{
  if (tweaks & PEDANTIC)
    s.pedantic = 1;
  if (tweaks & TRAD)
    s.warn_traditional = 1;
  if (tweaks & LONG_LONG)
    s.warn_long_long = 1;
  if (tweaks & C23_COMPAT)
    s.warn_c11_c23_compat = 1;
  if (tweaks & C23_COMPAT_OFF)
    s.warn_c11_c23_compat = 0;
  if (tweaks & NO_EXT)
    s.ext_numeric_literals = 0;
  if (tweaks & NO_UDL)
    s.literal_suffixes = 0;
}

struct number_case
{
  int language;
  unsigned tweaks;
  const char *text;
  // The exact flags classify must return; a rejected spelling expects NUM_INVALID alone.
  unsigned flags;
  strings messages;
  const char *suffix; // the user-defined suffix reported, or ""
};

std::ostream &
operator<< (std::ostream &os, const number_case &c)
{
  return os << c.text;
}

class Classify : public ::testing::TestWithParam<number_case>
{
};

// Each row gets a fresh fixture in its language, its tweaks, and one classify call that also
// collects the user-defined suffix.
TEST_P (Classify, FlagsAndMessages)
{
  const number_case &c = GetParam ();
  expr_fixture f (c.language);
  apply (f.settings (), c.tweaks);
  std::string suffix;
  unsigned flags = f.classify (c.text, &suffix);
  // "%#x" of an unsigned value needs at most "0x", eight hex digits and the terminator, so 16
  // bytes are enough. Comparing the text makes a failure show both flag sets in hex, where the
  // NUM_ bits can be read off.
  char hex[2][16];
  snprintf (hex[0], sizeof hex[0], "%#x", c.flags);
  snprintf (hex[1], sizeof hex[1], "%#x", flags);
  EXPECT_STREQ (hex[0], hex[1]) << c.text;
  EXPECT_EQ (c.messages, f.messages ()) << c.text;
  EXPECT_EQ (c.suffix, suffix) << c.text;
  // Every message is given at the number's line, column 0 (the token's
  // column, the "#if " before it taking 4).
  for (const expr_message &m : f.diagnostics)
    {
      EXPECT_EQ (1, m.line) << c.text;
      EXPECT_EQ (5, m.column) << c.text;
    }
}

const int C17 = CPP_LANG_EXT_C17;
const unsigned I = NUM_INTEGER;
const unsigned F = NUM_FLOATING;
const unsigned DEC = NUM_DECIMAL;

// Width comes from the suffix letters: none gives NUM_SMALL, L gives NUM_MEDIUM and LL gives
// NUM_LARGE, with u adding NUM_UNSIGNED in either order. Both letters of LL and of wb must share
// their case, and no letter may repeat, so "lL", "wB", "uu" and "lll" are rejected. In C++17
// "12wb" is a user-defined suffix, and every user-defined integer carries NUM_UNSIGNED | NUM_LARGE
// | NUM_USERDEF. For "12wb" in C17, C23_COMPAT gives a warning, PEDANTIC a pedwarn, and
// C23_COMPAT_OFF silences even PEDANTIC. In C++14 j stays imaginary, and C++11 still reads i as
// imaginary. Separators may not end the digits or follow 0x or 0b. Traditional C rejects u but not
// l; long long is a pedwarn only in C89 and C++98.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &number_case::text, Integers, Classify,
  ::testing::Values (
    number_case{C17, 0, "0", I | NUM_SMALL | DEC, {}, ""},
    number_case{C17, 0, "7", I | NUM_SMALL | DEC, {}, ""},
    number_case{C17, 0, "00", I | NUM_SMALL | NUM_OCTAL, {}, ""},
    number_case{C17, 0, "0777", I | NUM_SMALL | NUM_OCTAL, {}, ""},
    number_case{C17,
                0,
                "08",
                NUM_INVALID,
                {"error: invalid digit \"8\" in octal constant"},
                ""},
    // 0x without a digit is octal 0 with the suffix x.
    number_case{C17,
                0,
                "0x",
                NUM_INVALID,
                {"error: invalid suffix \"x\" on integer constant"},
                ""},
    number_case{C17, 0, "0x1f", I | NUM_SMALL | NUM_HEX, {}, ""},
    number_case{C17, 0, "0XaBL", I | NUM_MEDIUM | NUM_HEX, {}, ""},
    number_case{C17, 0, "0b101", I | NUM_SMALL | NUM_BINARY, {}, ""},
    number_case{C17,
                0,
                "0b102",
                NUM_INVALID,
                {"error: invalid digit \"2\" in binary constant"},
                ""},
    number_case{C17, 0, "12ULL", I | NUM_LARGE | NUM_UNSIGNED | DEC, {}, ""},
    number_case{C17, 0, "12llu", I | NUM_LARGE | NUM_UNSIGNED | DEC, {}, ""},
    number_case{C17, 0, "12uL", I | NUM_MEDIUM | NUM_UNSIGNED | DEC, {}, ""},
    number_case{C17,
                0,
                "12LUL",
                NUM_INVALID,
                {"error: invalid suffix \"LUL\" on integer constant"},
                ""},
    number_case{C17,
                0,
                "12lL",
                NUM_INVALID,
                {"error: invalid suffix \"lL\" on integer constant"},
                ""},
    number_case{C17,
                0,
                "12lll",
                NUM_INVALID,
                {"error: invalid suffix \"lll\" on integer constant"},
                ""},
    number_case{C17,
                0,
                "12uu",
                NUM_INVALID,
                {"error: invalid suffix \"uu\" on integer constant"},
                ""},
    // Size suffixes: C++ only, a warning before C++23.
    number_case{CPP_LANG_CXX23,
                0,
                "12uz",
                I | NUM_SIZE_T | NUM_SMALL | NUM_UNSIGNED | DEC,
                {},
                ""},
    number_case{
      CPP_LANG_CXX23, 0, "12Z", I | NUM_SIZE_T | NUM_SMALL | DEC, {}, ""},
    number_case{C17,
                0,
                "12uz",
                NUM_INVALID,
                {"error: invalid suffix \"uz\" on integer constant"},
                ""},
    number_case{CPP_LANG_CXX17,
                0,
                "12zu",
                I | NUM_SIZE_T | NUM_SMALL | NUM_UNSIGNED | DEC,
                {"warning: use of C++23 'size_t' integer constant"},
                ""},
    number_case{
      CPP_LANG_CXX17,
      0,
      "12z",
      I | NUM_SIZE_T | NUM_SMALL | DEC,
      {"warning: use of C++23 'make_signed_t<size_t>' integer constant"},
      ""},
    number_case{CPP_LANG_CXX23,
                NO_UDL,
                "12zl",
                NUM_INVALID,
                {"error: invalid suffix \"zl\" on integer constant"},
                ""},
    // Bit-precise suffixes: C only.
    number_case{C17, 0, "12wb", I | NUM_BITINT | NUM_SMALL | DEC, {}, ""},
    number_case{
      C17, 0, "12uWB", I | NUM_BITINT | NUM_SMALL | NUM_UNSIGNED | DEC, {}, ""},
    number_case{C17,
                0,
                "12wB",
                NUM_INVALID,
                {"error: invalid suffix \"wB\" on integer constant"},
                ""},
    number_case{C17,
                0,
                "12wbl",
                NUM_INVALID,
                {"error: invalid suffix \"wbl\" on integer constant"},
                ""},
    number_case{CPP_LANG_CXX17,
                0,
                "12wb",
                I | NUM_UNSIGNED | NUM_LARGE | NUM_USERDEF | DEC,
                {},
                "wb"},
    number_case{
      C17,
      C23_COMPAT,
      "12wb",
      I | NUM_BITINT | NUM_SMALL | DEC,
      {"warning: ISO C does not support literal 'wb' suffixes before C23"},
      ""},
    number_case{
      C17,
      C23_COMPAT | PEDANTIC,
      "12wb",
      I | NUM_BITINT | NUM_SMALL | DEC,
      {"pedwarn: ISO C does not support literal 'wb' suffixes before C23"},
      ""},
    number_case{
      C17,
      PEDANTIC,
      "12wb",
      I | NUM_BITINT | NUM_SMALL | DEC,
      {"pedwarn: ISO C does not support literal 'wb' suffixes before C23"},
      ""},
    number_case{C17,
                C23_COMPAT_OFF | PEDANTIC,
                "12wb",
                I | NUM_BITINT | NUM_SMALL | DEC,
                {},
                ""},
    // Imaginary integers.
    number_case{C17, 0, "12i", I | NUM_IMAGINARY | NUM_SMALL | DEC, {}, ""},
    number_case{C17,
                0,
                "12Uj",
                I | NUM_IMAGINARY | NUM_UNSIGNED | NUM_SMALL | DEC,
                {},
                ""},
    number_case{C17,
                PEDANTIC,
                "12i",
                I | NUM_IMAGINARY | NUM_SMALL | DEC,
                {"pedwarn: imaginary constants are a TOVRA extension"},
                ""},
    number_case{C17,
                NO_EXT,
                "12i",
                NUM_INVALID,
                {"error: invalid suffix \"i\" on integer constant"},
                ""},
    // After C++11, i and il belong to the library's literal operators.
    number_case{CPP_LANG_CXX14,
                0,
                "12i",
                I | NUM_UNSIGNED | NUM_LARGE | NUM_USERDEF | DEC,
                {},
                "i"},
    number_case{CPP_LANG_CXX14,
                0,
                "12il",
                I | NUM_UNSIGNED | NUM_LARGE | NUM_USERDEF | DEC,
                {},
                "il"},
    number_case{
      CPP_LANG_CXX14, 0, "12j", I | NUM_IMAGINARY | NUM_SMALL | DEC, {}, ""},
    number_case{
      CPP_LANG_CXX11, 0, "12i", I | NUM_IMAGINARY | NUM_SMALL | DEC, {}, ""},
    // User-defined suffixes.
    number_case{CPP_LANG_CXX11,
                0,
                "12_km",
                I | NUM_UNSIGNED | NUM_LARGE | NUM_USERDEF | DEC,
                {},
                "_km"},
    number_case{C17,
                0,
                "12_km",
                NUM_INVALID,
                {"error: invalid suffix \"_km\" on integer constant"},
                ""},
    // Digit separators.
    number_case{CPP_LANG_CXX14, 0, "1'000", I | NUM_SMALL | DEC, {}, ""},
    number_case{CPP_LANG_CXX14, 0, "0x1'f", I | NUM_SMALL | NUM_HEX, {}, ""},
    number_case{CPP_LANG_CXX14,
                0,
                "1000'u",
                NUM_INVALID,
                {"error: digit separator outside digit sequence"},
                ""},
    number_case{CPP_LANG_CXX14,
                0,
                "0x'1",
                NUM_INVALID,
                {"error: digit separator after base indicator"},
                ""},
    number_case{CPP_LANG_CXX14,
                0,
                "0b'1",
                NUM_INVALID,
                {"error: digit separator after base indicator"},
                ""},
    // Binary constants before they were standard.
    number_case{
      C17,
      PEDANTIC,
      "0b1",
      I | NUM_SMALL | NUM_BINARY,
      {"pedwarn: binary constants are a C23 feature or TOVRA extension"},
      ""},
    number_case{
      CPP_LANG_CXX11,
      PEDANTIC,
      "0b1",
      I | NUM_SMALL | NUM_BINARY,
      {"pedwarn: binary constants are a C++14 feature or TOVRA extension"},
      ""},
    number_case{CPP_LANG_C23,
                C23_COMPAT | PEDANTIC,
                "0b1",
                I | NUM_SMALL | NUM_BINARY,
                {"warning: binary constants are a C23 feature"},
                ""},
    // Traditional C and long long.
    number_case{C17,
                TRAD,
                "12u",
                I | NUM_UNSIGNED | NUM_SMALL | DEC,
                {"warning: traditional C rejects the \"u\" suffix"},
                ""},
    number_case{C17, TRAD, "12l", I | NUM_MEDIUM | DEC, {}, ""},
    number_case{C17,
                TRAD | LONG_LONG,
                "12ll",
                I | NUM_LARGE | DEC,
                {"warning: traditional C rejects the \"ll\" suffix",
                 "warning: use of C99 long long integer constant"},
                ""},
    number_case{CPP_LANG_C89,
                LONG_LONG,
                "12LL",
                I | NUM_LARGE | DEC,
                {"pedwarn: use of C99 long long integer constant"},
                ""},
    number_case{CPP_LANG_CXX98,
                LONG_LONG,
                "12LL",
                I | NUM_LARGE | DEC,
                {"pedwarn: use of C++11 long long integer constant"},
                ""}));

// No suffix gives NUM_DEFAULT, f gives NUM_SMALL, d gives NUM_MEDIUM and L gives NUM_LARGE. w and
// Q have flags of their own. An fN or fNx width is stored shifted left by 24, so "1.0f32" carries
// 32u << 24. The rows accept f16, f32, f224, f64x and f128x, and reject f96, f240, f2400, f48x and
// an extra l. bf16 is accepted only all lower or all upper case, and a decimal-float suffix only
// in one case and never on a hex constant. A fixed-point spelling keeps its radix bit: "010uR" is
// DEC, not octal. In C++14 "1.0if" is user-defined while "1.0fi" is imaginary.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &number_case::text, Floating, Classify,
  ::testing::Values (
    number_case{C17, 0, "1.0", F | NUM_DEFAULT | DEC, {}, ""},
    number_case{C17, 0, ".5", F | NUM_DEFAULT | DEC, {}, ""},
    number_case{C17, 0, "1e5", F | NUM_DEFAULT | DEC, {}, ""},
    // A leading 0 makes no octal floating constant.
    number_case{C17, 0, "0e0", F | NUM_DEFAULT | DEC, {}, ""},
    number_case{C17, 0, "089.5", F | NUM_DEFAULT | DEC, {}, ""},
    number_case{
      C17, 0, "1.0e+", NUM_INVALID, {"error: exponent has no digits"}, ""},
    number_case{C17,
                0,
                "0x1.8",
                NUM_INVALID,
                {"error: hexadecimal floating constants require an exponent"},
                ""},
    number_case{C17, 0, "0x1p3", F | NUM_DEFAULT | NUM_HEX, {}, ""},
    number_case{C17, 0, "0x1.8p-3f", F | NUM_SMALL | NUM_HEX, {}, ""},
    number_case{CPP_LANG_C89,
                PEDANTIC,
                "0x1p3",
                F | NUM_DEFAULT | NUM_HEX,
                {"pedwarn: use of C99 hexadecimal floating constant"},
                ""},
    number_case{CPP_LANG_CXX14,
                PEDANTIC,
                "0x1p3",
                F | NUM_DEFAULT | NUM_HEX,
                {"pedwarn: use of C++17 hexadecimal floating constant"},
                ""},
    number_case{C17,
                0,
                "0x.p1",
                NUM_INVALID,
                {"error: no digits in hexadecimal floating constant"},
                ""},
    number_case{C17,
                0,
                "0b1.1",
                NUM_INVALID,
                {"error: invalid prefix \"0b\" for floating constant"},
                ""},
    number_case{C17,
                0,
                "1..2",
                NUM_INVALID,
                {"error: too many decimal points in number"},
                ""},
    number_case{CPP_LANG_CXX14,
                0,
                "1.'5",
                NUM_INVALID,
                {"error: digit separator adjacent to decimal point"},
                ""},
    number_case{CPP_LANG_CXX14,
                0,
                "1'e5",
                NUM_INVALID,
                {"error: digit separator adjacent to exponent"},
                ""},
    number_case{CPP_LANG_CXX14,
                0,
                "1e'5",
                NUM_INVALID,
                {"error: digit separator adjacent to exponent"},
                ""},
    number_case{CPP_LANG_CXX14,
                0,
                "1e5'f",
                NUM_INVALID,
                {"error: digit separator outside digit sequence"},
                ""},
    number_case{CPP_LANG_CXX14, 0, "1'0e1'0", F | NUM_DEFAULT | DEC, {}, ""},
    // Type suffixes.
    number_case{C17, 0, "1.0f", F | NUM_SMALL | DEC, {}, ""},
    number_case{C17, 0, "1.0L", F | NUM_LARGE | DEC, {}, ""},
    number_case{C17, 0, "1.0d", F | NUM_MEDIUM | DEC, {}, ""},
    number_case{C17,
                PEDANTIC,
                "1.0d",
                F | NUM_MEDIUM | DEC,
                {"pedwarn: suffix for double constant is a TOVRA extension"},
                ""},
    number_case{C17, 0, "1.0w", F | NUM_MD_W | DEC, {}, ""},
    number_case{C17, 0, "1.0Q", F | NUM_MD_Q | DEC, {}, ""},
    number_case{C17,
                NO_EXT,
                "1.0q",
                NUM_INVALID,
                {"error: invalid suffix \"q\" on floating constant"},
                ""},
    number_case{C17,
                0,
                "1.0fl",
                NUM_INVALID,
                {"error: invalid suffix \"fl\" on floating constant"},
                ""},
    number_case{C17, 0, "1.0fi", F | NUM_IMAGINARY | NUM_SMALL | DEC, {}, ""},
    number_case{C17, 0, "1.0J", F | NUM_IMAGINARY | NUM_DEFAULT | DEC, {}, ""},
    number_case{C17,
                0,
                "1.0ij",
                NUM_INVALID,
                {"error: invalid suffix \"ij\" on floating constant"},
                ""},
    number_case{
      CPP_LANG_CXX14, 0, "1.0if", F | NUM_LARGE | NUM_USERDEF | DEC, {}, "if"},
    number_case{
      CPP_LANG_CXX14, 0, "1.0fi", F | NUM_IMAGINARY | NUM_SMALL | DEC, {}, ""},
    // fN, fNx and bf16.
    number_case{C17, 0, "1.0f32", F | NUM_FLOATN | (32u << 24) | DEC, {}, ""},
    number_case{C17, 0, "1.0F16", F | NUM_FLOATN | (16u << 24) | DEC, {}, ""},
    number_case{C17, 0, "1.0f224", F | NUM_FLOATN | (224u << 24) | DEC, {}, ""},
    number_case{C17, 0, "1.0f64x", F | NUM_FLOATNX | (64u << 24) | DEC, {}, ""},
    number_case{
      C17, 0, "1.0f128x", F | NUM_FLOATNX | (128u << 24) | DEC, {}, ""},
    number_case{C17,
                0,
                "1.0f96",
                NUM_INVALID,
                {"error: invalid suffix \"f96\" on floating constant"},
                ""},
    number_case{C17,
                0,
                "1.0f48x",
                NUM_INVALID,
                {"error: invalid suffix \"f48x\" on floating constant"},
                ""},
    number_case{C17,
                0,
                "1.0f240",
                NUM_INVALID,
                {"error: invalid suffix \"f240\" on floating constant"},
                ""},
    number_case{C17,
                0,
                "1.0f2400",
                NUM_INVALID,
                {"error: invalid suffix \"f2400\" on floating constant"},
                ""},
    number_case{C17,
                0,
                "1.0f32l",
                NUM_INVALID,
                {"error: invalid suffix \"f32l\" on floating constant"},
                ""},
    number_case{C17, 0, "1.0bf16", F | NUM_BFLOAT16 | DEC, {}, ""},
    number_case{C17, 0, "1.0BF16", F | NUM_BFLOAT16 | DEC, {}, ""},
    number_case{C17,
                0,
                "1.0bF16",
                NUM_INVALID,
                {"error: invalid suffix \"bF16\" on floating constant"},
                ""},
    // Decimal floating suffixes.
    number_case{C17, 0, "1.5df", F | NUM_DFLOAT | NUM_SMALL | DEC, {}, ""},
    number_case{C17, 0, "1.5DD", F | NUM_DFLOAT | NUM_MEDIUM | DEC, {}, ""},
    number_case{C17, 0, "1.5dl", F | NUM_DFLOAT | NUM_LARGE | DEC, {}, ""},
    number_case{C17,
                0,
                "1.5dF",
                NUM_INVALID,
                {"error: invalid suffix \"dF\" on floating constant"},
                ""},
    number_case{C17, 0, "1.5di", F | NUM_IMAGINARY | NUM_MEDIUM | DEC, {}, ""},
    number_case{
      C17,
      0,
      "0x1p0df",
      NUM_INVALID,
      {"error: invalid suffix \"df\" with hexadecimal floating constant"},
      ""},
    number_case{C17,
                PEDANTIC,
                "1.5df",
                F | NUM_DFLOAT | NUM_SMALL | DEC,
                {"pedwarn: decimal float constants are a C23 feature"},
                ""},
    number_case{CPP_LANG_C23,
                C23_COMPAT | PEDANTIC,
                "1.5df",
                F | NUM_DFLOAT | NUM_SMALL | DEC,
                {"warning: decimal float constants are a C23 feature"},
                ""},
    // Fixed-point constants, also from integer spellings.
    number_case{C17, 0, "1.5k", F | NUM_ACCUM | DEC, {}, ""},
    number_case{C17, 0, "1.5hk", F | NUM_ACCUM | NUM_SMALL | DEC, {}, ""},
    number_case{C17,
                0,
                "1.5ulk",
                F | NUM_ACCUM | NUM_UNSIGNED | NUM_MEDIUM | DEC,
                {},
                ""},
    number_case{C17, 0, "1.5LLR", F | NUM_FRACT | NUM_LARGE | DEC, {}, ""},
    number_case{C17,
                0,
                "1.5lLk",
                NUM_INVALID,
                {"error: invalid suffix \"lLk\" on floating constant"},
                ""},
    number_case{C17, 0, "1k", F | NUM_ACCUM | DEC, {}, ""},
    number_case{C17, 0, "010uR", F | NUM_FRACT | NUM_UNSIGNED | DEC, {}, ""},
    number_case{C17,
                PEDANTIC,
                "1r",
                F | NUM_FRACT | DEC,
                {"pedwarn: fixed-point constants are a TOVRA extension"},
                ""},
    number_case{C17,
                PEDANTIC,
                "1.5r",
                F | NUM_FRACT | DEC,
                {"pedwarn: fixed-point constants are a TOVRA extension"},
                ""},
    number_case{C17,
                NO_EXT,
                "1.5k",
                NUM_INVALID,
                {"error: invalid suffix \"k\" on floating constant"},
                ""},
    // User-defined suffixes and traditional C.
    number_case{
      CPP_LANG_CXX11, 0, "1.0_x", F | NUM_LARGE | NUM_USERDEF | DEC, {}, "_x"},
    number_case{C17,
                0,
                "1.0_x",
                NUM_INVALID,
                {"error: invalid suffix \"_x\" on floating constant"},
                ""},
    number_case{C17,
                TRAD,
                "1.0f",
                F | NUM_SMALL | DEC,
                {"warning: traditional C rejects the \"f\" suffix"},
                ""},
    number_case{C17, TRAD, "1.0", F | NUM_DEFAULT | DEC, {}, ""}));

// These take the suffix text and its length and return 0 for an invalid suffix ("lul", "x"). An
// empty suffix gives the width of an unsuffixed constant. "jF" shows the imaginary letter may come
// before the width letter. Neither call gives a message.
TEST (SuffixFlags, OfferedToClients)
{
  expr_fixture f (CPP_LANG_EXT_C17);
  EXPECT_EQ (NUM_LARGE | NUM_UNSIGNED, int_suffix_flags (f.pfile, "ull", 3));
  EXPECT_EQ (0u, int_suffix_flags (f.pfile, "lul", 3));
  EXPECT_EQ (NUM_SMALL, int_suffix_flags (f.pfile, "", 0));
  EXPECT_EQ (NUM_DEFAULT, float_suffix_flags (f.pfile, "", 0));
  EXPECT_EQ (NUM_SMALL | NUM_IMAGINARY, float_suffix_flags (f.pfile, "jF", 2));
  EXPECT_EQ (0u, float_suffix_flags (f.pfile, "x", 1));
  EXPECT_TRUE (f.diagnostics.empty ());
}

// ---------------------------------------------------------------------------
// Integer values.

struct value_case
{
  int language;
  // intmax_bits for the row: 32, 64 or 128 bits.
  uint64_t precision;
  const char *text;
  // The expected value's upper and lower 64 bits; high is 0 for any value that fits in 64 bits.
  uint64_t high;
  uint64_t low;
  bool is_unsigned;
  bool overflowed;
  strings messages;
};

// The same spelling appears at several precisions, so the precision is printed too.
std::ostream &
operator<< (std::ostream &os, const value_case &c)
{
  return os << c.text << " at " << c.precision;
}

class Interpret : public ::testing::TestWithParam<value_case>
{
};

TEST_P (Interpret, Value)
{
  const value_case &c = GetParam ();
  expr_fixture f (c.language);
  f.settings ().intmax_bits = c.precision;
  // classify fills v because every row is a single number token.
  expr_value v;
  f.classify (c.text, nullptr, &v);
  EXPECT_EQ (c.high, v.high);
  EXPECT_EQ (c.low, v.low);
  EXPECT_EQ (c.is_unsigned, v.is_unsigned);
  EXPECT_EQ (c.overflowed, v.overflowed);
  // The message list must match exactly, so a silent row proves no pedwarn was given.
  EXPECT_EQ (c.messages, f.messages ());
}

// All 64 bits set; ALL >> 1 is the largest signed 64-bit value.
const uint64_t ALL = ~(uint64_t) 0;

// At 64 bits, 2^63 - 1 fits as signed, 2^64 - 1 becomes unsigned with a pedwarn, and 2^64 no
// longer fits: it gives 0, flagged overflowed, with the too-large pedwarn. The 128- and 32-bit
// rows show the same boundaries, and a 128-bit hex spelling splits into its two words. For the
// user-defined row, 99999999999999999999 - 5 * 2^64 = 7766279631452241919 = 0x6bc75e2d630fffff, so
// the low 64 bits are kept and overflowed is set with no message. Separators do not change the
// value.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &value_case::text, Edges, Interpret,
  ::testing::Values (
    value_case{C17, 64, "0", 0, 0, false, false, {}},
    value_case{C17, 64, "9223372036854775807", 0, ALL >> 1, false, false, {}},
    value_case{C17,
               64,
               "18446744073709551615",
               0,
               ALL,
               true,
               false,
               {"pedwarn: integer constant is so large that it is unsigned"}},
    value_case{C17,
               64,
               "18446744073709551616",
               0,
               0,
               false,
               true,
               {"pedwarn: integer constant is too large for its type"}},
    // Only decimal spellings say so.
    value_case{C17, 64, "0xffffffffffffffff", 0, ALL, true, false, {}},
    value_case{C17, 64, "01777777777777777777777", 0, ALL, true, false, {}},
    value_case{
      C17, 64, "0x8000000000000000u", 0, (uint64_t) 1 << 63, true, false, {}},
    // Without C99 rules the warning is an ordinary one.
    value_case{CPP_LANG_C89,
               64,
               "9223372036854775808",
               0,
               (uint64_t) 1 << 63,
               true,
               false,
               {"warning: integer constant is so large that it is unsigned"}},
    value_case{C17,
               128,
               "340282366920938463463374607431768211455",
               ALL,
               ALL,
               true,
               false,
               {"pedwarn: integer constant is so large that it is unsigned"}},
    value_case{C17,
               128,
               "340282366920938463463374607431768211456",
               0,
               0,
               false,
               true,
               {"pedwarn: integer constant is too large for its type"}},
    value_case{C17,
               128,
               "0x123456789abcdef0fedcba9876543210",
               0x123456789abcdef0,
               0xfedcba9876543210,
               false,
               false,
               {}},
    value_case{C17,
               32,
               "4294967295",
               0,
               0xffffffff,
               true,
               false,
               {"pedwarn: integer constant is so large that it is unsigned"}},
    value_case{C17,
               32,
               "0x100000000",
               0,
               0,
               false,
               true,
               {"pedwarn: integer constant is too large for its type"}},
    // A user-defined literal that does not fit is left to its operator.
    value_case{CPP_LANG_CXX11,
               64,
               "99999999999999999999_x",
               0,
               0x6bc75e2d630fffff,
               true,
               true,
               {}},
    value_case{CPP_LANG_CXX14, 64, "1'000'000", 0, 1000000, false, false, {}}));

// With traditional set, 2^63 keeps its bit but stays signed, and no message is given.
TEST (Interpret, TraditionalDirectiveKeepsSigned)
{
  expr_fixture f (CPP_LANG_EXT_C17);
  f.settings ().traditional = 1;
  expr_value v;
  f.classify ("9223372036854775808", nullptr, &v);
  EXPECT_FALSE (v.is_unsigned);
  EXPECT_EQ ((uint64_t) 1 << 63, v.low);
  EXPECT_TRUE (f.diagnostics.empty ());
}

// Random spellings of every radix, with separators and suffixes, whose
// values Python computes with its own integers.
TEST (Interpret, AgreesWithPythonIntegers)
{
  // Without python3 the test is skipped rather than failed.
  if (!have_program ("command -v python3"))
    GTEST_SKIP () << "python3 is not installed";
  // 100 and 65 are not multiples of 64, so at those precisions the high word holds only 36 or 1
  // value bits.
  const unsigned precisions[] = {128, 64, 100, 32, 65};
  // The script gets one seed, one count and every precision. Each output row has six tab-separated
  // fields: precision, spelling, high word in hex, low word in hex, then 1 or 0 for unsigned and
  // for overflowed.
  std::string command
    = "python3 " + evaluator_script () + " literals --seed 29 --count 400";
  for (unsigned precision : precisions)
    command += " --precision " + std::to_string (precision);
  std::string out;
  ASSERT_TRUE (run_command (command, &out)) << command;
  int compared = 0;
  for (unsigned precision : precisions)
    {
      // C++17 accepts the digit separators that the spellings may contain.
      expr_fixture f (CPP_LANG_CXX17);
      f.settings ().intmax_bits = precision;
      for (const strings &line : tab_lines (out))
        {
          ASSERT_EQ (6u, line.size ());
          // Rows of other precisions are skipped, so each fixture keeps one intmax_bits
          // throughout.
          if (line[0] != std::to_string (precision))
            continue;
          const std::string &text = line[1];
          expr_value v;
          unsigned flags = f.classify (text, nullptr, &v);
          // Every generated spelling must classify in the integer category, whatever its radix,
          // separators or suffix.
          ASSERT_EQ (NUM_INTEGER, flags & NUM_CATEGORY) << text;
          EXPECT_EQ (std::stoull (line[2], nullptr, 16), v.high)
            << text << " at " << precision;
          EXPECT_EQ (std::stoull (line[3], nullptr, 16), v.low)
            << text << " at " << precision;
          EXPECT_EQ (line[4] == "1", v.is_unsigned)
            << text << " at " << precision;
          EXPECT_EQ (line[5] == "1", v.overflowed)
            << text << " at " << precision;
          bool warned_large = false;
          for (const std::string &m : f.messages ())
            warned_large
              |= m == "pedwarn: integer constant is too large for its type";
          // A constant must be flagged overflowed exactly when the too-large pedwarn was given.
          EXPECT_EQ (v.overflowed, warned_large) << text;
          compared++;
        }
    }
  // 2000 compared rows is 400 × 5 precisions, so rows missing from the script's output fail here.
  EXPECT_EQ (2000, compared);
}

// ---------------------------------------------------------------------------
// Sign extension and user-defined literal kinds.

TEST (SignExtend, CopiesTheSignBitUpwards)
{
  // Bit precision - 1 is the sign, and the bits above it copy it unless the input is unsigned.
  // 0x80 at 8 bits gives low 0xffffffffffffff80 and high all ones. At 100 bits the sign is bit 35
  // of high, so high becomes ALL << 35 while low stays 5; bit 34 alone is no sign. At 128 bits
  // nothing lies above the sign, so the value is unchanged.
  struct
  {
    expr_value in;
    size_t precision;
    uint64_t high, low;
  } cases[] = {
    {{0, 0x80, false, false}, 8, ALL, ALL << 7 | 0x80},
    {{0, 0x7f, false, false}, 8, 0, 0x7f},
    {{0, 0x80, true, false}, 8, 0, 0x80},
    {{0, (uint64_t) 1 << 63, false, false}, 64, ALL, (uint64_t) 1 << 63},
    {{0, 1, false, false}, 64, 0, 1},
    {{(uint64_t) 1 << 35, 5, false, false}, 100, ALL << 35, 5},
    {{(uint64_t) 1 << 34, 5, false, false}, 100, (uint64_t) 1 << 34, 5},
    {{(uint64_t) 1 << 63, 0, false, false}, 128, (uint64_t) 1 << 63, 0},
  };
  for (const auto &c : cases)
    {
      expr_value v = sign_extend_number (c.in, c.precision);
      EXPECT_EQ (c.high, v.high) << c.precision;
      EXPECT_EQ (c.low, v.low) << c.precision;
      // is_unsigned passes through unchanged.
      EXPECT_EQ (c.in.is_unsigned, v.is_unsigned);
    }
}

TEST (UserdefKinds, MapBothWays)
{
  // CPP_STRING_USERDEF + i pairs with the i-th kind listed here, and likewise for chars, so the
  // user-defined kinds must stay in this order. Each map inverts the other.
  const int strings_[]
    = {CPP_STRING, CPP_WSTRING, CPP_STRING16, CPP_STRING32, CPP_UTF8STRING};
  for (int i = 0; i < 5; i++)
    {
      int ud = CPP_STRING_USERDEF + i;
      EXPECT_EQ (strings_[i], userdef_string_base_kind (ud));
      EXPECT_EQ (ud, userdef_string_kind (strings_[i]));
      EXPECT_TRUE (is_userdef_string_kind (ud));
      EXPECT_FALSE (is_userdef_string_kind (strings_[i]));
    }
  const int chars[]
    = {CPP_CHAR, CPP_WCHAR, CPP_CHAR16, CPP_CHAR32, CPP_UTF8CHAR};
  for (int i = 0; i < 5; i++)
    {
      int ud = CPP_CHAR_USERDEF + i;
      EXPECT_EQ (chars[i], userdef_char_base_kind (ud));
      EXPECT_EQ (ud, userdef_char_kind (chars[i]));
      EXPECT_TRUE (is_userdef_char_kind (ud));
      EXPECT_FALSE (is_userdef_char_kind (chars[i]));
    }
  // Other kinds map to themselves.
  EXPECT_EQ (CPP_NAME, userdef_string_base_kind (CPP_NAME));
  EXPECT_EQ (CPP_CHAR, userdef_string_kind (CPP_CHAR));
  EXPECT_EQ (CPP_STRING, userdef_char_kind (CPP_STRING));
  EXPECT_EQ (CPP_STRING_USERDEF, userdef_char_base_kind (CPP_STRING_USERDEF));
}

TEST (UserdefSuffix, FollowsTheLastQuote)
{
  // Each spelling puts a quote of the other kind, or a raw string's inner '"', inside the literal.
  // The suffix still begins after the closing delimiter.
  struct
  {
    int type;
    const char *text;
    const char *suffix;
  } cases[] = {
    {CPP_STRING_USERDEF, "\"abc\"_x", "_x"},
    {CPP_UTF8CHAR_USERDEF, "u8'a'_y", "_y"},
    {CPP_STRING_USERDEF, "R\"d(a\"b)d\"_raw", "_raw"},
    {CPP_CHAR_USERDEF, "'\"'_q", "_q"},
    {CPP_WSTRING_USERDEF, "L\"it's\"sv", "sv"},
  };
  for (const auto &c : cases)
    {
      // Only the type and the spelling are set; the rest of the token stays zeroed.
      lexed_token token = {};
      token.type = (unsigned char) c.type;
      token.val.str.text = c.text;
      token.val.str.len = (uint32_t) strlen (c.text);
      EXPECT_STREQ (c.suffix, userdef_suffix (&token)) << c.text;
    }
}

} // namespace
