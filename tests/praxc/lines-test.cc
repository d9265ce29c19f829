// praxc's text read by clang: each error clang reports on the text, and
// each "In file included from" line, names the file and line it names on
// the source itself, for the shapes that put text away from its own line
// (empty macro calls spread over lines, the include lines kept by -dI).
#include "praxc-fixture.h"

#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The places clang's diagnostics name: "error FILE:LINE" and "warning
// FILE:LINE" for each diagnostic, "included FILE:LINE" for each line of an
// include chain.  A set, since clang reading the text of -dI runs the
// #include lines it holds again and reports the same places twice.
std::set<std::string>
places_in (const std::string &diagnostics)
{
  static const std::regex included (
    R"(^(?:In file included from|\s+from) ([^:]+):(\d+)[:,]$)");
  static const std::regex reported (
    R"(^([^:\s]+):(\d+):\d+: (error|warning): )");
  auto file = [] (std::string name) {
    return name.compare (0, 2, "./") == 0 ? name.substr (2) : name;
  };
  std::set<std::string> places;
  std::istringstream in (diagnostics);
  std::string line;
  std::smatch m;
  while (std::getline (in, line))
    if (std::regex_match (line, m, included))
      places.insert ("included " + file (m[1]) + ":" + m[2].str ());
    else if (std::regex_search (line, m, reported))
      places.insert (m[3].str () + " " + file (m[1]) + ":" + m[2].str ());
  return places;
}

// One case: the files, praxc's options besides -E, the search options
// that praxc and clang both take, and the main file.
struct lines_case
{
  const char *title;
  std::vector<praxc_input> inputs;
  std::vector<std::string> options;
  std::vector<std::string> search;
  const char *main;
  // Also run in traditional mode, which writes whole lines of text.
  bool traditional_too = false;
  // Warnings count too (clang runs without -w).
  bool warnings = false;
};

const char header_with_error[] = "int fb(void) { return undeclared_b; }\n";

const lines_case kEmptyCallCases[] = {
  {"spanning two lines, tokens after it",
   {{"m.c", "#define E(a, b)\nint x;\n  E(1,\n2) int y = undeclared_y;\n"}},
   {},
   {},
   "m.c",
   true},
  {"spanning three lines, then another line",
   {{"m.c", "#define E(a, b)\nint x;\nE(1,\n2\n) int y = undeclared_y;\n"
            "int z = undeclared_z;\n"}},
   {},
   {},
   "m.c",
   true},
  {"spanning two lines, nothing after it",
   {{"m.c", "#define E(a, b)\n  E(1,\n2)\nint y = undeclared_y;\n"}},
   {},
   {},
   "m.c"},
  {"followed by a call of another macro",
   {{"m.c", "#define E(a, b)\n#define F(a) a\n  E(1,\n2) F(int) y = "
            "undeclared_y;\n"}},
   {},
   {},
   "m.c"},
  {"nested in the argument of a macro that expands to it",
   {{"m.c", "#define E(a, b)\n#define G(a) a\n  G(E(1,\n2)) int y = "
            "undeclared_y;\n"}},
   {},
   {},
   "m.c",
   true},
  {"nested in the argument of another empty call",
   {{"m.c", "#define E(a, b)\n#define G(a)\n  G(E(1,\n2)\n) int y = "
            "undeclared_y;\n"}},
   {},
   {},
   "m.c"},
  {"its name alone on the line, the arguments on the next ones",
   {{"m.c", "#define E(a, b)\n  E\n(1,\n2) int y = undeclared_y;\n"}},
   {},
   {},
   "m.c"},
  {"reached through an object-like macro",
   {{"m.c",
     "#define E(a, b)\n#define O E\n  O(1,\n2) int y = undeclared_y;\n"}},
   {},
   {},
   "m.c"},
  {"two in a row",
   {{"m.c", "#define E(a, b)\nE(1,\n2) E(3,\n4) int y = undeclared_y;\n"}},
   {},
   {},
   "m.c",
   true},
  {"spanning more lines than are kept blank",
   {{"m.c", "#define E(a, b)\nE(1,\n\n\n\n\n\n\n\n\n\n\n\n2) int y = "
            "undeclared_y;\nint z = undeclared_z;\n"}},
   {},
   {},
   "m.c"},
  {"a comment kept after it",
   {{"m.c", "#define E(a, b)\nE(1, /* a\n */ 2) /* b */ int y = "
            "undeclared_y;\n"}},
   {"-C"},
   {},
   "m.c"},
  {"macros used in the line reported (-dU)",
   {{"m.c", "#define E(a, b)\n#define U undeclared_u\n  E(U,\n2) int y = "
            "U;\nint z = undeclared_z;\n"}},
   {"-dU"},
   {},
   "m.c"},
  {"not at the start of its line: the line keeps its text",
   {{"m.c", "#define E(a, b)\nint q = undeclared_q; E(1,\n2) int y;\n"
            "int z = undeclared_z;\n"}},
   {},
   {},
   "m.c",
   true},
  {"in a header",
   {{"m.c", "int m;\n#include \"h.h\"\nint x = undeclared_x;\n"},
    {"h.h", "#define E(a, b)\n  E(1,\n2) int y = undeclared_y;\n"}},
   {},
   {},
   "m.c",
   true},
  {"in a system header",
   {{"m.c", "int m;\n#include <h.h>\nint x = undeclared_x;\n"},
    {"sys/h.h", "#define E(a, b)\n  E(1,\n2) int y = undeclared_y;\n"}},
   {},
   {"-isystem", "sys"},
   "m.c"},
  // Traditional mode writes whole lines of text: a directive among the
  // arguments of the call.
  {"traditional: a directive among the arguments",
   {{"m.c", "#define E(a, b)\n  E(1,\n#define Q 1\n2) int y = undeclared_y;\n"
            "int z = undeclared_z;\n"}},
   {"-traditional-cpp"},
   {},
   "m.c"},
};

const lines_case kIncludeLineCases[] = {
  {"on the first line",
   {{"m.c", "#include \"b.h\"\nint x = undeclared_x;\n"},
    {"b.h", header_with_error}},
   {"-dI"},
   {},
   "m.c"},
  {"right after a line of text",
   {{"m.c", "int a;\n#include \"b.h\"\nint x = undeclared_x;\n"},
    {"b.h", header_with_error}},
   {"-dI"},
   {},
   "m.c"},
  {"after a definition and a blank line",
   {{"m.c", "int a;\n#define X\n\n#include \"b.h\"\nint x = undeclared_x;\n"},
    {"b.h", header_with_error}},
   {"-dI"},
   {},
   "m.c"},
  {"after several blank lines",
   {{"m.c", "int a;\n\n\n\n\n#include \"b.h\"\nint x = undeclared_x;\n"},
    {"b.h", header_with_error}},
   {"-dI"},
   {},
   "m.c"},
  {"after more blank lines than are kept",
   {{"m.c", "int a;\n\n\n\n\n\n\n\n\n\n\n\n\n#include \"b.h\"\n"
            "int x = undeclared_x;\n"},
    {"b.h", header_with_error}},
   {"-dI"},
   {},
   "m.c"},
  {"nested",
   {{"m.c", "int a;\n\n#include \"b.h\"\nint x = undeclared_x;\n"},
    {"b.h", "int b1;\n\n#include \"c.h\"\nint b2 = undeclared_b2;\n"},
    {"c.h", "int c = undeclared_c;\n"}},
   {"-dI"},
   {},
   "m.c"},
  {"a guarded header included three times",
   {{"m.c", "#include \"g.h\"\n#include \"g.h\"\n\n#include \"g.h\"\n"
            "int x = undeclared_x;\n"},
    {"g.h", "#ifndef G_H\n#define G_H\nint fg(void) { return undeclared_g; "
            "}\n#endif\n"}},
   {"-dI"},
   {},
   "m.c"},
  {"#pragma once",
   {{"m.c", "#include \"o.h\"\n#include \"o.h\"\nint x = undeclared_x;\n"},
    {"o.h", "#pragma once\nint fo(void) { return undeclared_o; }\n"}},
   {"-dI"},
   {},
   "m.c"},
  {"#import twice",
   {{"m.c", "int a;\n#import \"b.h\"\n#import \"b.h\"\nint x = "
            "undeclared_x;\n"},
    {"b.h", header_with_error}},
   {"-dI"},
   {},
   "m.c"},
  {"#include_next",
   {{"m.c", "int a;\n#include <n.h>\nint x = undeclared_x;\n"},
    {"d1/n.h", "int n1;\n\n#include_next <n.h>\nint n1e = undeclared_n1;\n"},
    {"d2/n.h", "int n2 = undeclared_n2;\n"}},
   {"-dI"},
   {"-Id1", "-Id2"},
   "m.c"},
  {"in system headers",
   {{"m.c", "int a;\n\n#include <s.h>\nint x = undeclared_x;\n"},
    {"sys/s.h", "int s1;\n\n#include <t.h>\nint s2 = undeclared_s;\n"},
    {"sys/t.h", "int t = undeclared_t;\n"}},
   {"-dI"},
   {"-isystem", "sys"},
   "m.c"},
  {"a computed include",
   {{"m.c", "#define H \"b.h\"\n\n#include H\nint x = undeclared_x;\n"},
    {"b.h", header_with_error}},
   {"-dI"},
   {},
   "m.c"},
  {"comments kept after the operand",
   {{"m.c", "int a;\n#include \"b.h\" /* why */\nint x = undeclared_x;\n"},
    {"b.h", header_with_error}},
   {"-dI", "-C"},
   {},
   "m.c"},
  {"with the definitions",
   {{"m.c", "int a;\n#define X\n#include \"b.h\"\nint x = undeclared_x;\n"},
    {"b.h", header_with_error}},
   {"-dI", "-dD"},
   {},
   "m.c"},
  {"traditional mode",
   {{"m.c", "int a;\n#define X\n\n#include \"b.h\"\nint x = undeclared_x;\n"},
    {"b.h", header_with_error}},
   {"-dI", "-traditional-cpp"},
   {},
   "m.c"},
  {"directives only",
   {{"m.c", "int a;\n#define X\n\n#include \"b.h\"\nint x = undeclared_x;\n"},
    {"b.h", header_with_error}},
   {"-dI", "-fdirectives-only"},
   {},
   "m.c"},
};

// An #include whose header name stands on a later line than its '#': the
// file is entered from the header name's line.  A comment spread over
// lines after the name does not move it.
const lines_case kContinuedIncludeCases[] = {
  {"continued after the directive's name",
   {{"m.c", "int x;\n#include \\\n  \"b.h\"\n#include \"c.h\" /* a\n b */\n"
            "int y = undeclared_y;\n"},
    {"b.h", header_with_error},
    {"c.h", "int fc(void) { return undeclared_c; }\n"}},
   {},
   {},
   "m.c"},
  {"continued after the directive's name (-dI)",
   {{"m.c", "int x;\n#include \\\n  \"b.h\"\n#include \"c.h\" /* a\n b */\n"
            "int y = undeclared_y;\n"},
    {"b.h", header_with_error},
    {"c.h", "int fc(void) { return undeclared_c; }\n"}},
   {"-dI"},
   {},
   "m.c"},
  {"continued after the '#' (-dI, comments kept)",
   {{"m.c",
     "int x;\n# \\\ninclude \"b.h\" /* a\n b */\nint y = undeclared_y;\n"},
    {"b.h", header_with_error}},
   {"-dI", "-C"},
   {},
   "m.c"},
  {"continued over more lines than are kept blank",
   {{"m.c",
     "int x;\n#include \\\n\\\n\\\n\\\n\\\n\\\n\\\n\\\n\\\n\\\n  \"b.h\"\n"
     "int y = undeclared_y;\n"},
    {"b.h", header_with_error}},
   {},
   {},
   "m.c"},
  {"in a system header, directives only",
   {{"m.c", "int a;\n#include <s.h>\nint x = undeclared_x;\n"},
    {"sys/s.h", "int s1;\n#include \\\n  <t.h>\nint s2 = undeclared_s;\n"},
    {"sys/t.h", "int t = undeclared_t;\n"}},
   {"-dI", "-fdirectives-only"},
   {"-isystem", "sys"},
   "m.c"},
};

// Lines written for the macros a source line uses (-dU) come before the
// rest of that line.  When the line has no rest, what comes next keeps its
// own line, also in another file and in traditional mode.
const lines_case kUsedMacroCases[] = {
  {"an empty call over lines, then a header read again",
   {{"m.c", "#include \"u.h\"\n#define E(...)\n#define O E\n#define OO O\n"
            "int a;\n#include <s.h>\nOO(OO(a0, z)\nx,\nE(a0,\na2, z)\na9,\n"
            "E(a0, z))\n#include <s.h>\nint y = undeclared_m;\n"},
    {"sys/s.h", "#define E(...)\n#define O E\n#define OO O\n#define ID(x) x\n"
                "int e6 = undeclared_6;\n"},
    {"u.h", "#define E(...)\n#define O E\n#define OO O\n#define ID(x) x\n"
            "int e6 = undeclared_6;\n"}},
   {"-dU"},
   {"-isystem", "sys"},
   "m.c"},
  {"an empty macro last on its line",
   {{"m.c", "#define E\nint q; E\nint z = undeclared_z;\n"}},
   {"-dU"},
   {},
   "m.c",
   true},
  {"an empty macro alone on its line before an #include",
   {{"m.c", "#define E\nE\n#include \"h.h\"\nint z = undeclared_z;\n"},
    {"h.h", "int h = undeclared_h;\n"}},
   {"-dU"},
   {},
   "m.c",
   true},
  {"an empty macro last in a header",
   {{"m.c", "int a;\n#include \"h.h\"\nint z = undeclared_z;\n"},
    {"h.h", "#define E\nint h = undeclared_h; E\n"}},
   {"-dU"},
   {},
   "m.c",
   true},
  {"an empty macro before a directive that tests one",
   {{"m.c", "#define E\nint u = 1; E\n#if defined E\nint z = undeclared_z;\n"
            "#endif\n"}},
   {"-dU"},
   {},
   "m.c",
   true},
};

// _Pragma in a macro call spread over lines: the pragma's line is the
// call's first line, as for the tokens around it.  The pragmas warn about
// an unknown warning option where clang meets them.
const lines_case kPragmaOperatorCases[] = {
  {"in a statement expression",
   {{"m.c",
     "#define P(x) ({ _Pragma(\"clang diagnostic push\") "
     "_Pragma(\"clang diagnostic ignored \\\"-Wbogus-p\\\"\") x; "
     "_Pragma(\"clang diagnostic pop\") })\nint f(int v)\n{\n"
     "  int a = P(v +\n            1);\n  return a + undeclared_a;\n}\n"}},
   {},
   {},
   "m.c",
   false,
   true},
  {"wrapped around statements by a macro another macro calls",
   {{"m.c",
     "#define IGNORE(statements) _Pragma(\"clang diagnostic push\") "
     "_Pragma(\"clang diagnostic ignored \\\"-Wbogus-i\\\"\") "
     "statements _Pragma(\"clang diagnostic pop\")\n"
     "#define SET(h, v) __extension__({ IGNORE(int t = (v);) t + (h); "
     "})\nint f(int v)\n{\n  int r = SET(v,\n              v + 1);\n"
     "  r += SET(v, 2) + SET(3,\n 4);\n  return r + undeclared_r;\n}\n"}},
   {},
   {},
   "m.c",
   false,
   true},
  {"around a call's arguments, after its text",
   {{"m.c", "#define Q(x) x _Pragma(\"clang diagnostic ignored "
            "\\\"-Wbogus-q\\\"\")\nint a = Q(1\n+ 2); int c = undeclared_c;\n"
            "int d = undeclared_d;\n"}},
   {},
   {},
   "m.c",
   false,
   true},
  {"the operator itself spread over lines",
   {{"m.c", "int a;\n_Pragma(\n\"clang diagnostic ignored \\\"-Wbogus-o\\\"\") "
            "int b = undeclared_b;\nint c = undeclared_c;\n"}},
   {},
   {},
   "m.c",
   false,
   true},
};

class PraxcLinesTest : public PraxcTest
{
protected:
  // The places clang reports on FILE, read as C with the case's search
  // options.
  std::set<std::string>
  clang_places (const lines_case &c, const std::string &file)
  {
    std::string command = std::string ("clang -fsyntax-only ")
                          + (c.warnings ? "" : "-w ")
                          + "-fno-caret-diagnostics -x c";
    for (const std::string &s : c.search)
      command += " '" + s + "'";
    praxc_result r = run ("/bin/sh", {"-c", command + " '" + file + "'"});
    return places_in (r.err);
  }

  void
  check (const lines_case *cases, size_t count)
  {
    if (system ("clang --version >/dev/null 2>&1") != 0)
      GTEST_SKIP () << "clang is not installed";
    for (size_t i = 0; i < count; i++)
      {
        const lines_case &c = cases[i];
        SCOPED_TRACE (c.title);
        for (const praxc_input &f : c.inputs)
          write_file (f.name, f.text);
        std::set<std::string> source = clang_places (c, c.main);
        EXPECT_FALSE (source.empty ());
        for (bool traditional : {false, true})
          {
            if (traditional && !c.traditional_too)
              continue;
            SCOPED_TRACE (traditional ? "traditional mode" : "");
            std::vector<std::string> args = {"-E", "-o", "text.i"};
            if (traditional)
              args.push_back ("-traditional-cpp");
            args.insert (args.end (), c.options.begin (), c.options.end ());
            args.insert (args.end (), c.search.begin (), c.search.end ());
            args.push_back (c.main);
            praxc_result r = praxc (args);
            ASSERT_EQ (r.status, 0) << r.err;
            EXPECT_EQ (clang_places (c, "text.i"), source)
              << read_file ("text.i");
          }
      }
  }
};

// An empty macro call that begins a line and spans lines writes nothing
// for its first line: what follows it on its last line goes on that line.
TEST_F (PraxcLinesTest, TextAfterAnEmptyCallOverLinesKeepsItsLine)
{
  check (kEmptyCallCases, std::size (kEmptyCallCases));
}

// Under -dI the #include line takes the directive's line: the header is
// still entered from that line, not from the one after it.
TEST_F (PraxcLinesTest, HeaderEnteredUnderDIKeepsItsIncludeLine)
{
  check (kIncludeLineCases, std::size (kIncludeLineCases));
}

// An #include continued onto the next lines enters the file from the
// line of its header name, with or without -dI.
TEST_F (PraxcLinesTest, ContinuedIncludeEntersItsFileFromTheHeaderNameLine)
{
  check (kContinuedIncludeCases, std::size (kContinuedIncludeCases));
}

// What follows lines written for the macros a line uses (-dU) keeps its
// line, in the same file and in the next.
TEST_F (PraxcLinesTest, TextAfterUsedMacroLinesKeepsItsLine)
{
  check (kUsedMacroCases, std::size (kUsedMacroCases));
}

// The pragmas of _Pragma in a call spread over lines go on its first line.
TEST_F (PraxcLinesTest, PragmaOperatorInACallOverLinesKeepsTheCallsLine)
{
  check (kPragmaOperatorCases, std::size (kPragmaOperatorCases));
}

} // namespace
