// Preprocessing numbers as the preprocessor and its clients see them: the
// classification of a NUMBER token's spelling (integer or floating, radix,
// width, suffixes), the double-word value of an integer spelling, and the
// kinds of user-defined string and character literals.
#ifndef LIBPREVEX_NUMBERS_H
#define LIBPREVEX_NUMBERS_H

#include <cstddef>
#include <cstdint>

#include "vexprep.h"

// An integer as the #if evaluator computes with it: a 128-bit pair whose
// low intmax_bits bits hold the value (the bits above are kept zero).
struct expr_value
{
  uint64_t high;
  uint64_t low;
  bool is_unsigned;
  bool overflowed;
};

// Bits of the classification of a number.
const unsigned NUM_CATEGORY = 0x000F;
const unsigned NUM_INVALID = 0x0000;
const unsigned NUM_INTEGER = 0x0001;
const unsigned NUM_FLOATING = 0x0002;

const unsigned NUM_WIDTH = 0x00F0;
// NUM_SMALL also marks the size and bit-precise suffixes.
const unsigned NUM_SMALL = 0x0010;  // int, float, h
const unsigned NUM_MEDIUM = 0x0020; // long, double
const unsigned NUM_LARGE = 0x0040;  // long long, long double

const unsigned NUM_RADIX = 0x0F00;
const unsigned NUM_DECIMAL = 0x0100;
const unsigned NUM_HEX = 0x0200;
const unsigned NUM_OCTAL = 0x0400;
const unsigned NUM_BINARY = 0x0800;

const unsigned NUM_UNSIGNED = 0x1000;
const unsigned NUM_IMAGINARY = 0x2000;
const unsigned NUM_DFLOAT = 0x4000;
// A floating constant without a type suffix.
const unsigned NUM_DEFAULT = 0x8000;

const unsigned NUM_MACHINE_WIDTH = 0xF0000;
const unsigned NUM_MD_W = 0x10000;
const unsigned NUM_MD_Q = 0x20000;

const unsigned NUM_FRACT = 0x100000;
const unsigned NUM_ACCUM = 0x200000;
const unsigned NUM_FLOATN = 0x400000;  // fN; N in bits 24-31
const unsigned NUM_FLOATNX = 0x800000; // fNx; N in bits 24-31
const unsigned NUM_USERDEF = 0x1000000;
const unsigned NUM_SIZE_T = 0x2000000;
const unsigned NUM_BFLOAT16 = 0x4000000;
const unsigned NUM_BITINT = 0x8000000;

// Where the N of an fN or fNx suffix is kept.
const unsigned NUM_FLOATN_SHIFT = 24;
// The largest N of an fN suffix.
const unsigned NUM_FLOATN_MAX = 240;

// Classifies the spelling of the NUMBER TOKEN, reporting malformed numbers
// and the language-level warnings about its form at LOCATION.  On a
// user-defined suffix its first character is stored through SUFFIX (when
// not null).
unsigned classify_number (cpp_instance *instance, const lexed_token *token,
                          const char **suffix, location_t location);

// The flags of the floating and the integer suffix of LENGTH bytes at TEXT,
// or 0 when the suffix is not valid for the instance's language.
unsigned float_suffix_flags (cpp_instance *instance, const char *text,
                             size_t length);
unsigned int_suffix_flags (cpp_instance *instance, const char *text,
                           size_t length);

// The value of the integer NUMBER TOKEN classified as FLAGS, trimmed to
// the instance's precision, with a warning when it does not fit.
expr_value interpret_integer (cpp_instance *instance, const lexed_token *token,
                              unsigned flags);

// VALUE of PRECISION bits with its sign bit copied into every bit above
// (unsigned values come back unchanged).
expr_value sign_extend_number (expr_value value, size_t precision);

// The kinds of user-defined literals: the plain kind of a user-defined
// kind and back (other kinds map to themselves).
int userdef_string_base_kind (int kind);
int userdef_string_kind (int kind);
int userdef_char_base_kind (int kind);
int userdef_char_kind (int kind);
bool is_userdef_string_kind (int kind);
bool is_userdef_char_kind (int kind);
// The suffix of a user-defined string or character literal TOKEN: the text
// after the last quote of the kind that opens the literal.
const char *userdef_suffix (const lexed_token *token);

#endif
