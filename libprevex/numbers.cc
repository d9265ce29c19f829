// Preprocessing numbers: classifying a NUMBER token's spelling (radix,
// digits, decimal point and exponent, the integer and floating suffixes of
// the languages and their extensions, user-defined suffixes), the value of
// an integer spelling in double-word arithmetic, and the kinds of
// user-defined string and character literals.

#include "expr.h"
#include "utility/char-class.h"

#include <cstring>

namespace
{

// Where the scan of a number's digits stopped.
enum float_part
{
  // NOT_FLOATING means no point or exponent has been seen yet. AFTER_POINT follows a '.'.
  // AFTER_EXPONENT is set on e/E or p/P, and the digit loop stops there, leaving the sign and
  // exponent digits to be checked afterwards.
  NOT_FLOATING = 0,
  AFTER_POINT,
  AFTER_EXPONENT
};

// A quote counts as a digit separator only when digit_quotes is on; otherwise it ends the digits
// and becomes part of the suffix.
bool
is_separator (const cpp_instance *instance, unsigned char c)
{
  return c == '\'' && instance->settings.digit_quotes;
}

// C++14 and later: where the library's literal operators claim some
// imaginary suffixes.
bool
cxx_after_cxx11 (const cpp_instance *instance)
{
  return instance->settings.is_cxx
         && instance->settings.language > CPP_LANG_CXX11;
}

// Matches only the whole suffix: LENGTH must equal the length of WORD, so "ifx" does not match
// "if".
bool
suffix_is (const char *text, size_t length, const char *word)
{
  return length == strlen (word) && memcmp (text, word, length) == 0;
}

// A fixed-point suffix: an optional u, an optional h, l or ll (both l of
// one case), then the k or r that ended it (KIND).
unsigned
fixed_point_suffix_flags (const unsigned char *p, size_t length, unsigned kind)
{
  // Assumes LENGTH is at least 1, which the caller checks. Example "ulk": n = 2, the u gives
  // NUM_UNSIGNED, the lone l gives NUM_MEDIUM, i reaches 2 and the result is
  // ACCUM|UNSIGNED|MEDIUM; "lLk" stops with i = 1 and gives 0.
  size_t i = 0;
  size_t n = length - 1; // the k or r
  unsigned flags = kind;
  if (i < n && (p[i] == 'u' || p[i] == 'U'))
    {
      flags |= NUM_UNSIGNED;
      i++;
    }
  if (i < n)
    {
      if (p[i] == 'h' || p[i] == 'H')
        {
          flags |= NUM_SMALL;
          i++;
        }
      else if (p[i] == 'l' || p[i] == 'L')
        {
          if (i + 1 < n && p[i + 1] == p[i])
            {
              flags |= NUM_LARGE;
              i += 2;
            }
          else
            {
              flags |= NUM_MEDIUM;
              i++;
            }
        }
    }
  // Any byte left unread before the k or r gives 0, which callers treat as an invalid suffix; a
  // bare "k" returns just KIND.
  return i == n ? flags : 0;
}

// Reports at LOCATION, column 0.
#define REPORT(level, ...)                                                     \
  cpp_report_with_line (instance, level, location, 0, __VA_ARGS__)
// WARN and PEDWARN, like REPORT, use the variables instance and location of the enclosing
// function, so they only work where both are declared.
#define WARN(reason, ...)                                                      \
  cpp_report_warning_with_line (instance, reason, location, 0, __VA_ARGS__)
#define PEDWARN(reason, ...)                                                   \
  cpp_report_pedwarning_with_line (instance, reason, location, 0, __VA_ARGS__)

// Appends DIGIT to VALUE in base BASE with 128-bit arithmetic, trimmed to
// PRECISION bits; flags overflow when bits are lost.
expr_value
append_digit (expr_value value, unsigned digit, unsigned base, size_t precision)
{
  // Bases 2, 8 and 16 are a plain shift. Base 10 shifts by 3 (times 8) and then adds twice the old
  // value, since 10v = 8v + 2v.
  unsigned shift = base == 2 ? 1 : base == 16 ? 4 : 3;
  expr_value result = value;
  // Bits shifted out of the top of the high word are lost, so any of them being set is overflow;
  // for base 10 this also covers the top bit lost when doubling high below.
  bool overflow = (value.high >> (64 - shift)) != 0;
  // The top SHIFT bits of the low word move into the bottom of the high word.
  result.high = (value.high << shift) | (value.low >> (64 - shift));
  result.low = value.low << shift;
  if (base == 10)
    {
      // 8v + 2v.
      uint64_t twice_low = value.low << 1;
      uint64_t twice_high = (value.high << 1) | (value.low >> 63);
      uint64_t low = result.low + twice_low;
      // An unsigned sum that wraps is smaller than its operand, which gives the carry out of the
      // low word.
      uint64_t carry = low < result.low;
      uint64_t high = result.high + twice_high;
      if (high < result.high)
        overflow = true;
      uint64_t high_carried = high + carry;
      if (high_carried < high)
        overflow = true;
      result.low = low;
      result.high = high_carried;
    }
  // Adding the digit may carry into the high word; a high word wrapping to zero means the 128 bits
  // overflowed.
  uint64_t low = result.low + digit;
  if (low < result.low)
    {
      result.high++;
      if (result.high == 0)
        overflow = true;
    }
  result.low = low;
  // Trimming to PRECISION clears bits above it. For example, at precision 32 a result of
  // 0x100000000 trims to 0, the two differ, and overflow is flagged.
  expr_value trimmed = trim_number (result, precision);
  if (!numbers_equal (trimmed, result))
    overflow = true;
  // Overflow is sticky: once a digit has overflowed, every later digit keeps the flag.
  trimmed.overflowed = value.overflowed || overflow;
  return trimmed;
}

} // namespace

// Returns the NUM_ flags of a floating suffix, or 0 when the suffix is invalid. An empty suffix
// passes the loop untouched and yields NUM_DEFAULT.
unsigned
float_suffix_flags (cpp_instance *instance, const char *text, size_t length)
{
  const cpp_settings &s = instance->settings;
  const unsigned char *p = (const unsigned char *) text;

  // Decimal floating suffixes: df, dd, dl in one case.
  if (length == 2 && (p[0] == 'd' || p[0] == 'D'))
    {
      unsigned width = 0;
      // OR-ing 0x20 lowercases an ASCII letter, so both cases reach one case label. If the second
      // byte is not f, d or l, the width stays 0 and the suffix is read by the general loop below.
      switch (p[1] | 0x20)
        {
        case 'f':
          width = NUM_SMALL;
          break;
        case 'd':
          width = NUM_MEDIUM;
          break;
        case 'l':
          width = NUM_LARGE;
          break;
        }
      if (width)
        {
          // Both letters must share a case: "dd" and "DL" are accepted, "dF" is rejected.
          bool first_lower = p[0] == 'd';
          bool second_lower = (p[1] & 0x20) != 0;
          if (first_lower != second_lower)
            return 0;
          return NUM_DFLOAT | width;
        }
    }

  // Fixed-point suffixes end in k (accumulator) or r (fraction).
  if (s.ext_numeric_literals && length > 0)
    {
      // With extensions on, a suffix ending in k or r is decided entirely by
      // fixed_point_suffix_flags, so "lk" gives ACCUM|MEDIUM and "xk" gives 0.
      unsigned char last = p[length - 1];
      if (last == 'k' || last == 'K')
        return fixed_point_suffix_flags (p, length, NUM_ACCUM);
      if (last == 'r' || last == 'R')
        return fixed_point_suffix_flags (p, length, NUM_FRACT);
    }

  // Each counter counts one kind of type letter; n holds the width of an fN or fNx suffix.
  unsigned f = 0, d = 0, l = 0, w = 0, q = 0, fn = 0, fnx = 0, bf16 = 0;
  unsigned imaginary = 0;
  unsigned n = 0;
  for (size_t i = 0; i < length; i++)
    switch (p[i])
      {
      case 'f':
      case 'F':
        // An f followed by 1-9 begins a width suffix such as f32 or f64x. Digits stop being taken
        // once n reaches NUM_FLOATN_MAX, and any further digit then falls to the default case and
        // returns 0. Only a lowercase x marks the fNx form.
        if (i + 1 < length && p[i + 1] >= '1' && p[i + 1] <= '9')
          {
            n = 0;
            while (i + 1 < length && char_is_digit (p[i + 1])
                   && n < NUM_FLOATN_MAX)
              n = n * 10 + (unsigned) (p[++i] - '0');
            if (i + 1 < length && p[i + 1] == 'x')
              {
                fnx++;
                i++;
              }
            else
              fn++;
          }
        else
          f++;
        break;
      case 'd':
      case 'D':
        d++;
        break;
      case 'l':
      case 'L':
        l++;
        break;
      case 'w':
      case 'W':
        w++;
        break;
      case 'q':
      case 'Q':
        q++;
        break;
      case 'i':
      case 'I':
      case 'j':
      case 'J':
        imaginary++;
        break;
      case 'b':
      case 'B':
        {
          // bf16 must be spelled all lowercase or all uppercase, so "bF16" returns 0. The i += 3,
          // with the loop's own i++, steps past the whole word.
          const char *word = p[i] == 'b' ? "bf16" : "BF16";
          if (length - i < 4 || memcmp (p + i, word, 4) != 0)
            return 0;
          bf16++;
          i += 3;
          break;
        }
      default:
        return 0;
      }

  // At most one type letter and one imaginary letter are allowed, so "fl", "ll" and "ii" are all
  // rejected.
  if (f + d + l + w + q + fn + fnx + bf16 > 1 || imaginary > 1)
    return 0;
  if (fn || fnx)
    {
      if (n > NUM_FLOATN_MAX)
        return 0;
      // fNx allows only 32, 64 and 128. fN allows 16 or a multiple of 32 other than 96, so f32 and
      // f128 pass and f48 does not.
      if (fnx && n != 32 && n != 64 && n != 128)
        return 0;
      if (fn && ((n != 16 && n % 32 != 0) || n == 96))
        return 0;
    }
  if (imaginary)
    {
      // Imaginary suffixes need the extensions. In C++14 and later, exactly "i", "if" and "il"
      // return 0, so classify_number treats them as user-defined when literal_suffixes is on and
      // as errors otherwise; "fi" is still accepted.
      if (!s.ext_numeric_literals)
        return 0;
      // std::complex literals.
      if (cxx_after_cxx11 (instance)
          && (suffix_is (text, length, "i") || suffix_is (text, length, "if")
              || suffix_is (text, length, "il")))
        return 0;
    }
  if ((w || q) && !s.ext_numeric_literals)
    return 0;

  // Since at most one type counter is nonzero, the chain picks that one. A suffix of only i or j
  // gets NUM_IMAGINARY|NUM_DEFAULT.
  unsigned result = imaginary ? NUM_IMAGINARY : 0;
  if (f)
    result |= NUM_SMALL;
  else if (d)
    result |= NUM_MEDIUM;
  else if (l)
    result |= NUM_LARGE;
  else if (w)
    result |= NUM_MD_W;
  else if (q)
    result |= NUM_MD_Q;
  else if (fn)
    result |= NUM_FLOATN | (n << NUM_FLOATN_SHIFT);
  else if (fnx)
    result |= NUM_FLOATNX | (n << NUM_FLOATN_SHIFT);
  else if (bf16)
    result |= NUM_BFLOAT16;
  else
    result |= NUM_DEFAULT;
  return result;
}

// Reads the suffix right to left and returns its NUM_ flags, or 0 when it is invalid. Apart from
// the ll and wb pairs, the letters may come in any order: "ul", "lu", "ull" and "zu" all pass.
unsigned
int_suffix_flags (cpp_instance *instance, const char *text, size_t length)
{
  const cpp_settings &s = instance->settings;
  const unsigned char *p = (const unsigned char *) text;
  unsigned u = 0, l = 0, z = 0, imaginary = 0, wb = 0;
  size_t first_l = 0; // position of the l read first (the rightmost)

  for (size_t i = length; i-- > 0;)
    switch (p[i])
      {
      case 'z':
      case 'Z':
        z++;
        break;
      case 'u':
      case 'U':
        u++;
        break;
      case 'i':
      case 'I':
      case 'j':
      case 'J':
        imaginary++;
        break;
      case 'l':
      case 'L':
        // A second l stands right before the first, in the same case.
        if (l == 1 && (first_l != i + 1 || p[first_l] != p[i]))
          return 0;
        if (l == 0)
          first_l = i;
        l++;
        break;
      case 'b':
      case 'B':
        // A b must follow a w of the same case ("wb" or "WB"), and the i-- stops the w from being
        // read as an invalid letter.
        if (i == 0 || p[i - 1] != (p[i] == 'b' ? 'w' : 'W'))
          return 0;
        wb++;
        i--;
        break;
      default:
        return 0;
      }

  // u, z, i and wb may each appear once, and l at most twice.
  if (wb > 1 || imaginary > 1 || u > 1 || z > 1 || l > 2)
    return 0;
  unsigned unsigned_flag = u ? NUM_UNSIGNED : 0;
  if (z)
    {
      // z is only for C++ and cannot be combined with l, an imaginary letter or wb; "uz" adds
      // NUM_UNSIGNED.
      if (l || imaginary || wb || !s.is_cxx)
        return 0;
      return NUM_SIZE_T | NUM_SMALL | unsigned_flag;
    }
  if (wb)
    {
      // wb is only for C and cannot be combined with l or an imaginary letter.
      if (s.is_cxx || l || imaginary)
        return 0;
      return NUM_BITINT | NUM_SMALL | unsigned_flag;
    }
  if (imaginary)
    {
      if (!s.ext_numeric_literals)
        return 0;
      // As with floats, in C++14 and later exactly "i" and "il" are left for user-defined
      // handling.
      if (cxx_after_cxx11 (instance)
          && (suffix_is (text, length, "i") || suffix_is (text, length, "il")))
        return 0;
    }
  // The count of l sets the width: none gives SMALL, one MEDIUM, two LARGE, so "ull" gives
  // UNSIGNED|LARGE.
  return (imaginary ? NUM_IMAGINARY : 0) | unsigned_flag
         | (l == 0   ? NUM_SMALL
            : l == 1 ? NUM_MEDIUM
                     : NUM_LARGE);
}

// The diagnostics engine's quoting directives %< and %> are no printf
// conversions; the texts below use them.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wformat"
#endif

// Classifies a NUMBER token in one forward pass. It finds the radix from the prefix, scans digits,
// the point and the exponent start, then reads the rest as a suffix, reporting errors and pedantic
// warnings. It returns NUM_INVALID on error; otherwise it returns kind, width, radix and suffix
// flags. *SUFFIX_OUT is set only for a user-defined suffix.
unsigned
classify_number (cpp_instance *instance, const lexed_token *token,
                 const char **suffix_out, location_t location)
{
  const cpp_settings &s = instance->settings;
  const unsigned char *start = (const unsigned char *) token->val.str.text;
  const unsigned char *end = start + token->val.str.len;
  const unsigned char *p = start;

  // Cleared first, so callers see nullptr unless a user-defined suffix is found below.
  if (suffix_out)
    *suffix_out = nullptr;
  // A one-byte spelling is taken as a single decimal digit with no suffix.
  if (token->val.str.len == 1)
    return NUM_INTEGER | NUM_SMALL | NUM_DECIMAL;

  // The byte at Q, or NUL past the end.
  auto at = [end] (const unsigned char *q) -> unsigned char {
    // Past the end, at yields NUL, which fails every digit, separator and letter test, so
    // lookahead needs no separate end check.
    return q < end ? *q : 0;
  };

  unsigned radix = 10;
  if (*p == '0')
    {
      // A leading 0 makes the number octal for now; a point or exponent later turns it back to
      // decimal.
      radix = 8;
      p++;
      unsigned char c = at (p);
      unsigned char next = at (p + 1);
      if (c == 'x' || c == 'X')
        {
          // "0x" becomes hex only before a '.' or hex digit. Otherwise the radix stays 8 and the x
          // starts the suffix, so a bare "0x" ends up as an invalid or user-defined suffix. A
          // separator there, as in "0x'1", is an error.
          if (next == '.' || char_is_xdigit (next))
            {
              radix = 16;
              p++;
            }
          else if (is_separator (instance, next))
            {
              REPORT (CPP_DIAG_ERROR, "digit separator after base indicator");
              return NUM_INVALID;
            }
        }
      else if (c == 'b' || c == 'B')
        {
          // "0b" needs a binary digit next; "0b2" stays octal with the suffix "b2".
          if (next == '0' || next == '1')
            {
              radix = 2;
              p++;
            }
          else if (is_separator (instance, next))
            {
              REPORT (CPP_DIAG_ERROR, "digit separator after base indicator");
              return NUM_INVALID;
            }
        }
    }

  // The digits, the decimal point and the start of an exponent.
  float_part part = NOT_FLOATING;
  bool seen_digit = false;
  bool seen_separator = false;
  unsigned max_digit = 0;
  // In radix 2, 8 and 10 every decimal digit is accepted here; max_digit records the largest so
  // that bad digits can be rejected after the radix is final (for example "09.5" is valid
  // decimal).
  for (;; p++)
    {
      unsigned char c = at (p); // NUL at the end
      if (char_is_digit (c) || (radix == 16 && char_is_xdigit (c)))
        {
          seen_separator = false;
          seen_digit = true;
          unsigned digit = hex_digit_value (c);
          if (digit > max_digit)
            max_digit = digit;
        }
      else if (is_separator (instance, c))
        seen_separator = true;
      else if (c == '.')
        {
          // A separator on either side of the point, as in "1'.5" or "1.'5", is an error, and so
          // is a second point, as in "1.2.3".
          if (seen_separator || is_separator (instance, at (p + 1)))
            {
              REPORT (CPP_DIAG_ERROR,
                      "digit separator adjacent to decimal point");
              return NUM_INVALID;
            }
          seen_separator = false;
          if (part != NOT_FLOATING)
            {
              REPORT (CPP_DIAG_ERROR, "too many decimal points in number");
              return NUM_INVALID;
            }
          part = AFTER_POINT;
        }
      else if ((radix <= 10 && (c == 'e' || c == 'E'))
               || (radix == 16 && (c == 'p' || c == 'P')))
        {
          if (seen_separator || is_separator (instance, at (p + 1)))
            {
              REPORT (CPP_DIAG_ERROR, "digit separator adjacent to exponent");
              return NUM_INVALID;
            }
          part = AFTER_EXPONENT;
          p++;
          break;
        }
      else
        break; // the suffix starts here
    }
  // Catches a trailing separator such as "1'u", where the separator ends the digits.
  if (seen_separator && part != AFTER_EXPONENT)
    {
      REPORT (CPP_DIAG_ERROR, "digit separator outside digit sequence");
      return NUM_INVALID;
    }

  unsigned result;
  // An integer spelling with a fixed-point suffix, such as "10ur", becomes a fixed-point constant.
  // A leading-0 radix is reported as decimal, and the jump to finish skips the digit checks and
  // the integer suffix handling.
  if (radix != 16 && part == NOT_FLOATING)
    {
      // An integer spelling with a fixed-point suffix is a fixed-point
      // constant.
      result
        = float_suffix_flags (instance, (const char *) p, (size_t) (end - p));
      if (result & (NUM_FRACT | NUM_ACCUM))
        {
          result |= NUM_FLOATING;
          if (radix == 8)
            radix = 10;
          if (s.pedantic)
            REPORT (CPP_DIAG_PEDWARN,
                    "fixed-point constants are a TOVRA extension");
          goto finish;
        }
    }

  // With a point or exponent a leading 0 is not octal, so "017e1" and "09.5" are decimal.
  if (part != NOT_FLOATING && radix == 8)
    radix = 10;
  // Only radix 2 or 8 can fail here. The largest digit is named, not the first bad one: "0b21"
  // reports 2.
  if (max_digit >= radix)
    {
      if (radix == 2)
        REPORT (CPP_DIAG_ERROR, "invalid digit \"%c\" in binary constant",
                (int) ('0' + max_digit));
      else
        REPORT (CPP_DIAG_ERROR, "invalid digit \"%c\" in octal constant",
                (int) ('0' + max_digit));
      return NUM_INVALID;
    }

  if (part != NOT_FLOATING)
    {
      if (radix == 2)
        {
          REPORT (CPP_DIAG_ERROR,
                  "invalid prefix \"0b\" for floating constant");
          return NUM_INVALID;
        }
      // "0x.p1" has a point and an exponent but no digits, so it is rejected here.
      if (radix == 16 && !seen_digit)
        {
          REPORT (CPP_DIAG_ERROR, "no digits in hexadecimal floating constant");
          return NUM_INVALID;
        }
      if (radix == 16 && s.pedantic && !s.p_exponents)
        {
          if (s.is_cxx)
            REPORT (CPP_DIAG_PEDWARN,
                    "use of C++17 hexadecimal floating constant");
          else
            REPORT (CPP_DIAG_PEDWARN,
                    "use of C99 hexadecimal floating constant");
        }
      // The exponent takes an optional sign and then at least one digit. Separators may stand
      // between digits but not first ("1e'5") or last ("1e5'").
      if (part == AFTER_EXPONENT)
        {
          if (at (p) == '+' || at (p) == '-')
            p++;
          if (!char_is_digit (at (p)))
            {
              if (is_separator (instance, at (p)))
                REPORT (CPP_DIAG_ERROR, "digit separator adjacent to exponent");
              else
                REPORT (CPP_DIAG_ERROR, "exponent has no digits");
              return NUM_INVALID;
            }
          bool last_separator = false;
          while (p < end && (char_is_digit (*p) || is_separator (instance, *p)))
            last_separator = is_separator (instance, *p++);
          if (last_separator)
            {
              REPORT (CPP_DIAG_ERROR, "digit separator outside digit sequence");
              return NUM_INVALID;
            }
        }
      else if (radix == 16)
        {
          REPORT (CPP_DIAG_ERROR,
                  "hexadecimal floating constants require an exponent");
          return NUM_INVALID;
        }

      int suffix_length = (int) (end - p);
      result = float_suffix_flags (instance, (const char *) p,
                                   (size_t) suffix_length);
      // With literal_suffixes on, any suffix that is not recognized is user-defined; it gets LARGE
      // width and *suffix_out points at it.
      if (result == 0)
        {
          if (!s.literal_suffixes)
            {
              REPORT (CPP_DIAG_ERROR,
                      "invalid suffix \"%.*s\" on floating constant",
                      suffix_length, (const char *) p);
              return NUM_INVALID;
            }
          result = NUM_LARGE | NUM_USERDEF;
          if (suffix_out)
            *suffix_out = (const char *) p;
        }
      if (suffix_length > 0 && s.warn_traditional
          && !in_system_macro (instance))
        WARN (CPP_WARN_TRADITIONAL, "traditional C rejects the \"%.*s\" suffix",
              suffix_length, (const char *) p);
      // Equality holds only for a plain d or D suffix: "dd" adds NUM_DFLOAT and "di" adds
      // NUM_IMAGINARY.
      if (result == NUM_MEDIUM && s.pedantic)
        REPORT (CPP_DIAG_PEDWARN,
                "suffix for double constant is a TOVRA extension");
      // At this point the radix is 10 or 16, so a decimal floating suffix is rejected only on hex
      // constants.
      if ((result & NUM_DFLOAT) && radix != 10)
        {
          REPORT (CPP_DIAG_ERROR,
                  "invalid suffix \"%.*s\" with hexadecimal floating constant",
                  suffix_length, (const char *) p);
          return NUM_INVALID;
        }
      if ((result & (NUM_FRACT | NUM_ACCUM)) && s.pedantic)
        REPORT (CPP_DIAG_PEDWARN,
                "fixed-point constants are a TOVRA extension");
      if (result & NUM_DFLOAT)
        {
          if (s.pedantic && !s.decimal_float_suffixes)
            REPORT (CPP_DIAG_PEDWARN,
                    "decimal float constants are a C23 feature");
          else if (s.warn_c11_c23_compat > 0)
            WARN (CPP_WARN_C11_C23_COMPAT,
                  "decimal float constants are a C23 feature");
        }
      result |= NUM_FLOATING;
    }
  else
    {
      // Integers come here, hex ones included, along with decimal, octal and binary spellings
      // without a fixed-point suffix.
      int suffix_length = (int) (end - p);
      result
        = int_suffix_flags (instance, (const char *) p, (size_t) suffix_length);
      if (result == 0)
        {
          if (!s.literal_suffixes)
            {
              REPORT (CPP_DIAG_ERROR,
                      "invalid suffix \"%.*s\" on integer constant",
                      suffix_length, (const char *) p);
              return NUM_INVALID;
            }
          // An unknown integer suffix becomes user-defined with UNSIGNED|LARGE.
          result = NUM_UNSIGNED | NUM_LARGE | NUM_USERDEF;
          if (suffix_out)
            *suffix_out = (const char *) p;
        }
      bool large = (result & NUM_WIDTH) == NUM_LARGE;
      if (s.warn_traditional && !in_system_macro (instance))
        {
          // Under traditional warnings, u, i or j, or ll (when long long warnings are on) draw a
          // warning. It is reported under the long-long reason when ll is present.
          bool long_long = large && s.warn_long_long;
          if ((result & (NUM_UNSIGNED | NUM_IMAGINARY)) || long_long)
            WARN (long_long ? CPP_WARN_LONG_LONG : CPP_WARN_TRADITIONAL,
                  "traditional C rejects the \"%.*s\" suffix", suffix_length,
                  (const char *) p);
        }
      if (large && s.warn_long_long)
        {
          const char *text = s.is_cxx
                               ? "use of C++11 long long integer constant"
                               : "use of C99 long long integer constant";
          // The long long note is a plain warning under c99_rules and a pedantic warning
          // otherwise.
          if (s.c99_rules)
            WARN (CPP_WARN_LONG_LONG, "%s", text);
          else
            PEDWARN (CPP_WARN_LONG_LONG, "%s", text);
        }
      if ((result & NUM_SIZE_T) && !s.size_t_suffixes)
        {
          // "uz" is named as size_t and "z" as its signed form.
          if (result & NUM_UNSIGNED)
            WARN (CPP_WARN_SIZE_T_LITERALS,
                  "use of C++23 %<size_t%> integer constant");
          else
            WARN (CPP_WARN_SIZE_T_LITERALS,
                  "use of C++23 %<make_signed_t<size_t>%> integer constant");
        }
      if ((result & NUM_BITINT) && s.warn_c11_c23_compat != 0)
        {
#define WB_TEXT "ISO C does not support literal %<wb%> suffixes before C23"
          // A positive warn_c11_c23_compat warns, as a pedantic warning when strict; a negative
          // one reports only when strict; zero says nothing.
          bool strict = s.pedantic && !s.true_false_in_if;
          if (s.warn_c11_c23_compat > 0)
            {
              if (strict)
                PEDWARN (CPP_WARN_C11_C23_COMPAT, WB_TEXT);
              else
                WARN (CPP_WARN_C11_C23_COMPAT, WB_TEXT);
            }
          else if (strict)
            REPORT (CPP_DIAG_PEDWARN, WB_TEXT);
#undef WB_TEXT
        }
      result |= NUM_INTEGER;
    }

// Both the floating and integer paths reach this point, as does the fixed-point jump, to add the
// imaginary and binary notes and the radix flag.
finish:
  if ((result & NUM_IMAGINARY) && s.pedantic)
    REPORT (CPP_DIAG_PEDWARN, "imaginary constants are a TOVRA extension");
  if (radix == 2)
    {
      if (!s.binary_literals && s.pedantic)
        {
          if (s.is_cxx)
            REPORT (CPP_DIAG_PEDWARN,
                    "binary constants are a C++14 feature or TOVRA extension");
          else
            REPORT (CPP_DIAG_PEDWARN,
                    "binary constants are a C23 feature or TOVRA extension");
        }
      else if (s.warn_c11_c23_compat > 0)
        WARN (CPP_WARN_C11_C23_COMPAT, "binary constants are a C23 feature");
    }

  // NUM_DECIMAL also covers leading-0 spellings that were turned to radix 10 above.
  switch (radix)
    {
    case 2:
      result |= NUM_BINARY;
      break;
    case 8:
      result |= NUM_OCTAL;
      break;
    case 16:
      result |= NUM_HEX;
      break;
    default:
      result |= NUM_DECIMAL;
      break;
    }
  return result;
}

#ifdef __clang__
#pragma clang diagnostic pop
#endif

// Computes the value of an integer token from the flags classify_number gave it. It skips the
// prefix, ignores separators and stops at the suffix. It works in one 64-bit word while that is
// exact, then switches to append_digit. Overflow and values that only fit unsigned are reported
// here.
expr_value
interpret_integer (cpp_instance *instance, const lexed_token *token,
                   unsigned flags)
{
  const cpp_settings &s = instance->settings;
  size_t precision = expr_precision (instance);
  const unsigned char *p = (const unsigned char *) token->val.str.text;
  const unsigned char *end = p + token->val.str.len;
  // The value starts unsigned only when the suffix had a u.
  expr_value result = {0, 0, (flags & NUM_UNSIGNED) != 0, false};

  if (token->val.str.len == 1)
    {
      result.low = (uint64_t) (*p - '0');
      return result;
    }

  unsigned base = 10;
  switch (flags & NUM_RADIX)
    {
    // Octal skips just the leading 0, while hex and binary skip two bytes of prefix.
    case NUM_OCTAL:
      base = 8;
      p++;
      break;
    case NUM_HEX:
      base = 16;
      p += 2;
      break;
    case NUM_BINARY:
      base = 2;
      p += 2;
      break;
    }

  // Below LIMIT a digit can be appended in one word without reaching
  // min (precision, 64) bits.
  size_t word_bits = precision < 64 ? precision : 64;
  uint64_t max
    = word_bits == 64 ? ~(uint64_t) 0 : ((uint64_t) 1 << word_bits) - 1;
  // (Precisions narrower than a digit have no single-word phase.)
  uint64_t limit = max >= base ? (max - base + 1) / base + 1 : 0;
  // Once set, this stays set, so every later digit goes through append_digit.
  bool double_word = false;

  for (; p < end; p++)
    {
      unsigned char c = *p;
      unsigned digit;
      if (char_is_digit (c) || (base == 16 && char_is_xdigit (c)))
        digit = hex_digit_value (c);
      else if (is_separator (instance, c))
        continue;
      else
        break;
      // Below limit, low * base + digit cannot pass max. For example, at precision 8 in base 10,
      // max = 255 and limit = (255 - 10 + 1) / 10 + 1 = 25: 24 still takes a digit (at most 249),
      // while 25 switches to double-word arithmetic.
      if (!double_word && result.low < limit)
        result.low = result.low * base + digit;
      else
        {
          double_word = true;
          result = append_digit (result, digit, base, precision);
        }
    }

  if (result.overflowed)
    {
      // User-defined literals are not warned about, since their suffix decides how the value is
      // used.
      if (!(flags & NUM_USERDEF))
        cpp_report_at (instance, CPP_DIAG_PEDWARN, token->location,
                       "integer constant is too large for its type");
    }
  else if (!result.is_unsigned && number_sign_bit (result, precision)
           && !(s.traditional && instance->lex.directive_mode))
    {
      // Too large for the signed type: it is unsigned.
      result.is_unsigned = true;
      // Only decimal spellings get this warning, though every base is made unsigned.
      if (base == 10)
        cpp_report_at (
          instance, s.c99_rules ? CPP_DIAG_PEDWARN : CPP_DIAG_WARNING,
          token->location, "integer constant is so large that it is unsigned");
    }
  return result;
}

// Copies the sign bit at PRECISION - 1 into every higher bit of a signed value. For example, at
// precision 32 a low word of 0x80000000 becomes 0xFFFFFFFF80000000 and the high word becomes all
// ones. At precision 128 nothing changes.
expr_value
sign_extend_number (expr_value value, size_t precision)
{
  if (value.is_unsigned)
    return value;
  if (precision > 64)
    {
      if (precision < 128)
        {
          // Above 64 bits the sign bit lies in the high word at bit precision - 65.
          size_t bit = precision - 65;
          if ((value.high >> bit) & 1)
            value.high |= ~(uint64_t) 0 << bit;
        }
    }
  else if ((value.low >> (precision - 1)) & 1)
    {
      value.high = ~(uint64_t) 0;
      if (precision < 64)
        value.low |= ~(uint64_t) 0 << (precision - 1);
    }
  return value;
}

// Negates in two's complement across both words, then trims to PRECISION. Overflow is flagged for
// a signed nonzero value whose negation comes out equal to itself, as the most negative value
// does.
expr_value
negate_number (expr_value value, size_t precision)
{
  expr_value original = value;
  value.low = ~value.low + 1;
  // The low word becomes 0 only when it was 0 before, and that is when the +1 carries into the
  // high word.
  value.high = ~value.high + (value.low == 0);
  value = trim_number (value, precision);
  value.overflowed = !value.is_unsigned && numbers_equal (value, original)
                     && !number_is_zero (value);
  return value;
}

// ---------------------------------------------------------------------------
// User-defined literal kinds.

int
userdef_string_base_kind (int kind)
{
  // Relies on the user-defined kinds being laid out in the same order as the base kinds, so one
  // offset maps a kind between the two ranges. Kinds outside the range are returned unchanged.
  if (kind >= CPP_STRING_USERDEF && kind <= CPP_UTF8STRING_USERDEF)
    return kind - CPP_STRING_USERDEF + CPP_STRING;
  return kind;
}

int
userdef_string_kind (int kind)
{
  if (kind >= CPP_STRING && kind <= CPP_UTF8STRING)
    return kind - CPP_STRING + CPP_STRING_USERDEF;
  return kind;
}

int
userdef_char_base_kind (int kind)
{
  if (kind >= CPP_CHAR_USERDEF && kind <= CPP_UTF8CHAR_USERDEF)
    return kind - CPP_CHAR_USERDEF + CPP_CHAR;
  return kind;
}

int
userdef_char_kind (int kind)
{
  if (kind >= CPP_CHAR && kind <= CPP_UTF8CHAR)
    return kind - CPP_CHAR + CPP_CHAR_USERDEF;
  return kind;
}

bool
is_userdef_string_kind (int kind)
{
  return kind >= CPP_STRING_USERDEF && kind <= CPP_UTF8STRING_USERDEF;
}

bool
is_userdef_char_kind (int kind)
{
  return kind >= CPP_CHAR_USERDEF && kind <= CPP_UTF8CHAR_USERDEF;
}

// Returns the start of a literal's suffix, just past the closing quote. For u8"ab"_x it finds the
// first quote, scans back from the end to the last quote of the same kind, and returns "_x". A
// spelling with no quote returns END, an empty suffix.
const char *
userdef_suffix (const lexed_token *token)
{
  const char *text = token->val.str.text;
  const char *end = text + token->val.str.len;
  const char *quote = text;
  while (quote < end && *quote != '"' && *quote != '\'')
    quote++;
  if (quote == end)
    return end;
  const char *last = end;
  while (last > quote && last[-1] != *quote)
    last--;
  return last;
}
