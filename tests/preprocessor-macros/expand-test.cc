// Macro expansion.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "macro-fixture.h"

namespace
{

typedef std::vector<std::string> strings;

struct example
{
  const char *name;
  int language;
  const char *input;
  const char *expected;
};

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

TEST (StandardExamples, Expand)
{
  for (const example &e : standard_examples)
    {
      macro_fixture f (e.language);
      EXPECT_EQ (e.expected, f.run (e.input)) << e.name;
      EXPECT_EQ (strings{}, f.messages ()) << e.name;
    }
}

// clang -E as an oracle: the same tokens (spacing aside) for every example.
bool
have_clang ()
{
  static int found = -1;
  if (found < 0)
    found = system ("clang --version > /dev/null 2>&1") == 0;
  return found == 1;
}

// Runs clang -E on TEXT in the mode of LANGUAGE.
std::string
clang_output (const std::string &text, int language)
{
  char path[] = "/tmp/pmacro-oracle-XXXXXX";
  int fd = mkstemp (path);
  if (fd < 0)
    return "";
  FILE *f = fdopen (fd, "w");
  fputs (text.c_str (), f);
  fclose (f);
  const char *mode = language == CPP_LANG_CXX20 ? "-x c++ -std=c++20"
                     : language == CPP_LANG_C23 ? "-x c -std=c2x"
                                                : "-x c -std=gnu17";
  std::string command
    = std::string ("clang -E -P ") + mode + " " + path + " 2>/dev/null";
  std::string output;
  if (FILE *p = popen (command.c_str (), "r"))
    {
      char buffer[4096];
      size_t n;
      while ((n = fread (buffer, 1, sizeof buffer, p)) > 0)
        output.append (buffer, n);
      pclose (p);
    }
  unlink (path);
  return output;
}

TEST (StandardExamples, SameTokensAsClang)
{
  if (!have_clang ())
    GTEST_SKIP () << "clang is not installed";
  // One clang run per language: the examples one after the other, each
  // followed by a boundary name and the #undef of its macros.
  const char boundary[] = "example_boundary_";
  for (int language : {CPP_LANG_EXT_C17, CPP_LANG_C23, CPP_LANG_CXX20})
    {
      std::string text;
      std::vector<const example *> group;
      for (const example &e : standard_examples)
        {
          if (e.language != language)
            continue;
          group.push_back (&e);
          text += std::string (e.input) + "\n" + boundary + "\n";
          const char *p = e.input;
          while ((p = strstr (p, "#define ")))
            {
              p += 8;
              text += "#undef " + std::string (p, strcspn (p, " (")) + "\n";
            }
        }
      macro_fixture theirs (language);
      std::vector<std::string> tokens
        = theirs.raw_tokens (clang_output (text, language));
      size_t at = 0;
      for (const example *e : group)
        {
          std::vector<std::string> expected;
          while (at < tokens.size () && tokens[at] != boundary)
            expected.push_back (tokens[at++]);
          at++;
          ASSERT_FALSE (expected.empty ()) << e->name;
          macro_fixture ours (language);
          EXPECT_EQ (expected, ours.raw_tokens (ours.run (e->input)))
            << e->name;
        }
    }
}

} // namespace
