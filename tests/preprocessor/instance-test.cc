// The preprocessor instance: the settings each language starts with, the
// option checks, the built-in and standard macros, and creating and
// destroying an instance with its own pools or with the client's.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "reader.h"

namespace
{

// The fields the 23 columns of a language row set, in column order.
unsigned char cpp_settings::*const language_columns[23] = {
  &cpp_settings::c99_rules,
  &cpp_settings::is_cxx,
  &cpp_settings::p_exponents,
  &cpp_settings::extended_identifiers,
  &cpp_settings::c11_identifier_chars,
  &cpp_settings::xid_identifier_chars,
  &cpp_settings::strict_std,
  &cpp_settings::digraphs_allowed,
  &cpp_settings::utf_literals,
  &cpp_settings::raw_literals,
  &cpp_settings::literal_suffixes,
  &cpp_settings::binary_literals,
  &cpp_settings::digit_quotes,
  &cpp_settings::trigraphs,
  &cpp_settings::u8_char_prefix,
  &cpp_settings::va_opt_allowed,
  &cpp_settings::scope_operator,
  &cpp_settings::decimal_float_suffixes,
  &cpp_settings::size_t_suffixes,
  &cpp_settings::elifdef,
  &cpp_settings::warning_directive_allowed,
  &cpp_settings::braced_escapes,
  &cpp_settings::true_false_in_if,
};

// Builds one digit per column of language_columns by adding each field's value to '0'. For
// example, C89 gives 1 only at column 7 (strict_std) and column 14 (trigraphs), that is
// "00000010000001000000000"; C94 adds digraphs at column 8.
std::string
row_of (const cpp_settings &s)
{
  std::string row;
  for (auto field : language_columns)
    row += (char) ('0' + s.*field);
  return row;
}

// Each language's full row of the 23 columns is compared, so any field a language forgets to set
// shows up as a wrong digit.
TEST (Languages, RowsSetEveryColumn)
{
  struct
  {
    int language;
    const char *row;
  } cases[] = {
    {CPP_LANG_EXT_C89, "00100001000000011000000"},
    {CPP_LANG_EXT_C23, "10111101110110111101101"},
    {CPP_LANG_C89, "00000010000001000000000"},
    {CPP_LANG_C94, "00000011000001000000000"},
    {CPP_LANG_C11, "10111011100001000000000"},
    {CPP_LANG_CXX98, "01010111000001001000001"},
    {CPP_LANG_EXT_CXX11, "11111101111000011000001"},
    {CPP_LANG_CXX17, "11111111111110101000001"},
    {CPP_LANG_CXX20, "11111111111110111000001"},
    {CPP_LANG_CXX26, "11111111111110111011111"},
    {CPP_LANG_ASM, "00100000000000000000000"},
  };
  for (const auto &c : cases)
    {
      // A fresh reader for every language, so no row depends on the settings of the previous case.
      test_reader r (c.language);
      EXPECT_EQ (c.row, row_of (r.settings ())) << "language " << c.language;
      // The settings also record which language produced the row.
      EXPECT_EQ (c.language, r.settings ().language);
    }
}

TEST (Languages, Cxx17HasDigraphsAndSeparatorsButNoTrigraphsOrVaOpt)
{
  test_reader r (CPP_LANG_CXX17);
  EXPECT_EQ (0, r.settings ().trigraphs);
  EXPECT_EQ (1, r.settings ().digraphs_allowed);
  EXPECT_EQ (1, r.settings ().digit_quotes);
  EXPECT_EQ (0, r.settings ().va_opt_allowed);
  // Before the check warn_trigraphs holds 2; with trigraphs off, check_settings turns it into 1,
  // while CheckSettings.Adjustments shows C89, with trigraphs on, getting 0.
  EXPECT_EQ (2, r.settings ().warn_trigraphs);
  check_settings (r.pfile);
  EXPECT_EQ (1, r.settings ().warn_trigraphs);
}

TEST (Languages, SetLanguageReplacesTheRow)
{
  test_reader r (CPP_LANG_C89);
  // The C89 row had trigraphs set; the C++23 row has column 14 at 0, so the new language replaces
  // the row rather than adding to it.
  cpp_set_language (r.pfile, CPP_LANG_CXX23);
  EXPECT_EQ ("11111111111110111011111", row_of (r.settings ()));
}

TEST (Settings, Defaults)
{
  test_reader r;
  const cpp_settings &s = r.settings ();
  // Comments are dropped by default, and the lexer state agrees with keep_comments at 0.
  EXPECT_EQ (1, s.drop_comments);
  EXPECT_EQ (0, r.pfile->lex.keep_comments);
  EXPECT_EQ (2, s.track_macro_expansion);
  EXPECT_EQ (1, s.normalization_check);
  EXPECT_EQ (-1, s.warn_c90_c99_compat);
  EXPECT_EQ (-1, s.warn_c11_c23_compat);
  EXPECT_EQ (1, s.warn_bidi);
  // Execution and input text default to UTF-8, while the wide execution charset has no name set.
  EXPECT_STREQ ("UTF-8", s.exec_charset_name);
  EXPECT_EQ (nullptr, s.wide_exec_charset_name);
  EXPECT_STREQ ("UTF-8", s.input_charset_name);
  // The default target: a 64-bit intmax, 8-bit char, 32-bit int and wchar_t, big-endian bytes,
  // signed char and unsigned wchar_t.
  EXPECT_EQ (64u, s.intmax_bits);
  EXPECT_EQ (8u, s.char_bits);
  EXPECT_EQ (32u, s.int_bits);
  EXPECT_EQ (32u, s.wchar_bits);
  EXPECT_TRUE (s.big_endian_bytes);
  EXPECT_FALSE (s.unsigned_char);
  EXPECT_TRUE (s.wchar_unsigned);
  EXPECT_EQ (200u, s.include_depth_limit);
  EXPECT_TRUE (s.canonical_system_headers);

  cpp_instance *p = r.pfile;
  EXPECT_EQ (-1, p->timestamp);
  EXPECT_EQ (CPP_PADDING, p->padding_token.type);
  EXPECT_EQ (CPP_EOF, p->end_arg_token.type);
  EXPECT_STREQ ("", p->absolute_dir.name);
  // A new instance starts in its outermost expansion context, and the next scratch token is the
  // first slot of the first token run.
  EXPECT_EQ (&p->outermost_context, p->context);
  EXPECT_EQ (p->first_run.base, p->next_token_slot);
  // The first run holds TOKEN_RUN_SIZE tokens, and the operator stack starts with
  // OPERATOR_STACK_INITIAL entries.
  EXPECT_EQ (TOKEN_RUN_SIZE,
             (unsigned) (p->first_run.limit - p->first_run.base));
  EXPECT_EQ (OPERATOR_STACK_INITIAL,
             (unsigned) (p->operator_stack_end - p->operator_stack));
  // Address comparisons show that the accessors return the instance's own settings and hooks
  // rather than copies.
  EXPECT_EQ (&cpp_get_settings (p)->language, &s.language);
  EXPECT_EQ (&p->hooks, cpp_get_client_hooks (p));
}

TEST (CheckSettings, PrecisionMessagesAreInternalErrorsAndTheRunGoesOn)
{
  test_reader r;
  // Both values exceed what the messages below name as the limits: 128 bits for arithmetic and 32
  // bits for wide character constants.
  r.settings ().intmax_bits = 256;
  r.settings ().wchar_bits = 64;
  check_settings (r.pfile);
  // Each oversized width gives its own internal error, tagged "ice 0", in the order intmax then
  // wchar_t.
  EXPECT_EQ (
    (std::vector<std::string>{
      "ice 0: preprocessor arithmetic has maximum precision of 128 bits;"
      " target requires 256 bits",
      "ice 0: CPP on this host cannot handle wide character constants"
      " over 32 bits, but the target requires 64 bits"}),
    r.messages ());
  // The checks changed nothing and later ones still ran.
  EXPECT_EQ (256u, r.settings ().intmax_bits);
  // warn_trigraphs changing to 1 shows that the adjustments after the precision checks still ran.
  EXPECT_EQ (1, r.settings ().warn_trigraphs);
}

TEST (CheckSettings, NarrowTypes)
{
  test_reader r;
  cpp_settings &s = r.settings ();
  // Every width is made too small: intmax 4 below int's 6, char 7 below 8, and wchar_t 5 and int 6
  // below char's 7.
  s.char_bits = 7;
  s.int_bits = 6;
  s.wchar_bits = 5;
  s.intmax_bits = 4;
  check_settings (r.pfile);
  // Four separate internal errors, one per failed comparison, in the order the checks are made.
  EXPECT_EQ (
    (std::vector<std::string>{
      "ice 0: CPP arithmetic must be at least as precise as a target int",
      "ice 0: target char is less than 8 bits wide",
      "ice 0: target wchar_t is narrower than target char",
      "ice 0: target int is narrower than target char"}),
    r.messages ());
}

TEST (CheckSettings, Adjustments)
{
  {
    // With trigraphs enabled, the separate trigraph warning is turned off.
    test_reader r (CPP_LANG_C89); // trigraphs on
    check_settings (r.pfile);
    EXPECT_EQ (0, r.settings ().warn_trigraphs);
  }
  {
    test_reader r (CPP_LANG_CXX11);
    // The traditional-mode warning is cleared for C++11.
    r.settings ().warn_traditional = 1;
    check_settings (r.pfile);
    EXPECT_EQ (0, r.settings ().warn_traditional);
  }
  {
    test_reader r (CPP_LANG_C89);
    // Traditional mode turns off trigraphs and their warning even in C89, whose row enables them.
    r.settings ().traditional = 1;
    check_settings (r.pfile);
    EXPECT_EQ (0, r.settings ().trigraphs);
    EXPECT_EQ (0, r.settings ().warn_trigraphs);
  }
  {
    test_reader r;
    // Already preprocessed input has expansion blocked and traditional mode switched off.
    r.settings ().preprocessed = 1;
    r.settings ().traditional = 1;
    check_settings (r.pfile);
    EXPECT_EQ (1, r.pfile->lex.expansion_blocked);
    EXPECT_EQ (0, r.settings ().traditional);
  }
  {
    test_reader r;
    r.settings ().preprocessed = 1;
    // With directives_only as well as preprocessed, expansion is left unblocked.
    r.settings ().directives_only = 1;
    check_settings (r.pfile);
    EXPECT_EQ (0, r.pfile->lex.expansion_blocked);
  }
}

TEST (CheckSettings, OperatorNames)
{
  // Each case pairs a language and two settings with the flags bitor must end up with.
  struct
  {
    int language;
    bool operator_names;
    bool warn;
    unsigned flags;
  } cases[] = {
    {CPP_LANG_CXX17, true, false, IDENT_OPERATOR},
    {CPP_LANG_CXX17, true, true,
     IDENT_OPERATOR | IDENT_DIAGNOSTIC | IDENT_WARN_OPERATOR},
    {CPP_LANG_CXX17, false, false, 0},
    {CPP_LANG_C11, true, false, 0},
    {CPP_LANG_C11, true, true, IDENT_DIAGNOSTIC | IDENT_WARN_OPERATOR},
  };
  for (const auto &c : cases)
    {
      test_reader r (c.language);
      r.settings ().operator_names = c.operator_names;
      r.settings ().warn_named_operators = c.warn;
      check_settings (r.pfile);
      ident_node *bitor_ = cpp_lookup_identifier (r.pfile, "bitor", 5);
      ident_node *not_eq_ = cpp_lookup_identifier (r.pfile, "not_eq", 6);
      EXPECT_EQ (c.flags, bitor_->flags) << c.language << c.warn;
      // Whenever any flag is set, directive_index holds the operator's token type, CPP_OR for
      // bitor and CPP_NOT_EQ for not_eq, and is_directive stays 0.
      if (c.flags)
        {
          EXPECT_EQ (CPP_OR, bitor_->directive_index);
          EXPECT_EQ (CPP_NOT_EQ, not_eq_->directive_index);
          EXPECT_EQ (0u, bitor_->is_directive);
        }
    }
  // Spellings are looked up from token types; a type with no named form, such as CPP_PLUS, gives
  // null.
  EXPECT_STREQ ("xor_eq", named_operator_spelling (CPP_XOR_EQ));
  EXPECT_STREQ ("compl", named_operator_spelling (CPP_COMPL));
  EXPECT_EQ (nullptr, named_operator_spelling (CPP_PLUS));
}

TEST (CheckSettings, ModuleKeywords)
{
  test_reader r (CPP_LANG_CXX20);
  r.settings ().module_directives = 1;
  check_settings (r.pfile);
  const cpp_special_names &n = r.pfile->special_names;
  // The four keywords each have two nodes; the second spelling carries a trailing space, except
  // __import.
  const char *expected[4][2] = {{"export", "export "},
                                {"module", "module "},
                                {"import", "import "},
                                {"__import", "__import"}};
  for (int k = 0; k < 4; k++)
    for (int which = 0; which < 2; which++)
      {
        ident_node *node = n.module_keywords[k][which];
        ASSERT_NE (nullptr, node);
        EXPECT_STREQ (expected[k][which], node->text);
        // Every node, in both columns, is marked as a module keyword.
        EXPECT_TRUE (node->flags & IDENT_MODULE);
      }
  // __import has a single node that fills both of its slots.
  EXPECT_EQ (n.module_keywords[3][0], n.module_keywords[3][1]);
}

TEST (Pools, SpecialNames)
{
  test_reader r;
  const cpp_special_names &n = r.pfile->special_names;
  EXPECT_STREQ ("defined", n.n_defined->text);
  EXPECT_STREQ ("true", n.n_true->text);
  EXPECT_STREQ ("false", n.n_false->text);
  // __VA_ARGS__ and __VA_OPT__ come flagged for diagnostics, while defined has no flags.
  EXPECT_EQ (IDENT_DIAGNOSTIC, n.n__VA_ARGS__->flags);
  EXPECT_EQ (IDENT_DIAGNOSTIC, n.n__VA_OPT__->flags);
  EXPECT_EQ (0u, n.n_defined->flags);
  // A lookup by text returns the same node stored in the special names, so each name has only one
  // node.
  EXPECT_EQ (n.n_defined, cpp_lookup_identifier (r.pfile, "defined", 7));
  // An instance that creates its own pools sizes them at 8192 and 64 slots, owns both, and is
  // recorded as the owner of the identifier pool.
  EXPECT_EQ (8192u, r.pfile->identifiers->slots);
  EXPECT_EQ (64u, r.pfile->extra_strings->slots);
  EXPECT_TRUE (r.pfile->owns_identifiers);
  EXPECT_TRUE (r.pfile->owns_extra_strings);
  EXPECT_EQ (r.pfile, r.pfile->identifiers->owner);
}

// ---------------------------------------------------------------------------
// Built-in and standard macros.

std::vector<std::string> defined_texts;

// The callback receives no user data, so definitions collect in the global defined_texts.
void
collect_definition (cpp_instance *, const char *text)
{
  defined_texts.push_back (text);
}

// Builds a reader for the language and lets adjust change its settings before the standard macros
// are listed. Each definition text arrives through collect_definition, in the order
// for_each_standard_macro offers them.
std::vector<std::string>
standard_macros (int language, int hosted,
                 void (*adjust) (cpp_settings &) = nullptr)
{
  test_reader r (language);
  if (adjust)
    adjust (r.settings ());
  // Cleared on every call, so a result holds only this call's definitions.
  defined_texts.clear ();
  for_each_standard_macro (r.pfile, hosted, collect_definition);
  return defined_texts;
}

typedef std::vector<std::string> texts;

TEST (StandardMacros, ByLanguage)
{
  // __STDC__ always comes first and __STDC_HOSTED__ last. C89, strict or extended, has no
  // __STDC_VERSION__, and the C94 case passes hosted as 0 to show that the value follows the
  // argument.
  EXPECT_EQ ((texts{"__STDC__ 1", "__STDC_HOSTED__ 1"}),
             standard_macros (CPP_LANG_C89, 1));
  EXPECT_EQ ((texts{"__STDC__ 1", "__STDC_HOSTED__ 1"}),
             standard_macros (CPP_LANG_EXT_C89, 1));
  EXPECT_EQ (
    (texts{"__STDC__ 1", "__STDC_VERSION__ 199409L", "__STDC_HOSTED__ 0"}),
    standard_macros (CPP_LANG_C94, 0));
  // Strict C99 lists no UTF-16 or UTF-32 macros, while extended C99 and every later C listed do.
  EXPECT_EQ (
    (texts{"__STDC__ 1", "__STDC_VERSION__ 199901L", "__STDC_HOSTED__ 1"}),
    standard_macros (CPP_LANG_C99, 1));
  EXPECT_EQ (
    (texts{"__STDC__ 1", "__STDC_VERSION__ 199901L", "__STDC_UTF_16__ 1",
           "__STDC_UTF_32__ 1", "__STDC_HOSTED__ 1"}),
    standard_macros (CPP_LANG_EXT_C99, 1));
  EXPECT_EQ (
    (texts{"__STDC__ 1", "__STDC_VERSION__ 201112L", "__STDC_UTF_16__ 1",
           "__STDC_UTF_32__ 1", "__STDC_HOSTED__ 1"}),
    standard_macros (CPP_LANG_C11, 1));
  EXPECT_EQ (
    (texts{"__STDC__ 1", "__STDC_VERSION__ 201710L", "__STDC_UTF_16__ 1",
           "__STDC_UTF_32__ 1", "__STDC_HOSTED__ 1"}),
    standard_macros (CPP_LANG_EXT_C17, 1));
  EXPECT_EQ (
    (texts{"__STDC__ 1", "__STDC_VERSION__ 202000L", "__STDC_UTF_16__ 1",
           "__STDC_UTF_32__ 1", "__STDC_HOSTED__ 1"}),
    standard_macros (CPP_LANG_EXT_C23, 1));
  // Assembler input puts __ASSEMBLER__ between __STDC__ and __STDC_HOSTED__.
  EXPECT_EQ ((texts{"__STDC__ 1", "__ASSEMBLER__ 1", "__STDC_HOSTED__ 1"}),
             standard_macros (CPP_LANG_ASM, 1));
}

TEST (StandardMacros, CplusplusByLanguage)
{
  struct
  {
    int language;
    const char *version;
  } cases[] = {
    {CPP_LANG_CXX98, "__cplusplus 199711L"},
    {CPP_LANG_EXT_CXX98, "__cplusplus 199711L"},
    {CPP_LANG_CXX11, "__cplusplus 201103L"},
    {CPP_LANG_EXT_CXX14, "__cplusplus 201402L"},
    {CPP_LANG_CXX17, "__cplusplus 201703L"},
    {CPP_LANG_EXT_CXX20, "__cplusplus 202002L"},
    {CPP_LANG_CXX23, "__cplusplus 202302L"},
    {CPP_LANG_EXT_CXX26, "__cplusplus 202400L"},
  };
  for (const auto &c : cases)
    {
      texts got = standard_macros (c.language, 1);
      // At least __STDC__, the version and __STDC_HOSTED__ must be present before indexing.
      ASSERT_GE (got.size (), 3u);
      EXPECT_EQ ("__STDC__ 1", got[0]);
      EXPECT_EQ (c.version, got[1]);
      // The two C++98 languages are the only cases without the UTF-16 and UTF-32 macros, giving 3
      // texts instead of 5.
      bool utf
        = c.language != CPP_LANG_CXX98 && c.language != CPP_LANG_EXT_CXX98;
      EXPECT_EQ (utf ? 5u : 3u, got.size ()) << c.version;
      EXPECT_EQ ("__STDC_HOSTED__ 1", got.back ());
    }
}

TEST (StandardMacros, StdcAndObjc)
{
  auto traditional = [] (cpp_settings &s) { s.traditional = 1; };
  auto zero_in_system
    = [] (cpp_settings &s) { s.stdc_zero_in_system_headers = 1; };
  auto objc = [] (cpp_settings &s) { s.objc_input = 1; };
  // In extended C89, traditional mode and stdc_zero_in_system_headers both leave __STDC__ out of
  // the list.
  EXPECT_EQ ((texts{"__STDC_HOSTED__ 1"}),
             standard_macros (CPP_LANG_EXT_C89, 1, traditional));
  EXPECT_EQ ((texts{"__STDC_HOSTED__ 1"}),
             standard_macros (CPP_LANG_EXT_C89, 1, zero_in_system));
  // A strict standard keeps __STDC__ at 1 everywhere.
  EXPECT_EQ ((texts{"__STDC__ 1", "__STDC_HOSTED__ 1"}),
             standard_macros (CPP_LANG_C89, 1, zero_in_system));
  // Objective-C input adds __OBJC__ after __STDC_HOSTED__.
  EXPECT_EQ ((texts{"__STDC__ 1", "__STDC_HOSTED__ 1", "__OBJC__ 1"}),
             standard_macros (CPP_LANG_EXT_C89, 1, objc));
}

// Any non-null query_attribute hook is enough; as LeftOutRows shows, without it the attribute and
// builtin queries are not marked.
int
answer_attribute (cpp_instance *, bool)
{
  return 1;
}

struct builtin_state
{
  // kind is -1 for anything that is not a built-in macro, so the rows can compare kinds without
  // checking the node type first.
  int node_type;
  int kind;
  bool warn;
};

builtin_state
builtin_of (test_reader &r, const char *name)
{
  ident_node *node = cpp_lookup_identifier (r.pfile, name, strlen (name));
  // warn reports only the IDENT_WARN bit, ignoring other flags.
  return {(int) node->node_type,
          node->node_type == IDENT_BUILTIN_MACRO ? node->value.builtin : -1,
          (node->flags & IDENT_WARN) != 0};
}

TEST (BuiltinMacros, Marking)
{
  test_reader r (CPP_LANG_EXT_C17);
  r.pfile->hooks.query_attribute = answer_attribute;
  mark_builtin_macros (r.pfile);
  struct
  {
    const char *name;
    int kind;
    bool warn;
  } rows[] = {
    {"__TIMESTAMP__", 9, false},
    {"__TIME__", 6, false},
    {"__DATE__", 1, false},
    {"__FILE__", 2, false},
    {"__FILE_NAME__", 3, false},
    {"__BASE_FILE__", 4, false},
    {"__LINE__", 0, true},
    {"__INCLUDE_LEVEL__", 5, true},
    {"__COUNTER__", 10, true},
    {"__has_attribute", 11, true},
    {"__has_c_attribute", 12, true},
    {"__has_cpp_attribute", 11, true},
    {"__has_builtin", 13, true},
    {"__has_include", 14, true},
    {"__has_include_next", 15, true},
    {"__has_feature", 16, true},
    {"__has_extension", 17, true},
    {"_Pragma", 8, true},
  };
  for (const auto &row : rows)
    {
      builtin_state b = builtin_of (r, row.name);
      EXPECT_EQ (IDENT_BUILTIN_MACRO, b.node_type) << row.name;
      EXPECT_EQ (row.kind, b.kind) << row.name;
      EXPECT_EQ (row.warn, b.warn) << row.name;
    }
  // Under default settings __STDC__ is not made a built-in.
  EXPECT_EQ (IDENT_VOID, builtin_of (r, "__STDC__").node_type);
  // A built-in counts as a macro for cpp_name_is_macro.
  EXPECT_TRUE (cpp_name_is_macro (r.pfile, "__LINE__", 8));
}

TEST (BuiltinMacros, LeftOutRows)
{
  {
    // Without the attribute hook the attribute and builtin queries stay
    // ordinary identifiers; so they do for assembler.
    test_reader r (CPP_LANG_EXT_C17);
    // No query_attribute hook here, which leaves __has_attribute and __has_builtin as plain names
    // while __has_include is still marked.
    mark_builtin_macros (r.pfile);
    EXPECT_EQ (IDENT_VOID, builtin_of (r, "__has_attribute").node_type);
    EXPECT_EQ (IDENT_VOID, builtin_of (r, "__has_builtin").node_type);
    EXPECT_EQ (IDENT_BUILTIN_MACRO, builtin_of (r, "__has_include").node_type);
  }
  {
    test_reader r (CPP_LANG_ASM);
    r.pfile->hooks.query_attribute = answer_attribute;
    mark_builtin_macros (r.pfile);
    EXPECT_EQ (IDENT_VOID, builtin_of (r, "__has_attribute").node_type);
    EXPECT_EQ (IDENT_VOID, builtin_of (r, "__has_c_attribute").node_type);
  }
  {
    test_reader r (CPP_LANG_EXT_C17);
    // With traditional mode also set, neither _Pragma nor __STDC__ becomes a built-in.
    r.settings ().traditional = 1;
    r.settings ().stdc_zero_in_system_headers = 1;
    mark_builtin_macros (r.pfile);
    EXPECT_EQ (IDENT_VOID, builtin_of (r, "_Pragma").node_type);
    EXPECT_EQ (IDENT_VOID, builtin_of (r, "__STDC__").node_type);
  }
  {
    test_reader r (CPP_LANG_EXT_C17);
    // stdc_zero_in_system_headers alone makes __STDC__ a built-in of kind BUILTIN_STDC, flagged to
    // warn.
    r.settings ().stdc_zero_in_system_headers = 1;
    mark_builtin_macros (r.pfile);
    builtin_state stdc = builtin_of (r, "__STDC__");
    EXPECT_EQ (IDENT_BUILTIN_MACRO, stdc.node_type);
    EXPECT_EQ (BUILTIN_STDC, stdc.kind);
    EXPECT_TRUE (stdc.warn);
  }
}

TEST (BuiltinMacros, RestoreAfterPushedDefinition)
{
  test_reader r;
  ident_node *line = cpp_lookup_identifier (r.pfile, "__LINE__", 8);
  pushed_macro saved = {};
  // A saved entry with no definition, named after a built-in, brings back the built-in's kind and
  // warning flag.
  saved.name = const_cast<char *> ("__LINE__");
  restore_special_builtin (r.pfile, &saved);
  EXPECT_EQ (IDENT_BUILTIN_MACRO, line->node_type);
  EXPECT_EQ (BUILTIN_LINE, line->value.builtin);
  EXPECT_TRUE (line->flags & IDENT_WARN);

  // Names of no built-in (an operator name among them) are left alone.
  ident_node *other = cpp_lookup_identifier (r.pfile, "and", 3);
  saved.name = const_cast<char *> ("and");
  // and is an operator name rather than a built-in, so its node stays void.
  restore_special_builtin (r.pfile, &saved);
  EXPECT_EQ (IDENT_VOID, other->node_type);
  // __LINE is only a prefix of a built-in name; the call has to return without acting on it.
  saved.name = const_cast<char *> ("__LINE");
  restore_special_builtin (r.pfile, &saved);
}

// ---------------------------------------------------------------------------
// Creating and destroying.

string_pool_entry *
client_entry (string_pool *)
{
  // Zeroed and sized as an ident_node, because the instance uses the entries of its identifier
  // pool as identifier nodes.
  return static_cast<ident_node *> (calloc (1, sizeof (ident_node)));
}

int
free_client_entry (cpp_instance *, string_pool_entry *entry, void *)
{
  // Entries came from calloc in client_entry, so free releases them.
  free (entry);
  return 1;
}

TEST (Lifetime, ClientPoolsOutliveTheInstance)
{
  string_pool *identifiers = string_pool_create (5);
  identifiers->alloc_entry = client_entry;
  string_pool *extra = string_pool_create (3);
  extra->alloc_entry = client_entry;
  // A name added by the client before any instance exists.
  string_pool_lookup (identifiers, "mine", 4, 1);
  {
    // The reader is handed both client pools and so owns neither; its scope ends before the checks
    // below.
    test_reader r (CPP_LANG_CXX17, identifiers, extra);
    EXPECT_EQ (identifiers, r.pfile->identifiers);
    EXPECT_FALSE (r.pfile->owns_identifiers);
    EXPECT_FALSE (r.pfile->owns_extra_strings);
    cpp_lookup_identifier (r.pfile, "theirs", 6);
  }
  // The pools and every entry in them are still the client's.
  EXPECT_NE (nullptr, string_pool_lookup (identifiers, "mine", 4, 0));
  EXPECT_NE (nullptr, string_pool_lookup (identifiers, "theirs", 6, 0));
  // Besides mine and theirs, the instance's special name defined was also placed in the client's
  // pool and survives it.
  EXPECT_NE (nullptr, string_pool_lookup (identifiers, "defined", 7, 0));
  // The entries were allocated by the client's alloc_entry, so the client frees them before
  // destroying the pools.
  string_pool_for_each (identifiers, free_client_entry, nullptr);
  string_pool_destroy (identifiers);
  string_pool_destroy (extra);
}

TEST (Lifetime, OneOwnPoolAndOneClientPool)
{
  string_pool *extra = string_pool_create (3);
  extra->alloc_entry = client_entry;
  {
    // Only the extra-strings pool is supplied, so the instance creates and owns the identifier
    // pool alone.
    test_reader r (CPP_LANG_C11, nullptr, extra);
    EXPECT_TRUE (r.pfile->owns_identifiers);
    EXPECT_FALSE (r.pfile->owns_extra_strings);
  }
  string_pool_destroy (extra);
}

TEST (Lifetime, DestroyReleasesWhatTheRunAccumulated)
{
  // Everything below belongs to the instance; a leak shows under the leak
  // checker (run the test binary with ASAN_OPTIONS=detect_leaks=1).
  test_reader r;
  cpp_instance *p = r.pfile;
  // Three runs' worth of scratch tokens, which need runs beyond the first.
  for (int i = 0; i < 3 * (int) TOKEN_RUN_SIZE; i++)
    cpp_scratch_token (p);
  // Large unaligned and aligned requests, plus a buffer taken and handed back, leave pool memory
  // for destroy to release.
  alloc_unaligned (p, 20000);
  alloc_aligned (p, 30000);
  release_buffers (p, get_buffer (p, 100));
  // Heap blocks attached directly to the instance's fields, a one-entry comment list among them,
  // whose release is left to destroy.
  p->macro_text = (unsigned char *) malloc (10);
  p->traditional.base = (unsigned char *) malloc (10);
  p->comments.entries = (comment_entry *) calloc (2, sizeof (comment_entry));
  p->comments.capacity = 2;
  p->comments.entries[0].text = strdup ("/* c */");
  p->comments.count = 1;
  // A saved macro with heap-allocated name and definition, set as the head of the saved list.
  pushed_macro *saved = (pushed_macro *) calloc (1, sizeof (pushed_macro));
  saved->name = strdup ("X");
  saved->definition = (unsigned char *) strdup ("X 1\n");
  p->saved_macro_list = saved;
  // A second expansion level linked after the outermost context in both directions.
  expansion_context *level
    = (expansion_context *) calloc (1, sizeof (expansion_context));
  level->prev = &p->outermost_context;
  p->outermost_context.next = level;
  static unsigned char text[] = "one\ntwo\n\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
  // Lengths 7 and 3 cover "one\ntwo" and "one"; the first buffer has a line fetched before the
  // second is pushed on top.
  push_input_buffer (p, text, 7, false);
  fetch_next_line (p);
  push_input_buffer (p, text, 3, true);
  // Nothing in this setup may raise a diagnostic.
  EXPECT_TRUE (r.messages ().empty ());
}

TEST (Lifetime, FinishPopsTheBuffers)
{
  test_reader r;
  static unsigned char text[] = "x\n\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
  push_input_buffer (r.pfile, text, 1, false);
  push_input_buffer (r.pfile, text, 1, false);
  // Finishing pops both pushed buffers, leaving the stack empty, and raises no diagnostic.
  cpp_finish_instance (r.pfile, nullptr, nullptr);
  EXPECT_EQ (nullptr, r.pfile->buffers);
  EXPECT_TRUE (r.messages ().empty ());
}

TEST (Lifetime, MissingMainSource)
{
  // A main file that does not exist is a fatal error of the lookup, and
  // the result is null with no map entered.
  test_reader r;
  EXPECT_EQ (nullptr,
             cpp_read_main_source (r.pfile, "no-such-dir/main.c", false));
  // A single fatal diagnostic whose message is the path followed by the system's error text.
  ASSERT_EQ (1u, r.diagnostics.size ());
  EXPECT_EQ (CPP_DIAG_FATAL, r.diagnostics[0].level);
  EXPECT_EQ ("no-such-dir/main.c: No such file or directory",
             r.diagnostics[0].message);
  // cpp_main_location reports 0 when no main file was entered.
  EXPECT_EQ (0u, cpp_main_location (r.pfile));
}

TEST (Hooks, NullHooksAreNeverCalled)
{
  // An instance whose client set no hooks at all, not even the diagnostic
  // one, runs through every path of this part without calling through a
  // null slot.
  line_map_set *maps = make_test_line_maps ();
  cpp_instance *p
    = cpp_create_instance (CPP_LANG_CXX17, nullptr, maps, nullptr);
  // 512 bits goes over the arithmetic limit, so an internal error is raised with no diagnostic
  // hook to receive it.
  p->settings.intmax_bits = 512;
  p->settings.warn_trigraphs = 1;
  check_settings (p);
  mark_builtin_macros (p);
  cpp_define_standard_macros (p, 1);
  cpp_peek_ahead (p, 2);
  EXPECT_EQ (nullptr, cpp_read_main_source (p, "no-such-dir/x.c", false));
  // The nine bytes passed hold a backslash before a space and newline, then a trigraph followed by
  // a backslash, so line notes are made with warn_trigraphs on.
  static unsigned char text[]
    = "a\\ \nb\?\?=\\\n\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0";
  push_input_buffer (p, text, 9, false);
  fetch_next_line (p);
  // The scan position is placed just before the last note, so processing the notes reaches it.
  p->buffers->scan_pos
    = p->buffers->note_list[p->buffers->note_count - 1].position - 1;
  _cpp_process_line_notes (p, false);
  // A padding token spelled into a 16-byte buffer.
  lexed_token pad = {};
  pad.type = CPP_PADDING;
  unsigned char out[16];
  spell_token_into (p, &pad, out, false);
  // Both output streams are stdout; destroying and freeing the maps follow, in that order.
  cpp_finish_instance (p, stdout, stdout);
  cpp_destroy_instance (p);
  free_test_line_maps (maps);
}

} // namespace
