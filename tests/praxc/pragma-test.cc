// praxc -E and pragmas: a table of inputs with the exact text, messages
// and status of each run.  Where clang knows the pragma the same input
// goes through clang -E as well, and both texts must hold the same lines
// (line markers and blank lines aside, blanks inside a line collapsed).
#include "praxc-fixture.h"

#include <cstdlib>
#include <sstream>

namespace
{

// One input written into the scratch directory before a case runs: a name relative to that
// directory and its whole text.
struct pragma_file
{
  const char *name;
  const char *text;
};

struct pragma_case
{
  const char *title;
  std::vector<pragma_file> files;
  std::vector<std::string> args; // the input file last
  // The exit status praxc must give; the expected standard output is compared only when this is 0,
  // so failing cases hold "" there.
  int status;
  std::string out;
  std::string err;     // a text standard error must hold; "" for none at all
  bool like_clang;     // clang -E with the same arguments agrees
  // A case with this set is skipped entirely when builtins_defined finds praxc without its
  // built-in macros.
  bool needs_builtins; // uses _Pragma
};

// The cases run in order in one scratch directory, and their files are not removed between cases,
// so a later case writing the same name (o.c, m.c, s.c, op.c) overwrites the earlier file.
const pragma_case pragma_cases[] = {
  {"unknown pragmas are written as they stand, unexpanded",
   {{"u.c", "#define N 1\n#pragma   foo   bar(N)  y\n#pragma\n"
            "#pragma STDC FP_CONTRACT ON\nN\n"}},
   {"-E", "u.c"},
   0,
   "# 1 \"u.c\"\n\n#pragma foo bar(N) y\n#pragma\n#pragma STDC FP_CONTRACT "
   "ON\n1\n",
   "",
   true,
   false},
  {"an unknown pragma in an included file keeps its place",
   {{"i.h", "int h;\n#pragma weak h\n"}, {"i.c", "#include \"i.h\"\nint m;\n"}},
   {"-E", "i.c"},
   0,
   "# 1 \"i.c\"\n# 1 \"i.h\" 1\nint h;\n#pragma weak h\n# 2 \"i.c\" 2\n"
   "int m;\n",
   "",
   true,
   false},
  {"once in the main file warns",
   {{"o.c", "#pragma once\nx\n"}},
   {"-E", "o.c"},
   0,
   "# 1 \"o.c\"\n\nx\n",
   "o.c:1:9: warning: #pragma once in main file",
   true,
   false},
  {"once reads a header once",
   {{"h.h", "#pragma once\nint h;\n"},
    {"o.c", "#include \"h.h\"\n#include \"h.h\"\nint m;\n"}},
   {"-E", "o.c"},
   0,
   "# 1 \"o.c\"\n# 1 \"h.h\" 1\n\nint h;\n# 2 \"o.c\" 2\n\nint m;\n",
   "",
   true,
   false},
  {"push_macro and pop_macro leave no line",
   {{"p.c", "#define X 1\n#pragma push_macro(\"X\")\n#undef X\n#define X 2\n"
            "X\n#pragma pop_macro(\"X\")\nX\n"}},
   {"-E", "p.c"},
   0,
   "# 1 \"p.c\"\n\n\n\n\n2\n\n1\n",
   "",
   true,
   false},
  {"with -fopenmp the OpenMP pragmas are expanded",
   {{"m.c", "#define N 2\n#pragma omp parallel for num_threads(N)\n"
            "#pragma omp barrier\nN\n"}},
   {"-E", "-fopenmp", "m.c"},
   0,
   "# 1 \"m.c\"\n\n#pragma omp parallel for num_threads(2)\n"
   "#pragma omp barrier\n2\n",
   "",
   true,
   false},
  {"without -fopenmp they are unknown; -fopenacc expands OpenACC's; an "
   "unknown name of a known namespace stays as written",
   {{"m.c", "#define N 2\n#pragma omp parallel for num_threads(N)\n"
            "#pragma acc parallel N\n#pragma acc other N\nN\n"}},
   {"-E", "-fopenacc", "m.c"},
   0,
   "# 1 \"m.c\"\n\n#pragma omp parallel for num_threads(N)\n"
   "#pragma acc parallel 2\n#pragma acc other N\n2\n",
   "",
   false,
   false},
  {"pragma lines inside macro arguments: an unknown one is written at "
   "once, a deferred one before the expansion",
   {{"a.c", "#define F(x) [x]\n#define N 5\nF(1\n#pragma omp barrier N\n"
            "#pragma unk N\n)\nafter\n"}},
   {"-E", "-fopenmp", "a.c"},
   0,
   "# 1 \"a.c\"\n\n\n\n\n#pragma unk N\n# 4 \"a.c\"\n"
   "#pragma omp barrier 5\n# 3 \"a.c\"\n[1]\n\n\n\nafter\n",
   "",
   false,
   false},
  {"system_header marks the rest of the header",
   {{"s.h", "int before;\n#pragma TOVRA system_header\nint after;\n"},
    {"s.c", "#include \"s.h\"\nint m;\n"}},
   {"-E", "s.c"},
   0,
   "# 1 \"s.c\"\n# 1 \"s.h\" 1\nint before;\n# 3 \"s.h\" 3\nint after;\n"
   "# 2 \"s.c\" 2\nint m;\n",
   "",
   false,
   false},
  {"system_header in the main file is ignored",
   {{"s.c", "#pragma TOVRA system_header\nint m;\n"}},
   {"-E", "s.c"},
   0,
   "# 1 \"s.c\"\n\nint m;\n",
   "s.c:1:15: warning: #pragma system_header ignored outside include file",
   false,
   false},
  {"a poisoned name is an error where it is used",
   {{"p.c", "#pragma TOVRA poison P\nint P;\n"}},
   {"-E", "p.c"},
   1,
   "",
   "p.c:2:5: error: attempt to use poisoned \"P\"",
   false,
   false},
  {"warning and error pragmas report their text",
   {{"w.c", "#pragma TOVRA warning \"careful\"\n#pragma TOVRA error \"stop\"\n"
            "x\n"}},
   {"-E", "w.c"},
   1,
   "",
   "w.c:2:21: error: stop",
   false,
   false},
  {"dependency on a file that is not there warns",
   {{"d.c", "#pragma TOVRA dependency \"none.h\"\nx\n"}},
   {"-E", "d.c"},
   0,
   "# 1 \"d.c\"\n\nx\n",
   "d.c:1:26: warning: cannot find source file none.h",
   false,
   false},
  {"_Pragma: a pragma run in the line leaves it whole; one written out "
   "breaks it and the rest goes back to its column",
   {{"op.c", "#define N 3\nint a; _Pragma(\"once\") int b;\n"
             "int c; _Pragma(\"foo  bar(N)\") int d;\n"
             "#define P _Pragma(\"omp parallel for\") N\nP\nend\n"}},
   {"-E", "-fopenmp", "op.c"},
   0,
   "# 1 \"op.c\"\n\nint a; int b;\nint c;\n# 3 \"op.c\"\n#pragma foo bar(N)\n"
   "# 3 \"op.c\"\n                              int d;\n\n"
   "#pragma omp parallel for\n# 5 \"op.c\"\n 3\nend\n",
   "op.c:2:8: warning: #pragma once in main file",
   true,
   true},
  {"_Pragma with -P",
   {{"op.c", "int c; _Pragma(\"foo\") int d;\nend\n"}},
   {"-E", "-P", "op.c"},
   0,
   "int c;\n#pragma foo\n                      int d;\nend\n",
   "",
   true,
   true},
  {"_Pragma of every string kind",
   {{"k.c", "_Pragma(L\"TOVRA warning \\\"L\\\"\") _Pragma(u8\"a b\") x\n"}},
   {"-E", "k.c"},
   0,
   "# 1 \"k.c\"\n#pragma a b\n# 1 \"k.c\"\n"
   "                                                 x\n",
   "k.c:1:1: warning: L",
   false,
   true},
};

// The lines of TEXT without line markers and blank lines, each with its
// runs of blanks made one blank and trimmed.
std::vector<std::string>
significant_lines (const std::string &text)
{
  std::vector<std::string> out;
  std::istringstream in (text);
  std::string line;
  while (std::getline (in, line))
    {
      if (line.size () > 2 && line[0] == '#' && line[1] == ' '
          && isdigit ((unsigned char) line[2]))
        continue;
      // Collapsing blanks turns the padded "                              int d;" into "int d;",
      // so the column padding praxc writes after a broken line does not count against clang's
      // layout.
      std::string collapsed = collapse_space (line);
      // Blank lines are dropped, so praxc and clang may keep different numbers of them between the
      // same significant lines.
      if (!collapsed.empty ())
        out.push_back (collapsed);
    }
  return out;
}

bool
have_clang ()
{
  // True when the shell finds a clang whose --version exits with status 0; its output is thrown
  // away.
  return system ("clang --version >/dev/null 2>&1") == 0;
}

class PraxcPragmaTest : public PraxcTest
{
protected:
  // Whether praxc knows the built-in macros (_Pragma among them).
  bool
  builtins_defined ()
  {
    // Under -P no line markers are written, so __LINE__ on the first line gives exactly "1\n" only
    // when it is expanded; left unexpanded it would be written as "__LINE__".
    write_file ("line.c", "__LINE__\n");
    return praxc ({"-E", "-P", "line.c"}).out == "1\n";
  }
};

TEST_F (PraxcPragmaTest, Table)
{
  // Both probes run once for the whole table rather than once per case.
  bool builtins = builtins_defined ();
  bool clang = have_clang ();
  for (const pragma_case &c : pragma_cases)
    {
      // Every failure reported inside this iteration carries the case's title.
      SCOPED_TRACE (c.title);
      if (c.needs_builtins && !builtins)
        continue;
      for (const pragma_file &f : c.files)
        write_file (f.name, f.text);
      praxc_result r = praxc (c.args);
      EXPECT_EQ (c.status, r.status) << r.err;
      // A failing run's output is not compared; only its status and standard error are checked.
      if (c.status == 0)
        {
          EXPECT_EQ (c.out, r.out);
        }
      // An empty expected text means standard error must be completely empty; otherwise the text
      // only has to occur somewhere in it, so other messages may surround it.
      if (c.err.empty ())
        {
          EXPECT_EQ ("", r.err);
        }
      else
        {
          EXPECT_NE (std::string::npos, r.err.find (c.err)) << r.err;
        }
      if (c.like_clang && clang)
        {
          // clang runs in the same scratch directory with the case's arguments, each wrapped in
          // single quotes so the shell passes it as one word.
          std::string command = "cd '" + dir + "' && clang";
          for (const std::string &a : c.args)
            command += " '" + a + "'";
          // clang's standard error is discarded and its status is not checked; only the two
          // outputs are compared after significant_lines. For example "# 1 \"o.c\"\n\nx\n" reduces
          // to the single line "x" whatever markers clang writes around it.
          praxc_result theirs
            = run ("/bin/sh", {"-c", command + " 2>/dev/null"});
          EXPECT_EQ (significant_lines (theirs.out), significant_lines (r.out));
        }
    }
}

} // namespace
