// praxc's macros end to end: the built-in macros, the standard and target
// macros and -undef, -D/-U/-A in command-line order, the answers to
// __has_attribute and __has_builtin, the -d dumps, -C and -CC, and the
// macro-tracking and include-depth options.  Each case is a command line,
// its input files and the exact output.  Inputs whose cost must grow in
// proportion to their size are run at two sizes.
#include "praxc-fixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>
#include <vector>

namespace
{

struct input_file
{
  const char *name;
  const char *text;
};

struct macro_case
{
  const char *title;
  const char *program; // "praxc" or "praxcxx"
  std::vector<input_file> inputs;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  int status;
  std::optional<std::string> out; // none: not checked
  std::optional<std::string> err;
};

const char builtins_text[]
  = "__LINE__ __FILE__ __INCLUDE_LEVEL__ __COUNTER__ __COUNTER__\n"
    "#include \"h.h\"\n"
    "__LINE__ __BASE_FILE__ __FILE_NAME__\n";

const char dump_text[] = "#define A 1\n"
                         "#define F(x) (x + A)\n"
                         "#include \"h.h\"\n"
                         "#ifdef B\n"
                         "#endif\n"
                         "int v = F(2);\n"
                         "#undef A\n";

const macro_case macro_cases[] = {
  // Built-in macros.
  {"__LINE__, __FILE__, __INCLUDE_LEVEL__, __COUNTER__ and their kin",
   "praxc",
   {{"m.c", builtins_text},
    {"dir/h.h", "__FILE__ __INCLUDE_LEVEL__ __BASE_FILE__ __FILE_NAME__\n"}},
   {"-E", "-P", "-Idir", "m.c"},
   {},
   0,
   "1 \"m.c\" 0 0 1\n"
   "\"dir/h.h\" 1 \"m.c\" \"h.h\"\n"
   "3 \"m.c\" \"m.c\"\n",
   ""},
  {"__DATE__ and __TIME__ from SOURCE_DATE_EPOCH, in UTC, day padded",
   "praxc",
   {{"m.c", "__DATE__ __TIME__\n"}},
   {"-E", "-P", "m.c"},
   {{"SOURCE_DATE_EPOCH", "1709304330"}},
   0,
   "\"Mar  1 2024\" \"14:45:30\"\n",
   ""},
  {"a SOURCE_DATE_EPOCH that is no number is an error",
   "praxc",
   {{"m.c", "__DATE__\n"}},
   {"-E", "-P", "m.c"},
   {{"SOURCE_DATE_EPOCH", "12x"}},
   1,
   std::nullopt,
   "praxc: error: environment variable 'SOURCE_DATE_EPOCH' must be a whole "
   "number of seconds from 0 to 253402300799\n"},

  // Standard and target macros, -undef.
  {"standard and target macros of C",
   "praxc",
   {{"m.c", "__STDC__ __STDC_VERSION__ __STDC_HOSTED__ __STDC_UTF_16__\n"
            "__aarch64__ __FreeBSD__ __unix__ __LP64__ __CHAR_UNSIGNED__\n"
            "__SIZEOF_LONG__ __SIZEOF_POINTER__ __CHAR_BIT__ __SIZE_TYPE__\n"
            "__cplusplus __x86_64__ __linux__\n"}},
   {"-E", "-P", "m.c"},
   {},
   0,
   "1 201710L 1 1\n"
   "1 14 1 1 1\n"
   "8 8 8 long unsigned int\n"
   "__cplusplus __x86_64__ __linux__\n",
   ""},
  {"-std= picks the version; -ffreestanding makes the run unhosted",
   "praxc",
   {{"m.c", "__STDC_VERSION__ __STDC_HOSTED__\n"}},
   {"-E", "-P", "-std=c99", "-ffreestanding", "m.c"},
   {},
   0,
   "199901L 0\n",
   ""},
  {"C++: __cplusplus; no C version",
   "praxcxx",
   {{"m.cc", "__cplusplus __STDC_VERSION__ __STDC__\n"}},
   {"-E", "-P", "-std=c++20", "m.cc"},
   {},
   0,
   "202002L __STDC_VERSION__ 1\n",
   ""},
  {"-fsigned-char drops __CHAR_UNSIGNED__",
   "praxc",
   {{"m.c", "__CHAR_UNSIGNED__ __WCHAR_UNSIGNED__\n"}},
   {"-E", "-P", "-fsigned-char", "m.c"},
   {},
   0,
   "__CHAR_UNSIGNED__ 1\n",
   ""},
  {"-undef drops the target macros, not the standard and built-in ones",
   "praxc",
   {{"m.c", "__STDC__ __STDC_VERSION__ __STDC_HOSTED__ __STDC_UTF_16__ "
            "__aarch64__ __unix__ __LINE__ __FILE__\n"}},
   {"-E", "-P", "-undef", "m.c"},
   {},
   0,
   "1 201710L 1 1 __aarch64__ __unix__ 1 \"m.c\"\n",
   ""},
  {"-undef in C++ keeps __cplusplus",
   "praxcxx",
   {{"m.cc", "__cplusplus __STDC__ __aarch64__\n"}},
   {"-E", "-P", "-undef", "-std=c++14", "m.cc"},
   {},
   0,
   "201402L 1 __aarch64__\n",
   ""},

  // -D, -U, -A.
  {"-D NAME is 1, NAME=VALUE, function-like; -U; taken in order",
   "praxc",
   {{"m.c", "X Y F(2) G H __aarch64__\n"}},
   {"-E", "-P", "-DX", "-D", "Y=two words", "-DF(a)=[a]", "-DG", "-UG", "-UH",
    "-DH=h", "-U__aarch64__", "m.c"},
   {},
   0,
   "1 two words [2] G h __aarch64__\n",
   ""},
  {"-include and -imacros files see the command-line macros",
   "praxc",
   {{"m.c", "FROM_INC FROM_IM\n"},
    {"inc.h", "int i = X;\n#define FROM_INC 2\n"},
    {"im.h", "#define FROM_IM X\n"}},
   {"-E", "-P", "-DX=1", "-include", "inc.h", "-imacros", "im.h", "m.c"},
   {},
   0,
   "int i = 1;\n2 1\n",
   ""},
  {"-U of a built-in macro warns and removes it",
   "praxc",
   {{"m.c", "__LINE__\n"}},
   {"-E", "-P", "-U__LINE__", "m.c"},
   {},
   0,
   "__LINE__\n",
   "<command-line>:1:1: warning: undefining \"__LINE__\"\n"},
  {"-D after -undef still defines",
   "praxc",
   {{"m.c", "X __STDC__\n"}},
   {"-E", "-P", "-undef", "-DX=9", "m.c"},
   {},
   0,
   "9 1\n",
   ""},
  {"-D of a bad name reports from the command line",
   "praxc",
   {{"m.c", "x\n"}},
   {"-E", "-P", "-D3=1", "m.c"},
   {},
   1,
   "x\n",
   "<command-line>:1:1: error: macro names must be identifiers\n"},
  {"-D redefining a macro warns and names where it was defined first",
   "praxc",
   {{"m.c", "X\n"}},
   {"-E", "-P", "-DX=1", "-DX=2", "m.c"},
   {},
   0,
   "2\n",
   "<command-line>:1:1: warning: \"X\" redefined\n"
   "<command-line>:1:1: note: this is the location of the previous "
   "definition\n"},
  {"-A asserts, -A -PRED=ANSWER takes the answer back",
   "praxc",
   {{"m.c", "#if #cpu(arm) && !#cpu(x86)\nyes\n#endif\n"}},
   {"-E", "-P", "-Acpu=arm", "-Acpu=x86", "-A-cpu=x86",
    "-fdiagnostics-plain-output", "m.c"},
   {},
   0,
   "\nyes\n",
   // Assertions in #if are an extension that warns by default.
   "m.c:1:5: warning: assertions are a deprecated extension "
   "[-Wdeprecated]\n"
   "m.c:1:19: warning: assertions are a deprecated extension "
   "[-Wdeprecated]\n"},

  // Built-in queries.
  {"__has_attribute and __has_builtin answer from praxc's tables",
   "praxc",
   {{"m.c", "#if __has_attribute(noreturn) && __has_attribute(__format__)\n"
            "a\n"
            "#endif\n"
            "#if !__has_attribute(no_such_thing) && !__has_attribute(likely)\n"
            "b\n"
            "#endif\n"
            "#if __has_builtin(__builtin_expect) && !__has_builtin(printf)\n"
            "c\n"
            "#endif\n"
            "#if __has_c_attribute(nodiscard) == 202003\n"
            "d\n"
            "#endif\n"}},
   {"-E", "-P", "m.c"},
   {},
   0,
   "\na\n\n\nb\n\n\nc\n\n\nd\n",
   ""},
  {"C++: standard attributes answer their date; the gnu scope is known",
   "praxcxx",
   {{"m.cc", "__has_cpp_attribute(nodiscard) __has_cpp_attribute(likely)\n"
             "__has_cpp_attribute(gnu::always_inline) "
             "__has_cpp_attribute(clang::noreturn) "
             "__has_cpp_attribute(__noreturn__)\n"}},
   {"-E", "-P", "m.cc"},
   {},
   0,
   "201907 201803\n1 0 1\n",
   ""},
  {"a query operand must be a name in parentheses",
   "praxc",
   {{"m.c", "#if __has_attribute(1)\n#endif\n"
            "#if __has_builtin\n#endif\n"}},
   {"-E", "-P", "m.c"},
   {},
   1,
   "",
   "m.c:1:22: error: attribute query operand is not a name\n"
   "    1 | #if __has_attribute(1)\n"
   "      |                      ^\n"
   "m.c:3:5: error: missing '(' after '__has_builtin'\n"
   "    3 | #if __has_builtin\n"
   "      |     ^~~~~~~~~~~~~\n"},

  // Dumps.
  {"-dM: the macros defined at the end, sorted, in place of the text",
   "praxc",
   {{"m.c", dump_text}, {"h.h", "#define H_H\nint h;\n"}},
   {"-E", "-undef", "-dM", "-DCMD=1", "m.c"},
   {},
   0,
   "#define CMD 1\n#define F(x) (x + A)\n#define H_H \n"
   "#define __STDC_HOSTED__ 1\n#define __STDC_UTF_16__ 1\n"
   "#define __STDC_UTF_32__ 1\n#define __STDC_VERSION__ 201710L\n"
   "#define __STDC__ 1\n",
   ""},
  {"-dD: definitions where they are, the predefined ones in pseudo files",
   "praxc",
   {{"m.c", dump_text}, {"h.h", "#define H_H\nint h;\n"}},
   {"-E", "-undef", "-dD", "-DCMD=1", "-UCMD", "m.c"},
   {},
   0,
   "# 1 \"m.c\"\n"
   "# 1 \"<built-in>\"\n"
   "#define __STDC__ 1\n"
   "#define __STDC_VERSION__ 201710L\n"
   "#define __STDC_UTF_16__ 1\n"
   "#define __STDC_UTF_32__ 1\n"
   "#define __STDC_HOSTED__ 1\n"
   "# 1 \"<command-line>\"\n"
   "#define CMD 1\n"
   "#undef CMD\n"
   "# 1 \"m.c\"\n"
   "#define A 1\n"
   "#define F(x) (x + A)\n"
   "# 1 \"h.h\" 1\n"
   "#define H_H \n"
   "int h;\n"
   "# 4 \"m.c\" 2\n"
   "\n"
   "\n"
   "int v = (2 + 1);\n"
   "#undef A\n",
   ""},
  {"-dN: names only",
   "praxc",
   {{"m.c", dump_text}, {"h.h", "#define H_H\nint h;\n"}},
   {"-E", "-P", "-undef", "-dN", "m.c"},
   {},
   0,
   "#define __STDC__\n#define __STDC_VERSION__\n#define __STDC_UTF_16__\n"
   "#define __STDC_UTF_32__\n#define __STDC_HOSTED__\n"
   "#define A\n#define F\n#define H_H\nint h;\n\n\nint v = (2 + 1);\n"
   "#undef A\n",
   ""},
  {"-dI: the include directives as well",
   "praxc",
   {{"m.c", dump_text}, {"h.h", "#define H_H\nint h;\n"}},
   {"-E", "-undef", "-dI", "m.c"},
   {},
   0,
   "# 1 \"m.c\"\n"
   "\n"
   "\n"
   "#include \"h.h\"\n"
   "# 3 \"m.c\"\n"
   "# 1 \"h.h\" 1\n"
   "\n"
   "int h;\n"
   "# 4 \"m.c\" 2\n"
   "\n"
   "\n"
   "int v = (2 + 1);\n",
   ""},
  {"-dU: each macro where first used or tested, the rest of a line after",
   "praxc",
   {{"m.c", dump_text}, {"h.h", "#define H_H\nint h;\n"}},
   {"-E", "-undef", "-dU", "m.c"},
   {},
   0,
   "# 1 \"m.c\"\n"
   "\n"
   "\n"
   "# 1 \"h.h\" 1\n"
   "\n"
   "int h;\n"
   "# 4 \"m.c\" 2\n"
   "#undef B\n"
   "\n"
   "int v =\n"
   "#define F(x) (x + A)\n"
   "# 6 \"m.c\"\n"
   "(2 +\n"
   "#define A 1\n"
   "# 6 \"m.c\"\n"
   "1);\n",
   ""},
  {"-dM wins over -dD",
   "praxc",
   {{"m.c", "#define A 1\nA\n"}},
   {"-E", "-undef", "-dD", "-dM", "m.c"},
   {},
   0,
   "#define A 1\n#define __STDC_HOSTED__ 1\n#define __STDC_UTF_16__ 1\n"
   "#define __STDC_UTF_32__ 1\n#define __STDC_VERSION__ 201710L\n"
   "#define __STDC__ 1\n",
   ""},

  // Comments.
  {"-C keeps comments in the text, not in macro definitions",
   "praxc",
   {{"m.c", "/* head\n   two */ int a; // tail\n"
            "#define M(x) /* in M */ x\nM(1)\nend\n"}},
   {"-E", "-undef", "-C", "m.c"},
   {},
   0,
   "# 1 \"m.c\"\n/* head\n   two */ int a; // tail\n\n1\nend\n",
   ""},
  {"-CC keeps them in macro definitions as well",
   "praxc",
   {{"m.c", "/* head\n   two */ int a; // tail\n"
            "#define M(x) /* in M */ x\nM(1)\nend\n"}},
   {"-E", "-undef", "-CC", "m.c"},
   {},
   0,
   "# 1 \"m.c\"\n/* head\n   two */ int a; // tail\n\n/* in M */ 1\nend\n",
   ""},

  // Names pasted together from pieces written in UTF-8, as universal
  // character names or with '$', also into numbers: one token, with every
  // diagnostic each step of the chain draws, as many times as the steps
  // draw it.
  {"names of every spelling",
   "praxc",
   {{"a.c", "#define P(a) a ## \xC3\xA9 ## \\u00e9 ## $ ## 1 ## _\n"
            "#define N(a) a ## \xC3\xA9 ## $ ## x\n"
            "P(x) P(\xC3\xA9) P(\\u00e9) P($) P(_)\n"
            "N(1) N(0x)\n"}},
   {"-E", "-P", "a.c"},
   {},
   0,
   "\n"
   "\n"
   "x\\U000000e9\\U000000e9$1_ \\U000000e9\\U000000e9\\U000000e9$1_ "
   "\\U000000e9\\U000000e9\\U000000e9$1_ $\\U000000e9\\U000000e9$1_ "
   "_\\U000000e9\\U000000e9$1_\n"
   "1\xC3\xA9$x 0x\xC3\xA9$x\n",
   ""},
  // A run whose first piece is a universal character name, taken before
  // the run has any text of its own, in C and in C++.
  {"a run starting with a universal character name",
   "praxc",
   {{"a.c", "#define P() \\u00e9 ## a\n"
            "P()\n"
            "#define Q(x) x ## \\u00e9 ## b\n"
            "Q(\\u00e8) Q()\n"
            "#define R(x, y) x ## y ## c\n"
            "R(\\u00e9,) R(,\\u00e9) R(,)\n"}},
   {"-E", "-P", "a.c"},
   {},
   0,
   "\n"
   "\\U000000e9a\n"
   "\n"
   "\\U000000e8\\U000000e9b \\U000000e9b\n"
   "\n"
   "\\U000000e9c \\U000000e9c c\n",
   ""},
  {"a run starting with a universal character name in C++",
   "praxcxx",
   {{"a.cc", "#define P() \\u00e9 ## a\n"
             "P()\n"}},
   {"-E", "-P", "a.cc"},
   {},
   0,
   "\n"
   "\\U000000e9a\n",
   ""},
  {"a dollar sign warned about once",
   "praxc",
   {{"a.c", "#define P(a, b) a ## b ## b ## b\n"
            "P(x, $) P(y, $)\n"}},
   {"-E", "-P", "-pedantic", "a.c"},
   {},
   0,
   "\n"
   "x$$$ y$$$\n",
   "a.c:2:6: warning: '$' in identifier or number\n"
   "    2 | P(x, $) P(y, $)\n"
   "      |      ^\n"},
  {"universal character names warned about in C99",
   "praxc",
   {{"a.c", "#define P(a) a ## \\u00e9 ## \\u00e9 ## \\u00e9\n"
            "P(x)\n"}},
   {"-E", "-P", "-std=c99", "-Wc90-c99-compat", "a.c"},
   {},
   0,
   "\n"
   "x\\U000000e9\\U000000e9\\U000000e9\n",
   "a.c:1:19: warning: C99's universal character names are incompatible with "
   "C90\n"
   "    1 | #define P(a) a ## \\u00e9 ## \\u00e9 ## \\u00e9\n"
   "      |                   ^\n"
   "a.c:1:29: warning: C99's universal character names are incompatible with "
   "C90\n"
   "    1 | #define P(a) a ## \\u00e9 ## \\u00e9 ## \\u00e9\n"
   "      |                             ^\n"
   "a.c:1:39: warning: C99's universal character names are incompatible with "
   "C90\n"
   "    1 | #define P(a) a ## \\u00e9 ## \\u00e9 ## \\u00e9\n"
   "      |                                       ^\n"
   "a.c:2:1: warning: C99's universal character names are incompatible with "
   "C90\n"
   "    2 | P(x)\n"
   "      | ^\n"
   "a.c:2:1: warning: C99's universal character names are incompatible with "
   "C90\n"
   "a.c:2:1: warning: C99's universal character names are incompatible with "
   "C90\n"
   "a.c:2:1: warning: C99's universal character names are incompatible with "
   "C90\n"
   "a.c:2:1: warning: C99's universal character names are incompatible with "
   "C90\n"
   "a.c:2:1: warning: C99's universal character names are incompatible with "
   "C90\n"},
  {"a name out of normalization form",
   "praxc",
   {{"a.c", "#define P(a) a ## \xC3\xA9 ## e\xCC\x81 ## b ## c\n"
            "P(x)\n"}},
   {"-E", "-P", "a.c"},
   {},
   0,
   "\n"
   "x\\U000000e9e\\U00000301bc\n",
   "a.c:1:24: warning: `e\\U00000301' is not in NFC [-Wnormalized=]\n"
   "    1 | #define P(a) a ## <U+00E9> ## e<U+0301> ## b ## c\n"
   "      |                               ^~~~~~~~~\n"
   "a.c:2:1: warning: `x\\U000000e9e\\U00000301' is not in NFC "
   "[-Wnormalized=]\n"
   "    2 | P(x)\n"
   "      | ^~~~  \n"
   "a.c:2:1: warning: `x\\U000000e9e\\U00000301b' is not in NFC "
   "[-Wnormalized=]\n"
   "    2 | P(x)\n"
   "      | ^~~~   \n"
   "a.c:2:1: warning: `x\\U000000e9e\\U00000301bc' is not in NFC "
   "[-Wnormalized=]\n"
   "    2 | P(x)\n"
   "      | ^~~~    \n"},
  {"a name in NFC but not NFKC",
   "praxc",
   {{"a.c", "#define P(a) a ## b ## \xC2\xAA ## c\n"
            "P(x)\n"}},
   {"-E", "-P", "-Wnormalized=nfkc", "a.c"},
   {},
   0,
   "\n"
   "xb\\U000000aac\n",
   "a.c:1:24: warning: `\\U000000aa' is not in NFKC [-Wnormalized=]\n"
   "    1 | #define P(a) a ## b ## <U+00AA> ## c\n"
   "      |                        ^~~~~~~~\n"
   "a.c:2:1: warning: `xb\\U000000aa' is not in NFKC [-Wnormalized=]\n"
   "    2 | P(x)\n"
   "      | ^~~~\n"
   "a.c:2:1: warning: `xb\\U000000aac' is not in NFKC [-Wnormalized=]\n"
   "    2 | P(x)\n"
   "      | ^~~~ \n"},
  {"a bidirectional control in a piece",
   "praxc",
   {{"a.c", "#define P(a) a ## \xC3\xA9 ## b\xE2\x80\xAA ## c\n"
            "P(x)\n"}},
   {"-E", "-P", "-Wbidi-chars=any", "a.c"},
   {},
   0,
   "\n"
   "x\\U000000e9b\\U0000202ac\n",
   "a.c:1:25: warning: found problematic Unicode character \"U+202A "
   "(LEFT-TO-RIGHT EMBEDDING)\" [-Wbidi-chars=]\n"
   "    1 | #define P(a) a ## <U+00E9> ## b<U+202A> ## c\n"
   "      |                                ^~~~~~~~\n"
   "a.c:2:5: warning: found problematic Unicode character \"U+202A "
   "(LEFT-TO-RIGHT EMBEDDING)\" [-Wbidi-chars=]\n"
   "    2 | P(x)\n"
   "      |     ^  \n"
   "a.c:2:5: warning: found problematic Unicode character \"U+202A "
   "(LEFT-TO-RIGHT EMBEDDING)\" [-Wbidi-chars=]\n"},
  {"a name the lexer warns about on the way",
   "praxc",
   {{"a.c", "#define P(a) a ## ARGS__ ## \xC3\xA9\n"
            "P(__VA_)\n"}},
   {"-E", "-P", "-pedantic", "a.c"},
   {},
   0,
   "\n"
   "__VA_ARGS__\\U000000e9\n",
   "a.c:2:1: warning: __VA_ARGS__ can only appear in the expansion of a C99 "
   "variadic macro\n"
   "    2 | P(__VA_)\n"
   "      | ^\n"},
  {"an operator name on the way",
   "praxcxx",
   {{"a.c", "#define P(a) a ## n ## d ## \xC3\xA9\n"
            "P(a)\n"}},
   {"-E", "-P", "a.c"},
   {},
   0,
   "\n"
   "and\\U000000e9\n",
   ""},
  {"a character not allowed at the start",
   "praxc",
   {{"a.c", "#define P(a) a ## b ## c\n"
            "P(\xCC\x80)\n"}},
   {"-E", "-P", "a.c"},
   {},
   1,
   "\n"
   "\\U00000300bc\n",
   "a.c:2:3: error: extended character \xCC\x80 is not valid at the start of "
   "an identifier\n"
   "    2 | P(\xCC\x80)\n"
   "      |   ^\n"
   "a.c:2:1: error: extended character \xCC\x80 is not valid at the start of "
   "an identifier\n"
   "    2 | P(\xCC\x80)\n"
   "      | ^\n"
   "a.c:2:1: error: extended character \xCC\x80 is not valid at the start of "
   "an identifier\n"},

  // Limits and tracking.
  {"-fmax-include-depth= bounds the nesting",
   "praxc",
   {{"m.c", "#include \"m.c\"\n"}},
   {"-E", "-P", "-fmax-include-depth=3", "m.c"},
   {},
   1,
   "",
   std::nullopt},
  {"-ftrack-macro-expansion=0 reports at the expansion point only",
   "praxc",
   {{"m.c", "#define D 1/0\n#if D\n#endif\n"}},
   {"-E", "-P", "-ftrack-macro-expansion=0", "-fdiagnostics-plain-output",
    "m.c"},
   {},
   1,
   "",
   "m.c:2:5: error: division by zero in #if\n"},
  {"a macro-tracking level above 2 is refused",
   "praxc",
   {{"m.c", "x\n"}},
   {"-E", "-P", "-ftrack-macro-expansion=3", "m.c"},
   {},
   1,
   "",
   "praxc: error: '-ftrack-macro-expansion=3': the level of macro tracking "
   "is 0, 1 or 2\n"},
};

TEST_F (PraxcTest, MacroTable)
{
  for (const macro_case &c : macro_cases)
    {
      SCOPED_TRACE (c.title);
      for (const input_file &f : c.inputs)
        write_file (f.name, f.text);
      praxc_result r = run (program (c.program), c.args, c.env);
      EXPECT_EQ (r.status, c.status) << r.err;
      if (c.out)
        {
          EXPECT_EQ (r.out, *c.out);
        }
      if (c.err)
        {
          EXPECT_EQ (r.err, *c.err);
        }
      for (const input_file &f : c.inputs)
        unlink (path (f.name).c_str ());
      rmdir (path ("dir").c_str ());
    }
}

// The dump of the predefined macros holds the standard and target ones and
// nothing else: no built-in such as __LINE__, nothing -U removed.
TEST_F (PraxcTest, DumpOfPredefinedMacros)
{
  write_file ("m.c", "");
  praxc_result r = praxc ({"-E", "-dM", "-U__STDC_HOSTED__", "m.c"});
  EXPECT_EQ (r.status, 0);
  for (const char *line :
       {"#define __STDC__ 1\n", "#define __STDC_VERSION__ 201710L\n",
        "#define __aarch64__ 1\n", "#define __FreeBSD__ 14\n",
        "#define __SIZE_TYPE__ long unsigned int\n"})
    EXPECT_NE (r.out.find (line), std::string::npos) << line;
  for (const char *name : {"__LINE__", "__FILE__", "__STDC_HOSTED__"})
    EXPECT_EQ (r.out.find (std::string ("#define ") + name), std::string::npos)
      << name;
  // -undef leaves the macros of the language standard alone.
  praxc_result standard = praxc ({"-E", "-dM", "-undef", "m.c"});
  EXPECT_EQ (standard.out, "#define __STDC_HOSTED__ 1\n"
                           "#define __STDC_UTF_16__ 1\n"
                           "#define __STDC_UTF_32__ 1\n"
                           "#define __STDC_VERSION__ 201710L\n"
                           "#define __STDC__ 1\n");
}

// From C++17 on, __STDCPP_DEFAULT_NEW_ALIGNMENT__ gives the alignment of
// operator new, the target's: 16 as an unsigned long, in every C++17 and
// later mode, with -undef too; never before C++17 nor in C.
TEST_F (PraxcTest, DefaultNewAlignmentFromCxx17On)
{
  struct mode
  {
    const char *program;
    const char *std;
    bool defined;
  };
  const mode modes[] = {
    {"praxcxx", "-std=c++98", false}, {"praxcxx", "-std=ormel++98", false},
    {"praxcxx", "-std=c++11", false}, {"praxcxx", "-std=ormel++11", false},
    {"praxcxx", "-std=c++14", false}, {"praxcxx", "-std=ormel++14", false},
    {"praxcxx", "-std=c++17", true},  {"praxcxx", "-std=ormel++17", true},
    {"praxcxx", "-std=c++20", true},  {"praxcxx", "-std=ormel++20", true},
    {"praxcxx", "-std=c++23", true},  {"praxcxx", "-std=ormel++23", true},
    {"praxcxx", "-std=c++26", true},  {"praxcxx", "-std=ormel++26", true},
    {"praxc", "-std=c17", false},     {"praxc", "-std=ormel23", false},
  };
  const std::string line = "#define __STDCPP_DEFAULT_NEW_ALIGNMENT__ 16UL\n";
  write_file ("m.cc", "#if __STDCPP_DEFAULT_NEW_ALIGNMENT__ == 16\n"
                      "aligned __STDCPP_DEFAULT_NEW_ALIGNMENT__\n"
                      "#endif\n");
  for (const mode &m : modes)
    for (bool undef : {false, true})
      {
        SCOPED_TRACE (std::string (m.std) + (undef ? " -undef" : ""));
        std::vector<std::string> args = {"-E", "-dM", m.std, "m.cc"};
        if (undef)
          args.push_back ("-undef");
        praxc_result dump = run (program (m.program), args);
        EXPECT_EQ (dump.status, 0) << dump.err;
        EXPECT_EQ (dump.out.find (line) != std::string::npos, m.defined)
          << dump.out;
        args[1] = "-P";
        praxc_result text = run (program (m.program), args);
        EXPECT_EQ (text.status, 0) << text.err;
        EXPECT_EQ (text.out, m.defined ? "\naligned 16UL\n" : "");
      }
}

// Words 0 to N - 1, each made by printf FORMAT from its number, joined by
// SEPARATOR.
std::string
numbered (int n, const char *format, const char *separator = "")
{
  std::string text;
  char word[64];
  for (int i = 0; i < n; i++)
    {
      snprintf (word, sizeof word, format, i, i);
      if (i)
        text += separator;
      text += word;
    }
  return text;
}

// N copies of WORD joined by SEPARATOR.
std::string
repeated (int n, const char *word, const char *separator)
{
  std::string text = word;
  for (int i = 1; i < n; i++)
    text += separator + std::string (word);
  return text;
}

// N lines of FORMAT (a format as numbered takes) for 0 to N - 1 in a
// scrambled order, the same each time.
std::string
numbered_scrambled (int n, const char *format)
{
  std::vector<int> order (n);
  for (int i = 0; i < n; i++)
    order[i] = i;
  uint32_t state = 7;
  for (int i = n - 1; i > 0; i--)
    {
      state = state * 1664525u + 1013904223u;
      std::swap (order[i], order[(state >> 8) % (uint32_t) (i + 1)]);
    }
  std::string text;
  char word[64];
  for (int i : order)
    {
      snprintf (word, sizeof word, format, i, i);
      text += word;
    }
  return text;
}

// What a size-bounded input measures, and how: the factor between its two
// sizes, the bound on the ratio of their costs, and the runs of each size
// (the least cost counts, since other processes can only add to it).
//
// Peak memory does not depend on the machine's load; from n to 4n it may
// grow up to eight times (arrays that double can be twice their need at
// one size and just full at the other; one regrown by a fixed step each
// time makes it some fifteen times).  A child's peak memory includes the
// test process's own at the fork, which can only lower the ratio.
//
// The lines the file cache scans are counted by praxc itself: the same
// from run to run.  From n to 8n, work in proportion to n gives eight
// times as many (a little more while n is small), work in the square of n
// sixty-four.
//
// User CPU time is the one measure a busy machine changes (caches and
// cores shared with other processes, clock rates), so it compares sizes
// sixteen times apart with room for four times as much: work in the
// square of n makes it 256 times.  The smaller size runs for some tens of
// milliseconds, far longer than praxc's start-up, and the sizes take
// turns, three runs each, so both see the machine much alike.
enum size_cost
{
  PEAK_MEMORY,
  FILE_CACHE_LINES,
  USER_CPU
};

struct size_cost_measure
{
  int factor;
  double bound;
  int runs;
};

const size_cost_measure size_cost_measures[] = {
  {4, 8, 2},   // PEAK_MEMORY
  {8, 12, 1},  // FILE_CACHE_LINES
  {16, 64, 3}, // USER_CPU
};

// An input whose cost must grow in proportion to its size: the file a.c
// made for size n (also run at the larger size its measure asks for),
// praxc's arguments before it, the size n, what it measures, the exit
// status and (unless null) the output expected at either size, and for
// peak memory, unless 0, the most it may grow from n to 4n for each byte
// the output grows.
struct sized_input
{
  const char *title;
  std::string (*text) (int n);
  std::vector<std::string> args;
  int n;
  size_cost cost;
  int status;
  std::string (*out) (int n);
  long bytes_per_output_byte = 0;
};

// A definition pasting n copies of PIECE to its parameter, and its use
// with x.
std::string
paste_chain (int n, const char *piece)
{
  return "#define P(a) a" + repeated (n, piece, "") + "\nP(x)\n";
}

const sized_input sized_inputs[] = {
  // One macro argument of n tokens, however it is written.
  {"one argument",
   [] (int n) { return "#define F(x) x\nF(" + repeated (n, "y", " ") + ")\n"; },
   {"-E", "-P"},
   200000,
   PEAK_MEMORY,
   0,
   [] (int n) { return "\n" + repeated (n, "y", " ") + "\n"; }},
  {"variadic arguments",
   [] (int n) {
     return "#define F(...) __VA_ARGS__\nF(" + repeated (n, "y", ",") + ")\n";
   },
   {"-E", "-P"},
   100000,
   PEAK_MEMORY,
   0,
   [] (int n) { return "\n" + repeated (n, "y", ",") + "\n"; }},
  {"one argument token a line",
   [] (int n) {
     return "#define F(x) x\nF(\n" + repeated (n, "y", "\n") + ")\n";
   },
   {"-E", "-P"},
   200000,
   PEAK_MEMORY,
   0,
   [] (int n) { return "\n" + repeated (n, "y", " ") + "\n"; }},
  // A name pasted together from n pieces: lexing and keeping every
  // intermediate name costs memory in the square of n; what is left is the
  // definition of n pastes read and kept (under 256 bytes a paste), where
  // intermediate names kept would cost thousands.  Pieces spelled in UTF-8
  // or as universal character names come out as the latter.
  {"a name pasted from n pieces",
   [] (int n) { return paste_chain (n, " ## 1"); },
   {"-E", "-P"},
   4000,
   PEAK_MEMORY,
   0,
   [] (int n) { return "\nx" + repeated (n, "1", "") + "\n"; },
   256},
  {"a name pasted from n pieces in UTF-8",
   [] (int n) { return paste_chain (n, " ## \xC3\xA9"); },
   {"-E", "-P"},
   4000,
   PEAK_MEMORY,
   0,
   [] (int n) { return "\nx" + repeated (n, "\\U000000e9", "") + "\n"; },
   256},
  {"a name pasted from n universal character names",
   [] (int n) { return paste_chain (n, " ## \\u00e9"); },
   {"-E", "-P"},
   4000,
   PEAK_MEMORY,
   0,
   [] (int n) { return "\nx" + repeated (n, "\\U000000e9", "") + "\n"; },
   256},
  {"a name pasted from n dollar signs",
   [] (int n) { return paste_chain (n, " ## $"); },
   {"-E", "-P"},
   4000,
   PEAK_MEMORY,
   0,
   [] (int n) { return "\nx" + repeated (n, "$", "") + "\n"; },
   256},
  // n redefinitions of one macro: each warning quotes its line and its
  // note the line before.
  {"redefinition warnings",
   [] (int n) { return numbered (n, "#define M %d\n"); },
   {"-E", "-P"},
   2000,
   FILE_CACHE_LINES,
   0,
   [] (int) { return std::string (); }},
  // n macros, then each of them redefined: each warning quotes its line
  // and its note the line n lines before, while the file cache's records
  // were laid out for the lines known when the first warning came.
  {"redefinitions of definitions far back",
   [] (int n) {
     return numbered (n, "#define M%d 1\n") + numbered (n, "#define M%d 2\n");
   },
   {"-E", "-P"},
   2000,
   FILE_CACHE_LINES,
   0,
   [] (int) { return std::string (); }},
  // The same, redefined in a scrambled order: each note quotes a line far
  // from those quoted before it, which neither the lines handed out last
  // nor the file cache's records lie near.
  {"redefinitions of definitions far back in a scrambled order",
   [] (int n) {
     return numbered (n, "#define M%d 1\n")
            + numbered_scrambled (n, "#define M%d 2\n");
   },
   {"-E", "-P"},
   2000,
   FILE_CACHE_LINES,
   0,
   [] (int) { return std::string (); }},
  // n self-referencing macros used on one line in traditional mode: each
  // is found recursive once (an error each), whatever the number found
  // before it.
  {"recursive macros of one traditional line",
   [] (int n) {
     return numbered (n, "#define r%d y r%d\n") + numbered (n, "r%d", " ")
            + "\n";
   },
   {"-traditional-cpp", "-E", "-P"},
   40000,
   USER_CPU,
   1,
   [] (int n) { return "\n" + numbered (n, "y r%d", " ") + "\n"; }},
};

// The number named NAME in a file of praxc's work counts, or -1.
double
work_count (const std::string &counts, const std::string &name)
{
  std::string key = name + " ";
  size_t at = counts.rfind (key);
  if (at == std::string::npos || (at != 0 && counts[at - 1] != '\n'))
    return -1;
  return strtod (counts.c_str () + at + key.size (), nullptr);
}

TEST_F (PraxcTest, CostGrowsInProportionToInput)
{
  for (const sized_input &c : sized_inputs)
    {
      SCOPED_TRACE (c.title);
      const size_cost_measure &m = size_cost_measures[c.cost];
      std::vector<std::string> args = c.args;
      args.push_back ("a.c");
      const int sizes[2] = {c.n, m.factor * c.n};
      double cost[2] = {-1, -1};
      size_t printed[2] = {0, 0};
      for (int run = 0; run < m.runs; run++)
        for (int i = 0; i < 2; i++)
          {
            int n = sizes[i];
            write_file ("a.c", c.text (n));
            unlink (path ("counts").c_str ());
            praxc_result r
              = praxc (args, {{"PRAXC_WORK_COUNTS", path ("counts")}});
            ASSERT_EQ (r.status, c.status) << n << "\n"
                                           << r.err.substr (0, 500);
            if (c.out)
              {
                ASSERT_EQ (r.out, c.out (n)) << n;
              }
            double spent;
            if (c.cost == PEAK_MEMORY)
              spent = (double) r.peak_kib;
            else if (c.cost == USER_CPU)
              spent = r.user_cpu;
            else
              {
                spent = work_count (read_file ("counts"), "file-cache-lines");
                ASSERT_GT (spent, 0) << n;
              }
            cost[i] = cost[i] < 0 ? spent : std::min (cost[i], spent);
            printed[i] = r.out.size ();
          }
      EXPECT_LT (cost[1], m.bound * cost[0]) << cost[0] << " " << cost[1];
      if (c.bytes_per_output_byte)
        EXPECT_LE ((cost[1] - cost[0]) * 1024,
                   c.bytes_per_output_byte * (double) (printed[1] - printed[0]))
          << cost[0] << " " << cost[1];
    }
}

// A redefinition of a definition far back, past the lines the file cache
// keeps records of, quotes the old definition's line in its note however
// the line was written: after a line holding only a splice, with a
// comment over lines before the name, indented, continued, with a
// trigraph, in a header, in a file read with a byte-order mark and CR LF
// line ends, in a file converted from another charset, and after a #line
// directive renumbered the lines that follow.
struct quoted_note_case
{
  const char *title;
  std::vector<std::pair<const char *, std::string>> files;
  std::vector<std::string> args;
  const char *err;
};

TEST_F (PraxcTest, RedefinitionNotesQuoteTheOldLines)
{
  const std::string gap (1000, '\n');
  const quoted_note_case cases[] = {
    {"lines written every way",
     {{"m.c", "#include \"h.h\"\n#define A 1\n\\\n#define B 1\n"
              "#define /* a comment\nover lines */ C 1\n"
              "  #  define D 1 /* text */\n#define E 1 \\\n  + 1\n"
              "#define F(x) x\n?\?=define T 1\n"
                + gap
                + "#define E 2\n#define H 2\n#define T 2\n#define C 2\n"
                  "#define A 2\n#line 3000\n#define D 2\n#define B 2\n"
                  "#define F(y) y\n"},
      {"h.h", "#define H 1\n" + gap + "#define H0 1\n"}},
     {"-trigraphs", "m.c"},
     "m.c:1012:9: warning: \"E\" redefined\n"
     " 1012 | #define E 2\n"
     "      |         ^\n"
     "m.c:8:9: note: this is the location of the previous definition\n"
     "    8 | #define E 1 \\\n"
     "      |         ^\n"
     "m.c:1013:9: warning: \"H\" redefined\n"
     " 1013 | #define H 2\n"
     "      |         ^\n"
     "In file included from m.c:1:\n"
     "h.h:1:9: note: this is the location of the previous definition\n"
     "    1 | #define H 1\n"
     "      |         ^\n"
     "m.c:1014:9: warning: \"T\" redefined\n"
     " 1014 | #define T 2\n"
     "      |         ^\n"
     "m.c:11:9: note: this is the location of the previous definition\n"
     "   11 | ?\?=define T 1\n"
     "      |         ^\n"
     "m.c:1015:9: warning: \"C\" redefined\n"
     " 1015 | #define C 2\n"
     "      |         ^\n"
     "m.c:6:15: note: this is the location of the previous definition\n"
     "    6 | over lines */ C 1\n"
     "      |               ^\n"
     "m.c:1016:9: warning: \"A\" redefined\n"
     " 1016 | #define A 2\n"
     "      |         ^\n"
     "m.c:2:9: note: this is the location of the previous definition\n"
     "    2 | #define A 1\n"
     "      |         ^\n"
     "m.c:3000:9: warning: \"D\" redefined\n"
     "m.c:7:13: note: this is the location of the previous definition\n"
     "    7 |   #  define D 1 /* text */\n"
     "      |             ^\n"
     "m.c:3001:9: warning: \"B\" redefined\n"
     "m.c:4:9: note: this is the location of the previous definition\n"
     "    4 | #define B 1\n"
     "      |         ^\n"
     "m.c:3002:9: warning: \"F\" redefined\n"
     "m.c:10:9: note: this is the location of the previous definition\n"
     "   10 | #define F(x) x\n"
     "      |         ^\n"},
    {"a byte-order mark and CR LF line ends",
     {{"b.c", "\xEF\xBB\xBF#define A 1\r\n#define B 1\r\n#define C 1\r\n"
                + repeated (1000, "\r\n", "")
                + "#define B 2\r\n#define C 2\r\n#define A 2\r\n"}},
     {"b.c"},
     "b.c:1004:9: warning: \"B\" redefined\n"
     " 1004 | #define B 2\n"
     "      |         ^\n"
     "b.c:2:9: note: this is the location of the previous definition\n"
     "    2 | #define B 1\n"
     "      |         ^\n"
     "b.c:1005:9: warning: \"C\" redefined\n"
     " 1005 | #define C 2\n"
     "      |         ^\n"
     "b.c:3:9: note: this is the location of the previous definition\n"
     "    3 | #define C 1\n"
     "      |         ^\n"
     "b.c:1006:9: warning: \"A\" redefined\n"
     " 1006 | #define A 2\n"
     "      |         ^\n"
     "b.c:1:9: note: this is the location of the previous definition\n"
     "    1 | #define A 1\n"
     "      |         ^\n"},
    // A line whose start the file's reader told (X10's), past the lines
    // the file cache has scanned, then a definition continued onto the
    // next line past those (X8's, told nothing), then a line between
    // (X3's): the cache reads each where it is, its records kept in order.
    {"a hinted line, a continued one, then one between",
     {{"h.h", "int a;\n#define X2 1\n#define X3 1\nint b;\nint c;\nint d;\n"
              "int e;\n#define X8 1 \\\n + 1\n#define X10 1\n"},
      {"m.c", "#include \"h.h\"\n#define X2 2\n#define X10 2\n"
              "#define X8 2\n#define X3 2\n"}},
     {"m.c"},
     "m.c:2:9: warning: \"X2\" redefined\n"
     "    2 | #define X2 2\n"
     "      |         ^~\n"
     "In file included from m.c:1:\n"
     "h.h:2:9: note: this is the location of the previous definition\n"
     "    2 | #define X2 1\n"
     "      |         ^~\n"
     "m.c:3:9: warning: \"X10\" redefined\n"
     "    3 | #define X10 2\n"
     "      |         ^~~\n"
     "h.h:10:9: note: this is the location of the previous definition\n"
     "   10 | #define X10 1\n"
     "      |         ^~~\n"
     "m.c:4:9: warning: \"X8\" redefined\n"
     "    4 | #define X8 2\n"
     "      |         ^~\n"
     "h.h:8:9: note: this is the location of the previous definition\n"
     "    8 | #define X8 1 \\\n"
     "      |         ^~\n"
     "m.c:5:9: warning: \"X3\" redefined\n"
     "    5 | #define X3 2\n"
     "      |         ^~\n"
     "h.h:3:9: note: this is the location of the previous definition\n"
     "    3 | #define X3 1\n"
     "      |         ^~\n"},
    {"a file converted from Latin-1",
     {{"w.c", "/* caf\xE9 */\n#define A 1\n/* \xE9\xE9 */ #define B 1\n"
              "#define C 1\n"
                + gap + "#define B 2\n#define C 2\n#define A 2\n"}},
     {"-finput-charset=latin1", "w.c"},
     "w.c:1005:9: warning: \"B\" redefined\n"
     " 1005 | #define B 2\n"
     "      |         ^\n"
     "w.c:3:18: note: this is the location of the previous definition\n"
     "    3 | /* \xC3\xA9\xC3\xA9 */ #define B 1\n"
     "      |                  ^\n"
     "w.c:1006:9: warning: \"C\" redefined\n"
     " 1006 | #define C 2\n"
     "      |         ^\n"
     "w.c:4:9: note: this is the location of the previous definition\n"
     "    4 | #define C 1\n"
     "      |         ^\n"
     "w.c:1007:9: warning: \"A\" redefined\n"
     " 1007 | #define A 2\n"
     "      |         ^\n"
     "w.c:2:9: note: this is the location of the previous definition\n"
     "    2 | #define A 1\n"
     "      |         ^\n"},
  };
  for (const quoted_note_case &c : cases)
    {
      SCOPED_TRACE (c.title);
      for (const auto &f : c.files)
        write_file (f.first, f.second);
      std::vector<std::string> args = {"-E", "-P"};
      args.insert (args.end (), c.args.begin (), c.args.end ());
      praxc_result r = praxc (args);
      EXPECT_EQ (r.status, 0) << r.err;
      EXPECT_EQ (r.err, c.err);
    }
}

} // namespace
