// Traditional preprocessing: each logical line comes out as text, with
// macros replaced textually (inside string literals too), invocations
// collected over several lines, definitions compared as text, comments
// dropped or turned into blanks, and directives obeyed even inside the
// arguments of a macro.

#include "tests/preprocessor-directives/directive-fixture.h"

#include "libprevex/macro.h"
#include "tests/support/row-names.h"

namespace
{

class traditional_test : public directives_test
{
protected:
  traditional_test ()
  {
    pfile->settings.traditional = 1;
    mark_builtin_macros (pfile);
  }

  // Every logical line that is not a directive as "LINE: TEXT".
  strings
  trad_lines ()
  {
    strings out;
    for (int guard = 0; guard < 100000 && read_logical_line (pfile); guard++)
      {
        const traditional_output &t = pfile->traditional;
        std::string text ((const char *) t.base, (size_t) (t.cursor - t.base));
        std::string w = where (t.first_line);
        std::string line = w.substr (0, w.rfind (':'));
        line = line.substr (line.rfind (':') + 1);
        out.push_back (line + ": " + text);
      }
    return out;
  }

  strings
  trad (const std::string &text)
  {
    open_text (text);
    return trad_lines ();
  }

  // The textual form of NAME's definition.
  std::string
  definition (const char *name)
  {
    const unsigned char *text = cpp_macro_definition (pfile, identifier (name));
    return text ? (const char *) text : "";
  }
};

TEST_F (traditional_test, plain_lines_pass_through)
{
  EXPECT_EQ (trad ("int a;\n  b  c\n\nlast"),
             (strings{"1: int a;", "2:   b  c", "3: ", "4: last"}));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (traditional_test, object_like_replacement)
{
  EXPECT_EQ (trad ("#define N 42\n#define M N + N\nx = M;\n"),
             (strings{"3: x = 42 + 42;"}));
}

// A client that reads tokens in traditional mode gets the names of macros
// kept as text back as names: the token expander never reads such a
// definition as tokens.
TEST_F (traditional_test, tokens_leave_text_definitions_alone)
{
  EXPECT_EQ ((strings{"main.c:2: u"}), run ("#define u #L\nu\n"));
}

// Replacement is textual: a macro name in a string or character constant
// of the source is left alone, and names glued by a comment are one
// identifier afterwards.
TEST_F (traditional_test, quotes_and_comments_in_source)
{
  EXPECT_EQ (trad ("#define N 1\n\"N\" 'N' N\na/**/b\nN/* x */N\n"),
             (strings{"2: \"N\" 'N' 1", "3: ab", "4: 11"}));
}

struct substitution_case
{
  const char *source;
  const char *expected;
};

class substitution_in_strings
    : public traditional_test,
      public ::testing::WithParamInterface<substitution_case>
{
};

TEST_P (substitution_in_strings, argument_replaces_parameter)
{
  EXPECT_EQ (trad (GetParam ().source),
             (strings{std::string ("2: ") + GetParam ().expected}));
  EXPECT_TRUE (messages ().empty ());
}

INSTANTIATE_NAMED_TEST_SUITE_P (
  &substitution_case::source, cases, substitution_in_strings,
  ::testing::Values (
    substitution_case{"#define str(x) \"x\"\nstr(hello)\n", "\"hello\""},
    substitution_case{"#define str(x) \"x\"\nstr(\"q\")\n", "\"\\\"q\\\"\""},
    substitution_case{"#define str(x) \"x\"\nstr(\"a\\\"b\")\n",
                      "\"\\\"a\\\\\\\"b\\\"\""},
    substitution_case{"#define str(x) \"x\"\nstr(a\\b)\n", "\"a\\b\""},
    substitution_case{"#define chr(c) 'c'\nchr(z)\n", "'z'"},
    substitution_case{"#define two(a, b) \"a and b\" a\ntwo(x,y)\n",
                      "\"x and y\" x"},
    substitution_case{"#define e(x) [x]\ne()\n", "[]"},
    substitution_case{"#define z() zero\nz()\n", "zero"},
    substitution_case{"#define z() zero\nz( )\n", "zero"}));

TEST_F (traditional_test, arguments_over_several_lines)
{
  EXPECT_EQ (trad ("#define f(a, b) [a|b]\nf(1,\n  2)\nnext\n"),
             (strings{"2: [1|   2]", "4: next"}));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (traditional_test, name_and_parenthesis_on_different_lines)
{
  EXPECT_EQ (trad ("#define f(a) <a>\nf\n(1)\nf + 1\n"),
             (strings{"2: <1>", "4: f + 1"}));
}

TEST_F (traditional_test, nested_and_rescanned_invocations)
{
  EXPECT_EQ (trad ("#define f(x) (x + 1)\n#define g(y) f(f(y))\n"
                   "#define h f\ng(2) h(3)\n"),
             (strings{"4: ((2 + 1) + 1) (3 + 1)"}));
}

TEST_F (traditional_test, object_like_recursion_is_reported)
{
  EXPECT_EQ (trad ("#define self self + 1\nself\n"), (strings{"2: self + 1"}));
  EXPECT_EQ (messages (),
             (strings{"error: detected recursion whilst expanding macro "
                      "\"self\""}));
}

TEST_F (traditional_test, function_like_recursion_stops_after_twenty_levels)
{
  strings out = trad ("#define f(x) f(x)\nf(1)\n");
  ASSERT_EQ (out.size (), 1u);
  EXPECT_EQ (messages (), (strings{"error: detected recursion whilst "
                                   "expanding macro \"f\""}));
}

TEST_F (traditional_test, unterminated_argument_list)
{
  trad ("#define f(x) x\nf(1,\n");
  EXPECT_EQ (located_messages (),
             (strings{"main.c:2: error: unterminated argument list "
                      "invoking macro \"f\""}));
}

TEST_F (traditional_test, wrong_argument_count)
{
  trad ("#define f(x, y) x y\nf(1)\n");
  ASSERT_FALSE (messages ().empty ());
  EXPECT_EQ (messages ()[0],
             "error: macro \"f\" requires 2 arguments, but only 1 given");
}

TEST_F (traditional_test, comments_in_directives)
{
  // In #if the comment is a blank (so "0/**/1" is two numbers, not the
  // number 01); in #define it is dropped.
  EXPECT_EQ (trad ("#define CAT(a, b) a/**/b\n#if 1 /* c */ + 1\nyes "
                   "CAT(x,y)\n#endif\n#if 0/**/1\nno\n#endif\n"),
             (strings{"3: yes xy"}));
  EXPECT_EQ (messages (),
             (strings{"error: missing binary operator before token \"1\""}));
}

TEST_F (traditional_test, unterminated_comment_is_reported)
{
  pfile->settings.drop_comments = 0;
  strings out = trad ("a /* open\nb\n");
  ASSERT_EQ (out.size (), 1u);
  EXPECT_EQ (out[0], "1: a /* open\nb*/");
  EXPECT_EQ (located_messages (),
             (strings{"main.c:1: error: unterminated comment"}));
}

TEST_F (traditional_test, directives_inside_macro_arguments)
{
  EXPECT_EQ (trad ("#define f(x) <x>\n#define V 1\nf(\n#undef V\n"
                   "#define V 2\nV)\nV\n"),
             (strings{"3: < 2>", "7: 2"}));
}

TEST_F (traditional_test, conditionals_and_defined)
{
  EXPECT_EQ (trad ("#define A 2\n#if defined A && defined(A) && A == 2\n"
                   "one\n#else\ntwo\n#endif\n#ifdef B\nthree\n#endif\n"),
             (strings{"3: one"}));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (traditional_test, include_reads_the_other_file)
{
  write ("inc.h", "#define IN 7\nfrom IN\n");
  EXPECT_EQ (trad ("#define H \"inc.h\"\n#include H\nafter IN\n"),
             (strings{"2: from 7", "3: after 7"}));
}

TEST_F (traditional_test, null_directive_and_indented_hash)
{
  EXPECT_EQ (trad ("#\n# /* c */\n  #define X 1\nX\n"),
             (strings{"3:   #define X 1", "4: X"}));
}

TEST_F (traditional_test, definition_text_and_redefinition)
{
  trad ("#define f(a, b) a + \"b\"  \n#define o  one  two\n"
        "#define f(a, b) a   +  \"b\"\n#define o one two\n"
        "#define o one three\n");
  EXPECT_EQ (definition ("f"), "f(a,b) a   +  \"b\"");
  EXPECT_EQ (definition ("o"), "o one three");
  // Only the last redefinition differs.
  strings m = messages ();
  ASSERT_EQ (m.size (), 2u);
  EXPECT_EQ (m[0], "pedwarn: \"o\" redefined");
}

TEST_F (traditional_test, parameter_list_errors)
{
  trad ("#define f(a,) x\n#define g(a b) y\nf(1) g(2)\n");
  strings m = messages ();
  ASSERT_EQ (m.size (), 2u);
  EXPECT_EQ (m[0], "error: syntax error in macro parameter list");
  EXPECT_EQ (m[1], "error: syntax error in macro parameter list");
}

// A long invocation over many lines keeps the output growing as each line
// is read.
TEST_F (traditional_test, long_invocation_grows_the_output)
{
  std::string text = "#define f(x) [x]\nf(";
  for (int i = 0; i < 2000; i++)
    text += "item_" + std::to_string (i) + "\n";
  text += ")\n";
  strings out = trad (text);
  ASSERT_EQ (out.size (), 1u);
  EXPECT_EQ (out[0].substr (0, 11), "2: [item_0 ");
  EXPECT_EQ (out[0].substr (out[0].size () - 11), "item_1999 ]");
}

// A #define whose name is wrong leaves nothing of its line behind.
TEST_F (traditional_test, bad_define_line_is_not_text)
{
  EXPECT_EQ (trad ("#define 3 x y\nok\n"), (strings{"2: ok"}));
  ASSERT_EQ (messages ().size (), 1u);
}

// Lines of a group skipped inside the arguments are no part of them.
TEST_F (traditional_test, skipped_group_inside_macro_arguments)
{
  EXPECT_EQ (trad ("#define f(x) <x>\nf(a\n#if 0\nskipped \\\n  too\n"
                   "#else\nb\n#endif\nc)\nline\n"),
             (strings{"2: <a b c>", "10: line"}));
  EXPECT_TRUE (messages ().empty ());
}

// Null directives, with or without a comment, do not end the arguments.
TEST_F (traditional_test, null_directives_inside_macro_arguments)
{
  EXPECT_EQ (trad ("#define f(x) <x>\nf(a\n#\n# /* c */\nb)\n"),
             (strings{"2: <a b>"}));
  EXPECT_TRUE (messages ().empty ());
}

// The definition an invocation began with stays in force when a
// directive among its arguments redefines the macro.
TEST_F (traditional_test, redefinition_inside_the_arguments)
{
  EXPECT_EQ (trad ("#define f(x) <x>\nf(a\n#undef f\n#define f(x, y) x y\n"
                   "+ b)\nf(1, 2)\n"),
             (strings{"2: <a + b>", "6: 1  2"}));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (traditional_test, duplicate_parameter_is_reported_once)
{
  trad ("#define f(a, a) a\n");
  EXPECT_EQ (messages (), (strings{"error: duplicate macro parameter \"a\""}));
}

// With comments kept they are copied, even when they run over lines
// inside the arguments of a macro or of a built-in.
TEST_F (traditional_test, kept_comments)
{
  pfile->settings.drop_comments = 0;
  EXPECT_EQ (trad ("#define f(x) [x]\na /* x */ b\nf(1 /* a\nb */ 2)\n"
                   "__has_include(/* a\nb */ \"main.c\") end\n"),
             (strings{"2: a /* x */ b", "3: [1 /* a b */ 2]", "5: 1 end"}));
  EXPECT_TRUE (messages ().empty ());
}

TEST_F (traditional_test, has_include_in_conditionals)
{
  write ("there.h", "");
  EXPECT_EQ (trad ("#define H \"there.h\"\n#if __has_include(H)\nyes\n"
                   "#endif\n#if __has_include(\"absent.h\")\nno\n#endif\n"),
             (strings{"3: yes"}));
  EXPECT_TRUE (messages ().empty ());
}

// Texts glued from pieces that stress the scanner (open quotes, comments,
// invocations cut off by directives, built-ins, recursion) are read to
// the end without the instance failing; run under the sanitizers this
// catches bad reads and leaks.
TEST (traditional_pieces, random_texts_are_read_to_the_end)
{
  static const char *const pieces[] = {"#define f(x) <x>\n",
                                       "#define g(a,b) \"a\" b\n",
                                       "#define O f\n",
                                       "#define S S S\n",
                                       "#define h() H\n",
                                       "#undef f\n",
                                       "#if f(1) == 1\n",
                                       "#if defined(O) && O\n",
                                       "#else\n",
                                       "#endif\n",
                                       "#ifdef g\n",
                                       "#include \"inc.h\"\n",
                                       "#\n",
                                       "# /* c */\n",
                                       "#define q(a) \"a\\\"\" 'a'\n",
                                       "#define r(a, b) r(b, a) a\n",
                                       "#define L(a) (a\n",
                                       "f(",
                                       "g(",
                                       "O(",
                                       "q(",
                                       "r(1,2)",
                                       "L(1) 2)",
                                       ")",
                                       ",",
                                       "(",
                                       "\"",
                                       "'",
                                       "\\",
                                       "\\\n",
                                       "/*",
                                       "*/",
                                       "\n",
                                       " ",
                                       "S",
                                       "h()",
                                       "__LINE__",
                                       "__FILE__",
                                       "__has_include(",
                                       "__has_include(\"inc.h\")",
                                       "__has_feature(x)",
                                       "#if __has_include(<inc.h>) || x\n",
                                       "x",
                                       "<",
                                       ">",
                                       "\t",
                                       "$x",
                                       "#define f(",
                                       "#define k(a,a) a\n"};
  const size_t count = sizeof pieces / sizeof pieces[0];
  uint32_t seed = 12345;
  for (int round = 0; round < 150; round++)
    {
      std::string text;
      seed = seed * 1103515245 + 12345;
      int length = 1 + (int) ((seed >> 16) % 50);
      for (int i = 0; i < length; i++)
        {
          seed = seed * 1103515245 + 12345;
          text += pieces[(seed >> 16) % count];
        }
      SCOPED_TRACE (text);
      struct one_run : traditional_test
      {
        void
        TestBody () override
        {
        }
        void
        go (const std::string &text, bool drop_comments)
        {
          pfile->settings.drop_comments = drop_comments;
          write ("inc.h", "#define IN 1\nf(IN\n");
          trad (text);
        }
      } t;
      t.go (text, round % 2);
    }
}

TEST_F (traditional_test, line_builtin)
{
  EXPECT_EQ (trad ("a\n__LINE__\n#define L __LINE__\nL\n"),
             (strings{"1: a", "2: 2", "4: 4"}));
}

} // namespace
