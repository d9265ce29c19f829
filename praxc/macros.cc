// The macros praxc gives the preprocessor before the main file: the
// built-in macros, the standard ones of the language and the target's (read
// as if from the pseudo file "<built-in>"), then -D, -U and -A in
// command-line order (from "<command-line>").  Also praxc's answers to
// __has_attribute, __has_cpp_attribute, __has_c_attribute and
// __has_builtin, from the two small tables below.

#include "praxc/praxc.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tovra/diagnostic.h"
#include "tovra/opts/common-handler.h"

namespace
{

// ---------------------------------------------------------------------
// The target's macros (target-macros.def).

enum target_macro_condition
{
  ALWAYS,
  UNSIGNED_CHAR
};

struct target_macro
{
  const char *name;
  const char *value;
  target_macro_condition when;
};

const target_macro target_macros[] = {
#define TARGET_MACRO(NAME, VALUE, WHEN) {NAME, VALUE, WHEN},
#include "praxc/target-macros.def"
#undef TARGET_MACRO
};

void
define_target_macros (cpp_instance *cpp)
{
  for (const target_macro &row : target_macros)
    {
      if (row.when == UNSIGNED_CHAR && !cpp->settings.unsigned_char)
        continue;
      std::string line = std::string (row.name) + " " + row.value;
      define_builtin_text (cpp, line.c_str ());
    }
}

// The macro of the C++17 standard whose value is the target's: the
// alignment operator new gives every allocation without an alignment of
// its own, that of max_align_t, 16 bytes on AArch64 (as an unsigned long,
// std::size_t's type there).
void
define_new_alignment_macro (cpp_instance *cpp)
{
  const cpp_settings &s = cpp->settings;
  if (s.is_cxx && s.language >= CPP_LANG_EXT_CXX17)
    define_builtin_text (cpp, "__STDCPP_DEFAULT_NEW_ALIGNMENT__ 16UL");
}

bool
hosted ()
{
  if (option_int (&program_options, OPT_ffreestanding))
    return false;
  return !(option_user_set (OPT_fhosted, &program_options_set)
           && !option_int (&program_options, OPT_fhosted));
}

// -D, -U and -A in the order given.  -A -PRED=ANSWER removes an answer
// (-A -PRED all of them).
void
apply_command_line_macros (cpp_instance *cpp)
{
  for (const praxc_deferred_option &option : praxc.deferred)
    switch (option.code)
      {
      case OPT_D:
        define_macro_from_text_quiet (cpp, option.arg);
        break;
      case OPT_U:
        undefine_macro_by_name (cpp, option.arg);
        break;
      case OPT_A:
        if (option.arg[0] == '-')
          unassert_from_text (cpp, option.arg + 1);
        else
          assert_from_text (cpp, option.arg);
        break;
      default:
        break;
      }
}

// ---------------------------------------------------------------------
// __has_attribute and __has_builtin.
//
// praxc compiles nothing, so what it answers is a promise about the
// compiler that would read its output; the tables hold what the suite's
// compilers are taken to support.  An attribute name may be written with
// or without surrounding "__" and, in the scoped form, with the "gnu"
// scope.  The C++ standard attributes answer, in C++ and without a scope,
// with the date of their standard (as __has_cpp_attribute reports it);
// every other known name answers 1, an unknown one 0.  The hook cannot
// tell __has_attribute from __has_cpp_attribute, so both give the same
// answers.

const char *const gnu_attributes[] = {"access",
                                      "alias",
                                      "aligned",
                                      "alloc_align",
                                      "alloc_size",
                                      "always_inline",
                                      "artificial",
                                      "cleanup",
                                      "cold",
                                      "const",
                                      "constructor",
                                      "copy",
                                      "deprecated",
                                      "designated_init",
                                      "destructor",
                                      "error",
                                      "externally_visible",
                                      "fallthrough",
                                      "flatten",
                                      "format",
                                      "format_arg",
                                      "gnu_inline",
                                      "hot",
                                      "leaf",
                                      "malloc",
                                      "may_alias",
                                      "mode",
                                      "no_instrument_function",
                                      "no_sanitize_address",
                                      "noclone",
                                      "noinline",
                                      "noipa",
                                      "nonnull",
                                      "nonstring",
                                      "noreturn",
                                      "nothrow",
                                      "packed",
                                      "pure",
                                      "returns_nonnull",
                                      "returns_twice",
                                      "section",
                                      "sentinel",
                                      "tls_model",
                                      "transparent_union",
                                      "unavailable",
                                      "unused",
                                      "used",
                                      "vector_size",
                                      "visibility",
                                      "warn_unused_result",
                                      "warning",
                                      "weak",
                                      "weakref"};

struct standard_attribute
{
  const char *name;
  int date;
};

const standard_attribute standard_attributes[]
  = {{"assume", 202207},
     {"carries_dependency", 200809},
     {"deprecated", 201309},
     {"fallthrough", 201603},
     {"likely", 201803},
     {"maybe_unused", 201603},
     {"no_unique_address", 201803},
     {"nodiscard", 201907},
     {"noreturn", 200809},
     {"unlikely", 201803}};

// The C23 standard attributes, for __has_c_attribute.
const standard_attribute c_attributes[]
  = {{"deprecated", 201904}, {"fallthrough", 201904}, {"maybe_unused", 201904},
     {"nodiscard", 202003},  {"noreturn", 202202},    {"reproducible", 202207},
     {"unsequenced", 202207}};

const char *const builtin_functions[] = {"__builtin_add_overflow",
                                         "__builtin_alloca",
                                         "__builtin_assume_aligned",
                                         "__builtin_bswap16",
                                         "__builtin_bswap32",
                                         "__builtin_bswap64",
                                         "__builtin_clz",
                                         "__builtin_clzl",
                                         "__builtin_clzll",
                                         "__builtin_constant_p",
                                         "__builtin_ctz",
                                         "__builtin_ctzl",
                                         "__builtin_ctzll",
                                         "__builtin_expect",
                                         "__builtin_ffs",
                                         "__builtin_huge_val",
                                         "__builtin_huge_valf",
                                         "__builtin_inf",
                                         "__builtin_inff",
                                         "__builtin_memcpy",
                                         "__builtin_memset",
                                         "__builtin_mul_overflow",
                                         "__builtin_nan",
                                         "__builtin_nanf",
                                         "__builtin_object_size",
                                         "__builtin_offsetof",
                                         "__builtin_popcount",
                                         "__builtin_popcountl",
                                         "__builtin_popcountll",
                                         "__builtin_prefetch",
                                         "__builtin_strlen",
                                         "__builtin_sub_overflow",
                                         "__builtin_trap",
                                         "__builtin_types_compatible_p",
                                         "__builtin_unreachable",
                                         "__builtin_va_arg",
                                         "__builtin_va_copy",
                                         "__builtin_va_end",
                                         "__builtin_va_start"};

template <typename T, size_t N>
bool
in_list (const T (&list)[N], const std::string &name)
{
  for (const T &entry : list)
    if (name == entry)
      return true;
  return false;
}

template <size_t N>
int
date_of (const standard_attribute (&list)[N], const std::string &name)
{
  for (const standard_attribute &entry : list)
    if (name == entry.name)
      return entry.date;
  return 0;
}

// "__name__" is "name".
std::string
plain_name (const char *text)
{
  std::string name (text);
  if (name.size () > 4 && name.compare (0, 2, "__") == 0
      && name.compare (name.size () - 2, 2, "__") == 0)
    name = name.substr (2, name.size () - 4);
  return name;
}

const lexed_token *
next_real_token (cpp_instance *cpp)
{
  const lexed_token *token;
  do
    token = cpp_next_token (cpp);
  while (token->type == CPP_PADDING);
  return token;
}

// Reads the operand "( [SCOPE ::] NAME )" of a query, unexpanded; false
// after an error.  The closing parenthesis is searched for (nesting
// counted) so that a bad operand leaves no tokens behind.
bool
read_query_operand (cpp_instance *cpp, const char *what, std::string *scope,
                    std::string *name)
{
  cpp->lex.expansion_blocked++;
  bool ok = true;
  if (cpp_peek_ahead (cpp, 0)->type == CPP_EOF
      || next_real_token (cpp)->type != CPP_OPEN_PAREN)
    {
      cpp_report (cpp, CPP_DIAG_ERROR, "missing '(' after %s", what);
      cpp->lex.expansion_blocked--;
      return false;
    }
  // Kind and identifier of each operand token; the tokens themselves may
  // be overwritten as the lexer goes on.
  std::vector<std::pair<int, const ident_node *>> tokens;
  unsigned depth = 1;
  for (;;)
    {
      if (cpp_peek_ahead (cpp, 0)->type == CPP_EOF)
        {
          cpp_report (cpp, CPP_DIAG_ERROR, "missing ')' after %s operand",
                      what);
          ok = false;
          break;
        }
      const lexed_token *token = cpp_next_token (cpp);
      if (token->type == CPP_PADDING)
        continue;
      if (token->type == CPP_OPEN_PAREN)
        depth++;
      else if (token->type == CPP_CLOSE_PAREN && --depth == 0)
        break;
      tokens.emplace_back (token->type, token->type == CPP_NAME
                                          ? token->val.node.spelling
                                          : nullptr);
    }
  cpp->lex.expansion_blocked--;
  if (!ok)
    return false;

  // NAME, SCOPE :: NAME, or (where :: is no token) SCOPE : : NAME.
  size_t n = tokens.size ();
  bool shape_ok = false;
  auto kind = [&] (size_t i) { return tokens[i].first; };
  if (n == 1 && kind (0) == CPP_NAME)
    shape_ok = true;
  else if (n == 3 && kind (0) == CPP_NAME && kind (1) == CPP_SCOPE
           && kind (2) == CPP_NAME)
    shape_ok = true;
  else if (n == 4 && kind (0) == CPP_NAME && kind (1) == CPP_COLON
           && kind (2) == CPP_COLON && kind (3) == CPP_NAME)
    shape_ok = true;
  if (!shape_ok)
    {
      cpp_report (cpp, CPP_DIAG_ERROR, "%s operand is not a name", what);
      return false;
    }
  if (n > 1)
    *scope = plain_name (tokens[0].second->text);
  *name = tokens[n - 1].second->text;
  return true;
}

int
query_attribute (cpp_instance *cpp, bool standard_syntax)
{
  std::string scope, name;
  if (!read_query_operand (cpp, "attribute query", &scope, &name))
    return 0;
  std::string plain = plain_name (name.c_str ());
  if (standard_syntax)
    {
      if (!scope.empty ())
        return scope == "gnu" && in_list (gnu_attributes, plain) ? 1 : 0;
      return date_of (c_attributes, plain);
    }
  if (scope.empty ())
    {
      int date = date_of (standard_attributes, plain);
      if (date && cpp->settings.is_cxx && plain == name)
        return date;
      return in_list (gnu_attributes, plain) ? 1 : 0;
    }
  return scope == "gnu" && in_list (gnu_attributes, plain) ? 1 : 0;
}

int
query_builtin (cpp_instance *cpp)
{
  std::string scope, name;
  if (!read_query_operand (cpp, "'__has_builtin'", &scope, &name))
    return 0;
  return scope.empty () && in_list (builtin_functions, name) ? 1 : 0;
}

// ---------------------------------------------------------------------
// The time of __DATE__ and __TIME__: SOURCE_DATE_EPOCH, when set, fixes it
// (seconds since 1970, read in UTC) for reproducible output.

const long long latest_source_date = 253402300799LL; // the end of year 9999

time_t
source_date_epoch (cpp_instance *)
{
  const char *text = getenv ("SOURCE_DATE_EPOCH");
  if (!text || !*text)
    return (time_t) -1;
  errno = 0;
  char *end;
  long long seconds = strtoll (text, &end, 10);
  if (errno != 0 || *end != '\0' || seconds < 0 || seconds > latest_source_date)
    {
      error_at_loc (UNKNOWN_LOCATION,
                    "environment variable %qs must be a whole number of "
                    "seconds from 0 to %lld",
                    "SOURCE_DATE_EPOCH", latest_source_date);
      return (time_t) -1;
    }
  return (time_t) seconds;
}

} // namespace

void
install_query_hooks (cpp_instance *cpp)
{
  cpp_client_hooks *hooks = cpp_get_client_hooks (cpp);
  hooks->query_attribute = query_attribute;
  hooks->query_builtin = query_builtin;
  hooks->source_date_epoch = source_date_epoch;
}

void
define_predefined_macros (cpp_instance *cpp)
{
  // The main file is on the line maps now: its name and system-header
  // level are taken back after the pseudo files.
  const ordinary_line_map *main_map = LINEMAPS_LAST_ORDINARY_MAP (line_table);
  const char *main_name = main_map->file_name;
  unsigned main_sysp = main_map->sysp;

  // The predefined macros are no macros of the user's that could go
  // unused (nor are -D's, defined quietly below).
  cpp_settings &s = cpp->settings;
  unsigned char warn_unused = s.warn_unused_macros;
  s.warn_unused_macros = 0;
  cpp_change_file (cpp, LC_RENAME, "<built-in>", 1, 0);
  // -undef leaves out the system's and target's macros; those of the
  // language standard stay.
  cpp_define_standard_macros (cpp, hosted ());
  define_new_alignment_macro (cpp);
  if (!praxc.undef)
    define_target_macros (cpp);
  s.warn_unused_macros = warn_unused;
  cpp_change_file (cpp, LC_RENAME, "<command-line>", 1, 0);
  apply_command_line_macros (cpp);
  cpp_change_file (cpp, LC_RENAME, main_name, 1, main_sysp);
}
