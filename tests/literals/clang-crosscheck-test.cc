// Cross-check of literal values against clang, an independent compiler:
// the values of character constants and the code units of string literals
// for a table of literals must agree.  Values are compared, not bytes: our
// instance keeps its big-endian default, while clang here targets a
// little-endian machine.  Skipped when clang is not installed.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

#include "literal-instance.h"

namespace
{

// One literal to cross-check: its spelling exactly as written in C++ source, the token type our
// interpreter is given, and whether it is a character constant (compared as one value) or a string
// (compared unit by unit).
struct literal_row
{
  const char *spelling;
  unsigned char type;
  bool is_char;
};

// Each spelling is pasted verbatim into the generated clang program, so every row must be valid
// C++17 for clang. Output line i of that program belongs to row i, so rows can be added or
// reordered freely but never skipped.
const literal_row table[] = {
  {"'a'", CPP_CHAR, true},
  {"'\\n'", CPP_CHAR, true},
  {"'\\xff'", CPP_CHAR, true},
  {"'\\377'", CPP_CHAR, true},
  {"'\\0'", CPP_CHAR, true},
  {"'ab'", CPP_CHAR, true},
  {"'abcd'", CPP_CHAR, true},
  {"'\\x80\\x7f'", CPP_CHAR, true},
  {"'\\\\'", CPP_CHAR, true},
  {"'\\''", CPP_CHAR, true},
  {"L'a'", CPP_WCHAR, true},
  {"L'\\xffffffff'", CPP_WCHAR, true},
  {"L'\\u20ac'", CPP_WCHAR, true},
  {"L'\\U0001F602'", CPP_WCHAR, true},
  {"u'\\u20ac'", CPP_CHAR16, true},
  {"u'\\xffff'", CPP_CHAR16, true},
  {"U'\\U0001F602'", CPP_CHAR32, true},
  {"U'\\x7fffffff'", CPP_CHAR32, true},
  {"u8'a'", CPP_UTF8CHAR, true},
  {"\"0123456789\"", CPP_STRING, false},
  {"\"\\a\\b\\f\\n\\r\\t\\v\\\\\\\"\\?\"", CPP_STRING, false},
  {"\"01234\\065 789\\x35\"", CPP_STRING, false},
  {"\"\\u00e9\\U0001F602\\u20ac\"", CPP_STRING, false},
  {"\"caf\xC3\xA9 \xE6\x96\x87\"", CPP_STRING, false},
  {"u8\"\\u00e9x\"", CPP_UTF8STRING, false},
  {"u\"a\\u00e9\\U0001F602\\xd800\"", CPP_STRING16, false},
  {"U\"a\\u00e9\\U0001F602\\x12345678\"", CPP_STRING32, false},
  {"L\"a\\u00e9\\U0001F602\\xffffffff\"", CPP_WSTRING, false},
  {"R\"x(a\\nb)\")x\"", CPP_STRING, false},
  {"LR\"(\\u00e9)\"", CPP_WSTRING, false},
};

// Runs COMMAND through the shell and collects all of its standard output. An empty result stands
// for failure, both when popen fails and when the command exits nonzero, so an empty but
// successful output cannot be told apart from a failure.
std::string
run_command_output (const std::string &command)
{
  FILE *p = popen (command.c_str (), "r");
  if (p == nullptr)
    return "";
  std::string out;
  char buf[4096];
  size_t n;
  // Reads in chunks until fread returns 0, which happens at end of output and on a read error
  // alike.
  while ((n = fread (buf, 1, sizeof buf, p)) > 0)
    out.append (buf, n);
  if (pclose (p) != 0)
    return "";
  return out;
}

// Bytes per code unit in the interpreter's output: 2 for the char16_t types, 4 for the char32_t
// and wide types, 1 otherwise. This must match sizeof(x[0]) in the generated program, or the two
// unit lists would be split differently.
unsigned
unit_width (unsigned char type)
{
  switch (type)
    {
    case CPP_STRING16:
    case CPP_CHAR16:
      return 2;
    case CPP_STRING32:
    case CPP_CHAR32:
    case CPP_WSTRING:
    case CPP_WCHAR:
      return 4;
    default:
      return 1;
    }
}

// Our interpretation of ROW, as the text the clang-built program prints.
std::string
ours (const literal_row &row)
{
  // A fresh instance for each row, so no converters or recorded messages carry over from the
  // previous literal.
  literal_instance inst;
  inst.settings ().is_cxx = 1;
  inst.settings ().language = 10;
  // The signedness of clang's target; the byte order stays big-endian.
  inst.settings ().unsigned_char = false;
  inst.settings ().wchar_unsigned = false;
  std::ostringstream out;
  if (row.is_char)
    {
      // Printed as one hex value, like the clang side's (unsigned)(int) cast. A signed '\xff'
      // therefore comes out as ffffffff on both sides.
      uint32_t v = inst.char_constant (row.spelling, row.type);
      out << std::hex << v;
      return out.str ();
    }
  std::string bytes;
  // The interpreted bytes include the terminator, and so does the clang array measured by sizeof,
  // so both unit lists end in a 0.
  if (!inst.interpret (row.spelling, row.type, &bytes))
    return "(failed)";
  unsigned w = unit_width (row.type);
  // Each unit is rebuilt high byte first, which suits the instance's big-endian output. For w = 2
  // and bytes D8 3D, unit = (0xD8 << 8) | 0x3D = 0xD83D. Trailing bytes fewer than w are ignored.
  for (size_t i = 0; i + w <= bytes.size (); i += w)
    {
      uint32_t unit = 0;
      for (unsigned k = 0; k < w; k++)
        unit = (unit << 8) | (unsigned char) bytes[i + k];
      // Space-separated hex with no leading zeros, the same format that "%x" and " %x" give in the
      // generated dump.
      out << (i ? " " : "") << std::hex << unit;
    }
  return out.str ();
}

TEST (ClangCrossCheck, LiteralValuesAgree)
{
  // Only this fixed path is checked; a clang found elsewhere on PATH still leads to a skip.
  if (access ("/usr/bin/clang", X_OK) != 0)
    GTEST_SKIP () << "clang is not installed";
  char dir[] = "/tmp/litclang-XXXXXX";
  ASSERT_NE (nullptr, mkdtemp (dir));
  std::string src = std::string (dir) + "/t.cc", exe = std::string (dir) + "/t";
  FILE *f = fopen (src.c_str (), "w");
  ASSERT_NE (nullptr, f);
  // In the generated prelude, dump reads n units through a pointer of width w. S passes the
  // array's unit count and unit size, and C goes through int so a signed char value sign-extends
  // just as ours does.
  fputs ("#include <stdio.h>\n"
         "static void dump(const void *p, unsigned n, unsigned w) {\n"
         "  for (unsigned i = 0; i < n; i++) {\n"
         "    unsigned v = w == 1 ? ((const unsigned char *)p)[i]\n"
         "               : w == 2 ? ((const unsigned short *)p)[i]\n"
         "               : ((const unsigned *)p)[i];\n"
         "    printf(i ? \" %x\" : \"%x\", v);\n"
         "  }\n"
         "  printf(\"\\n\");\n"
         "}\n"
         "#define S(x) dump(x, sizeof(x) / sizeof(x[0]), sizeof(x[0]))\n"
         "#define C(x) printf(\"%x\\n\", (unsigned)(int)(x))\n"
         "int main() {\n",
         f);
  for (const literal_row &row : table)
    fprintf (f, "  %s(%s);\n", row.is_char ? "C" : "S", row.spelling);
  fputs ("  return 0;\n}\n", f);
  fclose (f);
  // Because of the &&, the program runs only if compilation succeeded. Compiler errors go to
  // /dev/null, and -w silences warnings such as those for multi-character constants.
  std::string output
    = run_command_output ("/usr/bin/clang -x c++ -std=c++17 -w -o " + exe + " "
                          + src + " 2>/dev/null && " + exe);
  // Cleanup comes before the assertion, so a failed compile does not leave the temporary directory
  // behind.
  unlink (src.c_str ());
  unlink (exe.c_str ());
  rmdir (dir);
  ASSERT_NE ("", output) << "the clang-built program did not run";
  std::istringstream lines (output);
  for (const literal_row &row : table)
    {
      std::string line;
      // If the program printed fewer lines than the table has rows, the test stops here.
      ASSERT_TRUE ((bool) std::getline (lines, line));
      EXPECT_EQ (line, ours (row)) << row.spelling;
    }
}

} // namespace
