// praxc on a small stack: inputs that drive its recursions deep (macro
// invocations nested in each other's arguments, #if expressions, include
// chains) give a result or a clean error, never a crash, and through the
// driver never an internal error.
#include "praxc-fixture.h"
#include "utility/stack-room.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// A stack of KIB kibibytes in an optimised build; unoptimised and
// sanitizer builds have frames many times larger and get that much more.
unsigned long
stack_of (unsigned long kib)
{
  return kib * 1024 * stack_room::frame_scale ();
}

// OPEN repeated DEPTH times, CORE, CLOSE repeated DEPTH times.
std::string
nest (size_t depth, const std::string &open, const std::string &core,
      const std::string &close)
{
  std::string text;
  for (size_t i = 0; i < depth; i++)
    text += open;
  text += core;
  for (size_t i = 0; i < depth; i++)
    text += close;
  return text;
}

const char *const kNestingError = "macro invocations nested more than ";

// One input that nests an identity macro f DEPTH deep, the arguments of the
// run, the text the output must hold when the nesting fits, and whether
// the shape also runs at the depths 500, 1,000 and 5,000 (the deeper runs
// take longest: the outer invocations still collect the inner ones).
struct nesting_shape
{
  const char *what;
  std::string (*text) (size_t depth);
  std::vector<std::string> args;
  const char *expected;
  bool deep;
};

const std::string identity = "#define f(x) x\n";

const nesting_shape kNestingShapes[] = {
  {"calls in arguments",
   [] (size_t d) { return identity + nest (d, "f(", "1", ")") + "\n"; },
   {},
   "1",
   true},
  {"#if operand",
   [] (size_t d) {
     return identity + "#if " + nest (d, "f(", "1", ")") + "\nyes\n#endif\n";
   },
   {},
   "yes",
   false},
  {"#if operand, directives only",
   [] (size_t d) {
     return identity + "#if " + nest (d, "f(", "1", ")") + "\nyes\n#endif\n";
   },
   {"-fdirectives-only"},
   "yes",
   true},
  {"#include operand",
   [] (size_t d) {
     return identity + "#include " + nest (d, "f(", "\"h.h\"", ")") + "\n";
   },
   {},
   "int h;",
   false},
  {"__has_include operand",
   [] (size_t d) {
     return identity + "#if __has_include(" + nest (d, "f(", "\"h.h\"", ")")
            + ")\nyes\n#endif\n";
   },
   {},
   "yes",
   false},
  {"#line operand",
   [] (size_t d) {
     return identity + "#line " + nest (d, "f(", "7", ")") + "\nx\n";
   },
   {},
   "x",
   false},
  {"stringified in the end",
   [] (size_t d) {
     return "#define s(x) #x\n" + identity + nest (d, "f(", "s(1)", ")") + "\n";
   },
   {},
   "\"1\"",
   false},
  {"_Pragma in the arguments",
   [] (size_t d) {
     return identity + nest (d, "f(", "_Pragma(\"p\") 1", ")") + "\n";
   },
   {},
   "1",
   false},
};

// Macro nesting on a 256 KiB stack, at a spread of depths from 1 to past
// the nesting limit (the stack stops it near 300 deep in an optimised
// build) and at 500, 1,000 and 5,000: each run ends with status 0 and the
// expansion, or status 1 and the nesting error once the stack left would
// not hold another level; a depth that real code reaches always expands.
TEST_F (PraxcTest, NestedMacrosOnASmallStackExpandOrStopCleanly)
{
  write_file ("h.h", "int h;\n");
  std::vector<size_t> spread;
  for (size_t d = 1; d <= 1201; d += 100)
    spread.push_back (d);
  for (const nesting_shape &s : kNestingShapes)
    {
      std::vector<size_t> depths = spread;
      if (s.deep)
        depths.insert (depths.end (), {500, 1000, 5000});
      for (size_t depth : depths)
        {
          SCOPED_TRACE (std::string (s.what) + ", depth "
                        + std::to_string (depth));
          write_file ("n.c", s.text (depth));
          std::vector<std::string> args = {"-E", "-P"};
          args.insert (args.end (), s.args.begin (), s.args.end ());
          args.push_back ("n.c");
          stack_limit = stack_of (256);
          praxc_result r = praxc (args);
          if (depth <= 50)
            EXPECT_EQ (r.status, 0) << r.err;
          if (r.status == 0)
            EXPECT_NE (r.out.find (s.expected), std::string::npos) << r.out;
          else
            {
              EXPECT_EQ (r.status, 1);
              EXPECT_NE (r.err.find (kNestingError), std::string::npos)
                << r.err;
            }
        }
    }
}

// The nesting limit of 1,000 stays where the stack holds it.
TEST_F (PraxcTest, MacroNestingLimitHoldsOnAnOrdinaryStack)
{
  stack_limit = stack_of (8192);
  write_file ("n.c", identity + nest (1000, "f(", "1", ")") + "\n");
  praxc_result fits = praxc ({"-E", "-P", "n.c"});
  EXPECT_EQ (fits.status, 0) << fits.err;
  EXPECT_EQ (collapse_space (fits.out), "1");
  write_file ("n.c", identity + nest (1001, "f(", "1", ")") + "\n");
  praxc_result deeper = praxc ({"-E", "-P", "n.c"});
  EXPECT_EQ (deeper.status, 1);
  EXPECT_NE (deeper.err.find (std::string (kNestingError) + "1000 deep"),
             std::string::npos)
    << deeper.err;
}

// The simplest expansions on stacks from 64 to 128 KiB: an object-like
// macro in #if and in the text, a call, calls nested 20 deep each expand;
// deeper nesting stops at a depth the stack holds, with a true count.
TEST_F (PraxcTest, SimpleExpansionsOnATinyStackExpand)
{
  const struct
  {
    const char *what;
    std::string text;
    const char *expected;
  } cases[] = {
    {"object-like in #if", "#define X 1\n#if X\nok\n#endif\n", "ok"},
    {"object-like in the text", "#define X 1\nint x = X;\n", "int x = 1;"},
    {"a call", "#define F(a) a\nF(1)\n", "1"},
    {"a call over two lines", "#define F(a, b) a b\nF(1,\n2)\n", "1 2"},
    {"calls nested 20 deep", identity + nest (20, "f(", "1", ")") + "\n", "1"},
  };
  for (unsigned long kib : {64, 72, 80, 96, 128})
    {
      stack_limit = stack_of (kib);
      for (const auto &c : cases)
        {
          SCOPED_TRACE (std::string (c.what) + ", " + std::to_string (kib)
                        + " KiB");
          write_file ("n.c", c.text);
          praxc_result r = praxc ({"-E", "-P", "n.c"});
          EXPECT_EQ (r.status, 0) << r.err;
          EXPECT_EQ (r.err, "");
          EXPECT_EQ (collapse_space (r.out), c.expected);
        }
      SCOPED_TRACE (std::to_string (kib) + " KiB, nested 1,000 deep");
      write_file ("n.c", identity + nest (1000, "f(", "1", ")") + "\n");
      praxc_result r = praxc ({"-E", "-P", "n.c"});
      EXPECT_EQ (r.status, 1);
      size_t at = r.err.find (kNestingError);
      ASSERT_NE (at, std::string::npos) << r.err;
      EXPECT_GE (atoi (r.err.c_str () + at + strlen (kNestingError)), 20)
        << r.err;
    }
}

// A stack that cannot spare the least room the expander keeps free holds
// no expansion at all: the error says so, instead of a nesting depth that
// is not there, and nothing after it is expanded.  (16 KiB still runs
// praxc, whose arguments and small environment take stack too.)
TEST_F (PraxcTest, AStackTooSmallForAnyExpansionIsReportedAsSuch)
{
  stack_limit = stack_of (16);
  write_file ("n.c", "#define X 1\n#define F(a) a\nX F(2)\nX\n");
  praxc_result r = praxc ({"-E", "-P", "n.c"});
  EXPECT_EQ (r.status, 1);
  EXPECT_NE (r.err.find ("n.c:3:1: error: the stack is too small to expand "
                         "macro \"X\"; no macro is expanded from here on "
                         "(raise the stack size limit)"),
             std::string::npos)
    << r.err;
  EXPECT_EQ (r.err.find (kNestingError), std::string::npos) << r.err;
  EXPECT_EQ (collapse_space (r.out), "X F(2) X");
}

// Other shapes that drive praxc's recursions deep, on a 256 KiB stack:
// 2,000 different macros nested (past the nesting limit), the same in
// traditional mode, #if expressions nested to their limit and past it, and
// an include chain past its depth limit.  Each ends with status 0 or 1,
// never a signal.
TEST_F (PraxcTest, DeepInputsOnASmallStackNeverCrash)
{
  const size_t n = 2000;
  std::string defines, calls, closes;
  for (size_t i = 0; i < n; i++)
    {
      defines += "#define m" + std::to_string (i) + "(x) x\n";
      calls += "m" + std::to_string (i) + "(";
      closes += ")";
    }
  const std::string distinct = defines + calls + "1" + closes + "\n";
  auto in_if = [] (const std::string &expr) {
    return "#if " + expr + "\nyes\n#endif\n";
  };
  struct deep_case
  {
    const char *what;
    std::string text;
    std::vector<std::string> args;
    int status;
  };
  const deep_case cases[] = {
    {"different macros nested", distinct, {}, 1},
    {"different macros nested, traditional", distinct, {"-traditional-cpp"}, 0},
    {"one macro nested, traditional",
     identity + nest (5000, "f(", "1", ")") + "\n",
     {"-traditional-cpp"},
     1},
    {"different macros in #if, directives only",
     defines + in_if (calls + "1" + closes),
     {"-fdirectives-only"},
     1},
    {"#if parentheses", in_if (nest (9999, "(", "1", ")")), {}, 0},
    {"#if parentheses past the limit",
     in_if (nest (20000, "(", "1", ")")),
     {},
     1},
    {"#if unary operators", in_if (nest (9999, "- ", "1", "")), {}, 0},
    {"#if conditional operators", in_if (nest (9999, "1?", "1", ":1")), {}, 0},
    {"#if binary operators", in_if (nest (20000, "1+", "1", "")), {}, 0},
    {"#if defined in parentheses",
     in_if (nest (9999, "(", "defined(X)", ")")),
     {},
     0},
    {"include chain", "#include \"n.c\"\n", {}, 1},
    {"include chain, directives only",
     "#include \"n.c\"\n",
     {"-fdirectives-only"},
     1},
    {"include chain, traditional",
     "#include \"n.c\"\n",
     {"-traditional-cpp"},
     1},
  };
  for (const deep_case &c : cases)
    {
      SCOPED_TRACE (c.what);
      write_file ("n.c", c.text);
      std::vector<std::string> args = {"-E", "-P"};
      args.insert (args.end (), c.args.begin (), c.args.end ());
      args.push_back ("n.c");
      stack_limit = stack_of (256);
      praxc_result r = praxc (args);
      EXPECT_EQ (r.status, c.status) << r.err.substr (0, 400);
      if (r.status == 1)
        EXPECT_NE (r.err.find ("error: "), std::string::npos);
    }
}

// Through the driver, whose raise of the stack limit cannot pass a hard
// limit: the compiler proper's nesting error and status 1, not an internal
// error with status 4.
TEST_F (PraxcTest, PellarOnAHardStackLimitReportsNoInternalError)
{
  std::string children = children_dir ();
  write_file ("n.c", identity + nest (5000, "f(", "1", ")") + "\n");
  stack_limit = stack_of (512);
  praxc_result r = run (program ("pellar"), {"-B", children, "-E", "n.c"});
  EXPECT_EQ (r.status, 1) << r.err;
  EXPECT_NE (r.err.find (kNestingError), std::string::npos) << r.err;
  EXPECT_EQ (r.err.find ("internal compiler error"), std::string::npos)
    << r.err;
}

} // namespace
