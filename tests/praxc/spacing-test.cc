// praxc's text read again gives the tokens it was made of: random lines of
// tokens of every kind, each brought next to its neighbours by a macro
// expansion, are preprocessed by praxc in every language mode, and the
// text is lexed again by the preprocessor library (as the compiler proper
// reads preprocessed input) and compared token by token.
#include "praxc-fixture.h"

#include <cstdarg>
#include <random>

#include "libprevex/include/vexprep.h"
#include "tests/support/line-maps.h"

namespace
{

// A language mode: the program and options that select it, and the
// library's language.
struct language_mode
{
  int language;
  const char *program;
  std::vector<std::string> args;
};

const language_mode modes[] = {
  {CPP_LANG_EXT_C89, "praxc", {"-std=ormel90"}},
  {CPP_LANG_EXT_C99, "praxc", {"-std=ormel99"}},
  {CPP_LANG_EXT_C11, "praxc", {"-std=ormel11"}},
  {CPP_LANG_EXT_C17, "praxc", {"-std=ormel17"}},
  {CPP_LANG_EXT_C23, "praxc", {"-std=ormel23"}},
  {CPP_LANG_C89, "praxc", {"-std=c90"}},
  {CPP_LANG_C94, "praxc", {"-std=iso9899:199409"}},
  {CPP_LANG_C99, "praxc", {"-std=c99"}},
  {CPP_LANG_C11, "praxc", {"-std=c11"}},
  {CPP_LANG_C17, "praxc", {"-std=c17"}},
  {CPP_LANG_C23, "praxc", {"-std=c23"}},
  {CPP_LANG_EXT_CXX98, "praxcxx", {"-std=ormel++98"}},
  {CPP_LANG_CXX98, "praxcxx", {"-std=c++98"}},
  {CPP_LANG_EXT_CXX11, "praxcxx", {"-std=ormel++11"}},
  {CPP_LANG_CXX11, "praxcxx", {"-std=c++11"}},
  {CPP_LANG_EXT_CXX14, "praxcxx", {"-std=ormel++14"}},
  {CPP_LANG_CXX14, "praxcxx", {"-std=c++14"}},
  {CPP_LANG_EXT_CXX17, "praxcxx", {"-std=ormel++17"}},
  {CPP_LANG_CXX17, "praxcxx", {"-std=c++17"}},
  {CPP_LANG_EXT_CXX20, "praxcxx", {"-std=ormel++20"}},
  {CPP_LANG_CXX20, "praxcxx", {"-std=c++20"}},
  {CPP_LANG_EXT_CXX23, "praxcxx", {"-std=ormel++23"}},
  {CPP_LANG_CXX23, "praxcxx", {"-std=c++23"}},
  {CPP_LANG_EXT_CXX26, "praxcxx", {"-std=ormel++26"}},
  {CPP_LANG_CXX26, "praxcxx", {"-std=c++26"}},
  {CPP_LANG_ASM, "praxc", {"-x", "assembler-with-cpp"}},
};

// Tokens of every kind: names (encoding prefixes among them), numbers,
// character and string literals of every encoding, raw and with
// suffixes, stray characters, and every operator with the digraphs.  A
// fragment that is not one whole token in a mode is left out there.
const char *const fragments[] = {
  // Names.
  "x", "L", "u", "U", "u8", "R", "LR", "u8R", "e", "E", "p", "_k", "a1", "and",
  "or_eq", "$d", "\xc3\xa9", "\\u00e9", "x\xcc\x81",
  // Numbers.
  "1", "12", "1.5", ".5", "0x1p", "1e", "1e+5", "0x1p-2", "0b1", "1'000", "1_k",
  "1.0q", "1u8", "0xe+1", "1..2",
  // Character and string literals.
  "'c'", "L'c'", "u'c'", "U'c'", "u8'c'", "'c'_k", "'ab'", "\"s\"", "L\"s\"",
  "u\"s\"", "U\"s\"", "u8\"s\"", "R\"(r)\"", "LR\"(r)\"", "u8R\"x(r)x\"",
  "\"s\"_k", "u8\"s\"_k", "R\"(a)\"_k",
  // Stray characters.
  "\\", "@", "`", "$", "\xcc\x81",
  // Operators.
  "=", "!", ">", "<", "+", "-", "*", "/", "%", "&", "|", "^", ">>", "<<", "~",
  "&&", "||", "?", ":", "==", "!=", ">=", "<=", "<=>",
  "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", ">>=", "<<=", "#", "##", "[",
  "]", "{", "}", ";", "...", "++", "--", "->", ".", "::", "->*", ".*",
  "<:", ":>", "<%", "%>", "%:", "%:%:"};

// Tokens written bare between the invocations: they cannot be macro
// arguments on their own.
const char *const bare[] = {"(", ")", ","};

// Errors met by lex_file.
unsigned lex_errors;

bool
count_errors (cpp_instance *, cpp_diag_level level, cpp_warn_reason,
              rich_location *, const char *, va_list *)
{
  if (level == CPP_DIAG_ERROR || level == CPP_DIAG_FATAL)
    lex_errors++;
  return true;
}

// The tokens of FILE read as preprocessed input of LANGUAGE, as
// "KIND:SPELLING", and for each whether it starts a line.
struct lexed
{
  std::vector<std::string> tokens;
  std::vector<bool> line_starts;
};

lexed
lex_file (int language, const std::string &file)
{
  line_map_set *maps = (line_map_set *) calloc (1, sizeof (line_map_set));
  linemap_set_init (maps, BUILTINS_LOCATION);
  maps->default_range_bits = 5;
  cpp_instance *cpp = cpp_create_instance (language, nullptr, maps, nullptr);
  cpp_get_client_hooks (cpp)->diagnostic = count_errors;
  cpp_get_settings (cpp)->preprocessed = 1;
  // As praxc reads assembler input: '$' marks an immediate and ends a name.
  if (language == CPP_LANG_ASM)
    cpp_get_settings (cpp)->dollars_in_identifiers = 0;
  check_settings (cpp);
  cpp_setup_converters (cpp);
  lexed result;
  if (cpp_read_main_source (cpp, file.c_str (), false))
    for (const lexed_token *token = cpp_next_token (cpp);
         token->type != CPP_EOF; token = cpp_next_token (cpp))
      {
        if (token->type == CPP_PADDING)
          continue;
        result.tokens.push_back (std::to_string (token->type) + ":"
                                 + cpp_token_text (cpp, token));
        result.line_starts.push_back ((token->flags & TOKEN_LINE_START) != 0);
      }
  cpp_finish_instance (cpp, nullptr, nullptr);
  cpp_destroy_instance (cpp);
  free_line_maps (maps);
  return result;
}

class SpacingTest : public PraxcTest
{
protected:
  // The fragments that lex as one token of their own in LANGUAGE, without
  // an error, with that token.
  std::vector<std::pair<std::string, std::string>>
  single_tokens (int language)
  {
    std::vector<std::pair<std::string, std::string>> out;
    for (const char *f : fragments)
      {
        write_file ("fragment.i", std::string (f) + "\n");
        lex_errors = 0;
        lexed alone = lex_file (language, path ("fragment.i"));
        if (alone.tokens.size () == 1 && lex_errors == 0)
          out.emplace_back (f, alone.tokens[0]);
      }
    return out;
  }
};

TEST_F (SpacingTest, PrintedTokensLexAsTheTokensExpanded)
{
  for (const language_mode &mode : modes)
    {
      SCOPED_TRACE (mode.args.back ());
      std::vector<std::pair<std::string, std::string>> pool
        = single_tokens (mode.language);
      ASSERT_GT (pool.size (), 60u);
      const int bare_kinds[] = {CPP_OPEN_PAREN, CPP_CLOSE_PAREN, CPP_COMMA};
      std::string bare_tokens[3];
      for (int i = 0; i < 3; i++)
        bare_tokens[i] = std::to_string (bare_kinds[i]) + ":" + bare[i];

      // Lines of invocations of an identity macro, with now and then a
      // bare parenthesis or comma between them; what they should give.
      std::mt19937 random (20250101u + (unsigned) mode.language);
      std::string source = "#define id_(a) a\n";
      std::vector<std::string> expected;
      for (int line = 0; line < 300; line++)
        {
          int count = 2 + (int) (random () % 12);
          for (int i = 0; i < count; i++)
            if (random () % 10 == 0)
              {
                unsigned which = random () % 3;
                source += bare[which];
                expected.push_back (bare_tokens[which]);
              }
            else
              {
                const auto &pick = pool[random () % pool.size ()];
                source += "id_(" + pick.first + ")";
                expected.push_back (pick.second);
              }
          source += "\n";
        }
      write_file ("t.c", source);

      std::vector<std::string> args = {"-E", "-P"};
      args.insert (args.end (), mode.args.begin (), mode.args.end ());
      args.push_back ("t.c");
      praxc_result r = run (program (mode.program), args);
      ASSERT_EQ (r.status, 0) << r.err;
      write_file ("t.i", r.out);
      std::vector<std::string> got
        = lex_file (mode.language, path ("t.i")).tokens;

      size_t n = std::min (got.size (), expected.size ());
      size_t first_difference = n;
      for (size_t i = 0; i < n && first_difference == n; i++)
        if (got[i] != expected[i])
          first_difference = i;
      if (first_difference == n && got.size () == expected.size ())
        continue;
      std::string context;
      for (size_t i = first_difference >= 3 ? first_difference - 3 : 0;
           i < first_difference + 3 && i < expected.size (); i++)
        context += " [" + expected[i] + "]";
      ADD_FAILURE () << "token " << first_difference << " read back as "
                     << (first_difference < got.size ()
                           ? got[first_difference]
                           : std::string ("nothing"))
                     << "; written from" << context;
    }
}

} // namespace
