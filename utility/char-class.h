// Byte classification and case mapping for the "C" locale, as constant
// tables built into the program: classification never depends on the
// process locale.  Index every table with an unsigned byte.
#ifndef UTILITY_CHAR_CLASS_H
#define UTILITY_CHAR_CLASS_H

#include <cstdint>

enum
{
  CC_BLANK = 0x1,     // tab, space
  CC_CNTRL = 0x2,     // 0x00 to 0x1f, 0x7f
  CC_DIGIT = 0x4,     // 0-9
  CC_LOWER = 0x8,     // a-z
  CC_PRINT = 0x10,    // 0x20 to 0x7e
  CC_PUNCT = 0x20,    // printable, not alphanumeric, not space
  CC_SPACE = 0x40,    // \t \n \v \f \r space
  CC_UPPER = 0x80,    // A-Z
  CC_XDIGIT = 0x100,  // 0-9 A-F a-f
  CC_IDSTART = 0x200, // letters and underscore
  CC_VSPACE = 0x400,  // \n \r
  CC_NVSPACE = 0x800  // NUL \t \v \f space
};

extern const uint16_t char_class_table[256];
extern const unsigned char char_upper_map[256];
extern const unsigned char char_lower_map[256];
// The value of a hexadecimal digit, 99 for any other byte.
extern const unsigned char hex_digit_values[256];

// The table is built in; kept for callers that initialise it explicitly.
void hex_digit_values_init (void);

inline bool
char_has_class (unsigned char c, unsigned bits)
{
  return (char_class_table[c] & bits) != 0;
}
inline bool
char_is_space (unsigned char c)
{
  return char_has_class (c, CC_SPACE);
}
inline bool
char_is_digit (unsigned char c)
{
  return char_has_class (c, CC_DIGIT);
}
inline bool
char_is_alpha (unsigned char c)
{
  return char_has_class (c, CC_LOWER | CC_UPPER);
}
inline bool
char_is_alnum (unsigned char c)
{
  return char_has_class (c, CC_LOWER | CC_UPPER | CC_DIGIT);
}
inline bool
char_is_xdigit (unsigned char c)
{
  return char_has_class (c, CC_XDIGIT);
}
inline bool
char_is_idstart (unsigned char c)
{
  return char_has_class (c, CC_IDSTART);
}
inline bool
char_is_idchar (unsigned char c)
{
  return char_has_class (c, CC_IDSTART | CC_DIGIT);
}
// The value of the hexadecimal digit C (99 for any other byte).
inline unsigned
hex_digit_value (unsigned char c)
{
  return hex_digit_values[c];
}
inline unsigned char
char_to_upper (unsigned char c)
{
  return char_upper_map[c];
}
inline unsigned char
char_to_lower (unsigned char c)
{
  return char_lower_map[c];
}

#endif
