// Directive dispatch: null and unknown directives, the name suggestion,
// linemarkers in C and in assembler, the warnings that depend only on the
// directive, and already-preprocessed input.

#include "directive-fixture.h"
#include "tests/support/row-names.h"

#include <algorithm>

namespace
{

TEST_F (directives_test, NullDirectiveDoesNothing)
{
  EXPECT_EQ ((strings{"main.c:2: a"}), run ("#\na\n  #  \n"));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (directives_test, UnknownDirectiveIsAnErrorAndItsLineIsDropped)
{
  // A string after '#' is rejected like an unknown name. The rest of each rejected line is
  // dropped.
  EXPECT_EQ ((strings{"main.c:2: x"}), run ("#foo bar baz\nx\n# \"s\"\n"));
  EXPECT_EQ ((strings{"main.c:1: error: invalid preprocessing directive #foo",
                      "main.c:3: error: invalid preprocessing directive "
                      "#\"s\""}),
             located_messages ());
}

// Suggestion hook for the next test. It returns the candidate equal to the name reversed, so "fi"
// gives "if" and "enifed" gives "define", and otherwise nullptr. The candidate list ends at a null
// entry.
const char *
suggest (cpp_instance *, const char *name, const char *const *candidates)
{
  // The candidates are the directive names; take one that is the name
  // spelt backwards.
  std::string reversed (name);
  std::reverse (reversed.begin (), reversed.end ());
  for (const char *const *c = candidates; *c; c++)
    if (reversed == *c)
      return *c;
  return nullptr;
}

TEST_F (directives_test, UnknownDirectiveGetsTheClientsSuggestion)
{
  pfile->hooks.suggest_directive = suggest;
  run ("#fi 1\n#enifed X\n#nosuch\n");
  EXPECT_EQ (
    (strings{"error: invalid preprocessing directive #fi; did you mean #if?",
             "error: invalid preprocessing directive #enifed; did you mean "
             "#define?",
             "error: invalid preprocessing directive #nosuch"}),
    messages ());
  // The suggestion also comes as one fix-it replacing the name, placed at column 2, just after
  // '#'. "#nosuch" matches nothing and gets no fix-it.
  ASSERT_EQ (1u, diagnostics[0].fixits);
  EXPECT_EQ ("if", diagnostics[0].fixit);
  EXPECT_EQ ("main.c:1:2", diagnostics[0].where);
  EXPECT_EQ (0u, diagnostics[2].fixits);
}

TEST_F (directives_test, DirectiveNameListHasEveryNamedRow)
{
  unsigned n = 0;
  // directive_name_list ends at a null entry and matches directive_table row by row. Its length
  // must equal DIR_LINEMARKER.
  while (directive_name_list[n])
    {
      EXPECT_STREQ (directive_table[n].name, directive_name_list[n]);
      n++;
    }
  EXPECT_EQ ((unsigned) DIR_LINEMARKER, n);
}

TEST_F (directives_test, NumberAfterHashIsALinemarkerExceptInAssembler)
{
  EXPECT_EQ ((strings{"x.c:7: a"}), run ("# 7 \"x.c\"\na\n"));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (directives_test, AssemblerPassesUnknownDirectivesThrough)
{
  // In assembler, the linemarker form and an unknown directive both go out as tokens on their own
  // main.c lines, without errors.
  cpp_set_language (pfile, CPP_LANG_ASM);
  EXPECT_EQ (
    (strings{"main.c:1: # 7 \"x.c\"", "main.c:2: # bad", "main.c:3: a"}),
    run ("# 7 \"x.c\"\n# bad\na\n"));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (directives_test, PedanticLinemarkerWarning)
{
  // Only with pedantic does the linemarker form draw a pedwarn.
  pfile->settings.pedantic = 1;
  run ("# 7 \"x.c\"\n");
  EXPECT_EQ ((strings{"pedwarn: style of line directive is a TOVRA extension"}),
             messages ());
}

struct kind_case
{
  int language;
  bool pedantic;
  // Copied unchanged into warn_c11_c23_compat. The rows use -1 or 1.
  signed char c11_c23_compat;
  bool objc;
  const char *text;
  strings expected;
};

void
PrintTo (const kind_case &c, std::ostream *os)
{
  *os << "lang" << c.language << ' ';
  if (c.pedantic)
    *os << "pedantic ";
  // Only a nonzero value is printed, so -1 shows as "compat-1".
  if (c.c11_c23_compat)
    *os << "compat" << (int) c.c11_c23_compat << ' ';
  if (c.objc)
    *os << "objc ";
  print_case_text (c.text, os);
}

class directive_kind_test : public directives_test,
                            public ::testing::WithParamInterface<kind_case>
{
};

TEST_P (directive_kind_test, Warnings)
{
  const kind_case &c = GetParam ();
  cpp_set_language (pfile, c.language);
  pfile->settings.pedantic = c.pedantic;
  pfile->settings.warn_c11_c23_compat = c.c11_c23_compat;
  pfile->settings.objc_input = c.objc;
  // The empty a.h gives #import a file to find.
  write ("a.h", "");
  run (c.text);
  EXPECT_EQ (c.expected, messages ());
}

INSTANTIATE_NAMED_TEST_SUITE_P (
  &kind_case::text, Directives, directive_kind_test,
  ::testing::Values (
    kind_case{CPP_LANG_EXT_C17, false, -1, false, "#ident \"x\"\n", {}},
    kind_case{CPP_LANG_EXT_C17,
              true,
              -1,
              false,
              "#ident \"x\"\n",
              {"pedwarn: #ident is a TOVRA extension"}},
    // Deprecated rows warn without the pedantic setting; with it the
    // extension warning comes first.
    kind_case{CPP_LANG_EXT_C17,
              false,
              -1,
              false,
              "#assert a(b)\n",
              {"warning: #assert is a deprecated TOVRA extension"}},
    kind_case{CPP_LANG_EXT_C17,
              true,
              -1,
              false,
              "#unassert a\n",
              {"pedwarn: #unassert is a TOVRA extension"}},
    kind_case{CPP_LANG_EXT_C17,
              false,
              -1,
              false,
              "#import \"a.h\"\n",
              {"warning: #import is a deprecated TOVRA extension"}},
    // In Objective-C #import is neither.
    kind_case{CPP_LANG_EXT_C17, true, -1, true, "#import \"a.h\"\n", {}},
    kind_case{CPP_LANG_EXT_C17,
              true,
              -1,
              false,
              "#warning w\n",
              {"pedwarn: #warning before C23 is a TOVRA extension",
               "warning: #warning w"}},
    kind_case{CPP_LANG_EXT_CXX17,
              true,
              -1,
              false,
              "#warning w\n",
              {"pedwarn: #warning before C++23 is a TOVRA extension",
               "warning: #warning w"}},
    kind_case{
      CPP_LANG_C23, true, -1, false, "#warning w\n", {"warning: #warning w"}},
    kind_case{CPP_LANG_EXT_C17,
              false,
              1,
              false,
              "#warning w\n",
              {"warning: #warning before C23 is a TOVRA extension",
               "warning: #warning w"}},
    // Nothing about the directive is said in a skipped group.
    kind_case{CPP_LANG_EXT_C17,
              true,
              1,
              false,
              "#ifdef X\n#warning w\n#ident \"x\"\n#endif\n",
              {}}));

TEST_F (directives_test, TraditionalHintsAlsoInSkippedGroups)
{
  // Hints appear in the skipped #elif group as well: X is defined, so the #elif group is skipped,
  // yet its indented #ifdef and #endif still warn. The final, unindented #endif draws nothing.
  pfile->settings.warn_traditional = 1;
  define_for_test ("X");
  run ("#ifdef X\n#elif 1\n  #ifdef Y\n  #endif\n#pragma p\n#endif\n");
  EXPECT_EQ ((strings{"warning: suggest not using #elif in traditional C",
                      "warning: traditional C ignores #ifdef with the # "
                      "indented",
                      "warning: traditional C ignores #endif with the # "
                      "indented",
                      "warning: suggest hiding #pragma from traditional C "
                      "with an indented #"}),
             messages ());
  // Each hint carries the CPP_WARN_TRADITIONAL reason.
  for (const recorded_message &m : diagnostics)
    EXPECT_EQ (CPP_WARN_TRADITIONAL, m.reason);
}

TEST_F (directives_test, PreprocessedInputObeysOnlyUnindentedSafeDirectives)
{
  // Of the five lines, only the unindented #undef Y takes effect. The indented lines and
  // #if/#endif pass through as tokens, so X stays defined.
  pfile->settings.preprocessed = 1;
  check_settings (pfile);
  define_for_test ("X");
  define_for_test ("Y");
  EXPECT_EQ ((strings{"main.c:1: # undef X", "main.c:3: # if 1",
                      "main.c:4: # endif", "main.c:5: # ident \"i\""}),
             run ("  #undef X\n#undef Y\n#if 1\n#endif\n #ident \"i\"\n"));
  EXPECT_TRUE (messages ().empty ());
  EXPECT_EQ (IDENT_USER_MACRO, identifier ("X")->node_type);
  EXPECT_EQ (IDENT_VOID, identifier ("Y")->node_type);
}

TEST_F (directives_test, UnknownPragmasReachTheClient)
{
  EXPECT_EQ ((strings{"main.c:2: x"}), run ("#pragma foo bar(1)\nx\n"));
  EXPECT_EQ ((strings{"#pragma foo bar(1)"}), pragmas);
}

TEST_F (directives_test, DestroyedInTheMiddleOfExpansions)
{
  // The client stops reading inside nested expansions whose tokens have
  // their own buffers (with tracked locations); destroying the instance
  // gives them back (the leak check of the sanitizer build sees it).
  pfile->settings.track_macro_expansion = 2;
  // g expands to f(a) f(a), and each of those nests expansions of p and a. The first non-padding
  // token x therefore comes from inside nested contexts, as the non-null context->prev shows when
  // the fixture then destroys the instance.
  open_text ("#define a x y\n#define f(p) p a p\n#define g f(a) f(a)\ng\n");
  const lexed_token *token = cpp_next_token (pfile);
  while (token->type == CPP_PADDING)
    token = cpp_next_token (pfile);
  EXPECT_TRUE (token_is_identifier (token, "x"));
  EXPECT_NE (nullptr, pfile->context->prev);
}

} // namespace
