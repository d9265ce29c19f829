// The #if expression evaluator: an operator-precedence parser over the
// instance's stack of operators and values, reading macro-expanded tokens
// up to the end of the directive, with double-word arithmetic trimmed to
// the target's widest integer, diagnostics suppressed in operands that
// short-circuiting leaves unevaluated, and the recognition of the
// "#if !defined NAME" include-guard form.

#include "expr.h"
#include "lex-internal.h"
#include "utility/checked-alloc.h"

namespace
{

// Flags of an operator's row.
enum operator_flag : unsigned char
{
  // A row with NO_LEFT_OPERAND (prefix operators and '(') is valid only where an operand is
  // expected, a row with LEFT_ASSOCIATIVE makes reduce apply a stacked operator of equal priority
  // first, and a row with CHECK_PROMOTION makes reduce run check_promotion when
  // warn_sign_change_in_if is set.
  NO_LEFT_OPERAND = 1,
  LEFT_ASSOCIATIVE = 2,
  CHECK_PROMOTION = 4
};

struct operator_row
{
  // A higher priority binds tighter. reduce applies each stacked operator whose priority is above
  // that of the incoming operator.
  unsigned char priority;
  unsigned char flags;
};

// operator_rows is indexed directly by token kind, so these kinds must keep the numbers the rows
// assume.
static_assert (CPP_EQ == 0 && CPP_NOT == 1 && CPP_COMPL == 14
                 && CPP_CLOSE_PAREN == 21 && CPP_EOF == 22 && CPP_LESS_EQ == 26,
               "the operator rows follow the token kinds");

// One-letter aliases keep the rows of the table short.
const unsigned char L = LEFT_ASSOCIATIVE;
const unsigned char N = NO_LEFT_OPERAND;
const unsigned char P = CHECK_PROMOTION;

// Rows 0 to 26 belong to the token kinds of the same number; the last two
// to the unary plus and minus.
const operator_row operator_rows[CPP_LESS_EQ + 3] = {
  {0, 0},      // =
  {16, N},     // !
  {12, L | P}, // >
  {12, L | P}, // <
  {14, L | P}, // +
  {14, L | P}, // -
  {15, L | P}, // *
  {15, L | P}, // /
  {15, L | P}, // %
  {9, L | P},  // &
  {7, L | P},  // |
  {8, L | P},  // ^
  {13, L},     // >>
  {13, L},     // <<
  {16, N},     // ~
  {6, L},      // &&
  {5, L},      // ||
  {4, 0},      // ?
  {4, L | P},  // :
  {4, L},      // ,
  {1, N},      // (
  {0, 0},      // )
  {0, 0},      // end of the line
  {11, L},     // ==
  {11, L},     // !=
  {12, L | P}, // >=
  {12, L | P}, // <=
  {16, N},     // unary plus
  {16, N},     // unary minus
};

// Whether KIND can stand on the operator stack.
bool
is_operator_kind (unsigned kind)
{
  // The assignment kind CPP_EQ is excluded. CPP_EOF falls inside the range, because the bottom
  // stack entry has that kind.
  return (kind > CPP_EQ && kind <= CPP_LESS_EQ) || kind == EXPR_UNARY_PLUS
         || kind == EXPR_UNARY_MINUS;
}

const operator_row &
row_of (unsigned kind)
{
  // Kinds past CPP_LESS_EQ are placed by their distance from EXPR_UNARY_PLUS, so EXPR_UNARY_PLUS
  // reads row 27.
  if (kind <= CPP_LESS_EQ)
    return operator_rows[kind];
  return operator_rows[CPP_LESS_EQ + 1 + (kind - EXPR_UNARY_PLUS)];
}

expr_value
truth_value (bool value)
{
  // A truth value is a signed 0 or 1 with the overflow flag clear, as the comparison and logical
  // operators produce.
  return {0, value ? 1u : 0u, false, false};
}

// ---- 128-bit helpers ----

void
shift_pair_left (expr_value &v, uint64_t n)
{
  if (n == 0)
    return;
  // Counts of 128 or more, and the 64-to-127 branch, are handled apart so that a 64-bit word is
  // never shifted by 64 or more, which C++ leaves undefined.
  if (n >= 128)
    v.high = v.low = 0;
  else if (n >= 64)
    {
      v.high = v.low << (n - 64);
      v.low = 0;
    }
  else
    {
      // Here n lies between 1 and 63, so 64 - n also stays within one word.
      v.high = (v.high << n) | (v.low >> (64 - n));
      v.low <<= n;
    }
}

void
shift_pair_right (expr_value &v, uint64_t n)
{
  if (n == 0)
    return;
  if (n >= 128)
    v.high = v.low = 0;
  else if (n >= 64)
    {
      v.low = v.high >> (n - 64);
      v.high = 0;
    }
  else
    {
      v.low = (v.low >> n) | (v.high << (64 - n));
      v.high >>= n;
    }
}

bool
pair_less (const expr_value &a, const expr_value &b)
{
  // This is an unsigned comparison of the 128-bit pair, high word first.
  return a.high < b.high || (a.high == b.high && a.low < b.low);
}

unsigned
bit_length (const expr_value &v)
{
  // The result is the index of the highest set bit plus one, and 0 for zero. For example, low = 5
  // gives 3, and high = 1 gives 65.
  unsigned bits = 0;
  for (uint64_t word = v.high ? v.high : v.low; word; word >>= 1)
    bits++;
  return v.high ? bits + 64 : bits;
}

// The full product of two words from their 32-bit halves.
void
multiply_words (uint64_t a, uint64_t b, uint64_t &high, uint64_t &low)
{
  // Each 32-by-32 partial product fits in 64 bits. For example, a = b = 2^32 gives only p11 = 1,
  // so high = 1 and low = 0, which is 2^64.
  uint64_t a0 = a & 0xffffffff, a1 = a >> 32;
  uint64_t b0 = b & 0xffffffff, b1 = b >> 32;
  uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // middle gathers the carry out of p00 plus the low halves of both cross products. Three values
  // each below 2^32 cannot overflow 64 bits, and its part above bit 32 is carried into high.
  uint64_t middle = (p00 >> 32) + (p01 & 0xffffffff) + (p10 & 0xffffffff);
  low = (p00 & 0xffffffff) | (middle << 32);
  high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
}

// ---- The operations ----

expr_value
add_or_subtract (expr_value a, expr_value b, bool subtract, size_t precision)
{
  expr_value result;
  if (subtract)
    {
      result.low = a.low - b.low;
      // A borrow of 1 moves into the high word when the low subtraction wraps.
      result.high = a.high - b.high - (a.low < b.low);
    }
  else
    {
      result.low = a.low + b.low;
      // The low sum wrapped exactly when it came out smaller than one of its addends.
      result.high = a.high + b.high + (result.low < a.low);
    }
  // As in C, the result is unsigned if either operand is, and unsigned results never report
  // overflow.
  result.is_unsigned = a.is_unsigned || b.is_unsigned;
  result.overflowed = false;
  result = trim_number (result, precision);
  if (!result.is_unsigned)
    {
      bool left_negative = number_sign_bit (a, precision);
      bool right_negative = number_sign_bit (b, precision);
      bool same_signs = left_negative == right_negative;
      // Signed overflow happens when adding two values of the same sign, or subtracting values of
      // different signs, gives a sign unlike the left operand's. At precision 64, INT64_MAX + 1
      // sets the sign bit from two positive operands, so it overflows.
      result.overflowed
        = (subtract ? !same_signs : same_signs)
          && number_sign_bit (result, precision) != left_negative;
    }
  return result;
}

expr_value
shift_right (expr_value value, uint64_t count, size_t precision)
{
  // Negative signed values shift arithmetically. Unsigned values, and signed values that are not
  // negative, fill with zeros.
  bool fill = number_is_negative (value, precision);
  expr_value result = value;
  result.overflowed = false;
  if (count >= precision)
    {
      // Shifting by the whole width or more leaves only the fill: all ones (-1) for a negative
      // value, otherwise 0.
      result.high = result.low = fill ? ~(uint64_t) 0 : 0;
      return trim_number (result, precision);
    }
  shift_pair_right (result, count);
  if (fill && count > 0)
    {
      // The vacated top COUNT bits take the sign.
      expr_value ones = {~(uint64_t) 0, ~(uint64_t) 0, true, false};
      // Shifting the ones left by precision - count, then trimming, leaves exactly the top COUNT
      // bits set. At precision 64 with count 4, bits 60 to 127 are set and the trim keeps bits 60
      // to 63.
      shift_pair_left (ones, precision - count);
      result.high |= ones.high;
      result.low |= ones.low;
    }
  return trim_number (result, precision);
}

expr_value
shift_left (expr_value value, uint64_t count, size_t precision)
{
  expr_value result = value;
  result.overflowed = false;
  if (count >= precision)
    {
      result.high = result.low = 0;
      // A signed nonzero value shifted out entirely counts as overflow. Unsigned values and zero
      // never overflow.
      result.overflowed = !value.is_unsigned && !number_is_zero (value);
      return result;
    }
  shift_pair_left (result, count);
  result = trim_number (result, precision);
  if (!value.is_unsigned)
    {
      // Shifting back and comparing catches any lost bits and any change of sign. At precision 64,
      // 1 << 63 becomes negative and shifts back to -1, not 1, so it is flagged.
      expr_value back = shift_right (result, count, precision);
      result.overflowed = !numbers_equal (back, value);
    }
  return result;
}

// VALUE shifted by COUNT: a negative count shifts the other way, and a
// count beyond 64 bits is as good as infinite.
expr_value
shift_by (expr_value value, expr_value count, bool left, size_t precision)
{
  if (number_is_negative (count, precision))
    {
      count = negate_number (count, precision);
      left = !left;
    }
  // A nonzero high word saturates the count, which both shift functions treat as at least the
  // precision.
  uint64_t n = count.high ? ~(uint64_t) 0 : count.low;
  return left ? shift_left (value, n, precision)
              : shift_right (value, n, precision);
}

bool
number_less (const expr_value &a, const expr_value &b, size_t precision)
{
  // If either operand is unsigned, the comparison is unsigned. If both are signed and their signs
  // differ, the negative one is less; with equal signs the raw pair order matches the numeric
  // order.
  if (a.is_unsigned || b.is_unsigned)
    return pair_less (a, b);
  bool a_negative = number_sign_bit (a, precision);
  bool b_negative = number_sign_bit (b, precision);
  if (a_negative != b_negative)
    return a_negative;
  return pair_less (a, b);
}

expr_value
compare (expr_value a, expr_value b, unsigned kind, size_t precision)
{
  switch (kind)
    {
    case CPP_LESS:
      return truth_value (number_less (a, b, precision));
    case CPP_GREATER:
      return truth_value (number_less (b, a, precision));
    case CPP_LESS_EQ:
      // a <= b is computed as not (b < a), and a >= b as not (a < b), so one less-than helper
      // serves all four comparisons.
      return truth_value (!number_less (b, a, precision));
    case CPP_GREATER_EQ:
      return truth_value (!number_less (a, b, precision));
    case CPP_EQ_EQ:
      return truth_value (numbers_equal (a, b));
    default: // CPP_NOT_EQ
      return truth_value (!numbers_equal (a, b));
    }
}

expr_value
bitwise (expr_value a, expr_value b, unsigned kind)
{
  // Bitwise results act on both words and never overflow. They are unsigned if either operand is.
  expr_value result = {0, 0, a.is_unsigned || b.is_unsigned, false};
  switch (kind)
    {
    case CPP_AND:
      result.high = a.high & b.high;
      result.low = a.low & b.low;
      break;
    case CPP_OR:
      result.high = a.high | b.high;
      result.low = a.low | b.low;
      break;
    default: // CPP_XOR
      result.high = a.high ^ b.high;
      result.low = a.low ^ b.low;
      break;
    }
  return result;
}

expr_value
multiply (expr_value a, expr_value b, size_t precision)
{
  bool is_unsigned = a.is_unsigned || b.is_unsigned;
  bool negative = false;
  // Multiplication works on magnitudes: each negative signed operand is negated, and negative
  // records whether the product must be negated back.
  if (!is_unsigned)
    {
      if (number_sign_bit (a, precision))
        {
          a = negate_number (a, precision);
          negative = !negative;
        }
      if (number_sign_bit (b, precision))
        {
          b = negate_number (b, precision);
          negative = !negative;
        }
    }

  // The high-by-high term would land at bit 128 or above, so it overflows whenever both high words
  // are nonzero.
  bool overflow = a.high && b.high;
  expr_value result = {0, 0, is_unsigned, false};
  multiply_words (a.low, b.low, result.high, result.low);
  uint64_t spill, part;
  multiply_words (a.high, b.low, spill, part);
  // A cross product that spills past 128 bits, or a carry out of the high word, is also overflow.
  overflow |= spill != 0;
  uint64_t high = result.high + part;
  overflow |= high < part;
  multiply_words (a.low, b.high, spill, part);
  overflow |= spill != 0;
  result.high = high + part;
  overflow |= result.high < part;

  expr_value trimmed = trim_number (result, precision);
  // Bits lost to the trim count as overflow. For example, at precision 64, 2^32 * 2^32 gives high
  // = 1, which the trim drops.
  overflow |= !numbers_equal (trimmed, result);
  result = trimmed;
  if (negative)
    result = negate_number (result, precision);
  result.is_unsigned = is_unsigned;
  // Unsigned products never report overflow. A signed product whose sign disagrees with the
  // expected one overflowed, as with a magnitude of 2^63 that should be positive at precision 64.
  if (is_unsigned)
    overflow = false;
  else if (!number_is_zero (result)
           && number_sign_bit (result, precision) != negative)
    overflow = true;
  result.overflowed = overflow;
  return result;
}

expr_value
divide (cpp_instance *instance, expr_value a, expr_value b, unsigned kind,
        location_t location, size_t precision)
{
  bool is_unsigned = a.is_unsigned || b.is_unsigned;
  bool negative = false;
  bool left_negative = false;
  expr_value dividend = a, divisor = b;
  // Division also works on magnitudes. The quotient is negative when the signs differ, and the
  // remainder takes the dividend's sign, so -7 / 2 gives -3 and -7 % 2 gives -1.
  if (!is_unsigned)
    {
      if (number_sign_bit (dividend, precision))
        {
          dividend = negate_number (dividend, precision);
          negative = !negative;
          left_negative = true;
        }
      if (number_sign_bit (divisor, precision))
        {
          divisor = negate_number (divisor, precision);
          negative = !negative;
        }
    }
  if (number_is_zero (divisor))
    {
      // Division by zero is an error only in evaluated operands. The left operand is returned
      // unchanged so that evaluation can go on.
      if (!instance->lex.skip_evaluation)
        cpp_report_at (instance, CPP_DIAG_ERROR, location,
                       "division by zero in #if");
      return a;
    }

  // Shift and subtract, from the divisor's highest set bit.
  expr_value quotient = {0, 0, is_unsigned, false};
  expr_value remainder = dividend;
  unsigned dividend_bits = bit_length (dividend);
  unsigned divisor_bits = bit_length (divisor);
  // A dividend with fewer bits than the divisor leaves the quotient at 0 and the remainder equal
  // to the dividend.
  if (dividend_bits >= divisor_bits)
    {
      unsigned steps = dividend_bits - divisor_bits;
      expr_value shifted = divisor;
      shift_pair_left (shifted, steps);
      // Tracing 7 / 2: there are 3 and 2 bits, so steps = 1 and shifted starts at 4. In the first
      // pass 7 >= 4 gives remainder 3 and quotient 1. In the second pass 3 >= 2 gives remainder 1
      // and quotient 3.
      for (unsigned i = 0; i <= steps; i++)
        {
          shift_pair_left (quotient, 1);
          if (!pair_less (remainder, shifted))
            {
              uint64_t low = remainder.low - shifted.low;
              remainder.high
                = remainder.high - shifted.high - (remainder.low < shifted.low);
              remainder.low = low;
              quotient.low |= 1;
            }
          shift_pair_right (shifted, 1);
        }
    }

  expr_value result;
  if (kind == CPP_DIV)
    {
      result = quotient;
      if (negative)
        result = negate_number (result, precision);
      result.is_unsigned = is_unsigned;
      // Only a sign mismatch overflows. At precision 64, INT64_MIN / -1 yields the magnitude 2^63,
      // whose sign bit is set although a positive result is expected.
      result.overflowed = !is_unsigned && !number_is_zero (result)
                          && number_sign_bit (result, precision) != negative;
    }
  else
    {
      result = remainder;
      if (left_negative)
        result = negate_number (result, precision);
      result.is_unsigned = is_unsigned;
      // The remainder is never larger in magnitude than the dividend, so it is never flagged as
      // overflowing.
      result.overflowed = false;
    }
  return trim_number (result, precision);
}

expr_value
unary_operation (cpp_instance *instance, unsigned kind, expr_value value,
                 size_t precision)
{
  switch (kind)
    {
    case EXPR_UNARY_PLUS:
      // Unary plus returns its operand unchanged. Under warn_traditional it warns, but only in
      // evaluated operands.
      if (instance->settings.warn_traditional && !instance->lex.skip_evaluation)
        cpp_report_warning (instance, CPP_WARN_TRADITIONAL,
                            "traditional C rejects the unary plus operator");
      value.overflowed = false;
      return value;
    case EXPR_UNARY_MINUS:
      return negate_number (value, precision);
    case CPP_COMPL:
      value.high = ~value.high;
      value.low = ~value.low;
      value.overflowed = false;
      return trim_number (value, precision);
    default: // CPP_NOT
      // Logical not yields a signed 1 exactly when the operand is zero.
      return truth_value (number_is_zero (value));
    }
}

// With exactly one unsigned operand, a negative signed one is converted to
// a large unsigned value.
void
check_promotion (cpp_instance *instance, const expr_operator *top)
{
  // TOP is the operator's entry, which holds the right operand; the entry below holds the left
  // operand. At most one warning is given, and the left operand is checked first.
  const expr_value &left = top[-1].value;
  const expr_value &right = top->value;
  if (left.is_unsigned == right.is_unsigned)
    return;
  size_t precision = expr_precision (instance);
  if (number_is_negative (left, precision))
    cpp_report_at (instance, CPP_DIAG_WARNING, top[-1].location,
                   "the left operand of \"%s\" changes sign when promoted",
                   cpp_token_text (instance, top->token));
  else if (number_is_negative (right, precision))
    cpp_report_at (instance, CPP_DIAG_WARNING, top->location,
                   "the right operand of \"%s\" changes sign when promoted",
                   cpp_token_text (instance, top->token));
}

// Applies the operators on the stack that bind tighter than the incoming
// operator OP; returns the new top, or null after an error.
expr_operator *
reduce (cpp_instance *instance, expr_operator *top, unsigned op)
{
  const cpp_settings &s = instance->settings;
  cpp_lex_state &lex = instance->lex;
  size_t precision = expr_precision (instance);

  // Each stack entry holds an operator together with the operand that follows it, and the entry
  // below holds its left operand. The bottom entry has kind CPP_EOF and priority 0, so the loop
  // below never pops it.
  if (!is_operator_kind (top->kind))
    {
      cpp_report (instance, CPP_DIAG_ICE, "impossible operator '%u'",
                  (unsigned) top->kind);
      return nullptr;
    }
  // An incoming '(' applies nothing; it is simply pushed.
  if (op == CPP_OPEN_PAREN)
    return top;

  const operator_row &incoming = row_of (op);
  // Lowering a left-associative operator's priority by one makes an equal-priority operator on the
  // stack reduce first. In a - b - c, the second '-' arrives at 13, below 14, so a - b is applied
  // first.
  unsigned priority
    = incoming.priority - ((incoming.flags & LEFT_ASSOCIATIVE) ? 1 : 0);
  while (priority < row_of (top->kind).priority)
    {
      if (s.warn_sign_change_in_if
          && (row_of (top->kind).flags & CHECK_PROMOTION))
        check_promotion (instance, top);

      expr_value &left = top[-1].value;
      const expr_value &right = top->value;
      switch (top->kind)
        {
        case EXPR_UNARY_PLUS:
        case EXPR_UNARY_MINUS:
        case CPP_COMPL:
        case CPP_NOT:
          // A unary operator's operand is in its own entry, and the result replaces the value slot
          // of the entry below.
          left = unary_operation (instance, top->kind, right, precision);
          break;
        case CPP_PLUS:
        case CPP_MINUS:
          left
            = add_or_subtract (left, right, top->kind == CPP_MINUS, precision);
          break;
        case CPP_LSHIFT:
        case CPP_RSHIFT:
          left = shift_by (left, right, top->kind == CPP_LSHIFT, precision);
          break;
        case CPP_COMMA:
          // In C99 mode the comma warning is limited to evaluated operands. The comma's value is
          // its right operand.
          if (s.pedantic && (!s.c99_rules || !lex.skip_evaluation))
            cpp_report_pedwarning (instance, CPP_WARN_PEDANTIC,
                                   "comma operator in operand of #if");
          left = right;
          break;
        case CPP_LESS:
        case CPP_GREATER:
        case CPP_LESS_EQ:
        case CPP_GREATER_EQ:
        case CPP_EQ_EQ:
        case CPP_NOT_EQ:
          left = compare (left, right, top->kind, precision);
          break;
        case CPP_AND:
        case CPP_OR:
        case CPP_XOR:
          left = bitwise (left, right, top->kind);
          break;
        case CPP_MULT:
          left = multiply (left, right, precision);
          break;
        case CPP_DIV:
        case CPP_MOD:
          left = divide (instance, left, right, top->kind, top->location,
                         precision);
          break;

        case CPP_OR_OR:
        case CPP_AND_AND:
          {
            bool left_true = !number_is_zero (left);
            bool right_true = !number_is_zero (right);
            // The left operand that made the right one unevaluated.
            if (left_true == (top->kind == CPP_OR_OR))
              lex.skip_evaluation--;
            left
              = truth_value (top->kind == CPP_OR_OR ? left_true || right_true
                                                    : left_true && right_true);
            top[-1].location = top->location;
            top--;
            continue;
          }

        case CPP_OPEN_PAREN:
          // Only a ')' may close a reached '('. For any other operator, including the end of the
          // line, the parenthesis is unmatched.
          if (op != CPP_CLOSE_PAREN)
            {
              cpp_report_at (instance, CPP_DIAG_ERROR, top->token->location,
                             "missing ')' in expression");
              return nullptr;
            }
          // The parenthesised value moves into the entry below and the '(' is popped. Returning at
          // once means the ')' itself is never pushed.
          top[-1].value = top->value;
          top[-1].location = top->location;
          return top - 1;

        case CPP_COLON:
          {
            // Condition, '?' and ':' become one value.
            top -= 2;
            // After dropping two entries, TOP holds the condition, TOP[1] (the '?' entry) holds
            // the true branch and TOP[2] (the ':' entry) holds the false branch. A true condition
            // undoes the increment made at ':' for the skipped false branch. A false condition was
            // already balanced at ':'.
            if (!number_is_zero (top->value))
              {
                lex.skip_evaluation--;
                top->value = top[1].value;
                top->location = top[1].location;
              }
            else
              {
                top->value = top[2].value;
                top->location = top[2].location;
              }
            // As for binary operators, the result is unsigned if either branch is, whichever
            // branch was chosen.
            top->value.is_unsigned
              = top[1].value.is_unsigned || top[2].value.is_unsigned;
            continue;
          }

        case CPP_QUERY:
          // A ',' or ':' continues the conditional.
          if (op == CPP_COMMA || op == CPP_COLON)
            return top;
          cpp_report_at (instance, CPP_DIAG_ERROR, top->token->location,
                         "'?' without following ':'");
          return nullptr;

        default:
          cpp_report (instance, CPP_DIAG_ICE, "impossible operator '%u'",
                      (unsigned) top->kind);
          return nullptr;
        }

      // A binary result now sits in the left operand's entry. It takes the operator's location,
      // and overflow is reported only in evaluated operands.
      top[-1].location = top->location;
      top--;
      if (top->value.overflowed && !lex.skip_evaluation)
        cpp_report_at (instance, CPP_DIAG_PEDWARN, top->location,
                       "integer overflow in preprocessor expression");
    }

  // A ')' can only reach this point by reducing down to the bottom entry, so no '(' was open.
  if (op == CPP_CLOSE_PAREN)
    {
      cpp_report (instance, CPP_DIAG_ERROR, "missing '(' in expression");
      return nullptr;
    }
  return top;
}

// The operand of "defined", read without expansion: NAME or ( NAME ).
expr_value
parse_defined (cpp_instance *instance, location_t location)
{
  cpp_lex_state &lex = instance->lex;
  expansion_context *initial_context = instance->context;
  ident_node *node = nullptr;
  bool paren = false;

  auto next = [instance] () {
    const lexed_token *token;
    do
      token = cpp_next_token (instance);
    while (token->type == CPP_PADDING);
    return token;
  };

  // Blocking expansion keeps the operand of defined from being macro-expanded, and the lambda
  // skips padding tokens.
  lex.expansion_blocked++;
  const lexed_token *token = next ();
  if (token->type == CPP_OPEN_PAREN)
    {
      paren = true;
      token = next ();
    }

  location_t name_location = token->location;
  if (token->type == CPP_NAME)
    {
      node = token->val.node.node;
      if (paren)
        {
          const lexed_token *close = next ();
          if (close->type != CPP_CLOSE_PAREN)
            {
              cpp_report (instance, CPP_DIAG_ERROR,
                          "missing ')' after \"defined\"");
              node = nullptr;
              // The end of the line stays for the evaluator.
              if (close->type == CPP_EOF)
                _cpp_backup_tokens (instance, 1);
            }
        }
    }
  else
    {
      cpp_report (instance, CPP_DIAG_ERROR,
                  "operator \"defined\" requires an identifier");
      if (token->flags & TOKEN_NAMED_OP)
        cpp_report (instance, CPP_DIAG_ERROR,
                    "(\"%s\" is an alternative token for \"%s\" in C++)",
                    cpp_token_text (instance, token),
                    operator_spelling (token->type, 0));
      if (token->type == CPP_EOF)
        _cpp_backup_tokens (instance, 1);
    }

  bool defined = false;
  if (node)
    {
      // The warning fires when defined was reached through macro expansion, that is, when the
      // context has changed or evaluation did not start in the outermost context.
      if ((instance->context != initial_context
           || initial_context != &instance->outermost_context)
          && instance->settings.warn_expansion_to_defined)
        cpp_report_pedwarning_with_line (
          instance, CPP_WARN_EXPANSION_TO_DEFINED, location, 0,
          "this use of \"defined\" may not be portable");

      // As for #ifdef, the first test of a name is reported to the client
      // whether or not the name is a macro.
      defined = ident_is_macro (node) && !(node->flags & IDENT_CONDITIONAL);
      // The first test of a name notifies the client. A false reply makes the name count as
      // undefined.
      if (!(node->flags & IDENT_USED)
          && !_cpp_notify_macro_use (instance, node, name_location))
        defined = false;
      if (node->node_type == IDENT_USER_MACRO)
        mark_macro_used (node);
      // The most recent name tested becomes the include-guard candidate. evaluate_if_expression
      // drops it unless the whole expression matched the guard form.
      instance->guard_candidate = node;
    }
  lex.expansion_blocked--;
  return truth_value (defined);
}

// The value of the operand TOKEN at LOCATION.
expr_value
token_value (cpp_instance *instance, const lexed_token *token,
             location_t location)
{
  const cpp_settings &s = instance->settings;
  size_t precision = expr_precision (instance);
  switch (token->type)
    {
    case CPP_NUMBER:
      {
        const char *suffix;
        // User-defined, floating and imaginary numbers are errors, and they evaluate to 0 so that
        // parsing can continue.
        unsigned flags = classify_number (instance, token, &suffix, location);
        if (flags & NUM_USERDEF)
          cpp_report_with_line (
            instance, CPP_DIAG_ERROR, location, 0,
            "user-defined literal in preprocessor expression");
        else if ((flags & NUM_CATEGORY) == NUM_FLOATING)
          cpp_report_with_line (instance, CPP_DIAG_ERROR, location, 0,
                                "floating constant in preprocessor expression");
        else if ((flags & NUM_CATEGORY) == NUM_INTEGER)
          {
            if (!(flags & NUM_IMAGINARY))
              return interpret_integer (instance, token, flags);
            cpp_report_with_line (
              instance, CPP_DIAG_ERROR, location, 0,
              "imaginary number in preprocessor expression");
          }
        return truth_value (false);
      }

    case CPP_CHAR:
    case CPP_WCHAR:
    case CPP_CHAR16:
    case CPP_CHAR32:
    case CPP_UTF8CHAR:
      {
        unsigned chars_seen;
        int is_unsigned;
        uint32_t c = cpp_interpret_char_constant (instance, token, &chars_seen,
                                                  &is_unsigned);
        // A signed character value with bit 31 set is sign-extended through both words before the
        // trim to precision.
        expr_value result = {0, c, is_unsigned != 0, false};
        if (!is_unsigned && (int32_t) c < 0)
          {
            result.low |= ~(uint64_t) 0xffffffff;
            result.high = ~(uint64_t) 0;
          }
        return trim_number (result, precision);
      }

    case CPP_NAME:
      {
        ident_node *node = token->val.node.node;
        const cpp_special_names &names = instance->special_names;
        if (node == names.n_defined)
          return parse_defined (instance, location);
        // When true_false_in_if is set, true and false are 1 and 0. Any other identifier evaluates
        // to 0, with an undef warning only in evaluated operands.
        if (s.true_false_in_if
            && (node == names.n_true || node == names.n_false))
          return truth_value (node == names.n_true);
        if (s.warn_undef && !instance->lex.skip_evaluation)
          cpp_report_warning_with_line (instance, CPP_WARN_UNDEF, location, 0,
                                        "\"%s\" is not defined, evaluates to 0",
                                        node->text);
        return truth_value (false);
      }

    default: // CPP_HASH: an assertion
      {
        // The deprecation and pedantic notes are given only outside a skipped group. The
        // assertion's answer becomes 0 or 1.
        if (!instance->lex.skipping_group)
          {
            if (s.pedantic)
              cpp_report (instance, CPP_DIAG_PEDWARN,
                          "assertions are a TOVRA extension");
            else if (s.warn_deprecated)
              cpp_report_warning (instance, CPP_WARN_DEPRECATED,
                                  "assertions are a deprecated extension");
          }
        int answer = 0;
        evaluate_assertion (instance, &answer);
        return truth_value (answer != 0);
      }
    }
}

} // namespace

expr_operator *
grow_operator_stack (cpp_instance *instance)
{
  size_t old_size
    = (size_t) (instance->operator_stack_end - instance->operator_stack);
  // The capacity doubles and adds 20, growing from 0 to 20 to 60 entries. Pointers into the old
  // block are stale after the realloc, so the caller must use the returned pointer, which is the
  // first new entry.
  size_t new_size = old_size * 2 + 20;
  instance->operator_stack = (expr_operator *) realloc_or_die (
    instance->operator_stack, new_size * sizeof (expr_operator));
  instance->operator_stack_end = instance->operator_stack + new_size;
  return instance->operator_stack + old_size;
}

bool
evaluate_if_expression (cpp_instance *instance, bool is_if)
{
  cpp_lex_state &lex = instance->lex;
  const char *directive = is_if ? "#if" : "#elif";
  expr_operator *top = instance->operator_stack;
  bool want_value = true;
  unsigned token_count = 0; // padding excluded
  bool leading_not = false;

  // Unevaluated-operand nesting and the guard candidate start fresh on each directive. The bottom
  // entry, with kind CPP_EOF, stays below every pushed operator.
  lex.skip_evaluation = 0;
  instance->guard_candidate = nullptr;
  top->kind = CPP_EOF;

  for (;;)
    {
      expr_operator op;
      location_t location;
      op.token = cpp_next_token_with_location (instance, &location);
      op.location = location;
      op.kind = op.token->type;
      if (op.kind == CPP_PADDING)
        continue;
      // An entry's location is its operator's; the bottom one has the
      // expression's start.
      if (++token_count == 1)
        top->location = location;

      switch (op.kind)
        {
        case CPP_NUMBER:
        case CPP_CHAR:
        case CPP_WCHAR:
        case CPP_CHAR16:
        case CPP_CHAR32:
        case CPP_UTF8CHAR:
        case CPP_NAME:
        case CPP_HASH:
          // An operand where an operator is expected is a syntax error.
          if (!want_value)
            {
              cpp_report_at (instance, CPP_DIAG_ERROR, location,
                             "missing binary operator before token \"%s\"",
                             cpp_token_text (instance, op.token));
              goto syntax_error;
            }
          want_value = false;
          // An operand is stored in the top entry's value slot, which is the right operand of the
          // operator there.
          top->value = token_value (instance, op.token, location);
          continue;

        case CPP_NOT:
          // A '!' as the first token is the start of the include-guard form.
          leading_not = token_count == 1;
          break;
        case CPP_PLUS:
          // A '+' or '-' in operand position is the unary form, which has a separate row.
          if (want_value)
            op.kind = EXPR_UNARY_PLUS;
          break;
        case CPP_MINUS:
          if (want_value)
            op.kind = EXPR_UNARY_MINUS;
          break;

        default:
          // Assignments, "<=>" and the kinds that are no operators.
          if (op.kind <= CPP_EQ || op.kind > CPP_LESS_EQ)
            {
              cpp_report_at (
                instance, CPP_DIAG_ERROR, location,
                "token \"%s\" is not valid in preprocessor expressions",
                cpp_token_text (instance, op.token));
              goto syntax_error;
            }
          break;
        }

      // Prefix operators and '(' may only appear where an operand is expected.
      if (row_of (op.kind).flags & NO_LEFT_OPERAND)
        {
          if (!want_value)
            {
              cpp_report_at (instance, CPP_DIAG_ERROR, location,
                             "missing binary operator before token \"%s\"",
                             cpp_token_text (instance, op.token));
              goto syntax_error;
            }
        }
      else if (want_value)
        {
          if (op.kind == CPP_CLOSE_PAREN && top->kind == CPP_OPEN_PAREN)
            {
              cpp_report_at (instance, CPP_DIAG_ERROR, location,
                             "missing expression between '(' and ')'");
              goto syntax_error;
            }
          if (op.kind == CPP_EOF && top->kind == CPP_EOF)
            {
              cpp_report_at (instance, CPP_DIAG_ERROR, location,
                             "%s with no expression", directive);
              goto syntax_error;
            }
          if (top->kind != CPP_EOF && top->kind != CPP_OPEN_PAREN)
            {
              cpp_report_at (instance, CPP_DIAG_ERROR, location,
                             "operator '%s' has no right operand",
                             cpp_token_text (instance, top->token));
              goto syntax_error;
            }
          if (op.kind != CPP_CLOSE_PAREN && op.kind != CPP_EOF)
            {
              cpp_report_at (instance, CPP_DIAG_ERROR, location,
                             "operator '%s' has no left operand",
                             cpp_token_text (instance, op.token));
              goto syntax_error;
            }
        }

      top = reduce (instance, top, op.kind);
      if (top == nullptr)
        goto syntax_error;
      // After reducing for the end of the line, TOP should be the bottom entry, which holds the
      // final value.
      if (op.kind == CPP_EOF)
        break;

      switch (op.kind)
        {
        // A ')' has already been consumed by reduce, so nothing is pushed and the next token is
        // still expected to be an operator.
        case CPP_CLOSE_PAREN:
          continue;
        case CPP_OR_OR:
          // skip_evaluation counts the enclosing unevaluated operands. A true left side of '||',
          // or a false left side of '&&' or condition of '?', skips the next operand. reduce
          // decrements the count again when it applies the operator.
          if (!number_is_zero (top->value))
            lex.skip_evaluation++;
          break;
        case CPP_AND_AND:
        case CPP_QUERY:
          if (number_is_zero (top->value))
            lex.skip_evaluation++;
          break;
        case CPP_COLON:
          if (top->kind != CPP_QUERY)
            {
              cpp_report_at (instance, CPP_DIAG_ERROR, location,
                             " ':' without preceding '?'");
              goto syntax_error;
            }
          // The condition lies just below the '?'. If it is true, the false branch is skipped. If
          // it is false, the increment made at '?' is undone, because the true branch is now
          // finished.
          if (!number_is_zero (top[-1].value))
            lex.skip_evaluation++;
          else
            lex.skip_evaluation--;
          break;
        default:
          break;
        }

      want_value = true;
      // The depth is checked before the push, so the stack never holds more than
      // EXPR_NESTING_LIMIT operators above the bottom entry.
      if ((size_t) (top + 1 - instance->operator_stack) > EXPR_NESTING_LIMIT)
        {
          cpp_report_at (instance, CPP_DIAG_ERROR, location,
                         "%s expression is nested too deeply", directive);
          goto syntax_error;
        }
      // Growing the stack moves it, so TOP is taken from the returned pointer.
      if (++top == instance->operator_stack_end)
        top = grow_operator_stack (instance);
      top->kind = op.kind;
      top->token = op.token;
      top->location = op.location;
    }

  // The include-guard form is "! defined NAME" and nothing else.
  if (instance->guard_candidate && !(leading_not && token_count == 3))
    instance->guard_candidate = nullptr;

  if (top != instance->operator_stack)
    {
      cpp_report_at (instance, CPP_DIAG_ICE, top->location,
                     "unbalanced stack in %s", directive);
      return false;
    }
  // The directive's result is true exactly when the final value is nonzero.
  return !number_is_zero (top->value);

syntax_error:
  // Unevaluated-operand state and a guard candidate end with the line.
  lex.skip_evaluation = 0;
  instance->guard_candidate = nullptr;
  return false;
}
