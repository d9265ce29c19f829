// The #if expression evaluator of the preprocessor library and the
// double-word arithmetic it shares with the interpretation of integer
// spellings; also the entries of other parts of the library it calls.
#ifndef LIBPREVEX_EXPR_H
#define LIBPREVEX_EXPR_H

#include "internal.h"

// Evaluates the rest of the directive line as the expression of an #if
// (IS_IF) or an #elif; false after any error in the expression.
bool evaluate_if_expression (cpp_instance *instance, bool is_if);

// Enlarges the operator stack; returns its first new entry.
expr_operator *grow_operator_stack (cpp_instance *instance);

// The evaluator's own operator kinds, beyond every token kind.
const unsigned char EXPR_UNARY_PLUS = CPP_TOKEN_TYPE_COUNT;
const unsigned char EXPR_UNARY_MINUS = CPP_TOKEN_TYPE_COUNT + 1;

// The most operators that may wait for their right operand at once
// (nested parentheses, chains of unary operators or of conditionals).
const size_t EXPR_NESTING_LIMIT = 10000;

// ---------------------------------------------------------------------------
// Double-word arithmetic on values of a precision of 1 to 128 bits.

// The precision of #if arithmetic: the target's widest integer, in bits,
// kept within what a 128-bit pair holds.
inline size_t
expr_precision (const cpp_instance *instance)
{
  uint64_t bits = instance->settings.intmax_bits;
  if (bits > 128)
    return 128;
  if (bits == 0)
    return 1;
  return (size_t) bits;
}

// VALUE with the bits at and above PRECISION cleared.
inline expr_value
trim_number (expr_value value, size_t precision)
{
  if (precision > 64)
    {
      if (precision < 128)
        value.high &= ((uint64_t) 1 << (precision - 64)) - 1;
    }
  else
    {
      value.high = 0;
      if (precision < 64)
        value.low &= ((uint64_t) 1 << precision) - 1;
    }
  return value;
}

inline bool
number_is_zero (const expr_value &value)
{
  return value.high == 0 && value.low == 0;
}

// Whether bit PRECISION - 1 is set.
inline bool
number_sign_bit (const expr_value &value, size_t precision)
{
  if (precision > 64)
    return (value.high >> (precision - 65)) & 1;
  return (value.low >> (precision - 1)) & 1;
}

// Whether VALUE is a negative signed number.
inline bool
number_is_negative (const expr_value &value, size_t precision)
{
  return !value.is_unsigned && number_sign_bit (value, precision);
}

inline bool
numbers_equal (const expr_value &a, const expr_value &b)
{
  return a.high == b.high && a.low == b.low;
}

// The two's complement of VALUE, trimmed; overflow when a signed non-zero
// value is its own negation (the most negative number).
expr_value negate_number (expr_value value, size_t precision);

// ---------------------------------------------------------------------------
// Entries of other parts of the library that the evaluator calls.

// Reads "# predicate" or "# predicate (answer)" of an #if and stores
// whether the predicate has that answer (any answer without one) in
// *VALUE; true when no predicate could be read.
bool evaluate_assertion (cpp_instance *instance, int *value);

// Marks the definition of the user macro NODE as used.
void mark_macro_used (ident_node *node);

// Whether the macro being expanded is built in or defined in a system
// header.
bool in_system_macro (cpp_instance *instance);

#endif
