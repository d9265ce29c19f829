// praxc end to end on literals: raw strings keep the spelling of their
// lines.
#include "praxc-fixture.h"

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

} // namespace
