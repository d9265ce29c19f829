// Macro expansion.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "macro-fixture.h"

namespace
{

// Lists of diagnostic texts in the form f.messages () returns them, so the tests can compare them
// with EXPECT_EQ directly.
typedef std::vector<std::string> strings;

// One example for the StandardExamples tests: name labels failures, language picks the mode the
// fixture is built in, input is the source text and expected is the exact text run must return.
struct example
{
  const char *name;
  int language;
  const char *input;
  const char *expected;
};

// The last two entries share input and expected text but run in the C23 and C++20 modes, so
// __VA_OPT__ must behave the same in both.
const example standard_examples[] = {
  {"rescan", CPP_LANG_EXT_C17,
   "#define x 3\n"
   "#define f(a) f(x * (a))\n"
   "#undef x\n"
   "#define x 2\n"
   "#define g f\n"
   "#define z z[0]\n"
   "#define h g(~\n"
   "#define m(a) a(w)\n"
   "#define w 0,1\n"
   "#define t(a) a\n"
   "#define p() int\n"
   "#define q(x) x\n"
   "#define r(x,y) x ## y\n"
   "#define str(x) # x\n"
   "f(y+1) + f(f(z)) % t(t(g)(0) + t)(1);\n"
   "g(x+(3,4)-w) | h 5) & m\n"
   "(f)^m(m);\n"
   "p() i[q()] = { q(1), r(2,3), r(4,), r(,5), r(,) };\n"
   "char c[2][6] = { str(hello), str() };\n",
   "f(2 * (y+1)) + f(2 * (f(2 * (z[0])))) % f(2 * (0)) + t(1);\n"
   "f(2 * (2 +(3,4)-0,1)) | f(2 * (~ 5)) & f(2 * (0,1))^m(0,1);\n"
   "int i[] = { 1, 23, 4, 5, };\n"
   "char c[2][6] = { \"hello\", \"\" };"},
  {"stringify and paste", CPP_LANG_EXT_C17,
   "#define str(s) # s\n"
   "#define xstr(s) str(s)\n"
   "#define debug(s, t) printf(\"x\" # s \"= %d, x\" # t \"= %s\", \\\n"
   " x ## s, x ## t)\n"
   "#define INCFILE(n) vers ## n\n"
   "#define glue(a, b) a ## b\n"
   "#define xglue(a, b) glue(a, b)\n"
   "#define HIGHLOW \"hello\"\n"
   "#define LOW LOW \", world\"\n"
   "debug(1, 2);\n"
   "fputs(str(strncmp(\"abc\\0d\", \"abc\", '\\4') // this goes away\n"
   " == 0) str(: @\\n), s);\n"
   "xstr(INCFILE(2).h)\n"
   "glue(HIGH, LOW);\n"
   "xglue(HIGH, LOW)\n",
   "printf(\"x\" \"1\" \"= %d, x\" \"2\" \"= %s\", x1, x2);\n"
   "fputs(\"strncmp(\\\"abc\\\\0d\\\", \\\"abc\\\", '\\\\4') == 0\" \": "
   "@\\n\", s);\n"
   "\"vers2.h\"\n"
   "\"hello\";\n"
   "\"hello\" \", world\""},
  {"placemarkers", CPP_LANG_EXT_C17,
   "#define t(x,y,z) x ## y ## z\n"
   "int j[] = { t(1,2,3), t(,4,5), t(6,,7), t(8,9,),\n"
   " t(10,,), t(,11,), t(,,12), t(,,) };\n",
   "int j[] = { 123, 45, 67, 89,\n"
   "10, 11, 12, };"},
  {"variadic", CPP_LANG_EXT_C17,
   "#define debug(...) fprintf(stderr, __VA_ARGS__)\n"
   "#define showlist(...) puts(#__VA_ARGS__)\n"
   "#define report(test, ...) ((test)?puts(#test):\\\n"
   " printf(__VA_ARGS__))\n"
   "debug(\"Flag\");\n"
   "debug(\"X = %d\\n\", x);\n"
   "showlist(The first, second, and third items.);\n"
   "report(x>y, \"x is %d but y is %d\", x, y);\n",
   "fprintf(stderr, \"Flag\");\n"
   "fprintf(stderr, \"X = %d\\n\", x);\n"
   "puts(\"The first, second, and third items.\");\n"
   "((x>y)?puts(\"x>y\"): printf(\"x is %d but y is %d\", x, y));"},
  {"hash hash", CPP_LANG_EXT_C17,
   "#define hash_hash # ## #\n"
   "#define mkstr(a) # a\n"
   "#define in_between(a) mkstr(a)\n"
   "#define join(c, d) in_between(c hash_hash d)\n"
   "char p[] = join(x, y);\n"
   "#define f(a) a*g\n"
   "#define g(a) f(a)\n"
   "f(2)(9)\n"
   "#define TABSIZE 100\n"
   "int table[TABSIZE];\n"
   "#define max(a, b) ((a) > (b) ? (a) : (b))\n"
   "max(1+2, x)\n",
   "char p[] = \"x ## y\";\n"
   "2*9*g\n"
   "int table[100];\n"
   "((1+2) > (x) ? (1+2) : (x))"},
  {"va opt C", CPP_LANG_C23,
   "#define F(...) f(0 __VA_OPT__(,) __VA_ARGS__)\n"
   "#define G(X, ...) f(0, X __VA_OPT__(,) __VA_ARGS__)\n"
   "#define SDEF(sname, ...) S sname __VA_OPT__(= { __VA_ARGS__ })\n"
   "#define EMP\n"
   "F(a,b,c)\n"
   "F()\n"
   "F(EMP)\n"
   "G(a,b,c)\n"
   "G(a,)\n"
   "G(a)\n"
   "SDEF(foo);\n"
   "SDEF(bar, 1, 2);\n"
   "#define H2(X, Y, ...) __VA_OPT__(X ## Y,) __VA_ARGS__\n"
   "H2(a, b, c, d)\n"
   "#define H3(X, ...) #__VA_OPT__(X##X X##X)\n"
   "H3(, 0)\n"
   "#define H4(X, ...) __VA_OPT__(a X ## X) ## b\n"
   "H4(, 1)\n"
   "#define H5A(...) __VA_OPT__()/**/__VA_OPT__()\n"
   "#define H5B(X) a ## X ## b\n"
   "#define H5C(X) H5B(X)\n"
   "H5C(H5A())\n",
   "f(0 , a,b,c)\n"
   "f(0 )\n"
   "f(0 )\n"
   "f(0, a , b,c)\n"
   "f(0, a )\n"
   "f(0, a )\n"
   "S foo ;\n"
   "S bar = { 1, 2 };\n"
   "ab, c, d\n"
   "\"\"\n"
   "a b\n"
   "ab"},
  {"va opt C++", CPP_LANG_CXX20,
   "#define F(...) f(0 __VA_OPT__(,) __VA_ARGS__)\n"
   "#define G(X, ...) f(0, X __VA_OPT__(,) __VA_ARGS__)\n"
   "#define SDEF(sname, ...) S sname __VA_OPT__(= { __VA_ARGS__ })\n"
   "#define EMP\n"
   "F(a,b,c)\n"
   "F()\n"
   "F(EMP)\n"
   "G(a,b,c)\n"
   "G(a,)\n"
   "G(a)\n"
   "SDEF(foo);\n"
   "SDEF(bar, 1, 2);\n"
   "#define H2(X, Y, ...) __VA_OPT__(X ## Y,) __VA_ARGS__\n"
   "H2(a, b, c, d)\n"
   "#define H3(X, ...) #__VA_OPT__(X##X X##X)\n"
   "H3(, 0)\n"
   "#define H4(X, ...) __VA_OPT__(a X ## X) ## b\n"
   "H4(, 1)\n"
   "#define H5A(...) __VA_OPT__()/**/__VA_OPT__()\n"
   "#define H5B(X) a ## X ## b\n"
   "#define H5C(X) H5B(X)\n"
   "H5C(H5A())\n",
   "f(0 , a,b,c)\n"
   "f(0 )\n"
   "f(0 )\n"
   "f(0, a , b,c)\n"
   "f(0, a )\n"
   "f(0, a )\n"
   "S foo ;\n"
   "S bar = { 1, 2 };\n"
   "ab, c, d\n"
   "\"\"\n"
   "a b\n"
   "ab"},
};

// The comparison is exact, including spacing and line breaks, and an example passes only if it
// also raises no diagnostic at all.
TEST (StandardExamples, Expand)
{
  for (const example &e : standard_examples)
    {
      // A fresh fixture per example keeps macros from one example, such as str or f which several
      // define, out of the next.
      macro_fixture f (e.language);
      EXPECT_EQ (e.expected, f.run (e.input)) << e.name;
      EXPECT_EQ (strings{}, f.messages ()) << e.name;
    }
}

// clang -E as an oracle: the same tokens (spacing aside) for every example.
bool
have_clang ()
{
  // -1 means not yet probed; the first call runs clang once and stores 1 or 0, and later calls
  // only read the stored value.
  static int found = -1;
  if (found < 0)
    found = system ("clang --version > /dev/null 2>&1") == 0;
  return found == 1;
}

// Runs clang -E on TEXT in the mode of LANGUAGE.
std::string
clang_output (const std::string &text, int language)
{
  // mkstemp rewrites the trailing XXXXXX in place, so the template has to be a writable array
  // rather than a pointer to a literal.
  char path[] = "/tmp/pmacro-oracle-XXXXXX";
  int fd = mkstemp (path);
  // An empty result leaves the caller with no tokens, so the ASSERT_FALSE on an empty slice fails
  // for the first example.
  if (fd < 0)
    return "";
  // fclose also closes fd, so the text is on disk before clang reads the file.
  FILE *f = fdopen (fd, "w");
  fputs (text.c_str (), f);
  fclose (f);
  // CPP_LANG_CXX20 and CPP_LANG_C23 get their own standard; every other language, CPP_LANG_EXT_C17
  // included, is run as gnu17.
  const char *mode = language == CPP_LANG_CXX20 ? "-x c++ -std=c++20"
                     : language == CPP_LANG_C23 ? "-x c -std=c2x"
                                                : "-x c -std=gnu17";
  // -P drops the line markers, so only tokens come back; clang's diagnostics go to /dev/null and
  // never reach the token stream.
  std::string command
    = std::string ("clang -E -P ") + mode + " " + path + " 2>/dev/null";
  std::string output;
  // The whole output is read in chunks of up to 4096 bytes; if popen fails the output stays empty.
  if (FILE *p = popen (command.c_str (), "r"))
    {
      char buffer[4096];
      size_t n;
      while ((n = fread (buffer, 1, sizeof buffer, p)) > 0)
        output.append (buffer, n);
      pclose (p);
    }
  // The temporary file is removed whether or not clang could be started.
  unlink (path);
  return output;
}

// Compares tokens rather than text, because clang spaces and breaks lines differently from the
// expected strings.
TEST (StandardExamples, SameTokensAsClang)
{
  if (!have_clang ())
    GTEST_SKIP () << "clang is not installed";
  // One clang run per language: the examples one after the other, each
  // followed by a boundary name and the #undef of its macros.
  const char boundary[] = "example_boundary_";
  // Each language gets one clang run; examples in other languages are skipped while the text is
  // built.
  for (int language : {CPP_LANG_EXT_C17, CPP_LANG_C23, CPP_LANG_CXX20})
    {
      std::string text;
      std::vector<const example *> group;
      for (const example &e : standard_examples)
        {
          if (e.language != language)
            continue;
          group.push_back (&e);
          // The boundary name is never defined, so it comes through clang as a single identifier
          // that marks where this example's output ends.
          text += std::string (e.input) + "\n" + boundary + "\n";
          const char *p = e.input;
          // Every #define in the input gets a matching #undef, so names defined in several
          // examples (str, f, debug) start fresh in the next one. For "#define f(a) f(x * (a))"
          // the name runs to the first space or '(' and gives "#undef f"; x, defined twice in
          // rescan, gets two #undefs, and the second undefines a name that is no longer a macro.
          while ((p = strstr (p, "#define ")))
            {
              // Skips the eight characters of "#define " so p points at the macro name.
              p += 8;
              text += "#undef " + std::string (p, strcspn (p, " (")) + "\n";
            }
        }
      // This fixture only splits clang's text into tokens; it expands nothing.
      macro_fixture theirs (language);
      std::vector<std::string> tokens
        = theirs.raw_tokens (clang_output (text, language));
      // at moves through clang's tokens in order: each example takes everything up to the next
      // boundary token, and at++ then steps over that boundary.
      size_t at = 0;
      for (const example *e : group)
        {
          std::vector<std::string> expected;
          while (at < tokens.size () && tokens[at] != boundary)
            expected.push_back (tokens[at++]);
          at++;
          // An empty slice means clang gave nothing for this example, for instance when it could
          // not be run.
          ASSERT_FALSE (expected.empty ()) << e->name;
          macro_fixture ours (language);
          // Our own output is re-split with raw_tokens too, so only the tokens must agree and the
          // spacing may differ.
          EXPECT_EQ (expected, ours.raw_tokens (ours.run (e->input)))
            << e->name;
        }
    }
}

} // namespace

namespace
{

// ---------------------------------------------------------------------------
// Edge cases of expansion, each with its output and messages.

struct expansion_case
{
  // Label printed with a failing case.
  const char *name;
  const char *input;
  // Exact text expected back from run.
  const char *output;
  const char *messages; // joined with '|', "" for none
};

// Splits on '|': "a|b" gives {"a", "b"} and "a|" gives {"a", ""}, because after the last bar start
// equals the size and one empty piece is still taken; the loop ends once start passes the end.
strings
split_messages (const char *joined)
{
  strings out;
  std::string text = joined;
  size_t start = 0;
  // Testing empty () first makes "" give an empty list rather than a list with one empty string.
  while (!text.empty () && start <= text.size ())
    {
      size_t bar = text.find ('|', start);
      if (bar == std::string::npos)
        bar = text.size ();
      out.push_back (text.substr (start, bar - start));
      start = bar + 1;
    }
  return out;
}

// These run in a fixture built with no language argument. A function-like name counts as an
// invocation only when the next token is '(', even if that is on a later line; otherwise it stays
// a plain name, as f + 1 and a bare n show.
const expansion_case expansion_cases[] = {
  {"function-like name then newline and parenthesis",
   "#define f(x) [x]\nf\n(1)\nf + 1\nf;\n", "[1]\nf + 1\nf;", ""},
  {"arguments spanning lines",
   "#define g(x, y) <x|y>\ng(1,\n 2\n) g((a,\nb), [c])\n", "<1|2> <(a, b)|[c]>",
   ""},
  {"identity of itself", "#define id(x) x\nid(id)(1) id(id(2))\n", "id(1) 2",
   ""},
  {"recursion blocked", "#define foo foo\n#define a b\n#define b a\nfoo a b\n",
   "foo a b", ""},
  {"own name rescanned later",
   "#define k(x) x k\n#define l(x) x\nk(1)(2)(3) l(k)(4)\n", "1 k(2)(3) 4 k",
   ""},
  {"stringify spacing and escapes",
   "#define s(x) #x\ns(  a   +    \"b\\n\"  'c'  ) s( ) s(L\"\\\\\") "
   "s(u8'x')\n",
   "\"a + \\\"b\\\\n\\\" 'c'\" \"\" \"L\\\"\\\\\\\\\\\"\" \"u8'x'\"", ""},
  {"stringify a trailing backslash", "#define s(x) #x\ns(\\) s(\\\\) s(a \\)\n",
   "\"\" \"\\\\\" \"a \"",
   "warning: invalid string literal, ignoring final '\\'|"
   "warning: invalid string literal, ignoring final '\\'"},
  {"stringify does not expand", "#define s(x) #x\n#define A 1\ns(A) s(A B)\n",
   "\"A\" \"A B\"", ""},
  {"placemarker pastes",
   "#define cat(a,b) a ## b\ncat(x,) cat(,y) cat(,) cat(x, y z) cat(x y, z)\n",
   "x y xy z x yz", ""},
  {"invalid pastes", "#define cat(a,b) a ## b\ncat(+,-) cat(/,/) cat(.,.)\n",
   "+- / / . .",
   "error: pasting \"+\" and \"-\" does not give a valid preprocessing token|"
   "error: pasting \"/\" and \"/\" does not give a valid preprocessing token|"
   "error: pasting \".\" and \".\" does not give a valid preprocessing token"},
  {"pastes that lex",
   "#define cat(a,b) a ## b\n"
   "cat(<,<=) cat(/,=) cat(-,>) cat(%:,%:) cat(L,'a') "
   "cat(1,e) cat(1e,+)\n",
   "<<= /= -> %:%: L'a' 1e 1e+", ""},
  {"comma paste with __VA_ARGS__",
   "#define e(fmt, ...) p(fmt, ## __VA_ARGS__)\n#define o(...) q(, ## "
   "__VA_ARGS__)\ne(a) e(a,) e(a, b) o() o(1)\n",
   "p(a) p(a,) p(a, b) q() q(,1)", ""},
  {"__VA_OPT__ with one token",
   "#define v(...) [__VA_OPT__(x)]\n#define EMP\nv() v(1) v(EMP) v(,)\n",
   "[] [x] [] [x]", ""},
  {"__VA_OPT__ pasting",
   "#define w(a, ...) a ## __VA_OPT__(b) ## c\nw(x) w(x,1)\n"
   "#define u(a, ...) __VA_OPT__(a ## a) ## a\nu(1) u(1,2)\n",
   "xc xbc\n1 111", ""},
  {"empty parameter list", "#define n() N\nn( ) n()\nn(1)\nn\n", "N N\nn\nn",
   "error: macro \"n\" passed 1 arguments, but takes just 0|"
   "note: macro \"n\" defined here"},
  {"too few and too many",
   "#define two(a, b) a+b\ntwo(1) two(1,2,3) two((1,2),3)\n", "two two (1,2)+3",
   "error: macro \"two\" requires 2 arguments, but only 1 given|"
   "note: macro \"two\" defined here|"
   "error: macro \"two\" passed 3 arguments, but takes just 2|"
   "note: macro \"two\" defined here"},
  {"variadic argument left out", "#define v(a, ...) a __VA_ARGS__\nv(1)\n", "1",
   ""},
  {"unterminated invocation", "#define f(x) x\nf(1, 2\n", "f",
   "error: unterminated argument list invoking macro \"f\""},
  {"avoided pastes",
   "#define PLUS +\n#define EMPTY\n#define f(x) x\n+PLUS -EMPTY- "
   "f(+)+ x/**/EMPTY/**/y .f(1)\n",
   "+ + - - + + x y . 1", ""},
  {"a directive inside the arguments is run",
   "#define f(x) [x]\nf(1\n# 2\n3)\n", "[1 3]", ""},
};

// Besides output and messages, each case has to leave the context stack back at the outermost
// context, so no expansion context is left behind once the run ends.
TEST (Expansion, EdgeCases)
{
  for (const expansion_case &c : expansion_cases)
    {
      macro_fixture f;
      EXPECT_EQ (c.output, f.run (c.input)) << c.name;
      EXPECT_EQ (split_messages (c.messages), f.messages ()) << c.name;
      EXPECT_EQ (&f.pfile->outermost_context, f.pfile->context) << c.name;
    }
}

TEST (Expansion, SelfReferenceIsMarkedForGood)
{
  macro_fixture f;
  ASSERT_TRUE (f.define ("id(x) x"));
  f.run ("");
  std::string text = "id(id)(1)\n";
  std::vector<unsigned> flags;
  macro_fixture g;
  ASSERT_TRUE (g.define ("id(x) x"));
  // id(id) expands to the name id, which is not invoked again by the (1) after it, so the tokens
  // are id ( 1 ).
  std::vector<expanded_token> tokens = g.expand (text);
  ASSERT_EQ (4u, tokens.size ());
  EXPECT_EQ ("id", tokens[0].spelling);

  // Read again by hand: the name produced by the expansion carries the
  // no-expand flag, so it stays a name even after the macro is enabled.
  macro_fixture h;
  ASSERT_TRUE (h.define ("id(x) x"));
  h.run ("");
  std::string input = "id(id)";
  // The length given to push_input_buffer is input.size (), so the newline and the 16 zero bytes
  // added by resize lie past the declared end of the text.
  std::vector<unsigned char> bytes (input.begin (), input.end ());
  bytes.push_back ('\n');
  bytes.resize (bytes.size () + 16);
  push_input_buffer (h.pfile, bytes.data (), input.size (), false);
  const lexed_token *token;
  // Paddings are skipped so the first real token, the id produced by expanding id(id), is the one
  // tested.
  do
    token = cpp_next_token (h.pfile);
  while (token->type == CPP_PADDING);
  EXPECT_EQ (CPP_NAME, token->type);
  // The flag stays on the token itself, which is why the name is not expanded again later although
  // the macro is no longer disabled.
  EXPECT_TRUE (token->flags & TOKEN_NO_EXPAND);
  // Reads the pushed input through to end of file.
  while (cpp_next_token (h.pfile)->type != CPP_EOF)
    ;
}

TEST (Expansion, EmptyArgumentWarnings)
{
  {
    // The empty first argument in C++98 with pedantic on gives a pedwarn that names argument 1.
    macro_fixture f (CPP_LANG_CXX98);
    f.settings ().pedantic = 1;
    f.run ("#define f(x, y) x y\nf(,1)\n");
    EXPECT_EQ ((strings{"pedwarn: invoking macro f argument 1: empty macro "
                        "arguments are undefined in ISO C++98"}),
               f.messages ());
  }
  {
    macro_fixture f (CPP_LANG_C89);
    f.settings ().pedantic = 1;
    f.run ("#define f(x, y) x y\nf(1,)\n");
    EXPECT_EQ ((strings{"pedwarn: invoking macro f argument 2: empty macro "
                        "arguments are undefined in ISO C90"}),
               f.messages ());
    // The pedwarn is recorded with the pedantic reason, so it can be filtered by that option.
    EXPECT_EQ (CPP_WARN_PEDANTIC, f.diagnostics[0].reason);
  }
  {
    macro_fixture f (CPP_LANG_C99);
    // In C99 the same empty argument is reported only through the C90/C99 compatibility option,
    // and as a plain warning rather than a pedwarn.
    f.settings ().warn_c90_c99_compat = 1;
    f.run ("#define f(x, y) x y\nf(1,)\n");
    EXPECT_EQ ((strings{"warning: invoking macro f argument 2: empty macro "
                        "arguments are undefined in ISO C90"}),
               f.messages ());
    EXPECT_EQ (CPP_WARN_C90_C99_COMPAT, f.diagnostics[0].reason);
  }
  {
    macro_fixture f (CPP_LANG_C11);
    f.settings ().pedantic = 1;
    // Leaving out the variadic argument entirely, as v(1) does, is a pedwarn before C++20 and C23.
    f.run ("#define v(a, ...) a __VA_ARGS__\nv(1)\n");
    EXPECT_EQ ((strings{"pedwarn: ISO C99 requires at least one argument for "
                        "the \"...\" in a variadic macro"}),
               f.messages ());
  }
  {
    // With __VA_OPT__ the variadic argument may be left out.
    macro_fixture f (CPP_LANG_CXX20);
    // Same input as the C11 block, but in C++20 it must raise nothing.
    f.settings ().pedantic = 1;
    f.run ("#define v(a, ...) a __VA_ARGS__\nv(1)\n");
    EXPECT_EQ (strings{}, f.messages ());
  }
}

// A name flagged IDENT_CONDITIONAL is expanded only through the select_macro hook: with no hook it
// stays a name, and with one the hook's returned node decides which macro runs.
TEST (Expansion, ConditionalMacrosAskTheClient)
{
  macro_fixture f;
  ASSERT_TRUE (f.define ("vector VECTOR_KEYWORD"));
  ASSERT_TRUE (f.define ("chosen chosen_expansion"));
  // The flag is set after define, on the node that define created.
  f.node ("vector")->flags |= IDENT_CONDITIONAL;
  // Without the hook the name stays.
  EXPECT_EQ ("vector int", f.run ("vector int\n"));
  // The hook peeks at the next token without consuming it; before int it returns the node for
  // chosen (6 is the length of "chosen"), so that macro's body replaces vector, and otherwise it
  // returns null and vector stays, which gives "chosen_expansion int vector x".
  f.pfile->hooks.select_macro = [] (cpp_instance *pfile, ident_node *) {
    const lexed_token *next = cpp_peek_ahead (pfile, 0);
    if (next->type == CPP_NAME && token_is_identifier (next, "int"))
      return cpp_lookup_identifier (pfile, "chosen", 6);
    return (ident_node *) nullptr;
  };
  EXPECT_EQ ("chosen_expansion int vector x", f.run ("vector int vector x\n"));
}

// A #pragma line inside the arguments comes out before the expansion,
// with padding in front of the expansion.
TEST (Expansion, PragmaLinesInsideArguments)
{
  macro_fixture f;
  ASSERT_TRUE (f.define ("f(x) [x]"));
  ident_node *name = f.node ("f");
  ident_node *word = f.node ("once");
  lexed_token tokens[8] = {};
  tokens[0].type = CPP_NAME;
  tokens[0].val.node.node = tokens[0].val.node.spelling = name;
  tokens[1].type = CPP_OPEN_PAREN;
  tokens[2].type = CPP_NUMBER;
  tokens[2].val.str.text = "1";
  tokens[2].val.str.len = 1;
  tokens[3].type = CPP_PRAGMA;
  tokens[3].val.pragma = 7;
  tokens[4].type = CPP_NAME;
  tokens[4].val.node.node = tokens[4].val.node.spelling = word;
  tokens[5].type = CPP_PRAGMA_EOL;
  tokens[6].type = CPP_NUMBER;
  tokens[6].val.str.text = "2";
  tokens[6].val.str.len = 1;
  tokens[7].type = CPP_CLOSE_PAREN;
  // The token context is pushed with no macro, and the loop below reads until it and everything
  // stacked above it have been popped, so only these eight tokens are seen.
  push_token_context (f.pfile, nullptr, tokens, 8);

  std::vector<int> kinds;
  bool padding_before_expansion = false;
  while (f.pfile->context->prev)
    {
      const lexed_token *token = cpp_next_token (f.pfile);
      if (token->type == CPP_PADDING)
        {
          if (!kinds.empty () && kinds.back () == CPP_PRAGMA_EOL
              && token->val.source && token->val.source->type == CPP_NAME)
            padding_before_expansion = true;
          continue;
        }
      kinds.push_back (token->type);
    }
  EXPECT_EQ (
    (std::vector<int>{CPP_PRAGMA, CPP_NAME, CPP_PRAGMA_EOL, CPP_OPEN_SQUARE,
                      CPP_NUMBER, CPP_NUMBER, CPP_CLOSE_SQUARE}),
    kinds);
  EXPECT_TRUE (padding_before_expansion);
  EXPECT_EQ (strings{}, f.messages ());
}

TEST (Expansion, PragmaOperatorIsLeftAloneInDirectives)
{
  macro_fixture f;
  ASSERT_TRUE (f.define ("id(x) x"));
  // In a directive, _Pragma ( "x" ) passes through as separate tokens while id(1) is still
  // expanded.
  EXPECT_EQ ("_Pragma ( \"x\" ) 1", f.run_directive ("_Pragma(\"x\") id(1)"));
  EXPECT_EQ (strings{}, f.messages ());
}

TEST (Expansion, CommentsInsideDirectivesAreSkipped)
{
  macro_fixture f;
  // Comments are kept both by the lexer and inside expansions for this test.
  f.settings ().drop_comments = 0;
  f.pfile->lex.keep_comments = 1;
  f.settings ().drop_comments_in_expansions = 0;
  ASSERT_TRUE (f.define ("C a /* in body */ b"));
  // In ordinary text the comment stored in C's body survives expansion.
  EXPECT_EQ ("a /* in body */ b", f.run ("C\n"));
  // Inside a directive both the body's comment and the one in the directive line are dropped.
  EXPECT_EQ ("a b 1", f.run_directive ("C /* x */ 1"));
}

// ---------------------------------------------------------------------------
// Deep nesting of invocations inside arguments.

std::string
nested (unsigned depth)
{
  // For depth 3 the text is "f(f(f(x)))\n": each level is an invocation inside the previous one's
  // argument.
  std::string text;
  for (unsigned i = 0; i < depth; i++)
    text += "f(";
  text += "x";
  text += std::string (depth, ')');
  return text + "\n";
}

TEST (Expansion, NestingBelowTheLimit)
{
  macro_fixture f;
  ASSERT_TRUE (f.define ("f(a) a"));
  // One level under the limit must expand completely, with no message.
  EXPECT_EQ ("x", f.run (nested (MACRO_NESTING_LIMIT - 1)));
  EXPECT_EQ (strings{}, f.messages ());
}

TEST (Expansion, NestingBeyondTheLimitEndsWithAnError)
{
  macro_fixture f;
  ASSERT_TRUE (f.define ("f(a) a"));
  // Going past the limit gives exactly one error for the whole run, not one per extra level.
  std::string output = f.run (nested (MACRO_NESTING_LIMIT + 50));
  EXPECT_EQ ((strings{"error: macro invocations nested more than 1000 deep in "
                      "arguments; \"f\" and what follows it are not "
                      "expanded"}),
             f.messages ());
  // The nesting count goes back to zero after the error, which is what lets the later f(y) expand.
  EXPECT_EQ (0u, f.pfile->macro_nesting);
  // What was not expanded is still all there.
  EXPECT_NE (std::string::npos, output.find ("f(f(x"));
  // Later expansions work again.
  EXPECT_EQ ("y", f.run ("f(y)\n"));
}

// ---------------------------------------------------------------------------
// Virtual locations at the three tracking levels.

TEST (Locations, ObjectLikeMacro)
{
  // Level 0 gives no virtual locations; levels 1 and 2 map each token produced by the expansion.
  for (unsigned level : {0u, 1u, 2u})
    {
      macro_fixture f;
      f.settings ().track_macro_expansion = level;
      ASSERT_TRUE (f.define ("A 1 + 2"));
      // "x A" gives x 1 + 2; in "A 1 + 2" the replacement tokens sit at columns 3, 5 and 7.
      std::vector<expanded_token> t = f.expand ("x A\n");
      ASSERT_EQ (4u, t.size ());
      EXPECT_FALSE (t[0].virtual_location);
      for (unsigned i = 1; i < 4; i++)
        {
          // The macro sits at column 3 of line 1 of the text.
          EXPECT_EQ (level != 0, t[i].virtual_location) << level;
          EXPECT_EQ ("1:3", t[i].expanded) << level;
        }
      if (level)
        {
          // The definition was read on line 1 of its own buffer.
          EXPECT_EQ ("1:3", t[1].spelled);
          EXPECT_EQ ("1:5", t[2].spelled);
          EXPECT_EQ ("1:7", t[3].spelled);
        }
    }
}

TEST (Locations, FunctionLikeMacro)
{
  for (unsigned level : {0u, 1u, 2u})
    {
      macro_fixture f;
      f.settings ().track_macro_expansion = level;
      ASSERT_TRUE (f.define ("SQ(a) a * a"));
      // SQ starts at column 3 of "  SQ(2+33)", and the result 2 + 33 * 2 + 33 has 7 tokens.
      std::vector<expanded_token> t = f.expand ("  SQ(2+33)\n");
      ASSERT_EQ (7u, t.size ()) << level;
      for (const expanded_token &token : t)
        EXPECT_EQ ("1:3", token.expanded) << level;
      if (level == 0)
        {
          for (const expanded_token &token : t)
            EXPECT_FALSE (token.virtual_location);
          continue;
        }
      // The expansion's map numbers what it places: with full tracking
      // each token made (the paddings around the arguments take no
      // location), otherwise each token of the replacement list.
      ASSERT_GT (f.maps->macro_maps.used, 0u);
      // At level 2 the map holds all 7 tokens; at level 1 it holds the 3 of the replacement list a
      // * a.
      EXPECT_EQ (
        level == 2 ? 7u : 3u,
        f.maps->macro_maps.maps[f.maps->macro_maps.used - 1].num_tokens);
      // The operator comes from the definition.
      EXPECT_EQ ("1:9", t[3].spelled) << level;
      if (level == 2)
        {
          // Every argument token keeps its own place.
          EXPECT_EQ ("1:6", t[0].spelled);
          EXPECT_EQ ("1:7", t[1].spelled);
          EXPECT_EQ ("1:8", t[2].spelled);
        }
      else
        {
          // One place per parameter use.
          EXPECT_EQ (t[0].spelled, t[1].spelled);
          EXPECT_EQ (t[1].spelled, t[2].spelled);
        }
    }
}

// An argument that expands macros carries paddings between its tokens;
// with full tracking they take no place in the map of the macro it is
// substituted into, and the tokens around them keep their own locations.
TEST (Locations, PaddingsOfAnExpandedArgumentTakeNoPlace)
{
  macro_fixture f;
  f.settings ().track_macro_expansion = 2;
  ASSERT_TRUE (f.define ("ONE 1"));
  ASSERT_TRUE (f.define ("TWO 2"));
  ASSERT_TRUE (f.define ("F(a) [a]"));
  // The expansion yields [ 1 2 x ], five tokens.
  std::vector<expanded_token> t = f.expand ("F(ONE TWO x)\n");
  ASSERT_EQ (5u, t.size ());
  // The argument was expanded before F's map was made, so F's is the last.
  ASSERT_GT (f.maps->macro_maps.used, 0u);
  // Five entries, one per token, none for the paddings of the expanded argument.
  EXPECT_EQ (5u,
             f.maps->macro_maps.maps[f.maps->macro_maps.used - 1].num_tokens);
  // '[' and ']' come from "F(a) [a]" at columns 6 and 8; 1 and 2 are at column 5 of "ONE 1" and
  // "TWO 2"; x is at column 11 of the invocation.
  const char *spelled[] = {"1:6", "1:5", "1:5", "1:11", "1:8"};
  for (unsigned i = 0; i < 5; i++)
    {
      EXPECT_TRUE (t[i].virtual_location) << i;
      EXPECT_EQ (spelled[i], t[i].spelled) << i;
      EXPECT_EQ ("1:1", t[i].expanded) << i;
    }
}

TEST (Locations, NestedMacros)
{
  for (unsigned level : {0u, 1u, 2u})
    {
      macro_fixture f;
      f.settings ().track_macro_expansion = level;
      ASSERT_TRUE (f.define ("INNER(x) x + 1"));
      ASSERT_TRUE (f.define ("OUTER(y) INNER(y)"));
      // "a OUTER(77)" gives a 77 + 1, and OUTER starts at column 3.
      std::vector<expanded_token> t = f.expand ("a OUTER(77)\n");
      ASSERT_EQ (4u, t.size ()) << level;
      EXPECT_EQ ("1:1", t[0].spelled);
      // Whatever the level, everything the expansion made is placed at
      // the outermost macro's name.
      for (unsigned i = 1; i < 4; i++)
        {
          EXPECT_EQ ("1:3", t[i].expanded) << level << " " << i;
          EXPECT_EQ (level != 0, t[i].virtual_location) << level << " " << i;
        }
      if (level == 2)
        {
          // The argument token is spelled where it was written, the
          // operator and the number in the inner macro's definition.
          EXPECT_EQ ("1:9", t[1].spelled);
          EXPECT_EQ ("1:12", t[2].spelled);
          EXPECT_EQ ("1:14", t[3].spelled);
        }
    }
}

TEST (Locations, PasteErrorPointsAtTheLeftOperand)
{
  // cat is at 2:1 and its '+' at 2:5; at level 0 the error is placed at the invocation, at levels
  // 1 and 2 at the left operand.
  const char *expected_spelled[] = {"2:1", "2:5", "2:5"};
  for (unsigned level : {0u, 1u, 2u})
    {
      macro_fixture f;
      f.settings ().track_macro_expansion = level;
      f.run ("#define cat(a,b) a ## b\ncat(+,-)\n");
      ASSERT_EQ (1u, f.diagnostics.size ());
      EXPECT_EQ ("2:1", f.diagnostics[0].expanded) << level;
      EXPECT_EQ (expected_spelled[level], f.diagnostics[0].spelled) << level;
    }
}

TEST (Locations, ExhaustedLocationsGoOnUntracked)
{
  // Uses the fixture's default tracking level.
  macro_fixture f;
  ASSERT_TRUE (f.define ("A 1 + 2"));
  ASSERT_TRUE (f.define ("F(x) x x"));
  ASSERT_EQ ("1 + 2", f.run ("A\n"));
  // Pretend the macro maps have used every location.
  ASSERT_GT (f.maps->macro_maps.used, 0u);
  macro_line_map *last = &f.maps->macro_maps.maps[f.maps->macro_maps.used - 1];
  // Moving the last map's start past ORDINARY_LOCATION_LIMIT with no tokens makes it look as if
  // the macro locations were used up.
  last->start_location = ORDINARY_LOCATION_LIMIT + 1;
  last->num_tokens = 0;
  unsigned maps_before = f.maps->macro_maps.used;
  // A, F(y) and __LINE__ give 1 + 2 y y 2: six tokens, none of them with a virtual location.
  std::vector<expanded_token> t = f.expand ("A F(y) __LINE__\n");
  ASSERT_EQ (6u, t.size ());
  for (const expanded_token &token : t)
    EXPECT_FALSE (token.virtual_location) << token.spelling;
  EXPECT_EQ ("2", t[5].spelling);
  // With the locations used up the expansions still happen, but no new map is made.
  EXPECT_EQ (maps_before, f.maps->macro_maps.used);
}

} // namespace
