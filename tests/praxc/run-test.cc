// praxc end to end: a table of runs (files, command line, exact output,
// diagnostics and status), the preprocessed text against clang's for a
// corpus of lexer-heavy files, and the same runs through pellar.
#include "praxc-fixture.h"
#include "tests/support/files.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

namespace
{

const char multi_line[] = "int a;\n"
                          "\n"
                          "  int b;\n"
                          "\n\n\n\n\n\n\n\n\n"
                          "int c;   int d ;\n"
                          "\tint e;\n";

// Shared by the three refused runs (no -E, -E with -c, and -S), which must each print exactly this
// line and exit with status 1.
const char not_preprocessing[]
  = "praxc: error: this compiler proper only preprocesses; use '-E' "
    "(compiling, '-S' and '-c' are not supported)\n";

// Headers whose #include lines print nothing before the one that counts.
const char guarded[] = "#ifndef A_H\n#define A_H\nint a;\n#endif\n";
const char reincluded[] = "#include \"a.h\"\n"
                          "#include \"a.h\"\n"
                          "#include \"a.h\"\n"
                          "#include \"b.h\"\n"
                          "int main;\n";
const char after_gap[] = "int g;\n"
                         "\n\n\n\n\n\n\n\n\n\n\n\n"
                         "#include \"b.h\"\n"
                         "int after;\n";

// A macro that expands to nothing, called at the start of a line over two
// lines.
const char empty_call[] = "#define E(a, b)\n"
                          "int x;\n"
                          "  E(1,\n"
                          "2) int y = undeclared_y;\n";

// Each entry names the case and the program to run, then gives the files to write, the arguments,
// the exit status, and the standard output and standard error expected. Entries that carry NUL
// bytes are built with an explicit length, since a plain C string would stop at the first NUL.
const praxc_case run_cases[] = {
  {"line markers: blank lines kept up to eight, a marker beyond",
   "praxc",
   {{"m.c", multi_line}},
   {"-E", "m.c"},
   0,
   "# 1 \"m.c\"\n"
   "int a;\n"
   "\n"
   "  int b;\n"
   "# 13 \"m.c\"\n"
   "int c; int d ;\n"
   " int e;\n",
   ""},
  {"-P: no markers, one blank line for a long gap",
   "praxc",
   {{"m.c", multi_line}},
   {"-E", "-P", "m.c"},
   0,
   "int a;\n\n  int b;\n\nint c; int d ;\n int e;\n",
   ""},
  {"an #include after headers read again and skipped: the including file "
   "comes to the #include's line before the marker entering the header",
   "praxc",
   {{"m.c", reincluded}, {"a.h", guarded}, {"b.h", "int b;\n"}},
   {"-E", "m.c"},
   0,
   "# 1 \"m.c\"\n"
   "# 1 \"a.h\" 1\n"
   "\n"
   "\n"
   "int a;\n"
   "# 2 \"m.c\" 2\n"
   "\n"
   "\n"
   "# 1 \"b.h\" 1\n"
   "int b;\n"
   "# 5 \"m.c\" 2\n"
   "int main;\n",
   ""},
  {"an #include after a definition on line 1",
   "praxc",
   {{"m.c", "#define X 1\n#include \"b.h\"\nX\n"}, {"b.h", "int b;\n"}},
   {"-E", "m.c"},
   0,
   "# 1 \"m.c\"\n"
   "\n"
   "# 1 \"b.h\" 1\n"
   "int b;\n"
   "# 3 \"m.c\" 2\n"
   "1\n",
   ""},
  {"an #include after more blank lines than are kept: a marker for its "
   "line first",
   "praxc",
   {{"m.c", after_gap}, {"b.h", "int b;\n"}},
   {"-E", "m.c"},
   0,
   "# 1 \"m.c\"\n"
   "int g;\n"
   "# 14 \"m.c\"\n"
   "# 1 \"b.h\" 1\n"
   "int b;\n"
   "# 15 \"m.c\" 2\n"
   "int after;\n",
   ""},
  {"an empty macro call that begins a line and spans lines: what follows "
   "it on its last line goes on that line",
   "praxc",
   {{"e.c", empty_call}},
   {"-E", "e.c"},
   0,
   "# 1 \"e.c\"\n\nint x;\n\n   int y = undeclared_y;\n",
   ""},
  {"-P: the rest of such a call's last line stays where it was",
   "praxc",
   {{"e.c", empty_call}},
   {"-E", "-P", "e.c"},
   0,
   "\nint x;\n   int y = undeclared_y;\n",
   ""},
  {"-dU: the rest of such a call's last line resumes at that line",
   "praxc",
   {{"e.c", "#define E(a, b)\n#define U 1\n  E(U,\n2) int y = U;\n"}},
   {"-E", "-dU", "e.c"},
   0,
   "# 1 \"e.c\"\n\n\n#define E(a,b) \n# 4 \"e.c\"\nint y =\n"
   "#define U 1\n# 4 \"e.c\"\n1;\n",
   ""},
  {"-dI: a marker after the #include line brings the text back to it, so "
   "that the header is entered there",
   "praxc",
   {{"g.c", "int a;\n#define X\n\n#include \"b.h\"\nint x;\n"},
    {"b.h", "int b;\n"}},
   {"-E", "-dI", "g.c"},
   0,
   "# 1 \"g.c\"\nint a;\n\n\n#include \"b.h\"\n# 4 \"g.c\"\n"
   "# 1 \"b.h\" 1\nint b;\n# 5 \"g.c\" 2\nint x;\n",
   ""},
  {"-dI -P: no marker after the #include line",
   "praxc",
   {{"g.c", "int a;\n#define X\n\n#include \"b.h\"\nint x;\n"},
    {"b.h", "int b;\n"}},
   {"-E", "-dI", "-P", "g.c"},
   0,
   "int a;\n\n\n#include \"b.h\"\nint b;\nint x;\n",
   ""},
  {"an #include in a system header after a long gap: the marker for its "
   "line keeps the header a system one",
   "praxc",
   {{"m.c", "#include <s.h>\n"},
    {"dir/s.h", after_gap},
    {"dir/b.h", "int b;\n"}},
   {"-E", "-isystem", "dir", "m.c"},
   0,
   "# 1 \"m.c\"\n"
   "# 1 \"dir/s.h\" 1 3\n"
   "int g;\n"
   "# 14 \"dir/s.h\" 3\n"
   "# 1 \"dir/b.h\" 1 3\n"
   "int b;\n"
   "# 15 \"dir/s.h\" 2 3\n"
   "int after;\n"
   "# 2 \"m.c\" 2\n",
   ""},
  {"a marker that moves within a system header keeps it a system one: "
   "after a long gap, after a pragma",
   "praxcxx",
   {{"m.cc", "#include <s.h>\nint main;\n"},
    {"dir/s.h", "int g;\n\n\n\n\n\n\n\n\n\n\n\nint h;\n"
                "int i; _Pragma(\"foo bar\") int j;\n"}},
   {"-E", "-isystem", "dir", "m.cc"},
   0,
   "# 1 \"m.cc\"\n"
   "# 1 \"dir/s.h\" 1 3\n"
   "int g;\n"
   "# 13 \"dir/s.h\" 3\n"
   "int h;\n"
   "int i;\n"
   "# 14 \"dir/s.h\" 3\n"
   "#pragma foo bar\n"
   "# 14 \"dir/s.h\" 3\n"
   "                          int j;\n"
   "# 2 \"m.cc\" 2\n"
   "int main;\n",
   ""},
  {"a header that makes itself a system one: its later markers say so",
   "praxc",
   {{"m.c", "#include \"h.h\"\n"},
    {"h.h", "int a;\n#pragma TOVRA system_header\n\n\n\n\n\n\n\n\n\n\n"
            "int b;\n"}},
   {"-E", "m.c"},
   0,
   "# 1 \"m.c\"\n"
   "# 1 \"h.h\" 1\n"
   "int a;\n"
   "# 3 \"h.h\" 3\n"
   "# 13 \"h.h\" 3\n"
   "int b;\n"
   "# 2 \"m.c\" 2\n",
   ""},
  {"-P: nothing comes before an included file's text",
   "praxc",
   {{"m.c", reincluded}, {"a.h", guarded}, {"b.h", "int b;\n"}},
   {"-E", "-P", "m.c"},
   0,
   "\n\nint a;\nint b;\nint main;\n",
   ""},
  {"-P: nor after a long gap",
   "praxc",
   {{"m.c", after_gap}, {"b.h", "int b;\n"}},
   {"-E", "-P", "m.c"},
   0,
   "int g;\nint b;\nint after;\n",
   ""},
  {"what does not concern preprocessing is accepted and ignored",
   "praxc",
   {{"m.c", "int a;\n"}},
   {"-E", "-quiet", "-P", "m.c", "-mlittle-endian", "-mabi=lp64", "-O2", "-g",
    "-dumpbase", "m.c", "-dumpbase-ext", ".c", "-dumpdir", "a-"},
   0,
   "int a;\n",
   ""},
  {"a marker names its file with quotes and backslashes escaped",
   "praxc",
   {{"a\"b\\c.c", "x\n"}},
   {"-E", "a\"b\\c.c"},
   0,
   "# 1 \"a\\\"b\\\\c.c\"\nx\n",
   ""},
  {"C: <=> is two tokens, kept apart",
   "praxc",
   {{"s.c", "a<=>b;\n"}},
   {"-E", "-P", "s.c"},
   0,
   "a<= >b;\n",
   ""},
  {"C++20: <=> is one token",
   "praxcxx",
   {{"s.c", "a<=>b;\n"}},
   {"-E", "-P", "-std=c++20", "s.c"},
   0,
   "a<=>b;\n",
   ""},
  {"C++17 (the default): <=> is two tokens",
   "praxcxx",
   {{"s.c", "a<=>b;\n"}},
   {"-E", "-P", "s.c"},
   0,
   "a<= >b;\n",
   ""},
  {"praxc with -std=c++20 reads C++",
   "praxc",
   {{"s.c", "a<=>b;\n"}},
   {"-E", "-P", "-std=c++20", "s.c"},
   0,
   "a<=>b;\n",
   ""},
  {"praxc with -x c++ reads C++",
   "praxc",
   {{"s.c", "a::b<=>c;\n"}},
   {"-E", "-P", "-x", "c++", "-std=ormel++20", "s.c"},
   0,
   "a::b<=>c;\n",
   ""},
  {"praxcxx with -x c reads C",
   "praxcxx",
   {{"s.c", "a<=>b;\n"}},
   {"-E", "-P", "-xc", "s.c"},
   0,
   "a<= >b;\n",
   ""},
  {"ISO C90 refuses // comments, once per file",
   "praxc",
   {{"c.c", "int a; // one\nint b; // two\n"}},
   {"-E", "-P", "-std=c90", "c.c"},
   1,
   "int a;\nint b;\n",
   "c.c:1:8: error: C++ style comments are not allowed in ISO C90\n"
   "    1 | int a; // one\n"
   "      |        ^\n"
   "c.c:1:8: note: (this will be reported only once per input file)\n"},
  {"a stray backslash last on a line is kept from joining the next",
   "praxc",
   {{"b.c", "a \\ /* c */\nu00e9 b\n"}},
   {"-E", "-P", "b.c"},
   0,
   "a \\/**/\nu00e9 b\n",
   std::nullopt},
  {"a quoted source line and caret",
   "praxc",
   {{"bad.c", "int x;\n  \"unterminated\n"}},
   {"-E", "-P", "bad.c"},
   0,
   "int x;\n  \"unterminated\n",
   "bad.c:2:3: warning: missing terminating \" character\n"
   "    2 |   \"unterminated\n"
   "      |   ^\n"},
  {"compiling is refused",
   "praxc",
   {{"m.c", "x\n"}},
   {"m.c"},
   1,
   "",
   not_preprocessing},
  {"-c is refused",
   "praxc",
   {{"m.c", "x\n"}},
   {"-E", "-c", "m.c"},
   1,
   "",
   not_preprocessing},
  {"-S is refused",
   "praxc",
   {{"m.c", "x\n"}},
   {"-S", "m.c"},
   1,
   "",
   not_preprocessing},
  {"a file that does not exist",
   "praxc",
   {},
   {"-E", "nope.c"},
   1,
   "",
   "praxc: fatal error: nope.c: No such file or directory\n"
   "compilation terminated.\n"},
  {"a directory is no input file",
   "praxc",
   {{"dir/.keep", ""}},
   {"-E", "dir"},
   1,
   "",
   "praxc: fatal error: dir: No such file or directory\n"
   "compilation terminated.\n"},
  {"NUL characters and stray bytes are lexed to the end",
   "praxc",
   {{"n.c", std::string ("a\0b \xff c \"x\0y\"\nd\n", 17)}},
   {"-E", "-P", "n.c"},
   0,
   std::string ("a b \xff c \"x\0y\"\nd\n", 16),
   std::nullopt},
  {"-o - is standard output",
   "praxc",
   {{"m.c", "x\n"}},
   {"-E", "-P", "m.c", "-o", "-"},
   0,
   "x\n",
   ""},
  {"an unknown input charset",
   "praxc",
   {{"m.c", "x\n"}},
   {"-E", "-P", "-finput-charset=NO-SUCH-SET", "m.c"},
   1,
   std::nullopt,
   "praxc: error: conversion from NO-SUCH-SET to UTF-8 not supported by "
   "iconv\n"},
  {"input that is not UTF-16",
   "praxc",
   {{"m.c", "ab\n"}},
   {"-E", "-P", "-finput-charset=UTF-16", "m.c"},
   1,
   std::nullopt,
   "praxc: error: failure to convert UTF-16 to UTF-8\n"},
  {"no input file",
   "praxc",
   {},
   {"-E"},
   1,
   "",
   "praxc: error: no input file\n"},
  {"two input files",
   "praxc",
   {{"a.c", "a\n"}, {"b.c", "b\n"}},
   {"-E", "a.c", "b.c"},
   1,
   "",
   "praxc: error: more than one input file given ('a.c' and 'b.c')\n"},
  {"an unknown option",
   "praxc",
   {{"m.c", "x\n"}},
   {"-E", "-fno-such-option", "m.c"},
   1,
   "",
   "praxc: error: unrecognized command-line option '-fno-such-option'\n"},
  {"an option of another language",
   "praxc",
   {{"m.c", "x\n"}},
   {"-E", "-P", "-fno-rtti", "m.c"},
   0,
   "x\n",
   "praxc: warning: command-line option '-fno-rtti' does not apply to C; it "
   "is for C++/D/ObjC++ [-Wcomplain-wrong-lang]\n"},
  // -Werror=NAME of a warning of other languages names the warning's
  // languages, not those of -Werror=; an alias counts as its target.
  {"-Werror= of a Fortran warning",
   "praxc",
   {{"m.c", "x\n"}},
   {"-E", "-P", "-Werror=implicit-interface", "m.c"},
   0,
   "x\n",
   "praxc: warning: command-line option '-Werror=implicit-interface' does "
   "not apply to C; it is for Fortran [-Wcomplain-wrong-lang]\n"},
  {"-Werror= of a C++ warning",
   "praxc",
   {{"m.c", "x\n"}},
   {"-E", "-P", "-Werror=ctor-dtor-privacy", "m.c"},
   0,
   "x\n",
   "praxc: warning: command-line option '-Werror=ctor-dtor-privacy' does "
   "not apply to C; it is for C++/ObjC++ [-Wcomplain-wrong-lang]\n"},
  {"-Werror= of a Fortran warning in C++",
   "praxcxx",
   {{"m.cc", "x\n"}},
   {"-E", "-P", "-Werror=aliasing", "m.cc"},
   0,
   "x\n",
   "praxcxx: warning: command-line option '-Werror=aliasing' does not apply "
   "to C++; it is for Fortran/LTO [-Wcomplain-wrong-lang]\n"},
  {"-Werror= of an alias of a C warning",
   "praxc",
   {{"m.c", "x\n"}},
   {"-E", "-P", "-Werror=format", "m.c"},
   0,
   "x\n",
   ""},
  {"an unknown -x language",
   "praxc",
   {{"m.c", "x\n"}},
   {"-E", "-x", "fortran", "m.c"},
   1,
   "",
   "praxc: error: language 'fortran' is not one this compiler proper "
   "reads\n"},
  {"a missing argument",
   "praxc",
   {{"m.c", "x\n"}},
   {"-E", "m.c", "-MF"},
   1,
   "",
   "praxc: error: missing filename after '-MF'\n"},
  {"-include files come first, each in its turn",
   "praxc",
   {{"m.c", "int m;\n"}, {"p.h", "int p;\n"}, {"q.h", "int q;\n"}},
   {"-E", "-include", "p.h", "-include", "q.h", "m.c"},
   0,
   "# 1 \"m.c\"\n"
   "# 1 \"./p.h\" 1\n"
   "int p;\n"
   "# 1 \"m.c\" 2\n"
   "# 1 \"./q.h\" 1\n"
   "int q;\n"
   "# 1 \"m.c\" 2\n"
   "int m;\n",
   ""},
  {"-imacros files are read for their macros, their text dropped",
   "praxc",
   {{"m.c", "int m;\n"}, {"mac.h", "int dropped;\n"}},
   {"-E", "-P", "-imacros", "mac.h", "m.c"},
   0,
   "int m;\n",
   ""},
  {"-H lists the files entered, by depth",
   "praxc",
   {{"m.c", "int m;\n"}, {"p.h", "int p;\n"}},
   {"-E", "-P", "-H", "-include", "p.h", "m.c"},
   0,
   "int p;\nint m;\n",
   ". ./p.h\nMultiple include guards may be useful for:\n./p.h\n"},
  {"a missing -include file is fatal",
   "praxc",
   {{"m.c", "int m;\n"}},
   {"-E", "-P", "-include", "none.h", "m.c"},
   1,
   std::nullopt,
   std::nullopt},
  {"-fpreprocessed input without a leading marker starts at line 1",
   "praxc",
   {{"m.i", "int i;\n"}},
   {"-E", "-fpreprocessed", "m.i"},
   0,
   "# 1 \"m.i\"\nint i;\n",
   ""},
  {"-fdirectives-only keeps the tokens",
   "praxcxx",
   {{"m.c", "a+++b 1'2\n"}},
   {"-E", "-P", "-std=c++14", "-fdirectives-only", "m.c"},
   0,
   "a+++b 1'2\n",
   std::nullopt},
};

// Every run_cases entry goes through the fixture's run_table, so a new case needs only a new table
// row.
TEST_F (PraxcTest, RunTable) { run_table (run_cases); }

// The drivers pass -Werror= on; the compiler proper they start names the
// languages of the warning.
TEST_F (PraxcTest, DriversPassWerrorOfAnotherLanguageOn)
{
  // Passed to the drivers with -B, the option that adds a directory where a driver looks for the
  // programs it starts, so that they run the praxc and praxcxx under test.
  std::string children = children_dir ();
  write_file ("m.c", "x\n");
  // One row per driver: the driver, the -Werror= option given to it, and the exact standard error
  // its compiler proper must print.
  struct
  {
    const char *driver;
    const char *option;
    // The exact diagnostic expected; the program name at its start shows which compiler proper the
    // driver started.
    const char *err;
  } cases[] = {
    // pellar compiles a .c file as C++.
    {"pellar", "-Werror=implicit-interface",
     "praxcxx: warning: command-line option '-Werror=implicit-interface' "
     "does not apply to C++; it is for Fortran [-Wcomplain-wrong-lang]\n"},
    {"quillan", "-Werror=ctor-dtor-privacy",
     "praxc: warning: command-line option '-Werror=ctor-dtor-privacy' does "
     "not apply to C; it is for C++/ObjC++ [-Wcomplain-wrong-lang]\n"},
  };
  for (const auto &c : cases)
    {
      // Both drivers get the same file and flags. -P keeps the expected output to the bare "x\n",
      // with no line markers.
      praxc_result r = run (program (c.driver),
                            {"-B", children, "-E", "-P", c.option, "m.c"});
      // A misplaced -Werror= only warns, so the run still succeeds; streaming the driver name
      // tells the two rows apart on failure.
      EXPECT_EQ (r.status, 0) << c.driver;
      EXPECT_EQ (r.out, "x\n") << c.driver;
      EXPECT_EQ (r.err, c.err) << c.driver;
    }
}

// ---------------------------------------------------------------------
// The corpus: praxc -E -P against clang -E -P, and praxc's own text read
// again.

std::string
corpus_dir ()
{
  // TOVRA_SOURCE_DIR must expand to a string literal, since it is joined to the path by
  // adjacent-literal concatenation at compile time.
  return TOVRA_SOURCE_DIR "/tests/praxc/corpus";
}

// Returns the file names in the corpus directory, sorted, with no directory part.
std::vector<std::string>
corpus_files ()
{
  std::vector<std::string> names;
  DIR *d = opendir (corpus_dir ().c_str ());
  // A corpus directory that cannot be opened yields an empty list; CorpusMatchesClang then fails
  // on its size check.
  if (!d)
    return names;
  // Names beginning with '.' are skipped, which drops ".", ".." and hidden files.
  while (struct dirent *e = readdir (d))
    if (e->d_name[0] != '.')
      names.push_back (e->d_name);
  closedir (d);
  // readdir returns names in no set order, so sorting keeps every run, and every SCOPED_TRACE, in
  // the same sequence.
  std::sort (names.begin (), names.end ());
  return names;
}

bool
is_cxx (const std::string &name)
{
  // True only for a ".cc" suffix after at least one character. For example "a.cc" (size 4)
  // compares from index 1 and matches, while ".cc" alone and "m.c" both count as C.
  return name.size () > 3 && name.compare (name.size () - 3, 3, ".cc") == 0;
}

bool
have_clang ()
{
  // system returns 0 only when the shell ran and "clang --version" exited with 0; both output
  // streams are discarded.
  return system ("clang --version >/dev/null 2>&1") == 0;
}

TEST_F (PraxcTest, StandardInput)
{
  // "-" as the input file makes praxc read the fourth argument, "int  in;\n", from standard input.
  praxc_result r = run (program ("praxc"), {"-E", "-"}, {}, "int  in;\n");
  EXPECT_EQ (r.status, 0);
  // The marker names the input "<stdin>", and the two spaces between the tokens come out as one.
  EXPECT_EQ (r.out, "# 1 \"<stdin>\"\nint in;\n");
}

TEST_F (PraxcTest, CorpusMatchesClang)
{
  if (!have_clang ())
    GTEST_SKIP () << "clang is not installed";
  std::vector<std::string> names = corpus_files ();
  // Requiring at least four files makes a missing or emptied corpus fail, rather than pass with
  // nothing compared.
  ASSERT_GE (names.size (), 4u);
  for (const std::string &name : names)
    {
      SCOPED_TRACE (name);
      std::string src = corpus_dir () + "/" + name;
      std::vector<std::string> args = {"-E", "-P"};
      // C++ files are read as C++20 on both sides, so tokens such as <=> lex the same way for
      // praxcxx and clang.
      if (is_cxx (name))
        args.push_back ("-std=c++20");
      args.push_back (src);
      praxc_result ours
        = run (program (is_cxx (name) ? "praxcxx" : "praxc"), args);
      EXPECT_EQ (ours.status, 0) << ours.err;
      // clang runs through /bin/sh with its standard error thrown away; the source path is wrapped
      // in single quotes so that the shell passes it as one word.
      praxc_result theirs
        = run ("/bin/sh",
               {"-c", "clang -E -P -x "
                        + std::string (is_cxx (name) ? "c++ -std=c++20" : "c")
                        + " '" + src + "' 2>/dev/null"});
      // Both outputs go through the same collapse_space before comparing, so only the token text
      // has to agree, not how whitespace is laid out between the tokens.
      EXPECT_EQ (collapse_space (ours.out), collapse_space (theirs.out));
    }
}

// Read again, the text gives the same tokens: no two tokens were written
// so that they lex as one, and no line was joined to the next.
TEST_F (PraxcTest, CorpusTextReadsBackTheSame)
{
  for (const std::string &name : corpus_files ())
    {
      SCOPED_TRACE (name);
      std::string prog = is_cxx (name) ? "praxcxx" : "praxc";
      // C corpus files use -std=ormel17 on both passes, so the second pass lexes the text in the
      // same mode that produced it.
      std::string std_arg = is_cxx (name) ? "-std=c++20" : "-std=ormel17";
      praxc_result first = run (
        program (prog), {"-E", "-P", std_arg, corpus_dir () + "/" + name});
      // The first output is written under the corpus file's own name, and the second run reads
      // that copy back with the same program and standard.
      write_file (name, first.out);
      praxc_result second = run (program (prog), {"-E", "-P", std_arg, name});
      EXPECT_EQ (second.status, 0);
      // Byte-for-byte equality holds only if the printed spacing kept every token boundary and no
      // line was joined to the next.
      EXPECT_EQ (second.out, first.out);
    }
}

// A unit large enough for the preprocessor's arrays to outgrow their first
// blocks several times (hundreds of thousands of expansions, one line that
// keeps a great many tokens alive): every expansion comes out in order, and
// an error at its end still points at its own line and column.
TEST_F (PraxcTest, LargeUnitKeepsItsTextAndLocations)
{
  // The sizes are what push the preprocessor's arrays past their first blocks. The one line holds
  // 60,000 G calls, each expanding through F twice; 40,000 lines each hold one F call.
  const int on_one_line = 60000, lines = 40000;
  std::string text = "#define F(x) [x]\n#define G(x) F(x) F(x)\n"
                     "#define P(a, b) a ## b\n";
  std::string long_line, expected_long;
  for (int i = 0; i < on_one_line; i++)
    {
      // Calls after the first get a leading space. G(0) then expands to F(0) F(0), which the
      // expected text spells as "[0] [0]".
      long_line += (i ? " G(" : "G(") + std::to_string (i) + ")";
      std::string n = std::to_string (i);
      expected_long += (i ? " [" : "[") + n + "] [" + n + "]";
    }
  text += long_line + "\n";
  std::string expected_lines;
  for (int i = 0; i < lines; i++)
    {
      text += "F(" + std::to_string (i) + ")\n";
      expected_lines += "[" + std::to_string (i) + "]\n";
    }
  text += "int end = P(., .);\n";
  write_file ("big.c", text);

  praxc_result r = praxc ({"-E", "big.c"});
  EXPECT_EQ (r.status, 1);
  // The error's line number, lines + 5, matches the count traced in the comment above.
  std::string line = std::to_string (lines + 5);
  EXPECT_EQ (r.err.substr (0, r.err.find ('\n')),
             "big.c:" + line
               + ":13: error: pasting \".\" and \".\" does not "
                 "give a valid preprocessing token");
  // The three #define lines print as blank lines after the marker. The failed paste leaves its two
  // operands as separate tokens, ". .".
  EXPECT_EQ (r.out, "# 1 \"big.c\"\n\n\n\n" + expected_long + "\n"
                      + expected_lines + "int end = . .;\n");
}

// A system header found through a directory named by a symbolic link is
// known by its real path, unless system paths are kept as written; a plain
// directory keeps the path too.
TEST_F (PraxcTest, SystemHeaderThroughALinkedDirectoryGetsItsRealPath)
{
  write_file ("real/s.h", "int s;\n");
  // The link's name is longer than its target's, so the resolved path and the path through the
  // link are different strings of different lengths.
  ASSERT_EQ (symlink ("real", path ("a-much-longer-name-for-real").c_str ()),
             0);
  write_file ("t.c", "#include <s.h>\n");
  // realpath with a null buffer returns a string it allocated with malloc, which is why free is
  // called once the resolved name has been copied.
  char *real = realpath (path ("real").c_str (), nullptr);
  ASSERT_NE (real, nullptr);
  const std::string resolved = std::string (real) + "/s.h";
  // The resolved directory name is already held in the std::string built from it, so the buffer
  // can go.
  free (real);
  const std::string linked = path ("a-much-longer-name-for-real/s.h");
  const std::string link_dir = path ("a-much-longer-name-for-real");
  struct
  {
    std::vector<std::string> options;
    std::string shown;
    const char *flags;
  } cases[] = {
    {{"-isystem", link_dir}, resolved, " 3"},
    {{"-isystem", link_dir, "-fno-canonical-system-headers"}, linked, " 3"},
    {{"-I", link_dir}, linked, ""},
  };
  for (const auto &c : cases)
    {
      std::vector<std::string> args = {"-E", "t.c"};
      // The case's options follow "-E t.c", so each case changes only the search path and how
      // system paths are shown.
      args.insert (args.end (), c.options.begin (), c.options.end ());
      praxc_result r = praxc (args);
      EXPECT_EQ (r.status, 0) << r.err;
      // Only -isystem marks the header with flag 3. The canonical-path case shows the resolved
      // path, while both the -fno-canonical-system-headers and -I cases show the path through the
      // link.
      EXPECT_EQ (r.out, "# 1 \"t.c\"\n# 1 \"" + c.shown + "\" 1" + c.flags
                          + "\nint s;\n# 2 \"t.c\" 2\n")
        << c.options.back ();
    }
}

// ---------------------------------------------------------------------
// Through the driver.

TEST_F (PraxcTest, PellarRunsPraxcAndPrintsTheSame)
{
  std::string children = children_dir ();
  for (const std::string &name : corpus_files ())
    {
      SCOPED_TRACE (name);
      // Each corpus file is copied into the working directory so both runs name it the same way.
      // The runs keep their line markers, which carry that name.
      write_file (name, read_whole_file (corpus_dir () + "/" + name));
      // The direct run uses praxcxx, the compiler proper that pellar starts for these files, as
      // the driver case earlier shows for a .c input.
      praxc_result direct = praxcxx ({"-E", name});
      // -B points pellar at the programs under test; its standard output must equal the direct
      // run's exactly, markers included.
      praxc_result driven
        = run (program ("pellar"), {"-B", children, "-E", name});
      EXPECT_EQ (driven.status, 0) << driven.err;
      EXPECT_EQ (driven.out, direct.out);
    }
}

TEST_F (PraxcTest, PellarCompilingReportsThatPraxcOnlyPreprocesses)
{
  std::string children = children_dir ();
  write_file ("m.c", "int m;\n");
  // -c asks the driver to compile, which its compiler proper refuses.
  praxc_result r = run (program ("pellar"), {"-B", children, "-c", "m.c"});
  EXPECT_EQ (r.status, 1);
  // The refusal comes from praxcxx under the driver; only its start is matched, since the driver
  // may add text of its own to standard error.
  EXPECT_NE (r.err.find ("praxcxx: error: this compiler proper only "
                         "preprocesses"),
             std::string::npos)
    << r.err;
  // The refused compile must leave no object file behind.
  EXPECT_FALSE (exists ("m.o"));
}

} // namespace
