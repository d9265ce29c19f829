// praxc's diagnostics end to end, in text, JSON and SARIF: line numbers
// past 2147483647, control characters from the source, wrapping under
// -fmessage-length, and columns given to warnings apart from their
// locations.
#include "praxc-fixture.h"
#include "tests/support/files.h"

#include <regex>

namespace
{

// Line numbers are unsigned 32-bit values: a line marker or #line past
// 2147483647 gives lines that print as they are, never negative.
TEST_F (PraxcTest, LineNumbersPastIntMaxStayUnsigned)
{
  if (!have_python ())
    GTEST_SKIP () << "python3 is not installed";
  static const struct
  {
    const char *what;
    const char *source;
    const char *where;
    const char *line;
  } cases[] = {
    {"line marker", "# 4294967290 \"x.c\"\n#error e\n", "x.c:4294967290:2",
     "4294967290"},
    {"#line at the largest int, two lines before the error",
     "#line 2147483647\n\n#error e\n", "big.c:2147483648:2", "2147483648"},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      write_file ("big.c", c.source);
      praxc_result text = praxc ({"-E", "big.c"});
      EXPECT_EQ (1, text.status);
      EXPECT_EQ (std::string (c.where) + ": error: #error e\n", text.err);

      praxc_result json = praxc ({"-E", "-fdiagnostics-format=json", "big.c"});
      write_file ("big.json", json.err);
      EXPECT_EQ (eval_json (dir, path ("big.json"),
                            {"doc[0]['locations'][0]['caret']['line']",
                             "doc[0]['locations'][0]['finish']['line']"},
                            false),
                 std::string (c.line) + "\n" + c.line + "\n");

      praxc_result sarif
        = praxc ({"-E", "-fdiagnostics-format=sarif-stderr", "big.c"});
      write_file ("big.sarif", sarif.err);
      std::string verdict
        = eval_json (dir, path ("big.sarif"),
                     {"doc['runs'][0]['results'][0]['locations'][0]"
                      "['physicalLocation']['region']"},
                     true);
      if (verdict.find ("no-jsonschema") != std::string::npos)
        GTEST_SKIP () << "the jsonschema module is not installed";
      EXPECT_EQ (verdict, std::string ("{'startLine': ") + c.line
                            + ", 'startColumn': 2, 'endColumn': 7}\nvalid\n");
    }
}

// #line past 2147483647 is out of range for C99 and later, said only
// under -pedantic; 2147483647 itself is in range.
TEST_F (PraxcTest, LineDirectivePastIntMaxIsPedanticallyOutOfRange)
{
  static const struct
  {
    const char *number;
    bool pedantic;
    const char *err;
  } cases[] = {
    {"2147483647", true, ""},
    {"2147483648", true,
     "big.c:1:7: warning: line number out of range\n"
     "    1 | #line 2147483648\n"
     "      |       ^~~~~~~~~~\n"},
    {"4294967295", true,
     "big.c:1:7: warning: line number out of range\n"
     "    1 | #line 4294967295\n"
     "      |       ^~~~~~~~~~\n"},
    {"4294967295", false, ""},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (std::string (c.number) + (c.pedantic ? " -pedantic" : ""));
      write_file ("big.c", std::string ("#line ") + c.number + "\nint x;\n");
      std::vector<std::string> args = {"-E", "-P", "-std=c99", "big.c"};
      if (c.pedantic)
        args.insert (args.begin (), "-pedantic");
      praxc_result r = praxc (args);
      EXPECT_EQ (0, r.status);
      EXPECT_EQ (c.err, r.err);
    }
}

// Control characters in the source or in a message's arguments never
// reach the terminal raw: the quoted line shows them as <1b>, the message
// as \x1b.  JSON and SARIF keep them (as JSON escapes).
TEST_F (PraxcTest, ControlCharactersNeverReachTheTerminal)
{
  if (!have_python ())
    GTEST_SKIP () << "python3 is not installed";
  write_file ("inj.c", "#error /* \x1b]0;title\x07 */ \x1b[2J\n");
  praxc_result text = praxc ({"-E", "inj.c"});
  EXPECT_EQ (1, text.status);
  EXPECT_EQ ("inj.c:1:2: error: #error \\x1b[2J\n"
             "    1 | #error /* <1b>]0;title<07> */ <1b>[2J\n"
             "      |  ^~~~~\n",
             text.err);

  write_file ("inc.c", "#include \"a\x1b[2J.h\"\n");
  praxc_result missing = praxc ({"-E", "inc.c"});
  EXPECT_EQ (1, missing.status);
  EXPECT_EQ ("inc.c:1:10: fatal error: a\\x1b[2J.h: No such file or "
             "directory\n"
             "    1 | #include \"a<1b>[2J.h\"\n"
             "      |          ^~~~~~~~~~~~\n"
             "compilation terminated.\n",
             missing.err);

  // File names given by #line reach the location texts and include chains.
  write_file ("named.c", "#line 1 \"i\x1b[Kn.c\"\n#include \"err.h\"\n"
                         "#line 5 \"a\x1b[2Jb.c\"\n#error x\n");
  write_file ("err.h", "#error x\n");
  praxc_result named = praxc ({"-E", "-fno-diagnostics-show-caret", "named.c"});
  EXPECT_EQ ("In file included from i\\x1b[Kn.c:1:\n"
             "err.h:1:2: error: #error x\n"
             "a\\x1b[2Jb.c:5:2: error: #error x\n",
             named.err);

  praxc_result json = praxc ({"-E", "-fdiagnostics-format=json", "inj.c"});
  EXPECT_EQ (std::string::npos, json.err.find ('\x1b'));
  write_file ("inj.json", json.err);
  EXPECT_EQ (eval_json (dir, path ("inj.json"), {"doc[0]['message']"}, false),
             "'#error \\x1b[2J'\n");

  praxc_result sarif
    = praxc ({"-E", "-fdiagnostics-format=sarif-stderr", "inj.c"});
  EXPECT_EQ (std::string::npos, sarif.err.find ('\x1b'));
  write_file ("inj.sarif", sarif.err);
  std::string verdict = eval_json (
    dir, path ("inj.sarif"),
    {"doc['runs'][0]['results'][0]['message']['text']",
     "doc['runs'][0]['results'][0]['locations'][0]['physicalLocation']"
     "['contextRegion']['snippet']['text']"},
    true);
  if (verdict.find ("no-jsonschema") != std::string::npos)
    GTEST_SKIP () << "the jsonschema module is not installed";
  EXPECT_EQ (verdict, "'#error \\x1b[2J'\n"
                      "'#error /* \\x1b]0;title\\x07 */ \\x1b[2J\\n'\n"
                      "valid\n");
}

// Every C0 control character but the two that end lines, one a line, in
// the text of an #error and in a comment after it: the text output holds
// none of them raw (the quoted line shows <NN>, the message \xNN; NUL is
// dropped from the message and the tab, vertical tab and form feed are
// white space there), while JSON and SARIF messages keep the character.
TEST_F (PraxcTest, EveryControlCharacterIsEscapedInText)
{
  if (!have_python ())
    GTEST_SKIP () << "python3 is not installed";
  std::string source, expected, kept;
  int line = 0;
  for (int c = 0; c < 0x20; c++)
    {
      if (c == '\n' || c == '\r')
        continue;
      line++;
      char hex[8];
      snprintf (hex, sizeof hex, "%02x", c);
      const std::string raw (1, (char) c),
        shown = std::string ("<") + hex + ">";
      source += "#error a" + raw + "b /* " + raw + " */\n";
      const bool white = c == 0 || c == '\t' || c == '\v' || c == '\f';
      const std::string margin = std::string (line < 10 ? "    " : "   ")
                                 + std::to_string (line) + " | ";
      if (c == 0)
        expected += "c0.c:1:9: warning: null character(s) ignored\n" + margin
                    + "#error a<U+0000>b /* <U+0000> */\n"
                      "      |         ^~~~~~~~\n";
      expected += "c0.c:" + std::to_string (line) + ":2: error: #error a"
                  + (white ? std::string (" ") : std::string ("\\x") + hex)
                  + "b\n" + margin
                  + (c == '\t' ? std::string ("#error a        b /*     */")
                               : "#error a" + shown + "b /* " + shown + " */")
                  + "\n      |  ^~~~~\n";
      kept += (kept.empty () ? "" : ", ") + std::to_string (white ? ' ' : c);
    }
  write_file ("c0.c", source);
  praxc_result text = praxc ({"-E", "-o", "c0.i", "c0.c"});
  EXPECT_EQ (1, text.status);
  EXPECT_EQ (expected, text.err);

  // The character after "#error a" of every error's message.
  praxc_result json
    = praxc ({"-E", "-o", "c0.i", "-fdiagnostics-format=json", "c0.c"});
  write_file ("c0.json", json.err);
  EXPECT_EQ (eval_json (dir, path ("c0.json"),
                        {"[ord(d['message'][8]) for d in doc "
                         "if d['kind'] == 'error']"},
                        false),
             "[" + kept + "]\n");

  praxc_result sarif
    = praxc ({"-E", "-o", "c0.i", "-fdiagnostics-format=sarif-stderr", "c0.c"});
  write_file ("c0.sarif", sarif.err);
  std::string verdict
    = eval_json (dir, path ("c0.sarif"),
                 {"[ord(r['message']['text'][8]) for r in "
                  "doc['runs'][0]['results'] if r['level'] == 'error']"},
                 true);
  if (verdict.find ("no-jsonschema") != std::string::npos)
    GTEST_SKIP () << "the jsonschema module is not installed";
  EXPECT_EQ (verdict, "[" + kept + "]\nvalid\n");
}

// -fmessage-length wraps the message text of the text format only: the
// quoted line and its carets keep their lines, colour and hyperlink
// sequences take no column and are never cut, and JSON and SARIF messages
// hold no line breaks.
TEST_F (PraxcTest, MessageLengthWrapsOnlyMessageText)
{
  if (!have_python ())
    GTEST_SKIP () << "python3 is not installed";
  const std::string line = "#warning this warning message is long enough to "
                           "wrap twice at thirty columns";
  write_file ("w.c", line + "\n");
  std::vector<std::string> args = {"-E", "-Wcpp", "-fmessage-length=30", "w.c"};
  praxc_result text = praxc (args);
  EXPECT_EQ (0, text.status);
  const std::string expected = "w.c:1:2: warning: #warning \n"
                               "   this warning message is \n"
                               "   long enough to wrap twice \n"
                               "   at thirty columns [-Wcpp]\n"
                               "    1 | "
                               + line
                               + "\n"
                                 "      |  ^~~~~~~\n";
  EXPECT_EQ (expected, text.err);

  std::vector<std::string> coloured = args;
  coloured.push_back ("-fdiagnostics-color=always");
  coloured.push_back ("-fdiagnostics-urls=always");
  praxc_result colours = praxc (coloured);
  EXPECT_NE (std::string::npos, colours.err.find ("\33[01;35m\33[K"));
  EXPECT_NE (std::string::npos, colours.err.find ("\33]8;;"));
  std::regex sequence ("\33\\[[0-9;]*[A-Za-z]|\33\\]8;;[^\a\33]*(\a|\33\\\\)");
  EXPECT_EQ (expected, std::regex_replace (colours.err, sequence, ""));

  args.push_back ("-fdiagnostics-format=json");
  praxc_result json = praxc (args);
  write_file ("w.json", json.err);
  EXPECT_EQ (eval_json (dir, path ("w.json"), {"doc[0]['message']"}, false),
             "'" + line + "'\n");

  args.back () = "-fdiagnostics-format=sarif-stderr";
  praxc_result sarif = praxc (args);
  write_file ("w.sarif", sarif.err);
  std::string verdict
    = eval_json (dir, path ("w.sarif"),
                 {"doc['runs'][0]['results'][0]['message']['text']"}, true);
  if (verdict.find ("no-jsonschema") != std::string::npos)
    GTEST_SKIP () << "the jsonschema module is not installed";
  EXPECT_EQ (verdict, "'" + line + "'\nvalid\n");
}

// The invalid-UTF-8 warnings are given at the line with the column of the
// bad byte apart from the location: every format shows that column (the
// caret under the byte, JSON and SARIF columns), and a second warning on
// the same line is quoted too.
TEST_F (PraxcTest, ColumnsGivenApartFromTheLocationReachEveryFormat)
{
  if (!have_python ())
    GTEST_SKIP () << "python3 is not installed";
  const std::string line = "int a = 1; // x\xff\xfey";
  write_file ("u.c", line + "\n");
  praxc_result text = praxc ({"-E", "-Winvalid-utf8", "u.c"});
  EXPECT_EQ (0, text.status);
  EXPECT_EQ ("u.c:1:16: warning: invalid UTF-8 character <ff> "
             "[-Winvalid-utf8]\n    1 | "
               + line + "\n      |                ^\n"
               + "u.c:1:17: warning: invalid UTF-8 character <fe> "
                 "[-Winvalid-utf8]\n    1 | "
               + line + "\n      |                 ^\n",
             text.err);

  praxc_result json
    = praxc ({"-E", "-Winvalid-utf8", "-fdiagnostics-format=json", "u.c"});
  write_file ("u.json", json.err);
  EXPECT_EQ (eval_json (dir, path ("u.json"),
                        {"[(l['caret']['line'], l['caret']['byte-column'], "
                         "l['caret']['column'], sorted(l)) for d in doc for "
                         "l in d['locations']]"},
                        false),
             "[(1, 16, 16, ['caret']), (1, 17, 17, ['caret'])]\n");

  praxc_result sarif = praxc (
    {"-E", "-Winvalid-utf8", "-fdiagnostics-format=sarif-stderr", "u.c"});
  write_file ("u.sarif", sarif.err);
  std::string verdict
    = eval_json (dir, path ("u.sarif"),
                 {"[r['locations'][0]['physicalLocation']['region'] for r in "
                  "doc['runs'][0]['results']]"},
                 true);
  if (verdict.find ("no-jsonschema") != std::string::npos)
    GTEST_SKIP () << "the jsonschema module is not installed";
  EXPECT_EQ (verdict,
             "[{'startLine': 1, 'startColumn': 16, 'endColumn': 17}, "
             "{'startLine': 1, 'startColumn': 17, 'endColumn': 18}]\nvalid\n");
}

} // namespace
