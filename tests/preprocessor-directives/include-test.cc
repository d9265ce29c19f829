// #include, #include_next and #import through the file layer: nesting,
// the operand forms and their errors, comments after the operand, the
// nesting limit and missing headers.

#include "directive-fixture.h"
#include "tests/support/row-names.h"

namespace
{

TEST_F (directives_test, NestedIncludesEnterAndLeaveFiles)
{
  // A quoted name written inside a.h is found from a.h's own directory, which is the root here, so
  // "sub/c.h" opens sub/c.h.
  write ("a.h", "b\n#include \"sub/c.h\"\nd\n");
  write ("sub/c.h", "c\n");
  // e.h has no final newline, yet its last line still yields the token line "inc/e.h:1: e".
  write ("inc/e.h", "e");
  // Only the second chain names a directory, and the angle form <e.h> is found there as inc/e.h.
  set_chains ({}, {"inc"});
  EXPECT_EQ ((strings{"main.c:1: a", "a.h:1: b", "sub/c.h:1: c", "a.h:3: d",
                      "inc/e.h:1: e", "main.c:4: f"}),
             run ("a\n#include \"a.h\"\n#include <e.h>\nf\n"));
  EXPECT_TRUE (messages ().empty ());
  // Each return is recorded at the line after the directive: leaving sub/c.h gives "a.h:3" and
  // leaving a.h gives "main.c:3", the line of the next #include.
  EXPECT_EQ ((strings{"main.c:1", "a.h:1", "sub/c.h:1", "a.h:3", "main.c:3",
                      "inc/e.h:1", "main.c:4", "-"}),
             file_changes);
  // The client sees each directive's text once, in the order read, nested ones included.
  EXPECT_EQ (
    (strings{"#include \"a.h\"", "#include \"sub/c.h\"", "#include <e.h>"}),
    includes);
}

TEST_F (directives_test, IncludeOnTheLastLineWithoutNewline)
{
  write ("a.h", "b\n");
  // An #include on the last line without a newline is still obeyed.
  EXPECT_EQ ((strings{"main.c:1: a", "a.h:1: b"}), run ("a\n#include \"a.h\""));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (directives_test, MissingHeaderIsFatalWithItsName)
{
  set_chains ({}, {"inc"});
  // Writing a file under inc makes the directory exist, so <sys/none.h> is really looked up and
  // reported as missing.
  write ("inc/.keep", "");
  EXPECT_EQ ((strings{"main.c:3: x"}),
             run ("#include \"none.h\"\n#include <sys/none.h>\nx\n"));
  EXPECT_EQ ((strings{"main.c:1: fatal: none.h: No such file or directory",
                      "main.c:2: fatal: sys/none.h: No such file or "
                      "directory"}),
             located_messages ());
}

TEST_F (directives_test, AngleIncludeWithoutSearchPath)
{
  // No chains are set, so the angle form has no directory to search.
  run ("#include <none.h>\n");
  EXPECT_EQ ((strings{"error: no include path in which to search for none.h"}),
             messages ());
}

TEST_F (directives_test, UnterminatedAngleNameGivesOneError)
{
  EXPECT_EQ ((strings{"main.c:2: x"}), run ("#include <a.h\nx\n"));
  EXPECT_EQ ((strings{"error: missing terminating > character"}), messages ());
}

// One row of the operand table: the directive text and the exact located messages it must give.
struct operand_case
{
  const char *text;
  strings messages;
};

// Prints a row through print_case_text, so a failing row shows its text.
void
PrintTo (const operand_case &c, std::ostream *os)
{
  print_case_text (c.text, os);
}

class operand_test : public directives_test,
                     public ::testing::WithParamInterface<operand_case>
{
};

TEST_P (operand_test, Errors)
{
  // An empty a.h exists, so a well-formed operand finds its file and only the operand's own
  // diagnostics remain.
  write ("a.h", "");
  run (GetParam ().text);
  EXPECT_EQ (GetParam ().messages, located_messages ());
}

// Rows are named from their text field. In the last row X is undefined, so the missing header and
// the bare #include in the skipped group give no message.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &operand_case::text, Include, operand_test,
  ::testing::Values (
    operand_case{"#include\n",
                 {"main.c:1: error: #include expects \"FILENAME\" or "
                  "<FILENAME>"}},
    operand_case{"#include a.h\n",
                 {"main.c:1: error: #include expects \"FILENAME\" or "
                  "<FILENAME>"}},
    // A raw string is no file name.
    operand_case{"#import R\"(a.h)\"\n",
                 {"main.c:1: warning: #import is a deprecated TOVRA "
                  "extension",
                  "main.c:1: error: #import expects \"FILENAME\" or "
                  "<FILENAME>"}},
    operand_case{"#include L\"a.h\"\n",
                 {"main.c:1: error: #include expects \"FILENAME\" or "
                  "<FILENAME>"}},
    operand_case{"\n #include \"\"\n",
                 {"main.c:2: error: empty filename in #include"}},
    operand_case{"#include <>\n",
                 {"main.c:1: error: empty filename in #include"}},
    operand_case{"#include \"a.h\" x\n",
                 {"main.c:1: pedwarn: extra tokens at end of #include "
                  "directive"}},
    // Skipped, nothing is looked up.
    operand_case{"#ifdef X\n#include \"none.h\"\n#include\n#endif\n", {}}));

TEST_F (directives_test, CommentsAfterTheOperandGoToTheClient)
{
  // With comments kept, the comments after the operand reach the includes hook, while the x
  // between them is left out and brings the pedwarn.
  pfile->settings.drop_comments = 0;
  write ("a.h", "");
  run ("#include \"a.h\" /* one */ x // two\n");
  // A line comment comes in the block form.
  EXPECT_EQ ((strings{"#include \"a.h\" /* one */ /* two*/"}), includes);
  EXPECT_EQ ((strings{"pedwarn: extra tokens at end of #include directive"}),
             messages ());
}

TEST_F (directives_test, EveryExtraTokenWarnsWhenCommentsAreKept)
{
  pfile->settings.drop_comments = 0;
  write ("a.h", "");
  run ("#include \"a.h\" x y\n");
  // With comments kept, the check does not stop at the first extra token: x and y each warn.
  EXPECT_EQ (2u, messages ().size ());
}

TEST_F (directives_test, CommentsBeforeTheOperandAreNotPartOfIt)
{
  pfile->settings.drop_comments = 0;
  write ("a.h", "b\n");
  // A comment between the directive name and the operand neither stops the operand being read nor
  // draws a message.
  EXPECT_EQ ((strings{"a.h:1: b"}), run ("#include /* c */ \"a.h\"\n"));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (directives_test, NestingLimit)
{
  // With a limit of 4, main.c opens a.h at depth 1, which opens itself at depths 2 and 3; the next
  // #include, at a.h:2, would reach depth 4 and is refused, so "a" is printed three times.
  pfile->settings.include_depth_limit = 4;
  write ("a.h", "a\n#include \"a.h\"\n");
  EXPECT_EQ ((strings{"a.h:1: a", "a.h:1: a", "a.h:1: a"}),
             run ("#include \"a.h\"\n"));
  EXPECT_EQ ((strings{"a.h:2: error: #include nested depth 4 exceeds maximum "
                      "of 4 (use -fmax-include-depth=DEPTH to increase the "
                      "maximum)"}),
             located_messages ());
}

// A linemarker cannot leave a file that #include opened, so it cannot
// lower the depth to let a file include itself without end.
TEST_F (directives_test, LeavingLinemarkerDoesNotLiftTheDepthLimit)
{
  pfile->settings.include_depth_limit = 4;
  // Each of the three copies of a.h starts with a marker that tries to leave to main.c; each is
  // ignored with a warning, and the depth check then stops the chain as in NestingLimit.
  write ("a.h", "# 3 \"main.c\" 2\n#include \"a.h\"\n");
  run ("#include \"a.h\"\n");
  const std::string ignored = "warning: file \"main.c\" linemarker ignored "
                              "due to incorrect nesting";
  EXPECT_EQ ((strings{ignored, ignored, ignored,
                      "error: #include nested depth 4 exceeds maximum of 4 "
                      "(use -fmax-include-depth=DEPTH to increase the "
                      "maximum)"}),
             messages ());
}

TEST_F (directives_test, RawStringEndsWithItsFile)
{
  // An unterminated raw string ends at the end of the file that holds it,
  // never running on into the includer; so too in a file that includes
  // itself up to the nesting limit.
  pfile->settings.include_depth_limit = 3;
  // Raw strings are only lexed in C++11 mode and later.
  cpp_set_language (pfile, CPP_LANG_CXX11);
  write ("a.h", "R\"(\n");
  // With a limit of 3, self.h is read at depths 1 and 2, and the #include at depth 3 is refused;
  // each copy read has a raw string prefix whose delimiter runs into the newline.
  write ("self.h", "#include \"self.h\"\nR\"\n");
  EXPECT_EQ ((strings{"a.h:1: R\"(", "main.c:2: after ) \" x", "self.h:2: R\"",
                      "self.h:2: R\""}),
             run ("#include \"a.h\"\nafter )\" x\n#include \"self.h\"\n"));
  strings expected = {"a.h:1: error: unterminated raw string",
                      "main.c:2: pedwarn: missing terminating \" character",
                      "self.h:1: error: #include nested depth 3 exceeds "
                      "maximum of 3 (use -fmax-include-depth=DEPTH to "
                      "increase the maximum)"};
  // One pair of raw-string errors for each of the two copies of self.h that were read.
  for (int level = 0; level < 2; level++)
    {
      expected.push_back (
        "self.h:2: error: invalid new-line in raw string delimiter");
      expected.push_back ("self.h:2: error: unterminated raw string");
    }
  EXPECT_EQ (expected, located_messages ());
}

TEST_F (directives_test, IncludeNextContinuesAlongTheChain)
{
  set_chains ({}, {"one", "two", "three"});
  write ("one/x.h", "one\n#include_next <x.h>\n");
  write ("two/x.h", "two\n#include_next \"x.h\"\n");
  write ("three/x.h", "three\n");
  EXPECT_EQ (
    (strings{"one/x.h:1: one", "two/x.h:1: two", "three/x.h:1: three"}),
    run ("#include <x.h>\n"));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (directives_test, IncludeNextInTheMainFileIsAPlainInclude)
{
  set_chains ({}, {"one", "two"});
  write ("one/x.h", "one\n");
  write ("two/x.h", "two\n");
  EXPECT_EQ ((strings{"one/x.h:1: one"}), run ("#include_next <x.h>\n"));
  EXPECT_EQ ((strings{"main.c:1: warning: #include_next in primary source "
                      "file"}),
             located_messages ());
}

TEST_F (directives_test, ImportReadsAFileOnce)
{
  pfile->settings.warn_deprecated = 0;
  write ("a.h", "a\n");
  EXPECT_EQ ((strings{"a.h:1: a", "main.c:4: x"}),
             run ("#import \"a.h\"\n#import \"a.h\"\n#include \"a.h\"\nx\n"));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (directives_test, DirectoryNamedByIncludeIsAnError)
{
  write ("sub/a.h", "");
  EXPECT_EQ ((strings{"main.c:2: x"}), run ("#include \"sub\"\nx\n"));
  ASSERT_EQ (1u, diagnostics.size ());
  EXPECT_GE (diagnostics[0].level, CPP_DIAG_ERROR);
}

TEST_F (directives_test, RawStringEndsWithItsIncludedFile)
{
  cpp_set_language (pfile, CPP_LANG_CXX11);
  // a.h leaves "R"x(" open; main.c's later )x" must not close it.
  write ("a.h", "a R\"x(\nb\n");
  strings out = run ("#include \"a.h\"\nafter )x\"\n");
  ASSERT_FALSE (out.empty ());
  // rfind with position 0 succeeds only at 0, so this checks that the last line starts with the
  // text.
  EXPECT_EQ (0u, out.back ().rfind ("main.c:2: after ) x", 0)) << out.back ();
  ASSERT_FALSE (messages ().empty ());
  EXPECT_EQ ("error: unterminated raw string", messages ()[0]);
}

// The angle-bracket name built from the tokens between '<' and '>' (as a
// macro expansion would give them).
TEST_F (directives_test, GluedAngleHeaderKeepsOneBlankPerSpace)
{
  open_text ("");
  // length leaves out the final newline, which stays in memory past the end along with the array's
  // zero bytes.
  static char line[64] = "  sys /  x .h\t>  rest\n";
  size_t length = strlen (line) - 1;
  push_input_buffer (pfile, (const unsigned char *) line, length, true);
  // The line is set up as a directive line before the call and closed and popped after it, as
  // test_assertion does.
  start_directive (pfile);
  clean_line (pfile);
  char *name = glue_angle_header (pfile);
  ASSERT_NE (nullptr, name);
  // Each run of blanks before or between tokens becomes one space: the two leading spaces give "
  // sys", and "/  x" gives "/ x". The tab before '>' leaves no trailing space. The caller frees
  // the name.
  EXPECT_STREQ (" sys / x .h", name);
  free (name);
  // The glue stops after '>', so the next token is "rest".
  EXPECT_STREQ ("rest", cpp_token_text (pfile, _cpp_lex_token (pfile)));
  close_directive (pfile, true);
  pop_input_buffer (pfile);
}

TEST_F (directives_test, GluedAngleHeaderGrowsPastItsFirstBuffer)
{
  open_text ("");
  std::string text (3000, 'x');
  // 3000 x's make the name long enough to outgrow the first buffer it is built in.
  text = "a " + text + " b >\n";
  // Sixteen zero bytes follow the text; the length passed is again that of the text without its
  // newline.
  text.resize (text.size () + 16, '\0');
  push_input_buffer (pfile, (const unsigned char *) text.data (),
                     strlen (text.c_str ()) - 1, true);
  start_directive (pfile);
  clean_line (pfile);
  char *name = glue_angle_header (pfile);
  ASSERT_NE (nullptr, name);
  EXPECT_EQ ("a " + std::string (3000, 'x') + " b", name);
  free (name);
  close_directive (pfile, true);
  pop_input_buffer (pfile);
}

} // namespace
