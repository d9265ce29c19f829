// Directives-only processing: text between directives passes through
// untouched (raw strings, digit separators, comments and literals that
// hold '#'), directives are obeyed, and the client hears of lines and
// module control lines.

#include "directive-fixture.h"
#include "tests/support/row-names.h"

#include <cstdarg>

namespace
{

struct collected
{
  cpp_instance *pfile;
  line_map_set *maps;
  std::string text;       // the text with "[L n]" for each location
  unsigned line_ends = 0; // as the callback counted them
  unsigned newlines = 0;  // as the text holds them
};

void
collect (cpp_instance *, int kind, void *data, ...)
{
  collected *c = static_cast<collected *> (data);
  va_list ap;
  va_start (ap, data);
  switch (kind)
    {
    case DIRECTIVES_ONLY_TEXT:
      {
        unsigned lines = va_arg (ap, unsigned);
        const unsigned char *start = va_arg (ap, const unsigned char *);
        size_t length = va_arg (ap, size_t);
        std::string piece ((const char *) start, length);
        c->text += piece;
        c->line_ends += lines;
        // A line ends in a line feed, or in a carriage return alone.
        for (size_t i = 0; i < piece.size (); i++)
          c->newlines
            += piece[i] == '\n'
               || (piece[i] == '\r'
                   && (i + 1 == piece.size () || piece[i + 1] != '\n'));
        break;
      }
    case DIRECTIVES_ONLY_LOCATION:
      {
        location_t loc = va_arg (ap, location_t);
        const ordinary_line_map *map
          = linemap_ordinary_map_lookup (c->maps, loc);
        c->text += "[L" + std::to_string (SOURCE_LINE (map, loc)) + "]";
        break;
      }
    case DIRECTIVES_ONLY_TOKEN:
      {
        const lexed_token *token = va_arg (ap, const lexed_token *);
        (void) va_arg (ap, location_t);
        if (token->type == CPP_PRAGMA_EOL)
          c->text += "{EOL}";
        else
          c->text += "{" + std::string (cpp_token_text (c->pfile, token)) + "}";
        break;
      }
    }
  va_end (ap);
}

class directives_only_test : public directives_test
{
protected:
  directives_only_test () { pfile->settings.directives_only = true; }

  std::string
  process (const std::string &text)
  {
    open_text (text);
    collected c{pfile, maps, "", 0, 0};
    cpp_directive_only_process (pfile, &c, collect);
    EXPECT_EQ (nullptr, pfile->buffers);
    EXPECT_EQ (c.newlines, c.line_ends) << c.text;
    return c.text;
  }
};

struct pass_case
{
  int language;
  const char *text;
  const char *output;
};

void
PrintTo (const pass_case &c, std::ostream *os)
{
  *os << "lang" << c.language << ' ';
  print_case_text (c.text, os);
}

class pass_through_test : public directives_only_test,
                          public ::testing::WithParamInterface<pass_case>
{
};

TEST_P (pass_through_test, Output)
{
  cpp_set_language (pfile, GetParam ().language);
  define_for_test ("X");
  EXPECT_EQ (GetParam ().output, process (GetParam ().text));
  EXPECT_TRUE (messages ().empty ()) << messages ()[0];
}

INSTANTIATE_NAMED_TEST_SUITE_P (
  &pass_case::text, DirectivesOnly, pass_through_test,
  ::testing::Values (
    pass_case{CPP_LANG_EXT_C17, "int a;\n#undef X\nb\n", "int a;\n[L3]b\n"},
    // A digit separator opens no literal: the directive after it counts.
    pass_case{CPP_LANG_CXX14, "int a = 1'000;\n#undef Y\nb\n",
              "int a = 1'000;\n[L3]b\n"},
    pass_case{CPP_LANG_CXX14, "x = 0x1'ff'ffu + .5'5e+1'0;\n#undef Y\nb\n",
              "x = 0x1'ff'ffu + .5'5e+1'0;\n[L3]b\n"},
    // Without separators the quote opens a literal that runs on.
    pass_case{CPP_LANG_EXT_C17, "a = 1'0;\n#undef Y\n'\n",
              "a = 1'0;\n#undef Y\n'\n"},
    pass_case{CPP_LANG_EXT_C17, "c = '#'; d = \"#x\" '\\'';\n#undef Y\n",
              "c = '#'; d = \"#x\" '\\'';\n"},
    pass_case{CPP_LANG_EXT_C17, "s = \"a\n#undef X\nb\";\n",
              "s = \"a\n#undef X\nb\";\n"},
    // Comments: a '#' after a block comment at the start of a line, or on
    // the line after a line comment, starts a directive.
    pass_case{CPP_LANG_EXT_C17, "/* c */ #undef X\nz\n", "/* c */ [L2]z\n"},
    pass_case{CPP_LANG_EXT_C17, "/* c\n  */ #undef X\nz\n",
              "/* c\n  */ [L3]z\n"},
    pass_case{CPP_LANG_EXT_C17, "// c\n#undef X\nz\n", "// c\n[L3]z\n"},
    pass_case{CPP_LANG_EXT_C17, "// c \\\n#undef X\nz\n",
              "// c \\\n#undef X\nz\n"},
    pass_case{CPP_LANG_EXT_C17, "/* # */ x /* \n#undef X */\n",
              "/* # */ x /* \n#undef X */\n"},
    pass_case{CPP_LANG_EXT_C17, "a #undef X\n", "a #undef X\n"},
    pass_case{CPP_LANG_EXT_C17, "a /\\\n* # */ #undef X\n",
              "a /\\\n* # */ #undef X\n"},
    // Raw strings keep directives inside them as text.
    pass_case{CPP_LANG_CXX11, "s = R\"x(\n#undef X\n)\")x\";\n#undef Y\nz\n",
              "s = R\"x(\n#undef X\n)\")x\";\n[L5]z\n"},
    pass_case{CPP_LANG_CXX11, "s = u8R\"(\n#undef X\n)\";\n",
              "s = u8R\"(\n#undef X\n)\";\n"},
    pass_case{CPP_LANG_CXX11, "s = R\\\r\n\"(\n#undef X\n)\";\n",
              "s = R\\\r\n\"(\n#undef X\n)\";\n"},
    // Not a raw string: the R ends a name, or belongs to a number.
    pass_case{CPP_LANG_CXX11, "s = xR\"(\";\n#undef Y\nz\n",
              "s = xR\"(\";\n[L3]z\n"},
    pass_case{CPP_LANG_CXX11, "s = 1e+R\"(\";\n#undef Y\nz\n",
              "s = 1e+R\"(\";\n[L3]z\n"},
    pass_case{CPP_LANG_C17, "s = R\"(\";\n#undef Y\nz\n",
              "s = R\"(\";\n[L3]z\n"},
    // Conditionals decide what goes out.
    pass_case{CPP_LANG_EXT_C17, "#ifdef X\nshown\n#else\nhidden\n#endif\nz\n",
              "[L2]shown\n[L6]z\n"},
    pass_case{CPP_LANG_EXT_C17, "#ifndef X\nhidden\n#endif\nz", "[L4]z\n"},
    // The last line gets its line end.
    pass_case{CPP_LANG_EXT_C17, "a\nb", "a\nb\n"},
    pass_case{CPP_LANG_EXT_C17, "a\n#undef X", "a\n"},
    pass_case{CPP_LANG_EXT_C17, "", ""},
    // Indented and spliced directives.
    pass_case{CPP_LANG_EXT_C17, "  \t#  undef X\nz\n", "  \t[L2]z\n"},
    pass_case{CPP_LANG_EXT_C17, "#un\\\ndef X\nz\n", "[L3]z\n"},
    pass_case{CPP_LANG_EXT_C17, "a\\\n#undef X\n", "a\\\n#undef X\n"},
    pass_case{CPP_LANG_EXT_C17, "a\r\n#undef X\r\nz\r\n", "a\r\n[L3]z\r\n"},
    // Carriage returns alone end lines, up to the very last byte.
    pass_case{CPP_LANG_EXT_C17, "a\r#undef X\rz\r", "a\r[L3]z\r"}));

TEST_F (directives_only_test, DirectivesAreObeyed)
{
  define_for_test ("X");
  write ("b.h", "in b\n");
  EXPECT_EQ ("a\n[L1]in b\nc\n",
             process ("a\n#include \"b.h\"\nc\n#undef X\n"));
  EXPECT_EQ (IDENT_VOID, identifier ("X")->node_type);
  EXPECT_EQ ((strings{"main.c:1", "b.h:1", "main.c:3", "-"}), file_changes);
}

TEST_F (directives_only_test, Errors)
{
  cpp_set_language (pfile, CPP_LANG_CXX11);
  process ("a /* b\n");
  EXPECT_EQ ((strings{"main.c:1: error: unterminated comment"}),
             located_messages ());
}

struct error_case
{
  const char *text;
  strings messages;
};

void
PrintTo (const error_case &c, std::ostream *os)
{
  print_case_text (c.text, os);
}

class directives_only_error_test
    : public directives_only_test,
      public ::testing::WithParamInterface<error_case>
{
};

TEST_P (directives_only_error_test, Messages)
{
  cpp_set_language (pfile, CPP_LANG_CXX11);
  process (GetParam ().text);
  EXPECT_EQ (GetParam ().messages, located_messages ());
}

INSTANTIATE_NAMED_TEST_SUITE_P (
  &error_case::text, DirectivesOnly, directives_only_error_test,
  ::testing::Values (
    error_case{"a\n/* b\n", {"main.c:2: error: unterminated comment"}},
    error_case{"a\n  // b", {}},
    error_case{"a\n\"b\n", {"main.c:2: error: unterminated literal"}},
    error_case{"'b\\'\n", {"main.c:1: error: unterminated literal"}},
    error_case{"R\"a b(x)a b\"\n",
               {"main.c:1: error: invalid character ' ' in raw string "
                "delimiter"}},
    error_case{"R\"0123456789abcdefg(x)0123456789abcdefg\"\n",
               {"main.c:1: error: raw string delimiter longer than 16 "
                "characters"}},
    error_case{"R\"x(abc\n", {"main.c:1: error: unterminated literal"}},
    error_case{"#ifdef X\n", {"main.c:1: error: unterminated #ifdef"}}));

TEST_F (directives_only_test, ModuleControlLinesGiveTokens)
{
  cpp_set_language (pfile, CPP_LANG_CXX20);
  pfile->settings.module_directives = 1;
  check_settings (pfile);
  // The header operand becomes the path of the header unit found.
  write ("inc/a.h", "");
  set_chains ({}, {"inc"});
  EXPECT_EQ ("x\n{export }{module }{m}{;}{EOL}[L3]import = 1;\n"
             "{import }{./inc/a.h}{;}{EOL}",
             process ("x\n  export module m;\nimport = 1;\n  import <a.h>;\n"));
  EXPECT_TRUE (messages ().empty ()) << messages ()[0];
}

TEST_F (directives_only_test, LinesTheLexerDoesNotTakeForModuleLinesAreText)
{
  cpp_set_language (pfile, CPP_LANG_CXX20);
  pfile->settings.module_directives = 1;
  check_settings (pfile);
  // A string with a suffix and an unterminated one are no header names.
  EXPECT_EQ ("  import \"a\"x;\n  import \"b;\n{import }{c}{;}{EOL}",
             process ("  import \"a\"x;\n  import \"b;\nimport c;\n"));
}

TEST_F (directives_only_test, AssemblerLinesThatAreNoDirectives)
{
  cpp_set_language (pfile, CPP_LANG_ASM);
  define_for_test ("X");
  EXPECT_EQ ("# a comment\n[L2]mov\n# 3 \"x\"\n[L4][L5]\n",
             process ("# a comment\nmov\n# 3 \"x\"\n#undef X\n\n"));
  EXPECT_EQ (IDENT_VOID, identifier ("X")->node_type);
}

} // namespace
