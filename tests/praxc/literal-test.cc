// praxc end to end on literals: raw strings keep the spelling of their
// lines, wide and UTF-16/32 character constants are read in the target's
// byte order, multi-character wide constants are errors from C++23 on, and
// a bidirectional control left open at the end of a name is reported just
// after it, in the same column by every diagnostic format.
#include "praxc-fixture.h"

#include <algorithm>

namespace
{

// A raw string whose lines end in a backslash followed by white space
// keeps that white space as written; the line after it is still counted.
praxc_case
raw_case (const char *title, const char *body, std::vector<std::string> args)
{
  std::string text = std::string ("const char *s = R\"d(") + body + ")d\";\n";
  std::string printed = text + "int l = __LINE__;\n";
  int lines = 2;
  for (const char *p = body; *p; p++)
    lines += *p == '\n';
  std::string out = text + "int l = " + std::to_string (lines) + ";\n";
  args.insert (args.end (), {"-E", "-P", "r.cc"});
  return {title, "praxcxx", {{"r.cc", printed}}, args, 0, out, ""};
}

const praxc_case raw_string_cases[] = {
  raw_case ("a backslash and two blanks", "a \\  \nb", {}),
  raw_case ("a backslash and two tabs", "a \\\t\t\nb", {}),
  raw_case ("a backslash, blanks, tabs and a form feed",
            "a \\ \t \f\t\nb \\\t \nc", {}),
  raw_case ("a backslash and its line end alone", "a \\\nb", {}),
  raw_case ("-trigraphs: ?\?/ and blanks",
            "a ?\?/  \nb ?\?/\t\nc ?\?=", {"-trigraphs"}),
  raw_case ("without -trigraphs: ?\?/ and blanks", "a ?\?/  \nb", {}),
  raw_case ("the closing delimiter after a splice with blanks", "a\\ \t\n", {}),
  {"a carriage return ends the line after the blanks",
   "praxcxx",
   {{"r.cc", "const char *s = R\"(a\\ \t\r\nb)\";\nint l = __LINE__;\n"}},
   {"-E", "-P", "r.cc"},
   0,
   "const char *s = R\"(a\\ \t\nb)\";\nint l = 3;\n",
   ""},
  {"C with raw strings",
   "praxc",
   {{"r.c", "const char *s = R\"(a\\  \nb)\";\nint l = __LINE__;\n"}},
   {"-E", "-P", "-std=ormel17", "r.c"},
   0,
   "const char *s = R\"(a\\  \nb)\";\nint l = 3;\n",
   ""},
  {"a raw string in a macro definition",
   "praxcxx",
   {{"r.cc", "#define S R\"(a\\ \t\nb)\"\nconst char *s = S;\n"}},
   {"-E", "-P", "r.cc"},
   0,
   "\n\nconst char *s = R\"(a\\ \t\nb)\";\n",
   ""},
  // Outside a raw string the splice is made and reported.
  {"a backslash and blanks outside a raw string",
   "praxc",
   {{"s.c", "int a; \\  \nint b;\n"}},
   {"-E", "-P", "s.c"},
   0,
   "int a; int b;\n",
   "s.c:1:8: warning: backslash and newline separated by space\n"
   "    1 | int a; \\\n"
   "      |        ^\n"},
};

TEST_F (PraxcTest, RawStringsKeepTheirSpelling)
{
  run_table (raw_string_cases);
}

// Each constant compared with the value the target reads: the wide
// converter gives the code units of the wide charset, u and U those of
// UTF-16LE and UTF-32LE, and numeric escapes the value itself; a charset of
// the other byte order is read swapped, as the target would read it.
praxc_case
wide_case (const char *title, const char *program, const char *wide_x,
           const char *wide_e, std::vector<std::string> args)
{
  std::string text = std::string ("#if L'x' == ") + wide_x
                     + " && L'\\xe9' == 0xe9 && L'\xc3\xa9' == " + wide_e
                     + "\n"
                       "wide\n"
                       "#endif\n"
                       "#if u'x' == 0x78 && u'\\x78' == 0x78 "
                       "&& u'\xe2\x82\xac' == 0x20ac\n"
                       "utf16\n"
                       "#endif\n"
                       "#if U'x' == 0x78 && U'\\x78' == 0x78 "
                       "&& U'\xf0\x9f\x98\x82' == 0x1f602\n"
                       "utf32\n"
                       "#endif\n";
  args.insert (args.end (), {"-E", "-P", "w.c"});
  return {title, program, {{"w.c", text}},
          args,  0,       "\nwide\n\n\nutf16\n\n\nutf32\n",
          ""};
}

const praxc_case wide_cases[] = {
  wide_case ("C, no wide charset given", "praxc", "0x78", "0xe9", {}),
  wide_case ("C, UTF-32LE", "praxc", "0x78", "0xe9",
             {"-fwide-exec-charset=UTF-32LE"}),
  wide_case ("C, UTF-32BE", "praxc", "0x78000000", "0xe9000000",
             {"-fwide-exec-charset=UTF-32BE"}),
  wide_case ("C, UCS-4LE through iconv", "praxc", "0x78", "0xe9",
             {"-fwide-exec-charset=UCS-4LE"}),
  wide_case ("C, narrow charset ISO-8859-1", "praxc", "0x78", "0xe9",
             {"-fexec-charset=ISO-8859-1"}),
  wide_case ("C++, no wide charset given", "praxcxx", "0x78", "0xe9", {}),
  wide_case ("C++23, UTF-32LE", "praxcxx", "0x78", "0xe9",
             {"-std=c++23", "-fwide-exec-charset=UTF-32LE"}),
  wide_case ("C++, UTF-32BE with narrow ISO-8859-1", "praxcxx", "0x78000000",
             "0xe9000000",
             {"-fwide-exec-charset=UTF-32BE", "-fexec-charset=ISO-8859-1"}),
};

TEST_F (PraxcTest, WideConstantsInTheTargetsByteOrder)
{
  run_table (wide_cases);
}

// L'ab': an error from C++23 on (ISO and extended dialects), a warning
// before and in C.
const char lab[] = "#if L'ab' == L'b'\nyes\n#endif\n";

praxc_case
lab_case (const char *title, const char *program, const char *std, int status,
          const char *kind)
{
  return {title,
          program,
          {{"lab.cc", lab}},
          {"-E", "-P", std, "lab.cc"},
          status,
          "\nyes\n",
          std::string ("lab.cc:1:5: ") + kind
            + ": multi-character literal cannot have an encoding prefix\n"
              "    1 | #if L'ab' == L'b'\n"
              "      |     ^~~~~\n"};
}

const praxc_case multichar_cases[] = {
  lab_case ("C++23", "praxcxx", "-std=c++23", 1, "error"),
  lab_case ("extended C++23", "praxcxx", "-std=ormel++23", 1, "error"),
  lab_case ("C++26", "praxcxx", "-std=c++26", 1, "error"),
  lab_case ("extended C++26", "praxcxx", "-std=ormel++26", 1, "error"),
  lab_case ("C++20", "praxcxx", "-std=c++20", 0, "warning"),
  lab_case ("extended C++20", "praxcxx", "-std=ormel++20", 0, "warning"),
  lab_case ("C23", "praxc", "-std=c23", 0, "warning"),
};

TEST_F (PraxcTest, WideMultiCharacterConstants) { run_table (multichar_cases); }

// A right-to-left override left open at the end of a name: in a
// declaration, in #define and in a #warning line.  C++23 takes the control
// into the name as well (refused only under -pedantic), through its own
// identifier rules.  The structured formats are run on the C inputs only.
struct bidi_input
{
  const char *title;
  const char *program;
  std::vector<std::string> std;
  const char *line;
  bool structured;
};

const bidi_input bidi_inputs[] = {
  {"a name", "praxc", {}, "int x\xe2\x80\xae = 1;", true},
  {"a name in #define", "praxc", {}, "#define A \xe2\x80\xae", true},
  {"a name in #warning", "praxc", {}, "#warning c \xe2\x80\xae d", true},
  {"C++23, a name", "praxcxx", {"-std=c++23"}, "int x\xe2\x80\xae = 1;", false},
  {"C++23, a name in #define",
   "praxcxx",
   {"-std=c++23"},
   "#define A \xe2\x80\xae",
   false},
};

const char unpaired[]
  = "unpaired UTF-8 bidirectional control character detected";

// The text shows the caret just after the control, under the display
// column the location text gives; JSON gives the same column, and SARIF's
// region starts there and ends one column later.
TEST_F (PraxcTest, BidiContextEndsAfterTheControlInEveryFormat)
{
  for (const bidi_input &in : bidi_inputs)
    {
      SCOPED_TRACE (in.title);
      std::string line = in.line;
      write_file ("b.c", line + "\n");
      // The control is shown escaped and is as wide as its escape; in the
      // location texts it takes no column.  Everything before it is ASCII.
      const std::string rlo = "\xe2\x80\xae";
      size_t at = line.find (rlo);
      std::string shown = line;
      shown.replace (at, rlo.size (), "<U+202E>");
      std::string column = std::to_string (at + 1);
      std::vector<std::string> args = in.std;
      args.insert (args.end (), {"-E", "b.c", "-o", "/dev/null"});
      praxc_result text = run (program (in.program), args);
      EXPECT_EQ (0, text.status);
      std::string blanks (at, ' ');
      std::string expected_text
        = "b.c:1:" + column + ": warning: " + unpaired
          + " [-Wbidi-chars=]\n"
            "    1 | "
          + shown + "\n      | " + blanks + "~~~~~~~~^\n      | " + blanks
          + "|       |\n      | " + blanks
          + "|       end of bidirectional context\n"
            "      | "
          + blanks + "U+202E (RIGHT-TO-LEFT OVERRIDE)\n";
      EXPECT_EQ (expected_text,
                 text.err.substr (
                   0, std::min (text.err.size (), expected_text.size ())));
      if (!in.structured || !have_python ())
        continue;

      // EXPR over the output of the run in FORMAT.
      auto structured = [&] (const std::string &format, const char *expr) {
        std::vector<std::string> format_args = args;
        format_args.push_back ("-fdiagnostics-format=" + format);
        write_file ("b.out", run (program (in.program), format_args).err);
        return eval_json (dir, path ("b.out"), {expr}, false);
      };
      EXPECT_EQ (structured ("json", "[l['caret']['column'] for l in "
                                     "doc[0]['locations'][:1]]"),
                 "[" + column + "]\n");
      EXPECT_EQ (structured ("sarif-stderr",
                             "doc['runs'][0]['results'][0]['locations'][0]"
                             "['physicalLocation']['region']"),
                 "{'startLine': 1, 'startColumn': " + column
                   + ", 'endColumn': " + std::to_string (at + 2) + "}\n");
    }
}

} // namespace
