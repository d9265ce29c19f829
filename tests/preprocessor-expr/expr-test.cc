// The #if evaluator: its rules (precision, signedness, promotion, shifts,
// short circuits, character constants, "defined", true and false), every
// message with its place, the include-guard form, the operator stack's
// growth and its nesting limit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr-fixture.h"
#include "tests/support/row-names.h"

namespace
{

typedef std::vector<std::string> strings;

// Each bit is one setting that apply writes. With both P32 and P128 set, 128-bit precision wins
// because it is applied last.
enum tweak : unsigned
{
  PEDANTIC = 1,
  UNDEF = 2,       // warn about undefined names
  SIGN_CHANGE = 4, // warn about sign changes on promotion
  TRAD = 8,        // traditional-C warnings
  UCHAR = 16,      // unsigned char
  P32 = 32,        // 32-bit arithmetic
  P128 = 64        // 128-bit arithmetic
};

// One test row: the language, the tweak bits, the expression, the expected #if result and every
// expected message in order, as messages () prints them.
struct expr_case
{
  int language;
  unsigned tweaks;
  const char *text;
  bool result;
  strings messages;
};

// gtest prints a failing parameter with this, so the row shows up as its expression.
std::ostream &
operator<< (std::ostream &os, const expr_case &c)
{
  return os << c.text;
}

// The five flags are set on or off from TWEAKS. intmax_bits changes only with P32 or P128;
// otherwise it keeps the language's default.
void
apply (expr_fixture &f, unsigned tweaks)
{
  cpp_settings &s = f.settings ();
  s.pedantic = (tweaks & PEDANTIC) != 0;
  s.warn_undef = (tweaks & UNDEF) != 0;
  s.warn_sign_change_in_if = (tweaks & SIGN_CHANGE) != 0;
  s.warn_traditional = (tweaks & TRAD) != 0;
  s.unsigned_char = (tweaks & UCHAR) != 0;
  if (tweaks & P32)
    s.intmax_bits = 32;
  if (tweaks & P128)
    s.intmax_bits = 128;
}

class Evaluate : public ::testing::TestWithParam<expr_case>
{
};

// Every row uses a fresh fixture, and D is defined as an empty macro for the "defined" rows.
// Whatever the result, errors included, skip_evaluation must be back at 0 afterwards.
TEST_P (Evaluate, ResultAndMessages)
{
  const expr_case &c = GetParam ();
  expr_fixture f (c.language);
  apply (f, c.tweaks);
  // define runs check_settings, so the tweaks are applied first to be part of the checked
  // settings.
  f.define ("D");
  EXPECT_EQ (c.result, f.evaluate (c.text)) << c.text;
  EXPECT_EQ (c.messages, f.messages ()) << c.text;
  EXPECT_EQ (0u, f.pfile->lex.skip_evaluation) << c.text;
}

// The fixture's default language, used by most rows.
const int C17 = CPP_LANG_EXT_C17;

// Rows use 64 bits unless P32 or P128 is given. Division truncates toward zero: -7 / 2 is -3 and 7
// % -2 is 1. A too-large constant reads as 0, so "1 << 0x10000000000000000" is 1 << 0, which is 1,
// and the row is false. At 32 bits 4294967295 is unsigned, so -1 converts to 0xffffffff and the
// two are equal. "(1 << 127) / -1" at 128 bits overflows twice: once in the shift into the sign
// bit and once in the division.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &expr_case::text, Arithmetic, Evaluate,
  ::testing::Values (
    expr_case{C17, 0, "1 + 2 * 3 == 7", true, {}},
    expr_case{C17, 0, "(1 + 2) * 3 == 9", true, {}},
    expr_case{C17, 0, "10 - 4 - 3 == 3", true, {}},
    expr_case{C17, 0, "-7 / 2 == -3 && -7 % 2 == -1 && 7 % -2 == 1", true, {}},
    expr_case{C17, 0, "-1 < 0 && !(-1 < 0u)", true, {}},
    expr_case{C17, 0, "~0 == -1 && ~0u == 18446744073709551615u", true, {}},
    expr_case{C17, 0, "!0 + !5 == 1", true, {}},
    expr_case{C17, 0, "+3 == 3", true, {}},
    expr_case{C17, 0, "(2 || 0) == 1 && (2 && 3) == 1", true, {}},
    expr_case{C17, 0, "(6 & 3) == 2 && (6 | 3) == 7 && (6 ^ 3) == 5", true, {}},
    expr_case{C17, 0, "1 ? 2 : 3", true, {}},
    expr_case{C17, 0, "0 ? 2 : 0", false, {}},
    expr_case{C17, 0, "1 ? 0 ? 5 : 6 : 7", true, {}},
    expr_case{C17, 0, "(0 ? 1 : -1) < 0", true, {}},
    // The conditional is unsigned when either branch is.
    expr_case{C17, 0, "(1 ? -1 : 0u) > 0", true, {}},
    expr_case{C17, 0, "(1 ? 2, 3 : 4) == 3", true, {}},
    // Shifts: a negative count shifts the other way.
    expr_case{C17, 0, "(8 << -1) == (8 >> 1)", true, {}},
    expr_case{C17, 0, "(8 >> -2) == 32", true, {}},
    expr_case{C17, 0, "(-8 >> 1) == -4 && (-1 >> 63) == -1", true, {}},
    expr_case{C17, 0, "(-1 >> 64) == -1 && (1 >> 64) == 0", true, {}},
    expr_case{
      C17, 0, "(1u << 64) == 0 && (0x8000000000000000u >> 63) == 1", true, {}},
    expr_case{C17,
              0,
              "(1 << 0x10000000000000000) == 0",
              false,
              {"pedwarn: integer constant is too large for its type"}},
    // Precision.
    expr_case{C17,
              P32,
              "4294967295 == -1",
              true,
              {"pedwarn: integer constant is so large that it is unsigned"}},
    expr_case{C17,
              P32,
              "0x7fffffff + 1 < 0",
              true,
              {"pedwarn: integer overflow in preprocessor expression"}},
    expr_case{C17,
              P128,
              "0x7fffffffffffffffffffffffffffffff + 1 < 0",
              true,
              {"pedwarn: integer overflow in preprocessor expression"}},
    expr_case{C17,
              P128,
              "18446744073709551616 * 18446744073709551616 == 0",
              true,
              {"pedwarn: integer overflow in preprocessor expression"}},
    expr_case{
      C17, P128, "-170141183460469231731687303715884105727 - 1 < 0", true, {}},
    expr_case{C17,
              P128,
              "(1 << 127) / -1 < 0",
              true,
              {"pedwarn: integer overflow in preprocessor expression",
               "pedwarn: integer overflow in preprocessor expression"}},
    // Overflow only for signed results.
    expr_case{C17,
              0,
              "9223372036854775807 + 1",
              true,
              {"pedwarn: integer overflow in preprocessor expression"}},
    expr_case{C17, 0, "9223372036854775807 + 1u", true, {}},
    expr_case{C17,
              0,
              "-9223372036854775807 - 1 - 1 > 0",
              true,
              {"pedwarn: integer overflow in preprocessor expression"}},
    expr_case{C17,
              0,
              "-(-9223372036854775807 - 1) < 0",
              true,
              {"pedwarn: integer overflow in preprocessor expression"}},
    expr_case{C17,
              0,
              "(-9223372036854775807 - 1) / -1 < 0",
              true,
              {"pedwarn: integer overflow in preprocessor expression"}},
    expr_case{C17, 0, "(-9223372036854775807 - 1) % -1 == 0", true, {}},
    expr_case{C17,
              0,
              "4294967296 * 4294967296 == 0",
              true,
              {"pedwarn: integer overflow in preprocessor expression"}},
    expr_case{C17, 0, "-4294967296 * 2147483648 < 0", true, {}},
    expr_case{C17,
              0,
              "(1 << 63) < 0",
              true,
              {"pedwarn: integer overflow in preprocessor expression"}},
    expr_case{C17, 0, "(-1 << 63) < 0", true, {}},
    expr_case{C17,
              0,
              "9223372036854775808 > 0",
              true,
              {"pedwarn: integer constant is so large that it is unsigned"}},
    // Unary plus ends an overflow; the comma passes it on.
    expr_case{C17,
              0,
              "+(9223372036854775807 + 1) < 0",
              true,
              {"pedwarn: integer overflow in preprocessor expression"}},
    expr_case{C17,
              0,
              "1, (9223372036854775807 + 1)",
              true,
              {"pedwarn: integer overflow in preprocessor expression",
               "pedwarn: integer overflow in preprocessor expression"}}));

// In an operand that is not evaluated, these messages are held back: the undefined-name warning,
// the division error, the overflow pedwarn, the C17 comma pedwarn and the traditional unary-plus
// warning. So "1 ? y : x" warns only for y, and "0 || x" does warn because its right side is
// evaluated. In C89 the comma pedwarn comes even when the operand is skipped.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &expr_case::text, ShortCircuits, Evaluate,
  ::testing::Values (
    expr_case{C17, UNDEF, "1 ? 2 : 1/0", true, {}},
    expr_case{C17, UNDEF, "0 && (1/0)", false, {}},
    expr_case{C17, UNDEF, "1 || x", true, {}},
    expr_case{C17,
              UNDEF,
              "0 || x",
              false,
              {"warning: \"x\" is not defined, evaluates to 0"}},
    expr_case{C17,
              UNDEF,
              "0 ? y : x",
              false,
              {"warning: \"x\" is not defined, evaluates to 0"}},
    expr_case{C17,
              UNDEF,
              "1 ? y : x",
              false,
              {"warning: \"y\" is not defined, evaluates to 0"}},
    expr_case{C17, UNDEF, "0 && (0 || 9223372036854775807 + 1)", false, {}},
    // Division by zero gives the left operand, and the evaluation goes on.
    expr_case{C17, UNDEF, "1 / 0", true, {"error: division by zero in #if"}},
    expr_case{
      C17, UNDEF, "(3 % 0) == 3", true, {"error: division by zero in #if"}},
    // Sign-change warnings do not depend on evaluation.
    expr_case{C17,
              SIGN_CHANGE,
              "-1 > 0u",
              true,
              {"warning: the left operand of \">\" changes sign when "
               "promoted"}},
    expr_case{C17,
              SIGN_CHANGE,
              "0 && 1u + -2",
              false,
              {"warning: the right operand of \"+\" changes sign when "
               "promoted"}},
    expr_case{C17,
              SIGN_CHANGE,
              "1 ? -1 : 0u",
              true,
              {"warning: the left operand of \":\" changes sign when "
               "promoted"}},
    expr_case{C17, SIGN_CHANGE, "-1 == 0u || -1 << 1u", true, {}},
    // The comma operator.
    expr_case{C17,
              PEDANTIC,
              "1, 0",
              false,
              {"pedwarn: comma operator in operand of #if"}},
    expr_case{C17, PEDANTIC, "0 && (1, 0)", false, {}},
    expr_case{CPP_LANG_C89,
              PEDANTIC,
              "0 && (1, 0)",
              false,
              {"pedwarn: comma operator in operand of #if"}},
    expr_case{C17,
              TRAD,
              "+1",
              true,
              {"warning: traditional C rejects the unary plus operator"}},
    expr_case{C17, TRAD, "0 && +1", false, {}}));

// With unsigned_char off, '\377' is -1. With UCHAR it is 255 and unsigned, so 'a' - 'b' is -1
// turned into the largest unsigned value. 'ab' is 'a' * 256 + 'b' = 97 * 256 + 98 = 24930. "true"
// and "false" are plain names in C but keywords in C++, where "not", "and" and "bitor" are
// operators too.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &expr_case::text, Operands, Evaluate,
  ::testing::Values (
    expr_case{C17, 0, "'\\377' < 0", true, {}},
    expr_case{C17, UCHAR, "'\\377' == 255 && '\\377' > 0", true, {}},
    // An unsigned char constant makes the arithmetic unsigned.
    expr_case{C17, UCHAR, "'a' - 'b' > 0", true, {}},
    expr_case{C17, 0, "'a' - 'b' < 0", true, {}},
    expr_case{C17,
              0,
              "'ab' == 24930",
              true,
              {"warning: multi-character character constant"}},
    // A multi-character constant is an int whatever the char type.
    expr_case{C17,
              UCHAR,
              "'\\x80\\0\\0\\0' < 0",
              true,
              {"warning: multi-character character constant"}},
    expr_case{
      C17, 0, "L'\\xffffffff' > 0 && U'\\xffffffff' == 4294967295", true, {}},
    expr_case{C17, 0, "u'\\xffff' == 65535 && u'a' - 98 > 0", true, {}},
    expr_case{C17, 0, "defined D && defined(D) && !defined E", true, {}},
    expr_case{C17, 0, "defined ( D ) + defined D == 2", true, {}},
    expr_case{C17,
              UNDEF,
              "true",
              false,
              {"warning: \"true\" is not defined, evaluates to 0"}},
    expr_case{CPP_LANG_CXX17, UNDEF, "true && !false", true, {}},
    expr_case{CPP_LANG_CXX17, 0, "not 0 and (1 bitor 2) == 3", true, {}},
    expr_case{C17, 0, "0x10 == 16 && 010 == 8 && 0b11 == 3", true, {}}));

// An error makes the result false, except for an invalid number such as "1i", "12_x" or "08". That
// number is reported and the evaluation goes on, so "08 || 1" is still true. In C++, "defined and"
// adds a second message that names the alternative token.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &expr_case::text, Errors, Evaluate,
  ::testing::Values (
    expr_case{C17, 0, "", false, {"error: #if with no expression"}},
    expr_case{C17, 0, "(1", false, {"error: missing ')' in expression"}},
    expr_case{C17, 0, "1)", false, {"error: missing '(' in expression"}},
    expr_case{C17, 0, ")", false, {"error: missing '(' in expression"}},
    expr_case{
      C17, 0, "()", false, {"error: missing expression between '(' and ')'"}},
    expr_case{C17,
              0,
              "1 2",
              false,
              {"error: missing binary operator before token \"2\""}},
    expr_case{C17,
              0,
              "1 (2)",
              false,
              {"error: missing binary operator before token \"(\""}},
    expr_case{C17,
              0,
              "1 ~2",
              false,
              {"error: missing binary operator before token \"~\""}},
    expr_case{
      C17, 0, "1 +", false, {"error: operator '+' has no right operand"}},
    expr_case{
      C17, 0, "(1 *)", false, {"error: operator '*' has no right operand"}},
    expr_case{
      C17, 0, "* 2", false, {"error: operator '*' has no left operand"}},
    expr_case{
      C17, 0, "(|| 2)", false, {"error: operator '||' has no left operand"}},
    expr_case{C17, 0, "1 ? 2", false, {"error: '?' without following ':'"}},
    expr_case{
      C17, 0, "(1 ? 2) : 3", false, {"error: '?' without following ':'"}},
    expr_case{C17, 0, "1 : 2", false, {"error:  ':' without preceding '?'"}},
    expr_case{C17,
              0,
              "1 = 1",
              false,
              {"error: token \"=\" is not valid in preprocessor expressions"}},
    expr_case{C17,
              0,
              "1 += 1",
              false,
              {"error: token \"+=\" is not valid in preprocessor expressions"}},
    expr_case{
      CPP_LANG_CXX20,
      0,
      "1 <=> 2",
      false,
      {"error: token \"<=>\" is not valid in preprocessor expressions"}},
    expr_case{CPP_LANG_CXX20,
              0,
              "<=> 2",
              false,
              {"error: token \"<=>\" is not valid in preprocessor "
               "expressions"}},
    expr_case{C17,
              0,
              "\"s\"",
              false,
              {"error: token \"\"s\"\" is not valid in preprocessor "
               "expressions"}},
    expr_case{C17,
              0,
              "1 ; 2",
              false,
              {"error: token \";\" is not valid in preprocessor expressions"}},
    expr_case{C17,
              0,
              "1.0",
              false,
              {"error: floating constant in preprocessor expression"}},
    expr_case{C17,
              0,
              "1i || 1",
              true,
              {"error: imaginary number in preprocessor expression"}},
    expr_case{CPP_LANG_CXX11,
              0,
              "12_x || 1",
              true,
              {"error: user-defined literal in preprocessor expression"}},
    expr_case{C17,
              0,
              "08 || 1",
              true,
              {"error: invalid digit \"8\" in octal constant"}},
    expr_case{C17,
              0,
              "defined",
              false,
              {"error: operator \"defined\" requires an identifier"}},
    expr_case{C17,
              0,
              "defined 1",
              false,
              {"error: operator \"defined\" requires an identifier"}},
    expr_case{
      C17, 0, "defined (D", false, {"error: missing ')' after \"defined\""}},
    expr_case{
      C17, 0, "defined (D 1", false, {"error: missing ')' after \"defined\""}},
    expr_case{CPP_LANG_CXX17,
              0,
              "defined and",
              false,
              {"error: operator \"defined\" requires an identifier",
               "error: (\"and\" is an alternative token for \"&&\" in C++)"}},
    // One error ends the evaluation.
    expr_case{C17,
              0,
              "1 2 3 (",
              false,
              {"error: missing binary operator before token \"2\""}}));

// With is_if false, the empty-expression message names #elif instead of #if.
TEST (Evaluate, ElifNamesItself)
{
  expr_fixture f;
  EXPECT_FALSE (f.evaluate ("", false));
  EXPECT_EQ (strings{"error: #elif with no expression"}, f.messages ());
}

// Where the messages point: the operator, the operand or the '('.
TEST (Evaluate, MessagePlaces)
{
  struct
  {
    const char *text;
    int column;
  } cases[] = {
    {"1 / 0", 7},     // the '/'
    {"(1 + 2", 5},    // the '('
    {"1 2", 7},       // the '2'
    {"0 || xyz", 10}, // the name
    {"1 @ 2", 7},     // the '@'
    {"08", 5},        // the number, column 0 of its location
  };
  for (const auto &c : cases)
    {
      expr_fixture f;
      f.settings ().warn_undef = 1;
      f.evaluate (c.text);
      ASSERT_EQ (1u, f.diagnostics.size ()) << c.text;
      EXPECT_EQ (1, f.diagnostics[0].line) << c.text;
      EXPECT_EQ (c.column, f.diagnostics[0].column) << c.text;
    }
}

// The messages come in evaluation order: the undefined x first, then the sign change when "-1 <
// 0u" is reduced, then the comma's pedwarn. The sign-change warning carries no reason.
TEST (Evaluate, WarningReasons)
{
  expr_fixture f;
  f.settings ().warn_undef = 1;
  f.settings ().pedantic = 1;
  f.settings ().warn_sign_change_in_if = 1;
  f.evaluate ("x, -1 < 0u");
  ASSERT_EQ (3u, f.diagnostics.size ());
  EXPECT_EQ (CPP_WARN_UNDEF, f.diagnostics[0].reason);
  EXPECT_EQ (CPP_WARN_NONE, f.diagnostics[1].reason); // sign change
  EXPECT_EQ (CPP_WARN_PEDANTIC, f.diagnostics[2].reason);
}

// The include-guard form: "!" and one "defined" operand, nothing else.
TEST (Evaluate, GuardCandidate)
{
  struct
  {
    const char *text;
    bool candidate;
  } cases[] = {
    {"!defined X", true},       {"! defined ( X )", true},
    {"!defined X && 1", false}, {"defined X", false},
    {"!(defined X)", false},    {"!defined X )", false},
    {"1 && !defined X", false},
  };
  for (const auto &c : cases)
    {
      expr_fixture f;
      // guard_candidate is set only for the exact forms "!defined X" and "! defined ( X )". Any
      // further operator, a parenthesized "defined", a stray ')' or an operand before the '!'
      // leaves it null.
      f.evaluate (c.text);
      // The name's node, compared by address with guard_candidate.
      ident_node *x = cpp_lookup_identifier (f.pfile, "X", 1);
      EXPECT_EQ (c.candidate ? x : nullptr, f.pfile->guard_candidate) << c.text;
    }
}

// "defined" asks the macro layer about names not reported as used yet.
TEST (Evaluate, DefinedNotifiesUse)
{
  expr_fixture f;
  f.define ("M");
  ident_node *m = cpp_lookup_identifier (f.pfile, "M", 1);
  // IDENT_USED is cleared so the check after it passes only if evaluating "defined M" sets the
  // flag again.
  m->flags &= ~IDENT_USED;
  EXPECT_TRUE (f.evaluate ("defined M"));
  EXPECT_TRUE (m->flags & IDENT_USED);
  // A context-sensitive macro is not defined for conditionals.
  m->flags |= IDENT_CONDITIONAL;
  EXPECT_FALSE (f.evaluate ("defined M"));
}

TEST (Evaluate, StackGrowsAndIsReused)
{
  expr_fixture f;
  std::string deep (60, '(');
  // The 60 '(' need more than 60 stack entries, so the stack grows while this evaluates.
  std::string text = deep + "1" + std::string (60, ')') + " == 1";
  EXPECT_TRUE (f.evaluate (text));
  size_t size
    = (size_t) (f.pfile->operator_stack_end - f.pfile->operator_stack);
  EXPECT_GE (size, 61u);
  // 20, 60, 140: grown twice plus 20 each time.
  EXPECT_EQ (140u, size);
  // 40 '!' and 22 unary '-' fit the grown stack, so its size stays 140 and each evaluation reuses
  // it. Twenty-two minuses on 0 still give 0, so that row is false.
  EXPECT_TRUE (f.evaluate ("!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!1"));
  EXPECT_FALSE (f.evaluate ("- - - - - - - - - - - - - - - - - - - - - - 0"));
  EXPECT_EQ (140u,
             (size_t) (f.pfile->operator_stack_end - f.pfile->operator_stack));
  EXPECT_TRUE (f.messages ().empty ());
}

// Nesting in user input ends at a fixed depth with a message.
TEST (Evaluate, NestingLimit)
{
  expr_fixture f;
  // EXPR_NESTING_LIMIT - 1 parentheses still evaluate without a message, while EXPR_NESTING_LIMIT
  // + 1 do not. 200000 '!' hit the same limit, and the message names #elif because is_if is false.
  size_t fits = EXPR_NESTING_LIMIT - 1;
  std::string text
    = std::string (fits, '(') + "1" + std::string (fits, ')') + " + 1 == 2";
  EXPECT_TRUE (f.evaluate (text));
  EXPECT_TRUE (f.messages ().empty ());

  std::string deep (EXPR_NESTING_LIMIT + 1, '(');
  EXPECT_FALSE (f.evaluate (deep + "1"));
  EXPECT_EQ (strings{"error: #if expression is nested too deeply"},
             f.messages ());
  EXPECT_FALSE (f.evaluate (std::string (200000, '!') + "0", false));
  EXPECT_EQ (strings{"error: #elif expression is nested too deeply"},
             f.messages ());
  // Even after the nesting error the short-circuit depth returns to 0.
  EXPECT_EQ (0u, f.pfile->lex.skip_evaluation);
}

// After an error the short-circuit state does not outlive the line.
TEST (Evaluate, ErrorsResetTheSkipState)
{
  expr_fixture f;
  // The error falls inside the skipped right operand of "0 &&".
  EXPECT_FALSE (f.evaluate ("0 && (1 2"));
  EXPECT_EQ (0u, f.pfile->lex.skip_evaluation);
  // Here the error falls inside the skipped third operand of "1 ?".
  EXPECT_FALSE (f.evaluate ("1 ? 0 : (2 3"));
  EXPECT_EQ (0u, f.pfile->lex.skip_evaluation);
}

} // namespace
