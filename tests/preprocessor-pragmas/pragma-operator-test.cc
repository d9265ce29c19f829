// The _Pragma operator: its operand, the destringizing of every kind of
// string, pragmas run from macro expansions, deferred pragmas handed back
// as tokens, and the pragmas that act on the file the operator is in.

#include "pragma-fixture.h"

#include "libprevex/macro.h"

namespace
{

TEST_F (pragmas_test, OperatorRunsThePragmaOfEachStringKind)
{
  EXPECT_EQ ((strings{"main.c:1: a", "main.c:2: b"}),
             run ("a _Pragma(\"TOVRA warning \\\"n\\\"\") "
                  "_Pragma(L\"TOVRA warning \\\"L\\\"\")\n"
                  "_Pragma(u\"TOVRA warning \\\"u\\\"\") "
                  "_Pragma(U\"TOVRA warning \\\"U\\\"\") "
                  "_Pragma(u8\"TOVRA warning \\\"u8\\\"\") b\n"));
  // Each warning comes out once and in source order. Its text is the inner quoted word, with the
  // operand's escaped quotes undone.
  EXPECT_EQ ((strings{"warning: n", "warning: L", "warning: u", "warning: U",
                      "warning: u8"}),
             messages ());
}

TEST_F (pragmas_test, OperatorDestringizesOnlyBackslashesAndQuotes)
{
  // \\ and \" lose their backslash; \n and \t stay as written.
  run ("_Pragma(\"unknown \\\"a\\\\\\\\b\\\" \\\"c\\\\\\\"d\\\" "
       "\\\"e\\nf\\\"\")\n");
  EXPECT_EQ ((strings{"#pragma unknown \"a\\\\b\" \"c\\\"d\" \"e\\nf\""}),
             pragmas);
}

TEST_F (pragmas_test, OperatorWithoutAParenthesizedStringIsAnError)
{
  // The name stays; what was read of the operand is gone.
  EXPECT_EQ ((strings{"main.c:1: _Pragma", "main.c:2: _Pragma ) ;",
                      "main.c:3: _Pragma", "main.c:4: ok"}),
             run ("_Pragma ;\n_Pragma(1);\n_Pragma(\"x\";\nok\n"));
  EXPECT_EQ ((strings{"error: _Pragma takes a parenthesized string literal",
                      "error: _Pragma takes a parenthesized string literal",
                      "error: _Pragma takes a parenthesized string literal"}),
             messages ());
}

TEST_F (pragmas_test, OperatorFromAMacroRunsItsPragma)
{
  write ("h.h", "#define ONCE _Pragma(\"once\")\nONCE h\n");
  EXPECT_EQ ((strings{"h.h:2: h", "main.c:3: x"}),
             run ("#include \"h.h\"\n#include \"h.h\"\nx\n"));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (pragmas_test, OperatorInsideIfStaysAName)
{
  // Within the #if expression the operator is not run, so some diagnostic has to be raised by the
  // expression itself.
  run ("#if _Pragma(\"once\") 1\n#endif\n");
  ASSERT_FALSE (messages ().empty ());
  // Only the first message is checked, and it must not contain the operand's word once.
  EXPECT_EQ (std::string::npos, messages ()[0].find ("once"));
}

TEST_F (pragmas_test, OperatorHandsADeferredPragmaBackAsTokens)
{
  register_deferred_pragma (pfile, "ns", "go", 4, true, false);
  EXPECT_EQ ((strings{"main.c:2: a", "main.c:2: <pragma 4> 7 ( 7 ) <eol>",
                      "main.c:2: b"}),
             run ("#define N 7\na _Pragma(\"ns go N(N)\") b\n"));
  ASSERT_EQ (8u, tokens.size ());
  EXPECT_TRUE (tokens[1].flags & TOKEN_PRAGMA_OP);
  for (size_t i = 2; i < 7; i++)
    {
      EXPECT_TRUE (tokens[i].flags & TOKEN_NO_EXPAND) << i;
      EXPECT_EQ ("main.c:2:3", where (tokens[i].location)) << i;
    }
  EXPECT_EQ (CPP_PRAGMA_EOL, tokens[6].type);
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (pragmas_test, OperatorUnknownPragmaGoesToTheHook)
{
  EXPECT_EQ ((strings{"main.c:1: a b"}),
             run ("a _Pragma(\"odd  one(1)\") b\n"));
  // The rebuilt line spells the tokens afresh: the double space after odd collapses to one, and
  // one(1) stays unspaced.
  EXPECT_EQ ((strings{"#pragma odd one(1)"}), pragmas);
}

TEST_F (pragmas_test, OperatorLeavesTokensReadAheadInPlace)
{
  // The search for F's '(' reads the _Pragma of G's expansion ahead.
  EXPECT_EQ (
    (strings{"main.c:3: F z"}),
    run ("#define F(x) x\n#define G _Pragma(\"TOVRA warning \\\"w\\\"\") z\n"
         "F G\n"));
  // The warning still runs exactly once. F, finding no '(' after it, is printed as a plain name
  // before G's z.
  EXPECT_EQ ((strings{"warning: w"}), messages ());
}

TEST_F (pragmas_test, OperatorSystemHeaderMarksTheFileItIsIn)
{
  write ("h.h", "_Pragma(\"TOVRA system_header\")\n#define AFTER 1\n");
  run ("#include \"h.h\"\n");
  EXPECT_TRUE (identifier ("AFTER")->value.macro->from_system_header);
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (pragmas_test, PragmaLineInsideMacroArgumentsComesOutAfter)
{
  register_deferred_pragma (pfile, "ns", "go", 2, false, false);
  EXPECT_EQ ((strings{"main.c:3: <pragma 2> x <eol>", "main.c:2: 1 2"}),
             run ("#define F(a, b) a b\nF(1,\n#pragma ns go x\n2)\n"));
}

} // namespace

namespace
{

// Odd operands end in a diagnostic or in nothing at all; never in an
// internal error.
const char *const odd_operands[] = {
  "_Pragma(\"\")\n",
  "_Pragma(\"#define X 1\") X\n",
  "_Pragma(\"ns go _Pragma(\\\"ns go 1\\\") 2\") 3\n",
  "_Pragma(\"ns raw _Pragma(\\\"once\\\")\")\n",
  ("_Pragma(\"push_macro(\\\"_Pragma\\\")\") "
   "_Pragma(\"pop_macro(\\\"_Pragma\\\")\")\n"),
  "#define F(x) x\nF(_Pragma(\"ns go a\") b) F(\n_Pragma(\"once\")\n)\n",
  "_Pragma(\"unterminated \\\"\")\n",
  "_Pragma(R\"(raw)\")\n",
  "_Pragma(\n\"split\"\n)\n",
  "_Pragma(\"ns go\")",
  "_Pragma(\"TOVRA dependency <\")\n",
  "_Pragma(\"TOVRA system_header\")\n",
  "_Pragma(\"TOVRA poison _Pragma\") _Pragma(\"x\")\n",
};

TEST_F (pragmas_test, OddOperandsNeverReachAnInternalError)
{
  register_deferred_pragma (pfile, "ns", "go", 1, true, false);
  register_deferred_pragma (pfile, "ns", "raw", 2, false, false);
  // All the operands are joined, each followed by an extra newline, into one source that is read
  // in a single run.
  std::string text;
  for (const char *operand : odd_operands)
    text += operand + std::string ("\n");
  // Reading goes on normally after them all.
  strings lines = run (text + "end\n");
  ASSERT_FALSE (lines.empty ());
  // The last output line must end in ": end", the text after its file and line prefix.
  EXPECT_EQ (": end", lines.back ().substr (lines.back ().size () - 5));
  // find returns 0 only when a message begins with ice, so no internal error may appear; any other
  // diagnostic is allowed.
  for (const std::string &m : messages ())
    EXPECT_NE (0u, m.find ("ice")) << m;
}

} // namespace
