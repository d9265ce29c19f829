// praxc end to end on literals: raw strings keep the spelling of their
// lines, wide and UTF-16/32 character constants are read in the target's
// byte order, and multi-character wide constants are errors from C++23 on.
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

} // namespace
