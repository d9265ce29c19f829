// The preprocessor instance: creation for a source language with its
// settings, the option checks, the built-in and standard macros, reading the
// main source file, finishing a run and destroying the instance.

#include "internal.h"
#include "macro.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

#include <cstdlib>
#include <cstring>

// These asserts pin sizes and numbers that other code depends on, so a build that changes any of
// them stops here rather than going wrong later. Warning reasons 29 and 30 must keep their values.
static_assert (CPP_WARN_PEDANTIC == 29 && CPP_WARN_UNICODE == 30,
               "warning reasons have fixed numbers");
// Identifier nodes are expected to be exactly 32 bytes.
static_assert (sizeof (ident_node) == 32, "identifier nodes are 32 bytes");
// The #if operator stack starts as OPERATOR_STACK_INITIAL (20) entries of 40 bytes each, which
// gives 800 bytes.
static_assert (sizeof (expr_operator) * OPERATOR_STACK_INITIAL == 800,
               "the #if operator stack starts at 800 bytes");

namespace
{

// One row per language; the columns, in order, set these fields.
enum language_column
{
  // Each enumerator is the index of a column in every row of language_table, so this order must
  // match the order of the values in the rows.
  COL_C99,
  COL_CXX,
  COL_P_EXPONENTS,
  COL_EXTENDED_IDENTIFIERS,
  COL_C11_IDENTIFIERS,
  COL_XID_IDENTIFIERS,
  COL_STRICT,
  COL_DIGRAPHS,
  COL_UTF_LITERALS,
  COL_RAW_LITERALS,
  COL_LITERAL_SUFFIXES,
  COL_BINARY_LITERALS,
  COL_DIGIT_QUOTES,
  COL_TRIGRAPHS,
  COL_U8_CHAR,
  COL_VA_OPT,
  COL_SCOPE,
  COL_DFP_SUFFIXES,
  COL_SIZE_T_SUFFIXES,
  COL_ELIFDEF,
  COL_WARNING_DIRECTIVE,
  COL_BRACED_ESCAPES,
  COL_TRUE_FALSE,
  // The number of columns, 23, which is the width of every row of language_table.
  LANGUAGE_COLUMNS
};

// This table is indexed by language number, so its rows must follow the order of the CPP_LANG
// values, and CPP_LANG_COUNT rows are needed. For example, the C89 row sets only COL_STRICT and
// COL_TRIGRAPHS. EXT_C89 instead allows P exponents, digraphs, __VA_OPT__ and the scope operator.
const unsigned char language_table[CPP_LANG_COUNT][LANGUAGE_COLUMNS] = {
  /* EXT_C89 */ {0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0,
                 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},
  /* EXT_C99 */ {1, 0, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0,
                 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},
  /* EXT_C11 */ {1, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0,
                 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},
  /* EXT_C17 */ {1, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0,
                 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0},
  /* EXT_C23 */ {1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 0, 1,
                 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1},
  /* C89 */ {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
             0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  /* C94 */ {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0,
             0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  /* C99 */ {1, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0,
             0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  /* C11 */ {1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0,
             0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  /* C17 */ {1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0,
             0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  /* C23 */ {1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1,
             1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1},
  /* EXT_CXX98 */ {0, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0,
                   0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1},
  /* CXX98 */ {0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0,
               0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1},
  /* EXT_CXX11 */ {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0,
                   0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1},
  /* CXX11 */ {1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0,
               0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1},
  /* EXT_CXX14 */ {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1,
                   1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1},
  /* CXX14 */ {1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1,
               1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1},
  /* EXT_CXX17 */ {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1,
                   1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1},
  /* CXX17 */ {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
               1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1},
  /* EXT_CXX20 */ {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1,
                   1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1},
  /* CXX20 */ {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
               1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1},
  /* EXT_CXX23 */ {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1,
                   1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1},
  /* CXX23 */ {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
               1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1},
  /* EXT_CXX26 */ {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1,
                   1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1},
  /* CXX26 */ {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
               1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 1},
  /* ASM */ {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// The module keywords: the text the lexer recognises and the text of the
// node handed to the client.
const char *const module_keyword_texts[4][2] = {
  {"export", "export "},
  {"module", "module "},
  {"import", "import "},
  {"__import", "__import"},
};

} // namespace

// The eleven operator names first (value: the token kind they spell), then
// the built-in macros (value: their builtin_kind).
#define ROW(name, value, warn)                                                 \
  {                                                                            \
    name, sizeof (name) - 1, value, warn                                       \
  }
// Order matters here. The first OPERATOR_NAME_ROWS rows are the operator names. _Pragma and
// __STDC__ must stay the last two rows, because mark_builtin_macros drops built-ins by trimming
// rows from the end.
const builtin_row builtin_table[BUILTIN_ROWS] = {
  ROW ("and", CPP_AND_AND, 0),
  ROW ("and_eq", CPP_AND_EQ, 0),
  ROW ("bitand", CPP_AND, 0),
  ROW ("bitor", CPP_OR, 0),
  ROW ("compl", CPP_COMPL, 0),
  ROW ("not", CPP_NOT, 0),
  ROW ("not_eq", CPP_NOT_EQ, 0),
  ROW ("or", CPP_OR_OR, 0),
  ROW ("or_eq", CPP_OR_EQ, 0),
  ROW ("xor", CPP_XOR, 0),
  ROW ("xor_eq", CPP_XOR_EQ, 0),
  ROW ("__TIMESTAMP__", BUILTIN_TIMESTAMP, 0),
  ROW ("__TIME__", BUILTIN_TIME, 0),
  ROW ("__DATE__", BUILTIN_DATE, 0),
  ROW ("__FILE__", BUILTIN_FILE, 0),
  ROW ("__FILE_NAME__", BUILTIN_FILE_NAME, 0),
  ROW ("__BASE_FILE__", BUILTIN_BASE_FILE, 0),
  ROW ("__LINE__", BUILTIN_LINE, 1),
  ROW ("__INCLUDE_LEVEL__", BUILTIN_INCLUDE_LEVEL, 1),
  ROW ("__COUNTER__", BUILTIN_COUNTER, 1),
  ROW ("__has_attribute", BUILTIN_HAS_ATTRIBUTE, 1),
  ROW ("__has_c_attribute", BUILTIN_HAS_STD_ATTRIBUTE, 1),
  ROW ("__has_cpp_attribute", BUILTIN_HAS_ATTRIBUTE, 1),
  ROW ("__has_builtin", BUILTIN_HAS_BUILTIN, 1),
  ROW ("__has_include", BUILTIN_HAS_INCLUDE, 1),
  ROW ("__has_include_next", BUILTIN_HAS_INCLUDE_NEXT, 1),
  ROW ("__has_feature", BUILTIN_HAS_FEATURE, 1),
  ROW ("__has_extension", BUILTIN_HAS_EXTENSION, 1),
  ROW ("_Pragma", BUILTIN_PRAGMA, 1),
  ROW ("__STDC__", BUILTIN_STDC, 1),
};
#undef ROW

// Copies one row of language_table into the settings, one column per field. None of these fields
// is set by set_default_settings, so the language choice survives the defaults applied after it in
// cpp_create_instance.
void
cpp_set_language (cpp_instance *instance, int language)
{
  // A language outside 0..CPP_LANG_COUNT-1 would index past the table, so it is rejected before
  // the row is read.
  tovra_check (language >= 0 && language < CPP_LANG_COUNT);
  const unsigned char *row = language_table[language];
  cpp_settings &s = instance->settings;
  s.language = language;
  s.c99_rules = row[COL_C99];
  s.is_cxx = row[COL_CXX];
  s.p_exponents = row[COL_P_EXPONENTS];
  s.extended_identifiers = row[COL_EXTENDED_IDENTIFIERS];
  s.c11_identifier_chars = row[COL_C11_IDENTIFIERS];
  s.xid_identifier_chars = row[COL_XID_IDENTIFIERS];
  s.strict_std = row[COL_STRICT];
  s.digraphs_allowed = row[COL_DIGRAPHS];
  s.utf_literals = row[COL_UTF_LITERALS];
  s.raw_literals = row[COL_RAW_LITERALS];
  s.literal_suffixes = row[COL_LITERAL_SUFFIXES];
  s.binary_literals = row[COL_BINARY_LITERALS];
  s.digit_quotes = row[COL_DIGIT_QUOTES];
  s.trigraphs = row[COL_TRIGRAPHS];
  s.u8_char_prefix = row[COL_U8_CHAR];
  s.va_opt_allowed = row[COL_VA_OPT];
  s.scope_operator = row[COL_SCOPE];
  s.decimal_float_suffixes = row[COL_DFP_SUFFIXES];
  s.size_t_suffixes = row[COL_SIZE_T_SUFFIXES];
  s.elifdef = row[COL_ELIFDEF];
  s.warning_directive_allowed = row[COL_WARNING_DIRECTIVE];
  s.braced_escapes = row[COL_BRACED_ESCAPES];
  s.true_false_in_if = row[COL_TRUE_FALSE];
}

namespace
{

// Gives the settings that do not depend on the language their starting values. Clients may change
// them before check_settings resolves and checks them.
void
set_default_settings (cpp_settings &s)
{
  s.objc_input = 0;
  s.drop_comments = 1;
  s.drop_comments_in_expansions = 1;
  s.trace_includes = 0;
  s.warn_deprecated = 1;
  s.warn_comment_in_comment = 0;
  s.warn_date_time = 0;
  // The value 2 means "not decided yet". check_settings replaces it with !trigraphs once the
  // language is known.
  s.warn_trigraphs = 2;
  s.warn_multichar = 1;
  s.warn_traditional = 0;
  s.warn_long_long = 0;
  s.warn_endif_labels = 1;
  s.warn_sign_change_in_if = 0;
  s.warn_variadic_macros = 1;
  s.warn_builtin_redefined = 1;
  s.fallthrough_level = 0;
  s.remap = 0;
  s.dollars_in_identifiers = 1;
  s.warn_dollar_signs = 1;
  s.warn_undef = 0;
  s.warn_expansion_to_defined = 0;
  s.warn_unused_macros = 0;
  s.pedantic = 0;
  s.preprocessed = 0;
  s.traditional = 0;
  s.track_macro_expansion = 2;
  s.operator_names = 1;
  s.warn_named_operators = 0;
  s.warn_literal_suffix = 1;
  s.ext_numeric_literals = 1;
  s.module_directives = 0;
  s.exec_charset_name = default_input_charset ();
  s.wide_exec_charset_name = nullptr;
  s.input_charset_name = default_input_charset ();
  s.normalization_check = 1;
  s.warn_invalid_pch = false;
  s.warn_c90_c99_compat = -1;
  s.warn_c11_c23_compat = -1;
  s.warn_cxx11_compat = false;
  s.warn_cxx20_compat = false;
  s.warn_bidi = 1;
  s.warn_invalid_utf8 = 0;
  s.warn_unicode = true;
  s.input_charset_explicit = false;
  s.deps_style = 0;
  s.deps_json_format = 0;
  s.deps_missing_files = false;
  s.deps_phony_targets = false;
  s.deps_modules = false;
  s.deps_ignore_main_file = false;
  s.deps_need_output = false;
  s.intmax_bits = 64;
  s.char_bits = 8;
  s.int_bits = 32;
  s.wchar_bits = 32;
  s.unsigned_char = false;
  s.wchar_unsigned = true;
  s.utf8char_unsigned = true;
  s.big_endian_bytes = true;
  s.stdc_zero_in_system_headers = 0;
  s.directives_only = false;
  s.canonical_system_headers = true;
  // Include nesting is limited to 200 levels unless the client changes it.
  s.include_depth_limit = 200;
  s.main_file_search = 0;
}

} // namespace

// Builds a zero-filled instance, so every field not set here starts as zero or null. The language
// is applied first, then the defaults. The token, expansion and buffer state is set up, and the
// client's string pools and line maps are attached.
cpp_instance *
cpp_create_instance (int language, string_pool *identifiers,
                     line_map_set *line_maps, string_pool *extra_strings)
{
  cpp_instance *instance
    = (cpp_instance *) calloc_or_die (1, sizeof (cpp_instance));
  cpp_set_language (instance, language);
  set_default_settings (instance->settings);
  // keep_comments is taken from drop_comments as it stands at creation, which with the defaults
  // means comments are not kept.
  instance->lex.keep_comments = !instance->settings.drop_comments;
  instance->line_maps = line_maps;

  // absolute_dir is the search start that cpp_read_main_source falls back to when no include chain
  // is chosen.
  instance->absolute_dir.name = "";
  instance->padding_token.type = CPP_PADDING;
  instance->padding_token.val.source = nullptr;
  instance->end_arg_token.type = CPP_EOF;
  instance->end_arg_token.flags = 0;

  // The first token run is part of the instance itself. Lexing starts writing at its base, inside
  // the outermost expansion context.
  init_token_run (&instance->first_run, TOKEN_RUN_SIZE);
  instance->context = &instance->outermost_context;
  instance->next_token_slot = instance->first_run.base;
  instance->current_run = &instance->first_run;

  instance->aligned_buffers = get_buffer (instance, 0);
  instance->text_buffers = get_buffer (instance, 0);
  instance->timestamp = -1;
  instance->timestamp_kind = 0;

  // operator_stack_end marks the capacity of the 20-entry stack, and the #if evaluator compares
  // against it.
  instance->operator_stack = (expr_operator *) malloc_or_die (
    OPERATOR_STACK_INITIAL * sizeof (expr_operator));
  instance->operator_stack_end
    = instance->operator_stack + OPERATOR_STACK_INITIAL;
  obstack_setup (&instance->buffer_obstack, 0, 0, malloc_or_die, free);
  init_file_tables (instance);
  // The identifier pools come last, after the file tables, using the pools the client passed in.
  init_identifier_pools (instance, identifiers, extra_strings);
  return instance;
}

// Replaces only the line map set pointer. Maps already recorded in the old set are not moved.
void
cpp_set_line_maps (cpp_instance *instance, line_map_set *line_maps)
{
  instance->line_maps = line_maps;
}

location_t
cpp_main_location (cpp_instance *instance)
{
  return instance->main_location;
}

// Searches only the operator-name rows, so a builtin_kind value that happens to equal a token kind
// can never match. For example, CPP_OR_OR gives "or"; a kind that no operator name spells gives
// null.
const char *
named_operator_spelling (int kind)
{
  for (unsigned i = 0; i < OPERATOR_NAME_ROWS; i++)
    if (builtin_table[i].value == kind)
      return builtin_table[i].name;
  return nullptr;
}

// Runs once the client has finished changing settings. It reports target sizes the arithmetic
// cannot handle, then resolves the settings that depend on other settings, and then flags the
// module keywords and operator-name identifiers.
void
check_settings (cpp_instance *instance)
{
  cpp_settings &s = instance->settings;

  // Each size check reports on its own. With the defaults (intmax 64, int 32, char 8, wchar 32)
  // none of them fires.
  if (s.intmax_bits > 128)
    cpp_report (instance, CPP_DIAG_ICE,
                "preprocessor arithmetic has maximum precision of %lu bits;"
                " target requires %lu bits",
                128ul, (unsigned long) s.intmax_bits);
  if (s.intmax_bits < s.int_bits)
    cpp_report (instance, CPP_DIAG_ICE,
                "CPP arithmetic must be at least as precise as a target int");
  if (s.char_bits < 8)
    cpp_report (instance, CPP_DIAG_ICE, "target char is less than 8 bits wide");
  if (s.wchar_bits < s.char_bits)
    cpp_report (instance, CPP_DIAG_ICE,
                "target wchar_t is narrower than target char");
  if (s.int_bits < s.char_bits)
    cpp_report (instance, CPP_DIAG_ICE,
                "target int is narrower than target char");
  if (s.wchar_bits > 32)
    cpp_report (instance, CPP_DIAG_ICE,
                "CPP on this host cannot handle wide character constants over"
                " %lu bits, but the target requires %lu bits",
                32ul, (unsigned long) s.wchar_bits);

  // Traditional-C warnings are turned off for C++ whatever the client asked for.
  if (s.is_cxx)
    s.warn_traditional = 0;

  // Preprocessed input turns traditional mode off. Unless only directives are being processed, it
  // also blocks macro expansion in the lexer.
  if (s.preprocessed)
    {
      if (!s.directives_only)
        instance->lex.expansion_blocked = 1;
      s.traditional = 0;
    }
  // The "undecided" trigraph warning is resolved here from the language. C89 (trigraphs on) gives
  // 0, and EXT_C99 (trigraphs off) gives 1. This runs before the traditional check, so traditional
  // mode still forces it to 0 afterwards.
  if (s.warn_trigraphs == 2)
    s.warn_trigraphs = !s.trigraphs;
  if (s.traditional)
    {
      s.trigraphs = 0;
      s.warn_trigraphs = 0;
    }

  // Looks up all 4×2 keyword spellings. "__import" has the same text in both columns, so one node
  // fills both slots of that keyword.
  if (s.module_directives)
    for (unsigned k = 0; k < 4; k++)
      for (unsigned which = 0; which < 2; which++)
        {
          const char *text = module_keyword_texts[k][which];
          ident_node *node
            = cpp_lookup_identifier (instance, text, strlen (text));
          node->flags |= IDENT_MODULE;
          instance->special_names.module_keywords[k][which] = node;
        }

  // In C++ with operator names enabled, the names act as operators and may also warn. Otherwise
  // they stay plain identifiers, and are flagged only when warnings about them are asked for. With
  // neither setting, no node is touched.
  unsigned flags = 0;
  if (s.is_cxx && s.operator_names)
    {
      flags = IDENT_OPERATOR;
      if (s.warn_named_operators)
        flags |= IDENT_DIAGNOSTIC | IDENT_WARN_OPERATOR;
    }
  else if (s.warn_named_operators)
    flags = IDENT_DIAGNOSTIC | IDENT_WARN_OPERATOR;
  if (flags)
    for (unsigned i = 0; i < OPERATOR_NAME_ROWS; i++)
      {
        const builtin_row &row = builtin_table[i];
        ident_node *node
          = cpp_lookup_identifier (instance, row.name, row.length);
        node->flags |= flags;
        // For these nodes directive_index holds the token kind the name spells, taken from the
        // row's value. is_directive is cleared so the name is not taken for a directive.
        node->is_directive = 0;
        node->directive_index = row.value;
      }
}

// ---------------------------------------------------------------------------
// Built-in and standard macros.

void
mark_builtin_macros (cpp_instance *instance)
{
  // Marks the built-in macro rows as built-in nodes, skipping rows the settings rule out. The last
  // two rows are trimmed by shortening end.
  const cpp_settings &s = instance->settings;
  // With BUILTIN_ROWS at 30, traditional mode stops at 28, dropping _Pragma and __STDC__.
  // Otherwise __STDC__ is dropped (end 29) unless system headers get a zero __STDC__ and the
  // standard is not strict. That is the exact case in which for_each_standard_macro does not
  // define "__STDC__ 1" as text.
  unsigned end = BUILTIN_ROWS;
  if (s.traditional)
    end -= 2;
  else if (!s.stdc_zero_in_system_headers || s.strict_std)
    end -= 1;
  // Without the attribute hook, and always for assembler, the attribute and builtin queries stay
  // undefined. __has_cpp_attribute shares BUILTIN_HAS_ATTRIBUTE, so it is skipped with them.
  bool no_attribute_queries
    = s.language == CPP_LANG_ASM || instance->hooks.query_attribute == nullptr;
  for (unsigned i = OPERATOR_NAME_ROWS; i < end; i++)
    {
      const builtin_row &row = builtin_table[i];
      if (no_attribute_queries
          && (row.value == BUILTIN_HAS_ATTRIBUTE
              || row.value == BUILTIN_HAS_STD_ATTRIBUTE
              || row.value == BUILTIN_HAS_BUILTIN))
        continue;
      ident_node *node = cpp_lookup_identifier (instance, row.name, row.length);
      node->node_type = IDENT_BUILTIN_MACRO;
      node->value.builtin = row.value;
      if (row.warn_if_redefined)
        node->flags |= IDENT_WARN;
    }
}

// Produces the language's standard macros as "NAME VALUE" lines and hands each one to DEFINE. This
// lets callers other than cpp_define_standard_macros reuse the same list.
void
for_each_standard_macro (cpp_instance *instance, int hosted,
                         void (*define) (cpp_instance *, const char *))
{
  const cpp_settings &s = instance->settings;
  int language = s.language;

  // This condition is the reverse of the one under which mark_builtin_macros keeps __STDC__ as a
  // built-in, so __STDC__ is never made both ways.
  if (!s.traditional && (!s.stdc_zero_in_system_headers || s.strict_std))
    define (instance, "__STDC__ 1");

  if (s.is_cxx)
    {
      // C++98 and anything not matched below keep 199711L.
      const char *version = "__cplusplus 199711L";
      if (language == CPP_LANG_EXT_CXX26 || language == CPP_LANG_CXX26)
        version = "__cplusplus 202400L";
      else if (language == CPP_LANG_EXT_CXX23 || language == CPP_LANG_CXX23)
        version = "__cplusplus 202302L";
      else if (language == CPP_LANG_EXT_CXX20 || language == CPP_LANG_CXX20)
        version = "__cplusplus 202002L";
      else if (language == CPP_LANG_EXT_CXX17 || language == CPP_LANG_CXX17)
        version = "__cplusplus 201703L";
      else if (language == CPP_LANG_EXT_CXX14 || language == CPP_LANG_CXX14)
        version = "__cplusplus 201402L";
      else if (language == CPP_LANG_EXT_CXX11 || language == CPP_LANG_CXX11)
        version = "__cplusplus 201103L";
      define (instance, version);
    }
  else if (language == CPP_LANG_ASM)
    define (instance, "__ASSEMBLER__ 1");
  else if (language == CPP_LANG_C94)
    define (instance, "__STDC_VERSION__ 199409L");
  else if (language == CPP_LANG_EXT_C23 || language == CPP_LANG_C23)
    define (instance, "__STDC_VERSION__ 202000L");
  else if (language == CPP_LANG_EXT_C17 || language == CPP_LANG_C17)
    define (instance, "__STDC_VERSION__ 201710L");
  else if (language == CPP_LANG_EXT_C11 || language == CPP_LANG_C11)
    define (instance, "__STDC_VERSION__ 201112L");
  else if (s.c99_rules)
    define (instance, "__STDC_VERSION__ 199901L");

  // The table already gives the C++98 rows no UTF literals; the test also excludes them by name.
  if (s.utf_literals && language != CPP_LANG_EXT_CXX98
      && language != CPP_LANG_CXX98)
    {
      define (instance, "__STDC_UTF_16__ 1");
      define (instance, "__STDC_UTF_32__ 1");
    }

  define (instance, hosted ? "__STDC_HOSTED__ 1" : "__STDC_HOSTED__ 0");
  if (s.objc_input)
    define (instance, "__OBJC__ 1");
}

// The built-ins must be marked before the text macros are defined, because both depend on the same
// __STDC__ decision.
void
cpp_define_standard_macros (cpp_instance *instance, int hosted)
{
  mark_builtin_macros (instance);
  for_each_standard_macro (instance, hosted, define_builtin_text);
}

// Turns a name saved by push_macro back into its built-in macro by matching it against the macro
// rows by length and bytes. Unlike mark_builtin_macros, this checks every macro row, trimmed ones
// included. A name with no matching row leaves the node unchanged.
void
restore_special_builtin (cpp_instance *instance, pushed_macro *saved)
{
  size_t length = strlen (saved->name);
  for (unsigned i = OPERATOR_NAME_ROWS; i < BUILTIN_ROWS; i++)
    {
      const builtin_row &row = builtin_table[i];
      if (row.length != length || memcmp (row.name, saved->name, length) != 0)
        continue;
      ident_node *node = cpp_lookup_identifier (instance, row.name, row.length);
      node->node_type = IDENT_BUILTIN_MACRO;
      node->value.builtin = row.value;
      if (row.warn_if_redefined)
        node->flags |= IDENT_WARN;
      return;
    }
}

// ---------------------------------------------------------------------------
// The main source file.

// The instance's dependency record, made on first request when dependency
// output is asked for; null otherwise.  Names the record refuses are
// reported through the instance's diagnostic hook.
deps_record *
dependency_record_of (cpp_instance *instance)
{
  // Created only when dependency output is asked for. Repeated calls return the same record, and
  // the record is freed in cpp_destroy_instance.
  if (!instance->deps && instance->settings.deps_style)
    {
      instance->deps = deps_create ();
      deps_report_to (instance->deps, instance);
    }
  return instance->deps;
}

namespace
{

// A line "# 0 " or "# 1 " followed by at least one more byte: the shape of
// the line markers a preprocessed file starts with.
bool
has_line_marker_shape (const unsigned char *line, const unsigned char *end)
{
  // Only the first line is inspected. Its length is checked before bytes 0–3 are compared, so a
  // line shorter than 5 bytes returns false. For example, "# 1 \"a.c\"" passes and "# 2 \"a.c\""
  // does not.
  const unsigned char *p = line;
  while (p < end && *p != '\n' && *p != '\r')
    p++;
  return p - line >= 5 && line[0] == '#' && line[1] == ' '
         && (line[2] == '0' || line[2] == '1') && line[3] == ' ';
}

// The second line of a preprocessed file may name the working directory
// of the run that made it, as a string ending in "//".
void
read_original_directory (cpp_instance *instance)
{
  // The caller has already checked the line's shape, so anything other than a hash here counts as
  // an internal error.
  const lexed_token *hash = cpp_lex_one_token (instance);
  if (hash->type != CPP_HASH)
    assertion_failed (__FILE__, __LINE__, "read_original_directory");
  // Directive mode is on only while the number and the string are lexed, and the previous mode is
  // put back after the string.
  unsigned char saved_mode = instance->lex.directive_mode;
  instance->lex.directive_mode = 1;
  const lexed_token *number = cpp_lex_one_token (instance);
  if (number->type != CPP_NUMBER)
    assertion_failed (__FILE__, __LINE__, "read_original_directory");
  const lexed_token *dir = cpp_lex_one_token (instance);
  instance->lex.directive_mode = saved_mode;

  // A token that is not a string gives length 0, which sends the line to the line-marker branch.
  uint32_t len = dir->type == CPP_STRING ? dir->val.str.len : 0;
  const char *text = dir->val.str.text;
  // The length counts the quotes. Five bytes is the least that holds a quote, one name byte, "//"
  // and the closing quote.
  if (len >= 5 && text[len - 3] == '/' && text[len - 2] == '/'
      && text[len - 1] == '"')
    {
      if (instance->hooks.on_dir_change)
        {
          // Skips the opening quote, and with len − 4 also drops the trailing //". For example,
          // "/w//" with its quotes is 6 bytes and gives "/w".
          char *name = strndup_or_die (text + 1, len - 4);
          instance->hooks.on_dir_change (instance, name);
          free (name);
        }
    }
  else
    {
      // Any other line of that shape is an ordinary line marker.  The
      // tokens given back are lexed already, so the lexer would not run
      // the line as a directive again: it runs here.
      backup_lexer_tokens (instance, 2);
      cpp_dispatch_directive (instance,
                              (hash->flags & TOKEN_SPACE_BEFORE) != 0);
    }
}

// Takes the line marker at the start of a preprocessed file as the name
// of the original source.
bool
read_original_filename (cpp_instance *instance)
{
  // The marker is looked for in the text not yet cleaned, before any token of the file has been
  // lexed.
  input_buffer *buffer = instance->buffers;
  if (!has_line_marker_shape (buffer->unclean_start, buffer->text_end))
    return false;
  const lexed_token *hash = cpp_lex_one_token (instance);
  if (hash->type != CPP_HASH)
    assertion_failed (__FILE__, __LINE__, "read_original_filename");
  // If the marker is not accepted as a directive, the file keeps the map it was entered with.
  if (!cpp_dispatch_directive (instance,
                               (hash->flags & TOKEN_SPACE_BEFORE) != 0))
    return false;

  // The map built for the file as read is folded into the map the marker
  // renamed it to, so that no trace of it is left.
  line_map_set *set = instance->line_maps;
  uint32_t used = set->ordinary_maps.used;
  ordinary_line_map *last
    = linemap_check_ordinary (LINEMAPS_LAST_ORDINARY_MAP (set));
  // When the marker renamed the file, the map for the file as read is removed. The rename map
  // takes over that map's start location and reason, is copied into its slot, and the count drops
  // by one. The highest location goes back to that start, and the lookup cache is reset because
  // indexes have moved.
  if (used >= 2 && last->reason == LC_RENAME_VERBATIM)
    {
      ordinary_line_map *before
        = LINEMAPS_ORDINARY_MAP_AT (set, (int) used - 2);
      set->highest_location = set->highest_line_start = before->start_location;
      last->start_location = before->start_location;
      last->reason = before->reason;
      *before = *last;
      set->ordinary_maps.used--;
      set->ordinary_maps.cache = 0;
    }
  return true;
}

} // namespace

// Finds and enters the main file and returns the name its line map gives it. That is the original
// source name when preprocessed input starts with a line marker. It returns null if the file is
// not found or cannot be entered.
const char *
cpp_read_main_source (cpp_instance *instance, const char *name, bool inject)
{
  cpp_settings &s = instance->settings;
  // The main file's name is the default make target, recorded before the search, so it is there
  // even when the file is not found.
  if (s.deps_style)
    deps_add_default_target (dependency_record_of (instance), name);

  // An empty search chain leaves the main file to the absolute lookup.
  search_dir *start = &instance->absolute_dir;
  // Preprocessed input always uses the absolute lookup. Otherwise search mode 2 starts at the
  // quote chain and mode 3 at the angle chain, each only when that chain exists.
  if (!s.preprocessed)
    {
      if (s.main_file_search == 2 && instance->quote_chain)
        start = instance->quote_chain;
      else if (s.main_file_search == 3 && instance->angle_chain)
        start = instance->angle_chain;
    }
  file_entry *file
    = find_source_file (instance, name, start, 0, LOOKUP_NORMAL, 0);
  if (!file || !source_file_found (file))
    return nullptr;
  instance->main_file = file;
  // A main file that cannot be read (reported) enters no map.
  if (!stack_source_file (
        instance, file,
        inject || s.preprocessed ? INCLUDE_MAIN_INJECT : INCLUDE_MAIN, 0))
    return nullptr;

  line_map_set *set = instance->line_maps;
  // read_original_filename is called only for preprocessed input.
  bool named = s.preprocessed && read_original_filename (instance);
  if (s.preprocessed && !named)
    {
      ordinary_line_map *last
        = linemap_check_ordinary (LINEMAPS_LAST_ORDINARY_MAP (set));
      last->start_line = 1;
      _cpp_do_file_change (instance, LC_RENAME_VERBATIM, last->file_name,
                           last->start_line, last->sysp);
    }

  // The location and name are read from the map that is last after any renaming, so they describe
  // the original source.
  const ordinary_line_map *last = LINEMAPS_LAST_ORDINARY_MAP (set);
  instance->main_location = last->start_location;
  const char *main_name = last->file_name;

  // After the line naming the original file may come the one naming its
  // directory; it is read once the main file's name is known, since a
  // line of that shape that names no directory is a line marker that
  // adds maps of its own.
  input_buffer *buffer = instance->buffers;
  if (named && buffer
      && has_line_marker_shape (buffer->unclean_start, buffer->text_end))
    read_original_directory (instance);
  return main_name;
}

// ---------------------------------------------------------------------------
// Finishing and destroying.

namespace
{

// Adapts warn_unused_macro to the identifier walk. Every pool entry is taken to be an ident_node,
// and the warning's result is passed back to the walk.
int
check_unused_macro (cpp_instance *instance, string_pool_entry *entry, void *)
{
  return warn_unused_macro (instance, static_cast<ident_node *> (entry));
}

} // namespace

// Ends a run. It must be called before cpp_destroy_instance, while the buffers and dependency
// record still exist.
void
cpp_finish_instance (cpp_instance *instance, FILE *deps_stream,
                     FILE *json_stream)
{
  const cpp_settings &s = instance->settings;
  // Unused macros are checked before the buffers are popped.
  if (s.warn_unused_macros)
    cpp_for_each_identifier (instance, check_unused_macro, nullptr);

  // Pops every input buffer still open, so that end-of-file handling runs for each of them.
  while (instance->buffers)
    pop_input_buffer (instance);

  // JSON module output is written only in format 1. It goes through dependency_record_of, so the
  // record is created then if dependency output was asked for but never used.
  if (json_stream && s.deps_json_format == 1)
    write_module_json (dependency_record_of (instance), json_stream);
  if (s.deps_style && deps_stream)
    write_make_dependencies (instance->deps, &s, deps_stream, 72);

  if (s.trace_includes)
    report_include_guard_candidates (instance);
}

// Frees everything the instance owns and then the instance itself. The client's pools and line
// maps are not freed here.
void
cpp_destroy_instance (cpp_instance *instance)
{
  // A client may stop in the middle of an expansion: the token buffers of
  // the live contexts go back to the chains freed below.
  while (instance->context && instance->context->prev)
    _cpp_pop_context (instance);
  // The operator stack is a single malloc block, freed here.
  free (instance->operator_stack);
  while (instance->buffers)
    pop_input_buffer (instance);
  free (instance->traditional.base);
  free (instance->traditional_recursive_macros);
  free (instance->macro_text);
  instance->macro_text_length = 0;
  free (instance->paste_text.data);
  free (instance->paste_name.data);
  if (instance->deps)
    deps_free (instance->deps);
  // Releasing to null empties the whole obstack.
  obstack_release_to (&instance->buffer_obstack, nullptr);
  destroy_identifier_pools (instance);
  destroy_file_tables (instance);
  cpp_close_converters (instance);

  free_buffer_chain (instance->aligned_buffers);
  free_buffer_chain (instance->text_buffers);
  free_buffer_chain (instance->spare_buffers);
  // Each slab keeps the address of the next slab in its first word, so that word is read before
  // the slab is freed.
  for (void *slab = instance->buffer_slabs; slab;)
    {
      void *next = *(void **) slab;
      free (slab);
      slab = next;
    }

  // The first run is part of the instance, so only its token array is freed here. Every later run
  // is freed along with its array.
  free (instance->first_run.base);
  for (token_run *run = instance->first_run.next; run;)
    {
      token_run *next = run->next;
      free (run->base);
      free (run);
      run = next;
    }

  // The outermost context is part of the instance and is not freed. The contexts chained after it
  // were allocated separately and are freed here.
  for (expansion_context *context = instance->outermost_context.next; context;)
    {
      expansion_context *next = context->next;
      free (context);
      context = next;
    }

  // Each recorded comment owns its text, so the texts are freed before the array that holds them.
  for (uint32_t i = 0; i < instance->comments.count; i++)
    free (instance->comments.entries[i].text);
  free (instance->comments.entries);

  // Frees each saved push_macro entry together with its name and definition.
  for (pushed_macro *saved = instance->saved_macro_list; saved;)
    {
      pushed_macro *next = saved->next;
      free (saved->name);
      free (saved->definition);
      free (saved);
      saved = next;
    }

  free (instance);
}
