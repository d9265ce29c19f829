// The built-in byte tables agree with the C library's "C" locale.
#include <cctype>
#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

#include "utility/char-class.h"

namespace
{

TEST (CharClass, AgreesWithTheCLocale)
{
  // Pins the "C" locale so that the <cctype> reference predicates below give the "C" locale's
  // answers, which the built-in tables must match byte for byte.
  setlocale (LC_ALL, "C");
  // Each entry pairs one bit of char_class_table with the predicate a byte must satisfy exactly
  // when that bit is set; the name only labels failure messages.
  struct
  {
    unsigned bit;
    const char *name;
    bool (*expected) (int c);
  } classes[] = {
    {CC_BLANK, "blank", [] (int c) { return isblank (c) != 0; }},
    {CC_CNTRL, "cntrl", [] (int c) { return iscntrl (c) != 0; }},
    {CC_DIGIT, "digit", [] (int c) { return isdigit (c) != 0; }},
    {CC_LOWER, "lower", [] (int c) { return islower (c) != 0; }},
    {CC_PRINT, "print", [] (int c) { return isprint (c) != 0; }},
    {CC_PUNCT, "punct", [] (int c) { return ispunct (c) != 0; }},
    {CC_SPACE, "space", [] (int c) { return isspace (c) != 0; }},
    {CC_UPPER, "upper", [] (int c) { return isupper (c) != 0; }},
    {CC_XDIGIT, "xdigit", [] (int c) { return isxdigit (c) != 0; }},
    {CC_IDSTART, "idstart",
     [] (int c) { return isalpha (c) != 0 || c == '_'; }},
    {CC_VSPACE, "vspace", [] (int c) { return c == '\n' || c == '\r'; }},
    {CC_NVSPACE, "nvspace",
     [] (int c) {
       // NUL counts as non-vertical space although isspace(0) is false, while '\n' and '\r' are
       // left to CC_VSPACE, so the two classes never share a byte.
       return c == 0 || (isspace (c) != 0 && c != '\n' && c != '\r');
     }},
  };
  for (int c = 0; c < 256; ++c)
    {
      unsigned bits = 0;
      for (const auto &k : classes)
        {
          EXPECT_EQ ((char_class_table[c] & k.bit) != 0, k.expected (c))
            << k.name << " of " << c;
          bits |= k.bit;
        }
      EXPECT_EQ (char_class_table[c] & ~bits, 0) << c;
      EXPECT_EQ (char_upper_map[c], toupper (c)) << c;
      EXPECT_EQ (char_lower_map[c], tolower (c)) << c;
      // 99 is the value expected for any byte that is not a hex digit; a hex digit gets its strtol
      // value, e.g. 'B' gives 11.
      int value = 99;
      if (isxdigit (c))
        {
          char digit[2] = {(char) c, 0};
          value = (int) strtol (digit, nullptr, 16);
        }
      EXPECT_EQ (hex_digit_values[c], value) << c;
    }
  // The loop above already checked the tables before this call; these lines check values after the
  // initialiser has run.
  hex_digit_values_init ();
  EXPECT_EQ (hex_digit_values[(unsigned char) 'f'], 15);
  EXPECT_EQ (hex_digit_values[(unsigned char) 'F'], 15);
  EXPECT_EQ (hex_digit_values[(unsigned char) 'g'], 99);
  EXPECT_TRUE (char_is_idstart ('_'));
  EXPECT_FALSE (char_is_idstart ('7'));
  // High bytes belong to no class at all.
  EXPECT_EQ (char_class_table[0x80], 0);
  EXPECT_EQ (char_class_table[0xff], 0);
}

} // namespace
