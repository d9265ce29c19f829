// What praxc's command line promises, end to end: -undef keeps the
// standard macros, #ident reaches the output, warnings made errors fail
// the run, -fdirectives-only leaves the text alone, -remap, the module
// dependencies of -fdeps-format= (what each kind of module unit provides
// and requires), line numbers after multi-line tokens, -dU for defined(),
// -Wunused-macros, -dI -C, hostile input that must end with a clear
// error, '$' in names (not in assembler input), pedantic warnings only
// under -pedantic and -fno-ext-numeric-literals.  Through pellar -E where
// the driver is involved.
#include "praxc-fixture.h"
#include "tests/support/files.h"

#include <unistd.h>

namespace
{

// A header that stops with #error unless __STDC_VERSION__ or __cplusplus is defined. The -undef
// cases include it, so each of those runs fails if -undef drops the standard macros along with the
// others.
const char iso_check[]
  = "#if !defined __STDC_VERSION__ && !defined __cplusplus\n"
    "#error \"an ISO C or C++ compiler is needed\"\n"
    "#endif\n";

// Two identification directives placed around a #define. The expected outputs write both as #ident
// lines. The #define line becomes an empty line, except under -dD, where it is written out in its
// place.
const char ident_text[] = "#ident \"v1\"\n"
                          "int a;\n"
                          "#sccs \"s2\"\n"
                          "#define X 1\n"
                          "int b;\n";

// Mixes macro uses, comments, an indented #if, a raw string holding a line that looks like a
// directive, an #include and a last line without a newline. Under -fdirectives-only the expected
// output leaves X and F(b) unexpanded, turns the conditional's lines into empty ones and keeps the
// raw string's inner "#define NOT" as text. It splices h.h in with line markers and ends "last X"
// with a newline.
const char directives_only_text[] = "#define X 1\n"
                                    "#define F(a) [a]\n"
                                    "X /* c */  a   F(b)\n"
                                    "  #if X\n"
                                    "\tkept\t// line\n"
                                    "#else\n"
                                    "dropped\n"
                                    "#endif\n"
                                    "/* c */ #undef X\n"
                                    "const char *r = R\"x(\n"
                                    "#define NOT\n"
                                    ")x\";\n"
                                    "#include \"h.h\"\n"
                                    "last X";

// '$' marks an immediate in assembler source: a macro right after it
// expands there, while names holding '$' keep their spelling.
const char dollar_source[] = "#define SYS_write 4\n"
                             "  movl $SYS_write, %eax\n"
                             "#define IMM(x) $x\n"
                             "  movl IMM(1), %ebx\n"
                             "foo$bar: L$1 a$SYS_write 1$SYS_write\n";
// Expected output when '$' ends a name. In "$SYS_write" and "a$SYS_write" the name after '$' is a
// macro, so it becomes 4. IMM(1) gives "$1" because the parameter x stands alone after '$'.
// "foo$bar" and "L$1" keep their text, since neither bar nor 1 is a macro. Each #define leaves an
// empty line.
const char dollar_expanded[] = "\n  movl $4, %eax\n"
                               "\n  movl $1, %ebx\n"
                               "foo$bar: L$1 a$4 1$4\n";
// Expected output when '$' is a name character. "$SYS_write" is then a single identifier and is
// not expanded. The body "$x" of IMM no longer contains the parameter x, so IMM(1) gives "$x".
const char dollar_kept[] = "\n  movl $SYS_write, %eax\n"
                           "\n  movl $x, %ebx\n"
                           "foo$bar: L$1 a$SYS_write 1$SYS_write\n";

const praxc_case promise_cases[] = {
  // -undef.
  {"-undef keeps the standard macros a header checks for",
   "praxc",
   {{"iso.h", iso_check}, {"m.c", "#include \"iso.h\"\n__GNUC__ __unix__\n"}},
   {"-E", "-P", "-undef", "-D__GNUC__=4", "m.c"},
   0,
   "4 __unix__\n",
   ""},
  {"-undef keeps __cplusplus",
   "praxcxx",
   {{"iso.h", iso_check}, {"m.cc", "#include \"iso.h\"\n__cplusplus\n"}},
   {"-E", "-P", "-undef", "m.cc"},
   0,
   "201703L\n",
   ""},

  // #ident and #sccs.
  {"#ident and #sccs are written as #ident lines",
   "praxc",
   {{"m.c", ident_text}},
   {"-E", "m.c"},
   0,
   "# 1 \"m.c\"\n#ident \"v1\"\nint a;\n#ident \"s2\"\n\nint b;\n",
   ""},
  {"#ident under -P",
   "praxc",
   {{"m.c", ident_text}},
   {"-E", "-P", "m.c"},
   0,
   "#ident \"v1\"\nint a;\n#ident \"s2\"\n\nint b;\n",
   ""},
  {"#ident among the definitions of -dD",
   "praxc",
   {{"m.c", ident_text}},
   {"-E", "-P", "-undef", "-dD", "m.c"},
   0,
   "#define __STDC__ 1\n#define __STDC_VERSION__ 201710L\n"
   "#define __STDC_UTF_16__ 1\n#define __STDC_UTF_32__ 1\n"
   "#define __STDC_HOSTED__ 1\n"
   "#ident \"v1\"\nint a;\n#ident \"s2\"\n#define X 1\nint b;\n",
   ""},
  {"#ident without a string is an error",
   "praxc",
   {{"m.c", "#ident x\nint a;\n"}},
   {"-E", "-P", "m.c"},
   1,
   "\nint a;\n",
   std::nullopt},

  // Warnings made errors.
  {"-Werror makes #warning an error and fails the run",
   "praxc",
   {{"w.c", "#warning x\nint a;\n"}},
   {"-E", "-P", "-Wcpp", "-Werror", "w.c"},
   1,
   std::nullopt,
   "w.c:1:2: error: #warning x [-Werror=cpp]\n"
   "    1 | #warning x\n"
   "      |  ^~~~~~~\n"
   "praxc: all warnings being treated as errors\n"},
  {"-Werror=cpp alone does too",
   "praxc",
   {{"w.c", "#warning x\nint a;\n"}},
   {"-E", "-P", "-fno-diagnostics-show-caret", "-Werror=cpp", "w.c"},
   1,
   std::nullopt,
   "w.c:1:2: error: #warning x [-Werror=cpp]\n"
   "praxc: some warnings being treated as errors\n"},
  {"a warning not made an error leaves the status 0",
   "praxc",
   {{"w.c", "#warning x\nint a;\n"}},
   {"-E", "-P", "-fno-diagnostics-show-caret", "-Wcpp", "w.c"},
   0,
   "\nint a;\n",
   "w.c:1:2: warning: #warning x [-Wcpp]\n"},
  {"-Werror with JSON diagnostics",
   "praxc",
   {{"w.c", "#warning x\nint a;\n"}},
   {"-E", "-P", "-Wcpp", "-Werror", "-fdiagnostics-format=json", "w.c"},
   1,
   std::nullopt,
   std::nullopt},

  // -fdirectives-only.
  {"-fdirectives-only: directives obeyed, the rest as written",
   "praxcxx",
   {{"m.cc", directives_only_text}, {"h.h", "int h;\n"}},
   {"-E", "-fdirectives-only", "m.cc"},
   0,
   "# 1 \"m.cc\"\n"
   "#define X 1\n"
   "#define F(a) [a]\n"
   "X /* c */  a   F(b)\n"
   "\n"
   "\tkept\t// line\n"
   "\n"
   "\n"
   "\n"
   "/* c */\n"
   "# 9 \"m.cc\"\n"
   "#undef X\n"
   "const char *r = R\"x(\n"
   "#define NOT\n"
   ")x\";\n"
   "# 1 \"h.h\" 1\n"
   "int h;\n"
   "# 14 \"m.cc\" 2\n"
   "last X\n",
   ""},
  {"-fdirectives-only -P",
   "praxcxx",
   {{"m.cc", directives_only_text}, {"h.h", "int h;\n"}},
   {"-E", "-P", "-fdirectives-only", "m.cc"},
   0,
   "#define X 1\n"
   "#define F(a) [a]\n"
   "X /* c */  a   F(b)\n"
   "\n"
   "\tkept\t// line\n"
   "\n"
   "\n"
   "\n"
   "/* c */\n"
   "#undef X\n"
   "const char *r = R\"x(\n"
   "#define NOT\n"
   ")x\";\n"
   "int h;\n"
   "last X\n",
   ""},
  {"-fdirectives-only keeps digit separators and tokens as written",
   "praxcxx",
   {{"m.cc", "a+++b 1'2   'c' /**/x\n"}},
   {"-E", "-P", "-std=c++14", "-fdirectives-only", "m.cc"},
   0,
   "a+++b 1'2   'c' /**/x\n",
   ""},
  {"-fdirectives-only: pragmas go out as their lines, _Pragma as text",
   "praxc",
   {{"m.c", "#pragma omp parallel\n#pragma weak w\n_Pragma(\"x\") y\n"}},
   {"-E", "-P", "-fopenmp", "-fdirectives-only", "m.c"},
   0,
   "#pragma omp parallel\n#pragma weak w\n_Pragma(\"x\") y\n",
   ""},

  {"-fdirectives-only in assembler: a line that is no directive is text",
   "praxc",
   {{"m.S", "# unknown /* c\n d */ x\nnext\n#define Y 1\nY\n"}},
   {"-E", "-x", "assembler-with-cpp", "-fdirectives-only", "m.S"},
   0,
   "# 1 \"m.S\"\n# unknown /* c\n d */ x\nnext\n#define Y 1\nY\n",
   ""},

  // -remap.
  {"-remap reads header.tovra of the search directories",
   "praxc",
   {{"inc/header.tovra", "longname.h short.h\n"},
    {"inc/short.h", "int remapped;\n"},
    {"m.c", "#include <longname.h>\n"}},
   {"-E", "-P", "-remap", "-Iinc", "m.c"},
   0,
   "int remapped;\n",
   ""},
  {"without -remap the remap file is not read",
   "praxc",
   {{"inc/header.tovra", "longname.h short.h\n"},
    {"inc/short.h", "int remapped;\n"},
    {"m.c", "#include <longname.h>\n"}},
   {"-E", "-P", "-fno-diagnostics-show-caret", "-Iinc", "m.c"},
   1,
   "",
   "m.c:1:10: fatal error: longname.h: No such file or directory\n"
   "compilation terminated.\n"},

  // -fdeps-*.
  {"an unknown dependency format is an error",
   "praxcxx",
   {{"m.cc", "int a;\n"}},
   {"-E", "-P", "-fdeps-format=make", "-fdeps-file=m.ddi", "m.cc"},
   1,
   "",
   "praxcxx: error: unrecognized argument to '-fdeps-format=' option: "
   "'make' (the format written is 'p1689r5')\n"},
  {"-fdeps-format= without a file to write",
   "praxcxx",
   {{"m.cc", "int a;\n"}},
   {"-E", "-P", "-fdeps-format=p1689r5", "m.cc"},
   1,
   "",
   "praxcxx: error: '-fdeps-format=' needs '-fdeps-file=' to name the file "
   "the module dependencies go to\n"},
  {"-fdeps-file= without a format",
   "praxcxx",
   {{"m.cc", "int a;\n"}},
   {"-E", "-P", "-fdeps-file=m.ddi", "m.cc"},
   1,
   "",
   "praxcxx: error: '-fdeps-file=' is only meaningful with "
   "'-fdeps-format='\n"},

  // Spacing and lines.
  {"tokens brought together by expansion are kept apart (C++17)",
   "praxcxx",
   {{"m.cc", "#define E(a) a\n"
             "E(x)L\"s\" E(x)1.5 E(1)u8\"t\" E('c')x E(\"s\"_k)y "
             "E(\"s\"_k)1 E(.)E(*) E(x)R\"(r)\"\n"}},
   {"-E", "-P", "m.cc"},
   0,
   "\nx L\"s\" x 1.5 1 u8\"t\" 'c' x \"s\"_k y \"s\"_k 1 . * x R\"(r)\"\n",
   ""},
  {"in C a literal takes no suffix and '.*' is no token",
   "praxc",
   {{"m.c", "#define E(a) a\nE('c')x E(\"s\")y E(.)E(*) E(x)1 E(x).5\n"}},
   {"-E", "-P", "m.c"},
   0,
   "\n'c'x \"s\"y .* x 1 x.5\n",
   ""},
  {"with trigraphs two '?' are kept apart",
   "praxc",
   {{"m.c", "#define E(a) a\nE(?)E(?)E(=)\n"}},
   {"-E", "-P", "-std=c11", "m.c"},
   0,
   "\n? ?=\n",
   ""},
  {"lines after a multi-line raw string keep their numbers",
   "praxcxx",
   {{"m.cc", "const char *s = R\"(a\nb)\";\nint after;\n#line 10\n__LINE__\n"}},
   {"-E", "m.cc"},
   0,
   "# 1 \"m.cc\"\nconst char *s = R\"(a\nb)\";\nint after;\n"
   "# 10 \"m.cc\"\n10\n",
   ""},
  {"a raw string followed by a long gap gives the right marker",
   "praxcxx",
   {{"m.cc", "R\"(1\n2\n3)\"\n\n\n\n\n\n\n\n\n\n\nx __LINE__\n"}},
   {"-E", "m.cc"},
   0,
   "# 1 \"m.cc\"\nR\"(1\n2\n3)\"\n# 14 \"m.cc\"\nx 14\n",
   ""},
  // A raw string pasted to its prefix or suffix is lexed again from its
  // spelling; the lines it spans were counted when it was first read.
  {"a multi-line raw string pasted to its prefix keeps the lines after it",
   "praxcxx",
   {{"m.cc", "#define CAT(a,b) a##b\nconst char *p = CAT(u8, R\"(x\ny)\");\n"
             "int after = __LINE__;\n#error here\n"}},
   {"-E", "-fno-diagnostics-show-caret", "m.cc"},
   1,
   "# 1 \"m.cc\"\n\nconst char *p = u8R\"(x\ny)\";\nint after = 4;\n",
   "m.cc:5:2: error: #error here\n"},
  {"a multi-line raw string pasted to its suffix keeps the lines after it",
   "praxcxx",
   {{"m.cc", "#define CAT(a,b) a##b\nconst char *p = CAT(R\"(x\ny)\", _s);\n"
             "int after = __LINE__;\n#error here\n"}},
   {"-E", "-fno-diagnostics-show-caret", "m.cc"},
   1,
   "# 1 \"m.cc\"\n\nconst char *p = R\"(x\ny)\"_s;\nint after = 4;\n",
   "m.cc:5:2: error: #error here\n"},
  {"two pastes of multi-line raw strings on a line, prefix and suffix",
   "praxcxx",
   {{"m.cc", "#define CAT(a,b) a##b\n"
             "const char *p = CAT(u8, R\"(x\ny)\") CAT(R\"d(a\nb\nc)d\", _s);\n"
             "int after = __LINE__;\n#error here\n"}},
   {"-E", "-fno-diagnostics-show-caret", "m.cc"},
   1,
   "# 1 \"m.cc\"\n\nconst char *p = u8R\"(x\ny)\" R\"d(a\nb\nc)d\"_s;\n"
   "int after = 6;\n",
   "m.cc:7:2: error: #error here\n"},
  {"in C a multi-line raw string pasted to its prefix keeps the lines",
   "praxc",
   {{"m.c", "#define CAT(a,b) a##b\nconst char *p = CAT(u8, R\"(x\ny)\");\n"
            "int after = __LINE__;\n#error here\n"}},
   {"-E", "-fno-diagnostics-show-caret", "m.c"},
   1,
   "# 1 \"m.c\"\n\nconst char *p = u8R\"(x\ny)\";\nint after = 4;\n",
   "m.c:5:2: error: #error here\n"},
  {"in C two raw strings pasted to their prefixes on a line",
   "praxc",
   {{"m.c", "#define CAT(a,b) a##b\n"
            "const char *p = CAT(u8, R\"(x\ny)\") CAT(L, R\"d(a\nb\nc)d\");\n"
            "int after = __LINE__;\n#error here\n"}},
   {"-E", "-fno-diagnostics-show-caret", "m.c"},
   1,
   "# 1 \"m.c\"\n\nconst char *p = u8R\"(x\ny)\" LR\"d(a\nb\nc)d\";\n"
   "int after = 6;\n",
   "m.c:7:2: error: #error here\n"},
  {"in C a raw string takes no suffix: the paste fails, the lines hold",
   "praxc",
   {{"m.c", "#define CAT(a,b) a##b\nconst char *p = CAT(R\"(x\ny)\", _s);\n"
            "int after = __LINE__;\n#error here\n"}},
   {"-E", "-fno-diagnostics-show-caret", "m.c"},
   1,
   "# 1 \"m.c\"\n\nconst char *p = R\"(x\ny)\" _s;\nint after = 4;\n",
   "m.c:2:21: error: pasting \"R\"(x\\x0ay)\"\" and \"_s\" does not give a "
   "valid preprocessing token\n"
   "m.c:5:2: error: #error here\n"},
  {"a multi-line comment pasted under -CC keeps the lines after it",
   "praxc",
   {{"m.c", "#define CAT(a,b) a##b\nCAT(/* x\ny */, z)\n"
            "int after = __LINE__;\n#error here\n"}},
   {"-E", "-CC", "-fno-diagnostics-show-caret", "m.c"},
   1,
   "# 1 \"m.c\"\n\n/* x\ny */ z\nint after = 4;\n",
   "m.c:2:5: error: pasting \"/* x\\x0ay */\" and \"z\" does not give a "
   "valid preprocessing token\n"
   "m.c:5:2: error: #error here\n"},

  // -dU, -Wunused-macros, -dI -C.
  {"-dU: a name tested by defined() is reported as #ifdef reports it",
   "praxc",
   {{"m.c", "#if defined(Y) || defined Z\n#endif\n#ifdef W\n#endif\n"
            "#define D 1\n#if defined D\n#endif\n"}},
   {"-E", "-P", "-dU", "m.c"},
   0,
   "#undef Y\n#undef Z\n\n#undef W\n\n\n#define D 1\n",
   ""},
  {"-Wunused-macros: quiet on predefined and -D macros",
   "praxc",
   {{"m.c", "#define USED 1\n#define UNUSED 2\nUSED\n"}},
   {"-E", "-P", "-fno-diagnostics-show-caret", "-Wunused-macros", "-DCMD",
    "-DCMD2=2", "m.c"},
   0,
   "\n\n1\n",
   "m.c:2:9: warning: macro \"UNUSED\" is not used [-Wunused-macros]\n"},
  {"-dI -C keeps the comments after the operand",
   "praxc",
   {{"h.h", "int h;\n"},
    {"m.c", "#include \"h.h\" /* why */ // and\nint m;\n"}},
   {"-E", "-dI", "-C", "m.c"},
   0,
   "# 1 \"m.c\"\n#include \"h.h\" /* why */ /* and*/\n# 1 \"m.c\"\n"
   "# 1 \"h.h\" 1\n"
   "int h;\n# 2 \"m.c\" 2\nint m;\n",
   ""},

  // Hostile input.
  {"a macro that pops itself while it expands is not expanded again",
   "praxc",
   {{"m.c", "#define X a _Pragma(\"push_macro(\\\"X\\\")\") "
            "_Pragma(\"pop_macro(\\\"X\\\")\") X\nX\nX\n"}},
   {"-E", "-P", "m.c"},
   0,
   "\na X\na X\n",
   ""},
  {"a '#' line cuts assembler macro arguments short with an error",
   "praxc",
   {{"m.S", "#define f(x, y) [x|y]\nf(a,\n# comment line\nb)\nend\n"}},
   {"-E", "-P", "-x", "assembler-with-cpp", "-fno-diagnostics-show-caret",
    "m.S"},
   1,
   std::nullopt,
   "m.S:2:4: error: unterminated argument list invoking macro \"f\"\n"},

  // '$' in names: not in assembler input unless asked for.
  {"assembler input: '$' ends a name, the macro after it expands",
   "praxc",
   {{"m.S", dollar_source}},
   {"-E", "-P", "-x", "assembler-with-cpp", "m.S"},
   0,
   dollar_expanded,
   ""},
  {"assembler input by -lang-asm, as the driver asks for it",
   "praxc",
   {{"m.S", dollar_source}},
   {"-E", "-P", "-lang-asm", "m.S"},
   0,
   dollar_expanded,
   ""},
  {"traditional assembler input",
   "praxc",
   {{"m.S", dollar_source}},
   {"-E", "-P", "-traditional-cpp", "-x", "assembler-with-cpp", "m.S"},
   0,
   dollar_expanded,
   ""},
  {"assembler input: no '$' warning under -pedantic",
   "praxc",
   {{"m.S", dollar_source}},
   {"-E", "-P", "-pedantic", "-x", "assembler-with-cpp", "m.S"},
   0,
   dollar_expanded,
   ""},
  {"assembler input with -fdollars-in-identifiers keeps '$' in names",
   "praxc",
   {{"m.S", dollar_source}},
   {"-E", "-P", "-fdollars-in-identifiers", "-x", "assembler-with-cpp", "m.S"},
   0,
   dollar_kept,
   ""},
  {"C input keeps '$' in names",
   "praxc",
   {{"m.c", dollar_source}},
   {"-E", "-P", "m.c"},
   0,
   dollar_kept,
   ""},
  {"the last -x decides: C after assembler keeps '$' in names",
   "praxc",
   {{"m.c", dollar_source}},
   {"-E", "-P", "-x", "assembler-with-cpp", "-x", "c", "m.c"},
   0,
   dollar_kept,
   ""},
  {"C++ input keeps '$' in names",
   "praxcxx",
   {{"m.cc", dollar_source}},
   {"-E", "-P", "m.cc"},
   0,
   dollar_kept,
   ""},
  {"C input with -fno-dollars-in-identifiers",
   "praxc",
   {{"m.c", dollar_source}},
   {"-E", "-P", "-fno-dollars-in-identifiers", "m.c"},
   0,
   dollar_expanded,
   ""},

  // Pedantic warnings and -fno-ext-numeric-literals.
  {"'$' in a name: no warning by default",
   "praxc",
   {{"m.c", "int a$b;\n"}},
   {"-E", "-P", "m.c"},
   0,
   "int a$b;\n",
   ""},
  {"'$' in a name: a warning with -pedantic",
   "praxc",
   {{"m.c", "int a$b;\n"}},
   {"-E", "-P", "-pedantic", "-fno-diagnostics-show-caret", "m.c"},
   0,
   "int a$b;\n",
   "m.c:1:5: warning: '$' in identifier or number\n"},
  {"'$' in a name: a warning with -Wpedantic",
   "praxc",
   {{"m.c", "int a$b;\n"}},
   {"-E", "-P", "-Wpedantic", "-fno-diagnostics-show-caret", "m.c"},
   0,
   "int a$b;\n",
   "m.c:1:5: warning: '$' in identifier or number\n"},
  {"'$' in a name: an error with -pedantic-errors",
   "praxc",
   {{"m.c", "int a$b;\n"}},
   {"-E", "-P", "-pedantic-errors", "-fno-diagnostics-show-caret", "m.c"},
   1,
   "int a$b;\n",
   "m.c:1:5: error: '$' in identifier or number\n"},
  {"-fno-ext-numeric-literals: 1.0q is a user-defined literal",
   "praxcxx",
   {{"m.cc", "#if 1.0q\n#endif\n"}},
   {"-E", "-P", "-fno-ext-numeric-literals", "-fno-diagnostics-show-caret",
    "m.cc"},
   1,
   "",
   "m.cc:1:5: error: user-defined literal in preprocessor expression\n"},
  {"with the extension 1.0q is a floating constant",
   "praxcxx",
   {{"m.cc", "#if 1.0q\n#endif\n"}},
   {"-E", "-P", "-fext-numeric-literals", "-fno-diagnostics-show-caret",
    "m.cc"},
   1,
   "",
   "m.cc:1:5: error: floating constant in preprocessor expression\n"},
};

// Passes the whole table to the fixture's run_table, so a single test covers every row above.
TEST_F (PraxcTest, CommandLinePromises) { run_table (promise_cases); }

// A run that fails leaves no -o or -MF file behind, whether an error or a
// warning made an error failed it.
TEST_F (PraxcTest, WarningsMadeErrorsLeaveNoOutputFiles)
{
  // #warning gives only a warning until the options below make it an error. The line after it
  // gives the run some output to write.
  write_file ("w.c", "#warning x\nint a;\n");
  // Each option set turns the #warning into an error, either through -Werror or through
  // -Werror=cpp alone. Two of the sets also change the diagnostics format, so that removing the
  // files does not depend on how diagnostics are written.
  const std::vector<std::vector<std::string>> failing = {
    {"-Wcpp", "-Werror"},
    {"-Werror=cpp"},
    {"-Wcpp", "-Werror", "-fdiagnostics-format=sarif-file"},
    {"-Wcpp", "-Werror", "-fdiagnostics-format=json-stderr"},
  };
  // The file checks below assume that no earlier pass left w.i or w.d behind, which holds as long
  // as every pass fails as expected.
  for (const std::vector<std::string> &options : failing)
    {
      // The last option is different in each of the four sets, so it names the failing set.
      SCOPED_TRACE (options.back ());
      // Both -o and -MD are given, so both files would exist if the run succeeded. The options are
      // appended after the input.
      std::vector<std::string> args = {"-E", "w.c", "-o", "w.i", "-MD", "w.d"};
      args.insert (args.end (), options.begin (), options.end ());
      praxc_result r = praxc (args);
      EXPECT_EQ (r.status, 1) << r.err;
      // The preprocessed output must not be left behind after a failed run.
      EXPECT_FALSE (exists ("w.i"));
      // The make rules of -MD must not be left behind either.
      EXPECT_FALSE (exists ("w.d"));
    }
  // A control run without -Werror. It shows that the same arguments do create both files once the
  // warning stays a warning, so their absence above comes from the failure alone.
  praxc_result ok = praxc ({"-E", "w.c", "-o", "w.i", "-MD", "w.d"});
  EXPECT_EQ (ok.status, 0) << ok.err;
  EXPECT_TRUE (exists ("w.i"));
  EXPECT_TRUE (exists ("w.d"));
}

// The module dependencies of the p1689r5 format, with the module a unit
// provides and those (and the header units) it imports.
const char module_unit[] = "export module m;\n"
                           "import n;\n"
                           "import :part;\n"
                           "import \"hu.h\";\n"
                           "int x;\n";

// The exact p1689r5 text expected for module_unit with target m.o. The unit provides m as an
// interface. It requires n, then the partition qualified as m:part, then the header unit as
// ./hu.h. Objects in an array are separated by a "," on its own line.
const char module_json[] = "{\n"
                           "\"rules\": [\n"
                           "{\n"
                           "\"primary-output\": \"m.o\",\n"
                           "\"provides\": [\n"
                           "{\n"
                           "\"logical-name\": \"m\",\n"
                           "\"is-interface\": true\n"
                           "}\n"
                           "],\n"
                           "\"requires\": [\n"
                           "{\n"
                           "\"logical-name\": \"n\"\n"
                           "}\n"
                           ",\n"
                           "{\n"
                           "\"logical-name\": \"m:part\"\n"
                           "}\n"
                           ",\n"
                           "{\n"
                           "\"logical-name\": \"./hu.h\"\n"
                           "}\n"
                           "]\n"
                           "}\n"
                           "],\n"
                           "\"version\": 0,\n"
                           "\"revision\": 0\n"
                           "}\n";

// Compares the dependency document byte for byte, along with the preprocessed text and the -MD
// rule.
TEST_F (PraxcTest, ModuleDependenciesInTheP1689r5Format)
{
  // The unit declares the module m and imports a module, a partition and a header unit, in that
  // order.
  write_file ("m.cc", module_unit);
  // The imported header is written so the header-unit import names an existing file. The output
  // below then shows it as "./hu.h".
  write_file ("hu.h", "int hu;\n");
  // -fdeps-target=m.o is the value that appears as "primary-output". -fmodules-ts with -std=c++20
  // makes the module lines count as such.
  praxc_result r
    = praxcxx ({"-E", "-std=c++20", "-fmodules-ts", "-fdeps-format=p1689r5",
                "-fdeps-file=m.ddi", "-fdeps-target=m.o", "m.cc"});
  EXPECT_EQ (r.status, 0) << r.err;
  // The whole document must match module_json exactly, including the order of entries and the line
  // breaks.
  EXPECT_EQ (read_file ("m.ddi"), module_json);
  // The module lines are written as they read.
  EXPECT_EQ (r.out, "# 1 \"m.cc\"\nexport module m;\nimport n;\n"
                    "import :part;\nimport \"./hu.h\";\nint x;\n");

  // Without module lines the document has its rule and nothing else; it
  // comes with the make rules of -MD as well.
  write_file ("p.cc", "int p;\n");
  // A plain C++ file with no module lines, run with both -fdeps-* and -MD, while -o names p.i.
  praxc_result plain
    = praxcxx ({"-E", "-fdeps-format=p1689r5", "-fdeps-file=p.ddi",
                "-fdeps-target=p.o", "-MD", "p.d", "p.cc", "-o", "p.i"});
  EXPECT_EQ (plain.status, 0) << plain.err;
  // Without module declarations the rule has no "provides" key, yet it still carries an empty
  // "requires" array.
  EXPECT_EQ (read_file ("p.ddi"), "{\n\"rules\": [\n{\n"
                                  "\"primary-output\": \"p.o\",\n"
                                  "\"requires\": [\n]\n}\n],\n"
                                  "\"version\": 0,\n\"revision\": 0\n}\n");
  // The make rule's target is p.o, the same name as -fdeps-target, even though -o names p.i.
  EXPECT_EQ (read_file ("p.d"), "p.o: p.cc\n");

  // A run that fails writes none.
  write_file ("bad.cc", "#error no\n");
  // #error makes this run fail. No -fdeps-target is given.
  praxc_result failed = praxcxx (
    {"-E", "-fdeps-format=p1689r5", "-fdeps-file=bad.ddi", "bad.cc"});
  // A failing run must not leave a dependency document behind, just as with -o and -MF.
  EXPECT_EQ (failed.status, 1);
  EXPECT_FALSE (exists ("bad.ddi"));
}

// What each kind of module unit provides and requires, field by field.
// An implementation unit ("module m;") provides nothing and requires its
// module's interface, which it imports without saying so; partitions of
// either kind, and interface units, provide what they name.  The make
// rules of -MD stay those of the files.
struct module_unit_case
{
  // Names the case in SCOPED_TRACE.
  const char *title;
  // The source written to u.cc.
  const char *text;
  // Extra options, appended after the fixed arguments.
  std::vector<std::string> options;
  const char *provides; // Python repr of the rule's "provides"
  const char *requires; // repr of the logical names it requires
};

// Each row pairs a unit with the Python reprs that eval_json prints. "None" is what
// .get('provides') gives when the key is absent. An implementation unit lists its own module
// first, as in ['m', 'n']. A partition import inside m is qualified as 'm:q'. The global module
// fragment and the attribute leave the dotted name 'a.b' intact. A private fragment adds no
// requirement.
const module_unit_case module_unit_cases[] = {
  {"interface unit",
   "export module m;\nimport n;\n",
   {},
   "[{'logical-name': 'm', 'is-interface': True}]",
   "['n']"},
  {"implementation unit", "module m;\nimport n;\n", {}, "None", "['m', 'n']"},
  {"implementation unit without imports",
   "module m;\nint x;\n",
   {},
   "None",
   "['m']"},
  {"implementation unit importing a partition",
   "module m;\nimport :p;\n",
   {},
   "None",
   "['m', 'm:p']"},
  {"implementation unit after a global module fragment, dotted name",
   "module;\n#define G 1\nmodule a.b [[deprecated]];\nimport n;\n",
   {},
   "None",
   "['a.b', 'n']"},
  {"implementation unit under -fdirectives-only",
   "module m;\nimport n;\n",
   {"-fdirectives-only"},
   "None",
   "['m', 'n']"},
  {"interface partition",
   "export module m:p;\nimport :q;\n",
   {},
   "[{'logical-name': 'm:p', 'is-interface': True}]",
   "['m:q']"},
  {"implementation partition",
   "module m:p;\nimport :q;\n",
   {},
   "[{'logical-name': 'm:p', 'is-interface': False}]",
   "['m:q']"},
  {"interface unit with a private fragment",
   "export module m;\nmodule :private;\n",
   {},
   "[{'logical-name': 'm', 'is-interface': True}]",
   "[]"},
};

// Checks a few fields of each document through Python expressions, then checks one implementation
// unit's document in full.
TEST_F (PraxcTest, ModuleUnitsProvideAndRequire)
{
  // eval_json's results are compared as Python reprs, so the loop cannot run without python3 and
  // the test is skipped.
  if (!have_python ())
    GTEST_SKIP () << "python3 is not installed";
  // Every case rewrites u.cc, u.ddi and u.d, so each check reads only the current case's files.
  for (const module_unit_case &c : module_unit_cases)
    {
      SCOPED_TRACE (c.title);
      write_file ("u.cc", c.text);
      std::vector<std::string> args = {"-E",
                                       "-std=c++20",
                                       "-fmodules-ts",
                                       "-fdeps-format=p1689r5",
                                       "-fdeps-file=u.ddi",
                                       "-fdeps-target=u.o",
                                       "-MD",
                                       "u.d",
                                       "u.cc",
                                       "-o",
                                       "u.ii"};
      // For example, "-fdirectives-only" lands after "-o u.ii".
      args.insert (args.end (), c.options.begin (), c.options.end ());
      // ASSERT stops the test here, because a failed run would leave no u.ddi to evaluate.
      praxc_result r = praxcxx (args);
      ASSERT_EQ (r.status, 0) << r.err;
      // One line per expression below. For the interface unit this gives
      // "1\n'u.o'\n[{'logical-name': 'm', 'is-interface': True}]\n['n']\n(0, 0)\n".
      std::string expected = std::string ("1\n'u.o'\n") + c.provides + "\n"
                             + c.requires + "\n(0, 0)\n";
      // The expressions check, in order, the rule count, primary output, provides, required names,
      // and version and revision.
      EXPECT_EQ (
        eval_json (dir, path ("u.ddi"),
                   {"len(doc['rules'])", "doc['rules'][0]['primary-output']",
                    "doc['rules'][0].get('provides')",
                    "[r['logical-name'] for r in "
                    "doc['rules'][0]['requires']]",
                    "(doc['version'], doc['revision'])"},
                   false),
        expected);
      // Whatever kind of unit it is, the make rule names only the target and the source file.
      EXPECT_EQ (read_file ("u.d"), "u.o: u.cc\n");
    }

  // The whole document of an implementation unit.
  write_file ("impl.cc", "module m;\nimport n;\n");
  // The same kind of unit as the "implementation unit" row. Here the whole text is compared, to
  // show that "provides" is left out entirely.
  praxc_result r = praxcxx (
    {"-E", "-std=c++20", "-fmodules-ts", "-fdeps-format=p1689r5",
     "-fdeps-file=b.ddi", "-fdeps-target=impl.o", "impl.cc", "-o", "impl.i"});
  // The run must succeed before b.ddi is read.
  EXPECT_EQ (r.status, 0) << r.err;
  // Requires lists m, the unit's own module, before the imported n, and there is no "provides"
  // key.
  EXPECT_EQ (read_file ("b.ddi"), "{\n"
                                  "\"rules\": [\n"
                                  "{\n"
                                  "\"primary-output\": \"impl.o\",\n"
                                  "\"requires\": [\n"
                                  "{\n"
                                  "\"logical-name\": \"m\"\n"
                                  "}\n"
                                  ",\n"
                                  "{\n"
                                  "\"logical-name\": \"n\"\n"
                                  "}\n"
                                  "]\n"
                                  "}\n"
                                  "],\n"
                                  "\"version\": 0,\n"
                                  "\"revision\": 0\n"
                                  "}\n");
}

// A header that includes itself twice would make a tree of includes
// exponential in the depth limit: once nested too deep, it is not entered
// again, under the name it was found by or any other (a name that grows
// at each level, a symbolic link), and the run ends after the first
// errors.
TEST_F (PraxcTest, SelfIncludingHeaderEndsAfterTheFirstDepthErrors)
{
  // One way for a header to include itself again.
  struct self_case
  {
    // Names the case in SCOPED_TRACE.
    const char *title;
    // Files written before the run, relative to the test directory.
    std::vector<praxc_input> files;
    const char *first; // what the main file includes
  };
  // Each header includes itself twice. In the last case the first include goes through link.h,
  // which points at linked.h, so the same file is reached under two names.
  const self_case cases[] = {
    {"by its own name",
     {{"self.h", "#include \"self.h\"\n#include \"self.h\"\n"}},
     "self.h"},
    {"by a name one ./ longer at each level",
     {{"dot.h", "#include \"./dot.h\"\n#include \"./dot.h\"\n"}},
     "dot.h"},
    {"by a name one ../d/ longer at each level",
     {{"d/up.h", "#include \"../d/up.h\"\n#include \"../d/up.h\"\n"}},
     "d/up.h"},
    {"through a symbolic link and by its own name",
     {{"linked.h", "#include \"link.h\"\n#include \"linked.h\"\n"}},
     "linked.h"},
  };
  // The link is made once, before the loop. It points at the relative name linked.h and dangles
  // until the last case writes that file. ASSERT ends the test if symbolic links cannot be made
  // here.
  ASSERT_EQ (symlink ("linked.h", path ("link.h").c_str ()), 0);
  for (const self_case &c : cases)
    {
      SCOPED_TRACE (c.title);
      // The headers of the case are written fresh each time. For "d/up.h" the file sits inside d.
      for (const praxc_input &f : c.files)
        write_file (f.name, f.text);
      // The main file includes the case's header and then has a line of its own.
      write_file ("m.c",
                  std::string ("#include \"") + c.first + "\"\nint m;\n");
      // With two includes at each of 50 levels, a tree that was entered in full would have on the
      // order of 2^50 leaves, so only the stop on re-entry lets the run end.
      praxc_result r = praxc ({"-E", "-P", "-fmax-include-depth=50", "m.c"});
      // The depth errors must fail the run.
      EXPECT_EQ (r.status, 1);
      // Counts the "nested depth" errors. Starting each search at at + 1 counts each occurrence
      // once.
      size_t errors = 0;
      for (size_t at = r.err.find ("nested depth"); at != std::string::npos;
           at = r.err.find ("nested depth", at + 1))
        errors++;
      // The two includes of the deepest copy.
      EXPECT_EQ (errors, 2u) << r.err.substr (0, 2000);
      // Under -P the headers add no text, so only the main file's line remains.
      EXPECT_EQ (r.out, "int m;\n");
    }
}

// Every warning on a long logical line joined by backslash-newlines quotes
// its own physical line.
TEST_F (PraxcTest, WarningsOnOneSplicedLineQuoteTheirLines)
{
  // 3000 physical lines joined into a single logical line.
  const int lines = 3000;
  std::string text;
  // Each line is "aN", a space, a backslash, a space and a newline. The space between the
  // backslash and the newline draws the warning, yet the lines are still spliced.
  for (int i = 0; i < lines; i++)
    text += "a" + std::to_string (i) + " \\ \n";
  // "end" closes the logical line with a real newline.
  text += "end\n";
  // Written into the test directory as s.c.
  write_file ("s.c", text);
  // Only warnings are expected, so the run succeeds.
  praxc_result r = praxc ({"-E", "-P", "s.c"});
  EXPECT_EQ (r.status, 0);
  // Each search starts where the previous one matched, so the warnings must appear in line order.
  size_t at = 0;
  for (int i = 0; i < lines; i++)
    {
      // The physical line number, counted from 1.
      std::string line = std::to_string (i + 1);
      // The name at the start of that line, such as "a0".
      std::string name = "a" + std::to_string (i);
      // The column is the backslash's. For i = 0, "a0" has 2 characters, so 'a', '0' and the space
      // take columns 1 to 3 and the backslash is column 4.
      std::string head
        = "s.c:" + line + ":" + std::to_string (name.size () + 2)
          + ": warning: backslash and newline separated by space\n";
      // The quote shows that physical line's own text after the line number. It ends at the
      // backslash, and the space before the newline is not expected.
      std::string quote = line + " | " + name + " \\\n";
      // The header is found first and the quote is searched for after it, so each quote belongs to
      // its own warning.
      at = r.err.find (head, at);
      ASSERT_NE (at, std::string::npos) << head;
      at = r.err.find (quote, at);
      // A quote taken from another physical line would fail here, naming the line.
      ASSERT_NE (at, std::string::npos) << "line " << line;
    }
}

// The driver's -E runs praxc with the options as given and fails with it.
struct driven_case
{
  // Names the case in SCOPED_TRACE.
  const char *title;
  // Files written before the run.
  std::vector<praxc_input> inputs;
  // Options and input, appended after "-B children -E -P".
  std::vector<std::string> args;
  // The exit status pellar must return.
  int status;
  // Compared only when the status is 0.
  std::string out;
};

// Repeats the promises above through the driver. The .sx suffix, like .S, makes '$' end a name.
// For -Werror only the status is checked.
const driven_case driven_cases[] = {
  {"-undef",
   {{"iso.h", iso_check}, {"m.c", "#include \"iso.h\"\n__GNUC__\n"}},
   {"-undef", "-D__GNUC__=4", "m.c"},
   0,
   "4\n"},
  {"#ident",
   {{"m.c", ident_text}},
   {"m.c"},
   0,
   "#ident \"v1\"\nint a;\n#ident \"s2\"\n\nint b;\n"},
  {"-Werror",
   {{"w.c", "#warning x\nint a;\n"}},
   {"-Wcpp", "-Werror", "w.c"},
   1,
   ""},
  {"-fdirectives-only",
   {{"m.c", "#define X 1\nX /* c */  a   b\n"}},
   {"-fdirectives-only", "m.c"},
   0,
   "#define X 1\nX /* c */  a   b\n"},
  {"-remap",
   {{"inc/header.tovra", "longname.h short.h\n"},
    {"inc/short.h", "int remapped;\n"},
    {"m.c", "#include <longname.h>\n"}},
   {"-remap", "-Iinc", "m.c"},
   0,
   "int remapped;\n"},
  {"-dU",
   {{"m.c", "#if defined(Y)\n#endif\n"}},
   {"-dU", "m.c"},
   0,
   "#undef Y\n"},
  {".S: '$' ends a name",
   {{"m.S", dollar_source}},
   {"m.S"},
   0,
   dollar_expanded},
  {".sx: '$' ends a name",
   {{"m.sx", dollar_source}},
   {"m.sx"},
   0,
   dollar_expanded},
  {".S with -fdollars-in-identifiers",
   {{"m.S", dollar_source}},
   {"-fdollars-in-identifiers", "m.S"},
   0,
   dollar_kept},
  {".c: '$' in names", {{"m.c", dollar_source}}, {"m.c"}, 0, dollar_kept},
};

// Runs pellar -E over the driven cases, then over the module dependencies and a failing run with
// -o.
TEST_F (PraxcTest, PellarEPassesThePromisesOn)
{
  // Passed with -B on every run, so pellar is pointed at the programs in this directory.
  std::string children = children_dir ();
  for (const driven_case &c : driven_cases)
    {
      // Names the case in SCOPED_TRACE.
      SCOPED_TRACE (c.title);
      // Files with the same names are overwritten from case to case.
      for (const praxc_input &f : c.inputs)
        write_file (f.name, f.text);
      std::vector<std::string> args = {"-B", children, "-E", "-P"};
      args.insert (args.end (), c.args.begin (), c.args.end ());
      // The same run helper as above, pointed at the pellar program.
      praxc_result r = run (program ("pellar"), args);
      // The status must match praxc's own, including 1 when a warning is made an error.
      EXPECT_EQ (r.status, c.status) << r.err;
      // A failing run's output is not compared.
      if (c.status == 0)
        {
          EXPECT_EQ (r.out, c.out);
        }
    }

  // The module dependencies, and -o left out when the run fails.
  write_file ("m.cc", module_unit);
  // m.cc is rewritten with module_unit, since earlier cases left other text in files of the same
  // name.
  write_file ("hu.h", "int hu;\n");
  // The same options as the praxcxx run above, given to pellar, with -o added.
  praxc_result deps = run (program ("pellar"),
                           {"-B", children, "-E", "-std=c++20", "-fmodules-ts",
                            "-fdeps-format=p1689r5", "-fdeps-file=m.ddi",
                            "-fdeps-target=m.o", "m.cc", "-o", "m.ii"});
  // The run must succeed, and its document must match the one praxcxx writes directly.
  EXPECT_EQ (deps.status, 0) << deps.err;
  EXPECT_EQ (read_file ("m.ddi"), module_json);
  // w.c here is the file written by the "-Werror" row of driven_cases earlier in this test, so
  // that row must come first.
  praxc_result failed
    = run (program ("pellar"),
           {"-B", children, "-E", "-Wcpp", "-Werror", "w.c", "-o", "w.i"});
  // The -Werror failure must reach pellar's own exit status.
  EXPECT_EQ (failed.status, 1);
  // Even through the driver, a failed run leaves no -o file.
  EXPECT_FALSE (exists ("w.i"));
}

} // namespace
