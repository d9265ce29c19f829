// The built-in pragmas: once, push_macro and pop_macro, and poison,
// system_header, dependency, warning and error in the TOVRA namespace.

#include "pragma-fixture.h"

#include "libprevex/macro.h"
#include "tests/support/row-names.h"

#include <sys/time.h>
#include <utime.h>

namespace
{

// ---------------------------------------------------------------------
// #pragma once.

TEST_F (pragmas_test, OnceKeepsAHeaderToOneInclusion)
{
  write ("h.h", "#pragma once\nh\n");
  EXPECT_EQ ((strings{"h.h:2: h", "main.c:3: x"}),
             run ("#include \"h.h\"\n#include \"h.h\"\nx\n"));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (pragmas_test, OnceInTheMainFileWarns)
{
  // The line itself gives no output. The extra word after once adds a pedwarn after the main-file
  // warning.
  EXPECT_EQ ((strings{"main.c:2: x"}), run ("#pragma once extra\nx\n"));
  EXPECT_EQ ((strings{"warning: #pragma once in main file",
                      "pedwarn: extra tokens at end of #pragma directive"}),
             messages ());
}

// ---------------------------------------------------------------------
// push_macro and pop_macro.

struct macro_case
{
  // The title also names the parameterized test instance.
  const char *title;
  const char *text;
  // Expected output lines as "FILE:LINE: tokens", as read() builds them, followed by the expected
  // messages in order.
  strings lines;
  strings messages;
};

const macro_case macro_cases[] = {
  {"push, #undef and pop restore the definition",
   "#define X 1\n#pragma push_macro(\"X\")\n#undef X\nX\n"
   "#pragma pop_macro(\"X\")\nX\n",
   {"main.c:4: X", "main.c:6: 1"},
   {}},
  {"the newest push comes back first",
   "#define X 1\n#pragma push_macro(\"X\")\n#undef X\n#define X 2\n"
   "#pragma push_macro(\"X\")\n#undef X\n#pragma pop_macro(\"X\")\nX\n"
   "#pragma pop_macro(\"X\")\nX\n#pragma pop_macro(\"X\")\nX\n",
   {"main.c:8: 2", "main.c:10: 1", "main.c:12: 1"},
   {}},
  {"a name pushed undefined is undefined again",
   "#pragma push_macro(\"Y\")\n#define Y 3\nY\n#pragma pop_macro(\"Y\")\nY\n",
   {"main.c:3: 3", "main.c:5: Y"},
   {}},
  {"a function-like macro comes back with its parameters",
   "#define F(a, b) a + b\n#pragma push_macro(\"F\")\n#define F 0\n"
   "#pragma pop_macro(\"F\")\nF(1, 2)\n",
   {"main.c:5: 1 + 2"},
   {"pedwarn: \"F\" redefined",
    "note: this is the location of the previous definition"}},
  {"a built-in macro is restored as a built-in",
   "#pragma push_macro(\"__LINE__\")\n#undef __LINE__\n__LINE__\n"
   "#pragma pop_macro(\"__LINE__\")\n__LINE__\n",
   {"main.c:3: __LINE__", "main.c:5: 5"},
   {"warning: undefining \"__LINE__\""}},
  {"every encoding prefix is taken: the name starts after the quote",
   "#define Z 4\n#pragma push_macro(L\"Z\")\n#undef Z\n"
   "#pragma pop_macro(u8\"Z\")\nZ\n#pragma push_macro(u\"Z\")\n#undef Z\n"
   "#pragma pop_macro(U\"Z\")\nZ\n",
   {"main.c:5: 4", "main.c:9: 4"},
   {}},
  {"the operand is not macro-expanded",
   "#define NAME \"V\"\n#define V 6\n#pragma push_macro(NAME)\n#undef V\n"
   "#pragma pop_macro(NAME)\nV\n",
   {"main.c:6: V"},
   {"error: invalid #pragma push_macro directive",
    "pedwarn: extra tokens at end of #pragma directive",
    "error: invalid #pragma pop_macro directive",
    "pedwarn: extra tokens at end of #pragma directive"}},
  {"popping a name never pushed does nothing",
   "#define W 8\n#pragma pop_macro(\"W\")\nW\n",
   {"main.c:3: 8"},
   {}},
  {"malformed operands are errors",
   "#pragma push_macro X\n#pragma pop_macro(\"X\"\n#pragma push_macro(1)\nok\n",
   {"main.c:4: ok"},
   {"error: invalid #pragma push_macro directive",
    "error: invalid #pragma pop_macro directive",
    "error: invalid #pragma push_macro directive",
    "pedwarn: extra tokens at end of #pragma directive"}},
  {"the definition goes back onto the name looked up, whatever its "
   "spelling in the definition's text",
   "#define \xc3\x81"
   "b(x) x\n#pragma push_macro(\"\xc3\x81"
   "b\")\n#undef \xc3\x81"
   "b\n"
   "#pragma pop_macro(\"\xc3\x81"
   "b\")\n\xc3\x81"
   "b(2)\n",
   {"main.c:5: 2"},
   {}},
};

// Each case in an instance of its own.
class push_pop_test : public pragmas_test,
                      public ::testing::WithParamInterface<macro_case>
{
};

TEST_P (push_pop_test, Case)
{
  const macro_case &c = GetParam ();
  EXPECT_EQ (c.lines, run (c.text));
  EXPECT_EQ (c.messages, messages ());
}

// ValuesIn runs one instance per row of macro_cases, and each row gets a fixture of its own.
INSTANTIATE_NAMED_TEST_SUITE_P (&macro_case::title, PushPop, push_pop_test,
                                ::testing::ValuesIn (macro_cases));

TEST_F (pragmas_test, PopKeepsTheLocationAndUsedMark)
{
  run ("#define X 1\nX\n#pragma push_macro(\"X\")\n#undef X\n#define X 2\n"
       "#pragma pop_macro(\"X\")\n");
  ident_node *x = identifier ("X");
  ASSERT_EQ (IDENT_USER_MACRO, (int) x->node_type);
  EXPECT_EQ ("main.c:1:9", where (x->value.macro->line));
  EXPECT_TRUE (x->value.macro->used);
  EXPECT_FALSE (x->value.macro->from_system_header);
  EXPECT_EQ (nullptr, pfile->saved_macro_list);
}

TEST_F (pragmas_test, PopReportsTheUndefinitionToTheClient)
{
  // A static counter lets the lambda capture nothing, so it converts to the hook's function
  // pointer. It is reset because statics outlive each test.
  static int undefs;
  undefs = 0;
  pfile->hooks.on_undef
    = [] (cpp_instance *, location_t, ident_node *) { undefs++; };
  run ("#define X 1\n#pragma push_macro(\"X\")\n#pragma pop_macro(\"X\")\n"
       "#pragma push_macro(\"U\")\n#pragma pop_macro(\"U\")\n");
  // Two pops run, but the hook is called only once.
  EXPECT_EQ (1, undefs);
}

// ---------------------------------------------------------------------
// poison.

TEST_F (pragmas_test, PoisonRemovesAMacroAndForbidsTheName)
{
  EXPECT_EQ ((strings{"main.c:4: P", "main.c:5: Q"}),
             run ("#define P 1\n#pragma TOVRA poison P Q\n"
                  "#pragma TOVRA poison P\nP\nQ\n"));
  EXPECT_EQ ((strings{"main.c:2: warning: poisoning existing macro \"P\"",
                      "main.c:4: error: attempt to use poisoned \"P\"",
                      "main.c:2: note: poisoned here",
                      "main.c:5: error: attempt to use poisoned \"Q\"",
                      "main.c:2: note: poisoned here"}),
             located_messages ());
  EXPECT_EQ ("main.c:2:22",
             where (poisoned_location_of (pfile, identifier ("P"))));
  // Poisoning removed P's macro definition, leaving the identifier void.
  EXPECT_EQ (IDENT_VOID, (int) identifier ("P")->node_type);
}

TEST_F (pragmas_test, PoisonStopsAtATokenThatIsNoName)
{
  run ("#pragma TOVRA poison A 1 B\nB\n");
  EXPECT_EQ ((strings{"error: invalid #pragma TOVRA poison directive"}),
             messages ());
  EXPECT_TRUE (identifier ("A")->flags & IDENT_POISONED);
  EXPECT_FALSE (identifier ("B")->flags & IDENT_POISONED);
}

// ---------------------------------------------------------------------
// system_header.

TEST_F (pragmas_test, SystemHeaderMarksAnIncludedFile)
{
  write ("h.h",
         "#define BEFORE 1\n#pragma TOVRA system_header\n#define AFTER 1\n");
  run ("#include \"h.h\"\n#pragma TOVRA system_header\n");
  EXPECT_FALSE (identifier ("BEFORE")->value.macro->from_system_header);
  EXPECT_TRUE (identifier ("AFTER")->value.macro->from_system_header);
  EXPECT_EQ ((strings{"warning: #pragma system_header ignored outside "
                      "include file"}),
             messages ());
}

// ---------------------------------------------------------------------
// dependency.

void
set_mtime (const std::string &path, time_t when)
{
  // Both the access time and the modification time are set to WHEN.
  struct utimbuf times = {when, when};
  ASSERT_EQ (0, utime (path.c_str (), &times));
}

TEST_F (pragmas_test, DependencyComparesModificationTimes)
{
  write ("old.h", "");
  write ("new.h", "");
  write ("main.c", "#pragma TOVRA dependency \"old.h\"\n"
                   "#pragma TOVRA dependency <new.h> rebuild  the  parser\n"
                   "#pragma TOVRA dependency \"none.h\"\n"
                   "#pragma TOVRA dependency \"new.h\"\n"
                   "#pragma TOVRA dependency\n");
  set_chains ({}, {"."});
  set_mtime (abs ("old.h"), 1000000);
  set_mtime (abs ("main.c"), 2000000);
  set_mtime (abs ("new.h"), 3000000);
  read ();
  EXPECT_EQ (
    (strings{"main.c:2: warning: current file is older than new.h",
             "main.c:2: warning: rebuild the parser",
             "main.c:3: warning: cannot find source file none.h",
             "main.c:4: warning: current file is older than new.h",
             "main.c:5: error: #pragma dependency expects \"FILENAME\" or "
             "<FILENAME>"}),
    located_messages ());
  // Column 34 is where "rebuild" starts, after "<new.h> ".
  EXPECT_EQ ("main.c:2:34", diagnostics[1].where.substr (0, 11));
}

// ---------------------------------------------------------------------
// warning and error.

TEST_F (pragmas_test, WarningAndErrorReportTheirText)
{
  // Only a plain string is accepted, and its escaped quotes are unescaped in the message. A
  // missing operand, an empty string, an L prefix and a bare name are each reported as invalid.
  run ("#pragma TOVRA warning \"mind \\\"this\\\"\"\n"
       "#pragma TOVRA error \"stop\"\n"
       "#pragma TOVRA warning\n"
       "#pragma TOVRA error \"\"\n"
       "#pragma TOVRA warning L\"wide\"\n"
       "#pragma TOVRA error stop\n");
  EXPECT_EQ ((strings{"warning: mind \"this\"", "error: stop",
                      "error: invalid \"#pragma TOVRA warning\" directive",
                      "error: invalid \"#pragma TOVRA error\" directive",
                      "error: invalid \"#pragma TOVRA warning\" directive",
                      "error: invalid \"#pragma TOVRA error\" directive"}),
             messages ());
}

} // namespace
