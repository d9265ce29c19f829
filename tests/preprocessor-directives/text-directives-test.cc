// #error, #warning, #ident and #sccs; directives run from text (-D, -U
// and -A strings); #assert and #unassert with the assertion test of #if;
// #undef of built-in macros.

#include "directive-fixture.h"

namespace
{

TEST_F (directives_test, ErrorAndWarningTextHasSingleBlanks)
{
  // Runs of blanks in the message become single blanks, but a string keeps its inner spaces and a
  // comment is dropped. A bare #error still has its trailing blank.
  EXPECT_EQ ((strings{"main.c:3: x"}),
             run ("#error   two   words  \"s  t\"(x)\n"
                  "  #  warning\tw /* c */ w2\nx\n#error\n"));
  EXPECT_EQ (
    (strings{"main.c:1: error: #error two words \"s  t\"(x)",
             "main.c:2: warning: #warning w w2", "main.c:4: error: #error "}),
    located_messages ());
  // #warning's message has the system-header warning level and its own reason.
  EXPECT_EQ (CPP_DIAG_WARNING_SYSHDR, diagnostics[1].level);
  EXPECT_EQ (CPP_WARN_WARNING_DIRECTIVE, diagnostics[1].reason);
  // Reported at the directive's name.
  EXPECT_EQ ("main.c:2:6", diagnostics[1].where);
}

TEST_F (directives_test, IdentPassesItsStringOn)
{
  // #ident and #sccs both pass their string, quotes and all, to the idents hook. A non-string
  // records nothing and is an error. An extra token after the string still lets the string
  // through, with a pedwarn.
  run ("#ident \"one\"\n#sccs \"two\"\n#ident x\n#ident \"a\" b\n");
  EXPECT_EQ ((strings{"\"one\"", "\"two\"", "\"a\""}), idents);
  EXPECT_EQ ((strings{"error: invalid #ident directive",
                      "pedwarn: extra tokens at end of #ident directive"}),
             messages ());
}

TEST_F (directives_test, UndefDropsAMacro)
{
  define_for_test ("X");
  // Undefining the name Y, which was never defined, gives no message.
  run ("#undef X\n#undef Y\n");
  EXPECT_EQ (IDENT_VOID, identifier ("X")->node_type);
  EXPECT_EQ (nullptr, identifier ("X")->value.macro);
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (directives_test, UndefOfBuiltinsWarns)
{
  mark_builtin_macros (pfile);
  run ("#undef __LINE__\n#undef __FILE__\n");
  EXPECT_EQ ((strings{"warning: undefining \"__LINE__\"",
                      "warning: undefining \"__FILE__\""}),
             messages ());
  // Names marked for warnings warn for that; the others as built-ins.
  EXPECT_EQ (CPP_WARN_NONE, diagnostics[0].reason);
  EXPECT_EQ (CPP_WARN_BUILTIN_REDEFINED, diagnostics[1].reason);
  EXPECT_EQ (IDENT_VOID, identifier ("__FILE__")->node_type);
}

TEST_F (directives_test, UndefOfBuiltinsQuietWhenAsked)
{
  mark_builtin_macros (pfile);
  // With warn_builtin_redefined off, undefining a built-in draws no warning.
  pfile->settings.warn_builtin_redefined = 0;
  run ("#undef __BASE_FILE__\n");
  EXPECT_TRUE (messages ().empty ());
}

// ---------------------------------------------------------------------------
// Directives from text.

strings define_lines;

// The line a #define runs over, as the hook before each definition sees
// the current buffer.
void
record_define_line (cpp_instance *pfile)
{
  // Copies the whole current buffer, from text_start to text_end, into the shared define_lines.
  const input_buffer *b = pfile->buffers;
  define_lines.push_back (
    std::string ((const char *) b->text_start, b->text_end - b->text_start));
}

TEST_F (directives_test, DefineFromTextRewritesTheOptionForm)
{
  define_lines.clear ();
  open_text ("");
  pfile->hooks.on_before_define = record_define_line;
  // The option form becomes a #define line. A bare name gets " 1", and the first '=' becomes a
  // blank, so "X=" gives "X " and "F(a)=a=b" gives "F(a) a=b". Built-in text is used as it stands.
  define_macro_from_text (pfile, "X");
  define_macro_from_text (pfile, "X=");
  define_macro_from_text (pfile, "F(a)=a=b");
  define_macro_formatted (pfile, "N%d=%s", 3, "v");
  define_macro_from_text_quiet (pfile, "Q");
  define_builtin_text (pfile, "__STDC__ 1");
  EXPECT_EQ ((strings{"X 1", "X ", "F(a) a=b", "N3 v", "Q 1", "__STDC__ 1"}),
             define_lines);
  // Each text buffer is popped again, so only open_text's buffer remains.
  EXPECT_EQ (nullptr, pfile->buffers->below);
}

TEST_F (directives_test, UndefineByName)
{
  open_text ("");
  define_for_test ("X");
  // The name is run as the operand of an #undef line.
  undefine_macro_by_name (pfile, "X");
  EXPECT_EQ (IDENT_VOID, identifier ("X")->node_type);
  // A '#' at the start of the text is no directive of its own.
  undefine_macro_by_name (pfile, "#define");
  EXPECT_EQ ((strings{"error: macro names must be identifiers",
                      "pedwarn: extra tokens at end of #undef directive"}),
             messages ());
}

// ---------------------------------------------------------------------------
// Assertions.

// Runs the #if assertion test over TEXT; returns the value, or -1 after a
// syntax error.
int
test_assertion (cpp_instance *pfile, const char *text)
{
  // The text is copied with a newline and sixteen zero bytes after it; the length passed leaves
  // out the newline.
  std::string line (text);
  line += "\n";
  line.resize (line.size () + 16, '\0');
  push_input_buffer (pfile, (const unsigned char *) line.data (), strlen (text),
                     true);
  start_directive (pfile);
  clean_line (pfile);
  // The test is evaluated as if inside #if.
  pfile->current_directive = &directive_table[DIR_IF];
  int value = 0;
  bool error = evaluate_assertion (pfile, &value);
  // What the test gave back is still to be read.
  const lexed_token *next = _cpp_lex_token (pfile);
  bool at_end = next->type == CPP_EOF;
  close_directive (pfile, true);
  pop_input_buffer (pfile);
  // An error returns -1 when the lexer has reached the end of the line and -2 when tokens are left
  // over.
  if (error)
    return at_end ? -1 : -2;
  return value;
}

TEST_F (directives_test, AssertionTests)
{
  pfile->settings.warn_deprecated = 0;
  run ("#assert cpu(big endian)\n#assert cpu (little)\n");
  // "machine=x86 64" from text asserts the same as "#assert machine(x86 64)", and a blank before
  // '(' is allowed.
  assert_from_text (pfile, "machine=x86 64");
  EXPECT_TRUE (messages ().empty ()) << messages ()[0];

  EXPECT_EQ (1, test_assertion (pfile, "machine"));
  // Answers are compared token by token, so blanks inside the parentheses do not count, but
  // "x8664" is one token and does not match. A bare predicate is true when any answer is asserted;
  // "system" never was.
  EXPECT_EQ (1, test_assertion (pfile, "machine(x86 64)"));
  EXPECT_EQ (1, test_assertion (pfile, "machine(  x86 64 )"));
  EXPECT_EQ (1, test_assertion (pfile, "machine(x86  64)"));
  EXPECT_EQ (0, test_assertion (pfile, "machine(x8664)"));
  EXPECT_EQ (0, test_assertion (pfile, "machine(arm)"));
  EXPECT_EQ (1, test_assertion (pfile, "cpu(little)"));
  EXPECT_EQ (1, test_assertion (pfile, "cpu(big endian)"));
  EXPECT_EQ (0, test_assertion (pfile, "system"));
  EXPECT_TRUE (messages ().empty ()) << messages ()[0];
}

TEST_F (directives_test, AssertionTestLeavesTheRestOfTheLine)
{
  open_text ("");
  // Without a '(' the token after the predicate is the evaluator's.
  std::string line ("machine || 1\n");
  line.resize (line.size () + 16, '\0');
  // A length of 12 leaves out the newline.
  push_input_buffer (pfile, (const unsigned char *) line.data (), 12, true);
  start_directive (pfile);
  clean_line (pfile);
  int value = 5;
  // false means no error; machine is not asserted here, so the 5 is overwritten with 0.
  EXPECT_FALSE (evaluate_assertion (pfile, &value));
  EXPECT_EQ (0, value);
  EXPECT_EQ (CPP_OR_OR, _cpp_lex_token (pfile)->type);
  close_directive (pfile, true);
  pop_input_buffer (pfile);
}

struct assertion_error_case
{
  const char *text;
  const char *message;
};

TEST_F (directives_test, AssertionTestErrors)
{
  open_text ("");
  const assertion_error_case cases[] = {
    {"", "error: assertion without predicate"},
    {"3", "error: predicate must be an identifier"},
    {"machine(", "error: missing ')' to complete answer"},
    {"machine(x", "error: missing ')' to complete answer"},
    {"machine()", "error: predicate's answer is empty"},
  };
  for (const assertion_error_case &c : cases)
    {
      SCOPED_TRACE (c.text);
      // Diagnostics are cleared so that each row sees only its own message.
      diagnostics.clear ();
      int result = test_assertion (pfile, c.text);
      EXPECT_LE (result, -1);
      EXPECT_EQ ((strings{c.message}), messages ());
    }
  // The end of the line is given back for the evaluator to see.
  EXPECT_EQ (-1, test_assertion (pfile, "machine(x"));
}

TEST_F (directives_test, AssertTwiceWarns)
{
  // "machine( x86)" has the same answer as "machine(x86)", so it warns as re-asserted, while a new
  // answer, arm, does not. Every #assert also draws the deprecation warning.
  run ("#assert machine(x86)\n#assert machine( x86)\n#assert machine(arm)\n");
  EXPECT_EQ ((strings{"warning: #assert is a deprecated TOVRA extension",
                      "warning: #assert is a deprecated TOVRA extension",
                      "warning: \"machine\" re-asserted",
                      "warning: #assert is a deprecated TOVRA extension"}),
             messages ());
}

TEST_F (directives_test, AssertErrors)
{
  pfile->settings.warn_deprecated = 0;
  // #unassert "a(" lacks its ')' and "a b" lacks its '('. assert_from_text with no '=' also
  // reports a missing '('.
  run ("#assert\n#assert 3\n#assert a(b\n#assert a()\n#assert a(b) c\n"
       "#unassert a(\n#unassert a b\n");
  assert_from_text (pfile, "machine");
  EXPECT_EQ ((strings{"error: assertion without predicate",
                      "error: predicate must be an identifier",
                      "error: missing ')' to complete answer",
                      "error: predicate's answer is empty",
                      "pedwarn: extra tokens at end of #assert directive",
                      "error: missing ')' to complete answer",
                      "error: missing '(' after predicate",
                      "error: missing '(' after predicate"}),
             messages ());
}

TEST_F (directives_test, Unassert)
{
  pfile->settings.warn_deprecated = 0;
  // #unassert m(b) removes only that answer. An unknown answer or predicate is dropped without a
  // message.
  run ("#assert m(a)\n#assert m(b)\n#assert m(c)\n#unassert m(b)\n"
       "#unassert m(none)\n#unassert other\n#unassert other(x)\n");
  EXPECT_TRUE (messages ().empty ()) << messages ()[0];
  EXPECT_EQ (1, test_assertion (pfile, "m(a)"));
  EXPECT_EQ (0, test_assertion (pfile, "m(b)"));
  EXPECT_EQ (1, test_assertion (pfile, "m(c)"));
  // The "m=c" form removes one answer; a bare "m" removes every answer.
  unassert_from_text (pfile, "m=c");
  EXPECT_EQ (0, test_assertion (pfile, "m(c)"));
  EXPECT_EQ (1, test_assertion (pfile, "m"));
  unassert_from_text (pfile, "m");
  EXPECT_EQ (0, test_assertion (pfile, "m"));
  EXPECT_EQ (0, test_assertion (pfile, "m(a)"));
  EXPECT_TRUE (messages ().empty ()) << messages ()[0];
}

TEST_F (directives_test, AssertionsAreNotMacros)
{
  pfile->settings.warn_deprecated = 0;
  run ("#assert m(a)\n");
  // An asserted predicate is no macro, under its own name or with '#' before it.
  EXPECT_FALSE (cpp_name_is_macro (pfile, "m", 1));
  EXPECT_FALSE (cpp_name_is_macro (pfile, "#m", 2));
  cpp_clear_all_macros (pfile);
  // Clearing all macros also clears the assertion, so m now tests as 0.
  EXPECT_EQ (0, test_assertion (pfile, "m"));
}

} // namespace
