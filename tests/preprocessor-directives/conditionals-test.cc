// The conditional directives: which groups are kept through nesting and
// skipping, their errors, the macro-name checks, #elifdef in the language
// modes, and the include-guard detection handed to the file layer.

#include "directive-fixture.h"
#include "tests/support/row-names.h"

namespace
{

struct group_case
{
  const char *text;
  // The kept lines with their "file:line" prefix removed.
  strings kept; // the tokens of the kept lines
};

// gtest uses this overload to print the parameter of a failing case.
void
PrintTo (const group_case &c, std::ostream *os)
{
  print_case_text (c.text, os);
}

class group_test : public directives_test,
                   public ::testing::WithParamInterface<group_case>
{
};

TEST_P (group_test, KeepsTheRightGroups)
{
  // A is defined for every case; B, C and X are not.
  define_for_test ("A");
  open_text (GetParam ().text);
  strings kept;
  for (const std::string &line : lines ())
    kept.push_back (line.substr (line.find (' ') + 1));
  EXPECT_EQ (GetParam ().kept, kept);
  // The streamed messages()[0] is evaluated only when the expectation fails, that is, when at
  // least one message exists.
  EXPECT_TRUE (messages ().empty ()) << messages ()[0];
}

INSTANTIATE_NAMED_TEST_SUITE_P (
  &group_case::text, Conditionals, group_test,
  ::testing::Values (
    group_case{"#ifdef A\na\n#else\nb\n#endif\nc\n", {"a", "c"}},
    group_case{"#ifndef A\na\n#else\nb\n#endif\n", {"b"}},
    group_case{"#ifdef B\na\n#endif\n", {}},
    group_case{"#ifndef B\na\n#endif\n", {"a"}},
    // Nested conditionals inside a skipped group are skipped whole.
    group_case{"#ifdef B\n#ifdef A\nx\n#else\ny\n#endif\nz\n#else\nw\n#endif\n",
               {"w"}},
    group_case{"#ifdef A\n#ifndef A\nx\n#else\ny\n#endif\nz\n#endif\n",
               {"y", "z"}},
    // The first group taken wins; later tests are not even read.
    group_case{"#ifdef B\n1\n#elifdef A\n2\n#elifdef A\n3\n#else\n4\n#endif\n",
               {"2"}},
    group_case{
      "#ifdef B\n1\n#elifndef A\n2\n#elifndef B\n3\n#else\n4\n#endif\n", {"3"}},
    group_case{"#ifdef A\n1\n#elif 1\n2\n#else\n3\n#endif\n", {"1"}},
    group_case{"#ifdef B\n1\n#elifdef C\n2\n#else\n3\n#endif\n", {"3"}},
    // Unknown and ordinary directives in a skipped group are silent.
    group_case{"#ifdef B\n#foo\n#error no\n#line x\n#include <none>\n"
               "#endif\nok\n",
               {"ok"}},
    // #ifdef accepts the name "defined" and tests it.
    group_case{"#ifdef defined\nx\n#endif\n", {}},
    // A lone '#' or unknown text in a skipped group do not end it.
    group_case{"#ifdef B\n#\n#!x\n#endif\n", {}}));

TEST_F (directives_test, ConditionalErrors)
{
  // Each directive without an open conditional is reported at its own line, and the run goes on to
  // the next.
  run ("#else\n#endif\n#elif 1\n#elifdef X\n");
  EXPECT_EQ ((strings{"main.c:1: error: #else without #if",
                      "main.c:2: error: #endif without #if",
                      "main.c:3: error: #elif without #if",
                      "main.c:4: error: #elifdef without #if"}),
             located_messages ());
}

TEST_F (directives_test, ElseAfterElse)
{
  // A is not defined in this fixture, so the first #else is taken.
  EXPECT_EQ ((strings{"main.c:3: a"}),
             run ("#ifdef B\n#else\na\n#else\nb\n#endif\n"));
  // The group after the second #else is skipped: the first #else's was
  // taken.
  EXPECT_EQ ((strings{"main.c:4: error: #else after #else",
                      "main.c:1: error: the conditional began here"}),
             located_messages ());
}

TEST_F (directives_test, ElifAfterElse)
{
  run ("#ifdef B\n#else\n#elifdef B\nx\n#endif\n");
  EXPECT_EQ ((strings{"main.c:3: error: #elifdef after #else",
                      "main.c:1: error: the conditional began here"}),
             located_messages ());
}

TEST_F (directives_test, UnterminatedConditionalsInnermostFirst)
{
  define_for_test ("A");
  EXPECT_EQ ((strings{"main.c:3: x"}), run ("#ifndef B\n#ifdef A\nx\n"));
  EXPECT_EQ ((strings{"main.c:2: error: unterminated #ifdef",
                      "main.c:1: error: unterminated #ifndef"}),
             located_messages ());
}

TEST_F (directives_test, UnterminatedConditionalEndsWithItsFile)
{
  write ("a.h", "#ifdef B\nhidden\n#else\nshown\n");
  // The conditional left open in a.h is closed at the end of a.h, so the x after the include is
  // still kept.
  EXPECT_EQ ((strings{"a.h:4: shown", "main.c:2: x"}),
             run ("#include \"a.h\"\nx\n"));
  EXPECT_EQ ((strings{"a.h:1: error: unterminated #else"}),
             located_messages ());
}

TEST_F (directives_test, UnterminatedSkippedGroupStillEndsTheFile)
{
  write ("a.h", "#ifdef B\nhidden\n");
  // Skipping also stops at the end of a.h, so main.c's x is not lost.
  EXPECT_EQ ((strings{"main.c:2: x"}), run ("#include \"a.h\"\nx\n"));
  EXPECT_EQ ((strings{"a.h:1: error: unterminated #ifdef"}),
             located_messages ());
}

struct name_case
{
  int language;
  const char *text;
  const char *message;
};

void
PrintTo (const name_case &c, std::ostream *os)
{
  *os << "lang" << c.language << ' ';
  print_case_text (c.text, os);
}

class macro_name_test : public directives_test,
                        public ::testing::WithParamInterface<name_case>
{
};

TEST_P (macro_name_test, Errors)
{
  cpp_set_language (pfile, GetParam ().language);
  check_settings (pfile);
  run (GetParam ().text);
  // Each case expects exactly one message, with its kind but no location.
  EXPECT_EQ ((strings{GetParam ().message}), messages ());
}

// "defined" is refused by #undef, although #ifdef accepts it (see the group cases). Extra tokens
// are only pedwarns.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &name_case::text, Conditionals, macro_name_test,
  ::testing::Values (
    name_case{CPP_LANG_EXT_C17, "#ifdef\n#endif\n",
              "error: no macro name given in #ifdef directive"},
    name_case{CPP_LANG_EXT_C17, "#ifndef \"x\"\n#endif\n",
              "error: macro names must be identifiers"},
    name_case{CPP_LANG_EXT_C17, "#undef 3\n",
              "error: macro names must be identifiers"},
    name_case{CPP_LANG_EXT_CXX17, "#ifdef and\n#endif\n",
              "error: \"and\" cannot be used as a macro name as it is an "
              "operator in C++"},
    name_case{CPP_LANG_EXT_C17, "#undef defined\n",
              "error: \"defined\" cannot be used as a macro name"},
    name_case{CPP_LANG_EXT_C17, "#ifdef A B\n#endif\n",
              "pedwarn: extra tokens at end of #ifdef directive"},
    name_case{CPP_LANG_EXT_C17, "#undef A B\n",
              "pedwarn: extra tokens at end of #undef directive"}));

TEST_F (directives_test, EndifLabels)
{
  run ("#ifdef A\n#else X\n#endif X\n");
  EXPECT_EQ ((strings{"pedwarn: extra tokens at end of #else directive",
                      "pedwarn: extra tokens at end of #endif directive"}),
             messages ());
  // The label warning carries this reason, which ties it to the switch tested below.
  EXPECT_EQ (CPP_WARN_ENDIF_LABELS, diagnostics[0].reason);
}

TEST_F (directives_test, EndifLabelsQuietInSkippedGroups)
{
  // A is undefined here, so the outer group is skipped, and the labelled #else and #endif inside
  // it are silent.
  run ("#ifdef A\n#ifdef B\n#else X\n#endif X\n#endif\n");
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (directives_test, EndifLabelsQuietWhenOff)
{
  pfile->settings.warn_endif_labels = 0;
  run ("#ifdef A\n#else X\n#endif X\n");
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (directives_test, ElifdefIsNoDirectiveInStrictModesBeforeC23)
{
  cpp_set_language (pfile, CPP_LANG_C17);
  define_for_test ("A");
  EXPECT_EQ ((strings{"main.c:3: x"}),
             run ("#ifdef A\n#elifdef B\nx\n#endif\n"));
  EXPECT_EQ ((strings{"error: invalid preprocessing directive #elifdef"}),
             messages ());
}

struct elifdef_case
{
  int language;
  const char *text;
  strings messages;
};

void
PrintTo (const elifdef_case &c, std::ostream *os)
{
  *os << "lang" << c.language << ' ';
  print_case_text (c.text, os);
}

class elifdef_test : public directives_test,
                     public ::testing::WithParamInterface<elifdef_case>
{
};

TEST_P (elifdef_test, PedanticWarningOnlyWhenTheGroupChanges)
{
  cpp_set_language (pfile, GetParam ().language);
  pfile->settings.pedantic = 1;
  define_for_test ("A");
  run (GetParam ().text);
  EXPECT_EQ (GetParam ().messages, messages ());
}

INSTANTIATE_NAMED_TEST_SUITE_P (
  &elifdef_case::text, Conditionals, elifdef_test,
  ::testing::Values (
    elifdef_case{CPP_LANG_EXT_C17,
                 "#ifdef B\n#elifdef A\n#endif\n",
                 {"pedwarn: #elifdef before C23 is a TOVRA extension"}},
    elifdef_case{CPP_LANG_EXT_CXX17,
                 "#ifdef B\n#elifndef B\n#endif\n",
                 {"pedwarn: #elifndef before C++23 is a TOVRA extension"}},
    elifdef_case{CPP_LANG_EXT_C17, "#ifdef B\n#elifdef C\n#endif\n", {}},
    // After a taken group the directive is not evaluated but still an
    // extension; in a skipped outer group nothing is said.
    elifdef_case{CPP_LANG_EXT_C17,
                 "#ifdef A\n#elifdef A\n#endif\n",
                 {"pedwarn: #elifdef before C23 is a TOVRA extension"}},
    elifdef_case{
      CPP_LANG_EXT_C17, "#ifdef B\n#ifdef A\n#elifdef A\n#endif\n#endif\n", {}},
    elifdef_case{CPP_LANG_C23, "#ifdef B\n#elifdef A\n#endif\n", {}}));

// A global because the hook is a plain function with no user data; each test that uses it clears
// it first.
strings macro_uses;

void
record_macro_use (cpp_instance *, ident_node *node, location_t)
{
  macro_uses.push_back (node->text);
}

TEST_F (directives_test, TestsReportTheMacroUse)
{
  macro_uses.clear ();
  pfile->hooks.on_macro_use = record_macro_use;
  // Trace: A and B are tested. #ifndef B is taken, so #elifdef C is never read. X is tested, and D
  // lies in the skipped X group.
  run ("#ifdef A\n#endif\n#ifndef B\n#elifdef C\n#endif\n#ifdef X\n"
       "#ifdef D\n#endif\n#endif\n");
  // Not when the test is not read.
  EXPECT_EQ ((strings{"A", "B", "X"}), macro_uses);
  // Not in a skipped group.
  EXPECT_TRUE (identifier ("A")->flags & IDENT_USED);
}

// ---------------------------------------------------------------------------
// Include guards.

file_entry *
find_file (cpp_instance *pfile, const char *path)
{
  // Finds an entry by exact path in the instance's list of opened files, or returns null if the
  // file was never opened.
  for (file_entry *f = pfile->file_list; f; f = f->next_file)
    if (strcmp (f->path, path) == 0)
      return f;
  return nullptr;
}

struct guard_case
{
  const char *header;
  const char *guard; // null: none detected
};

void
PrintTo (const guard_case &c, std::ostream *os)
{
  print_case_text (c.header, os);
}

class guard_test : public directives_test,
                   public ::testing::WithParamInterface<guard_case>
{
};

TEST_P (guard_test, Detection)
{
  write ("a.h", GetParam ().header);
  run ("#include \"a.h\"\n");
  file_entry *file = find_file (pfile, "a.h");
  ASSERT_NE (nullptr, file);
  // The guard is read from the file entry once the include has finished.
  if (GetParam ().guard)
    {
      ASSERT_NE (nullptr, file->guard_macro);
      EXPECT_STREQ (GetParam ().guard, file->guard_macro->text);
    }
  else
    EXPECT_EQ (nullptr, file->guard_macro);
}

// A guard is found only when all of the file but blanks and comments is one #ifndef ... #endif
// with no #else or #elifdef. Nested conditionals inside are allowed; leading or trailing text, a
// second conditional, #ifdef or #ident all prevent it.
INSTANTIATE_NAMED_TEST_SUITE_P (
  &guard_case::header, Conditionals, guard_test,
  ::testing::Values (
    guard_case{"#ifndef A_H\nint a;\n#endif\n", "A_H"},
    guard_case{"\n/* c */\n#ifndef A_H\n#ifdef X\n#endif\nint a;\n#endif\n\n",
               "A_H"},
    guard_case{"int b;\n#ifndef A_H\n#endif\n", nullptr},
    guard_case{"#ifndef A_H\n#endif\nint b;\n", nullptr},
    guard_case{"#ifndef A_H\n#else\n#endif\n", nullptr},
    guard_case{"#ifndef A_H\n#elifdef B\n#endif\n", nullptr},
    guard_case{"#ifdef A_H\n#endif\n", nullptr},
    guard_case{"#ifndef A_H\n#endif\n#ifndef B_H\nint b;\n#endif\n", nullptr},
    guard_case{"#ident \"x\"\n#ifndef A_H\n#endif\n", nullptr}));

TEST_F (directives_test, GuardedFileIsNotReadAgain)
{
  write ("a.h", "#ifndef A_H\nint a;\n#endif\n");
  define_for_test ("A_H");
  run ("#include \"a.h\"\n#include \"a.h\"\nx\n");
  // a.h appears once: the first include reads it and records A_H as its guard, and because A_H is
  // defined the second include does not enter it.
  EXPECT_EQ ((strings{"main.c:1", "a.h:1", "main.c:2", "-"}), file_changes);
}

} // namespace
