// The command line of praxc: choosing the language before decoding, the
// handler of the options of C and C++, and turning what the options asked
// for into the preprocessor's settings.
//
// Each option takes effect in one of three places.  Warnings the
// preprocessor keeps in its own settings are copied there through the
// option machinery's settings mirror as soon as they are handled (and
// again for every option they imply).  Options whose meaning is a setting
// that depends on the final language (character sets, trigraphs) are
// collected in the run record and applied by apply_settings.  Options that
// act on the input (-D, -U, -A, -include, -imacros) are kept in order in
// praxc.deferred and applied once the main file is read.

#include "praxc/praxc.h"

#include "mkdeps.h"

#include <cstring>

#include "tovra/diagnostic.h"
#include "tovra/input.h"
#include "tovra/opts/common-handler.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/strings.h"

praxc_run praxc;

namespace
{

const int default_c_language = CPP_LANG_EXT_C17;
const int default_cxx_language = CPP_LANG_EXT_CXX17;

// The -x words this program reads, with the language each gives.
struct x_language
{
  const char *name;
  lang_mask lang;
  bool preprocessed;
  bool assembler;
};

const x_language x_languages[] = {
  {"c", CL_C, false, false},
  {"c-header", CL_C, false, false},
  {"cpp-output", CL_C, true, false},
  {"c++", CL_CXX, false, false},
  {"c++-header", CL_CXX, false, false},
  {"c++-system-header", CL_CXX, false, false},
  {"c++-user-header", CL_CXX, false, false},
  {"c++-cpp-output", CL_CXX, true, false},
  {"assembler-with-cpp", CL_C, false, true},
};

// The -x word the language could not be taken from, reported once the
// diagnostics are set up.
const char *unknown_x_language;

int
default_language_for (lang_mask lang)
{
  return lang == CL_CXX ? default_cxx_language : default_c_language;
}

// The language of the -std= option CODE (after aliases), or -1.
int
language_of_std (size_t code)
{
  switch (code)
    {
    case OPT_std_c90:
      return CPP_LANG_C89;
    case OPT_std_iso9899_199409:
      return CPP_LANG_C94;
    case OPT_std_c99:
      return CPP_LANG_C99;
    case OPT_std_c11:
      return CPP_LANG_C11;
    case OPT_std_c17:
      return CPP_LANG_C17;
    case OPT_std_c23:
      return CPP_LANG_C23;
    case OPT_std_ormel90:
      return CPP_LANG_EXT_C89;
    case OPT_std_ormel99:
      return CPP_LANG_EXT_C99;
    case OPT_std_ormel11:
      return CPP_LANG_EXT_C11;
    case OPT_std_ormel17:
      return CPP_LANG_EXT_C17;
    case OPT_std_ormel23:
      return CPP_LANG_EXT_C23;
    case OPT_std_c__98:
      return CPP_LANG_CXX98;
    case OPT_std_c__11:
      return CPP_LANG_CXX11;
    case OPT_std_c__14:
      return CPP_LANG_CXX14;
    case OPT_std_c__17:
      return CPP_LANG_CXX17;
    case OPT_std_c__20:
      return CPP_LANG_CXX20;
    case OPT_std_c__23:
      return CPP_LANG_CXX23;
    case OPT_std_c__26:
      return CPP_LANG_CXX26;
    case OPT_std_ormel__98:
      return CPP_LANG_EXT_CXX98;
    case OPT_std_ormel__11:
      return CPP_LANG_EXT_CXX11;
    case OPT_std_ormel__14:
      return CPP_LANG_EXT_CXX14;
    case OPT_std_ormel__17:
      return CPP_LANG_EXT_CXX17;
    case OPT_std_ormel__20:
      return CPP_LANG_EXT_CXX20;
    case OPT_std_ormel__23:
      return CPP_LANG_EXT_CXX23;
    case OPT_std_ormel__26:
      return CPP_LANG_EXT_CXX26;
    default:
      return -1;
    }
}

// The languages of an option's flags as "C/C++", or "the driver" for a
// driver option that names none.
char *
languages_text (uint32_t flags)
{
  char *text = nullptr;
  for (unsigned i = 0; i < option_language_count; i++)
    if (flags & (1u << i))
      text = text ? reconcat_strings (text, text, "/", option_language_names[i],
                                      nullptr)
                  : strdup_or_die (option_language_names[i]);
  if (!text)
    text = strdup_or_die ((flags & CL_DRIVER) ? "the driver" : "no language");
  return text;
}

bool
report_unknown_option (const decoded_option *)
{
  return true;
}

// An option of another language or of the driver.  The driver's mode
// options say what was asked for; -x was read before decoding; the rest is
// reported while -Wcomplain-wrong-lang is on.
void
report_wrong_language (const decoded_option *decoded, unsigned lang_mask)
{
  switch (decoded->code)
    {
    case OPT_c:
    case OPT_S:
      praxc.compile_asked = true;
      return;
    case OPT_x:
    case OPT_Q:
      return;
    case OPT_traditional:
      // The driver's spelling, which it passes on as -traditional-cpp.
      praxc.traditional = true;
      return;
    default:
      break;
    }
  if (!option_int (&program_options, OPT_Wcomplain_wrong_lang))
    return;
  // -Werror=NAME of a warning of other languages is for the languages of
  // that warning, not those of -Werror= itself.
  uint32_t flags = option_table[decoded->code].flags;
  if (decoded->code == OPT_Werror_ && decoded->arg && (flags & lang_mask))
    {
      size_t warning = werror_named_warning (decoded->arg, lang_mask);
      if (warning < option_table_size)
        flags = option_table[warning].flags;
    }
  char *languages = languages_text (flags);
  warning_at_loc (UNKNOWN_LOCATION, OPT_Wcomplain_wrong_lang,
                  "command-line option %qs does not apply to %s; it is for %s",
                  decoded->original_text, language_display_name (), languages);
  free (languages);
}

void
add_include_dir (include_chain_kind kind, const char *dir)
{
  include_chains_add (praxc.chains, kind, dir, true);
}

void
defer (size_t code, const char *arg)
{
  praxc.deferred.safe_push ({code, arg});
}

bool
praxc_handle_option (options_struct *opts, options_struct *opts_set,
                     const decoded_option *decoded, unsigned lang_mask,
                     int kind, location_t loc,
                     const option_handler_set *handlers, diagnostic_context *dc,
                     target_hook_fn)
{
  size_t code = decoded->code;
  const char *arg = decoded->arg;
  int value = (int) decoded->value;

  int std_language = language_of_std (code);
  if (std_language >= 0)
    praxc.language = std_language;

  switch (code)
    {
      // What to do and where the result goes.
    case OPT_E:
      praxc.preprocess_only = true;
      break;
    case OPT_P:
      praxc.line_markers = false;
      break;
    case OPT_o:
      if (praxc.output_file)
        error_at_loc (loc, "more than one output file given (%qs and %qs)",
                      praxc.output_file, arg);
      else
        praxc.output_file = arg;
      break;
    case OPT_v:
      praxc.verbose = true;
      break;
    case OPT_H:
      praxc.trace_includes = true;
      break;

      // The language.
    case OPT_ansi:
      praxc.language = praxc.lang == CL_CXX ? CPP_LANG_CXX98 : CPP_LANG_C89;
      break;
    case OPT_trigraphs:
      praxc.trigraphs = 1;
      break;
    case OPT_fextended_identifiers:
      praxc.extended_identifiers = value;
      break;
    case OPT_finput_charset_:
      praxc.input_charset = arg;
      break;
    case OPT_fexec_charset_:
      praxc.exec_charset = arg;
      break;
    case OPT_fwide_exec_charset_:
      praxc.wide_exec_charset = arg;
      break;

      // Include search, in option order.
    case OPT_I:
      if (strcmp (arg, "-") == 0)
        {
          if (!include_chains_split_quote (praxc.chains))
            error_at_loc (loc, "%<-I-%> given more than once");
        }
      else
        add_include_dir (INCLUDE_CHAIN_BRACKET, arg);
      break;
    case OPT_iquote:
      add_include_dir (INCLUDE_CHAIN_QUOTE, arg);
      break;
    case OPT_isystem:
      add_include_dir (INCLUDE_CHAIN_SYSTEM, arg);
      break;
    case OPT_idirafter:
      add_include_dir (INCLUDE_CHAIN_AFTER, arg);
      break;
    case OPT_iprefix:
      praxc.iprefix = arg;
      include_chains_set_prefix (praxc.chains, arg);
      break;
    case OPT_iwithprefix:
      include_chains_add_prefixed (praxc.chains, INCLUDE_CHAIN_AFTER, arg);
      break;
    case OPT_iwithprefixbefore:
      include_chains_add_prefixed (praxc.chains, INCLUDE_CHAIN_BRACKET, arg);
      break;
    case OPT_isysroot:
      praxc.sysroot = arg;
      include_chains_set_sysroot (praxc.chains, arg);
      break;
    case OPT_nostdinc:
      praxc.nostdinc = true;
      break;
    case OPT_nostdinc__:
      praxc.nostdinc_cxx = true;
      break;

      // Dependency output.
    case OPT_M:
      praxc.deps_style = 2;
      break;
    case OPT_MM:
      praxc.deps_style = 1;
      break;
    case OPT_MD:
    case OPT_MMD:
      praxc.deps_style = code == OPT_MD ? 2 : 1;
      praxc.deps_alongside = true;
      praxc.deps_md_file = arg;
      break;
    case OPT_MF:
      praxc.deps_file = arg;
      break;
    case OPT_MT:
    case OPT_MQ:
      praxc.deps_targets.safe_push ({arg, code == OPT_MQ});
      break;
    case OPT_MP:
      praxc.deps_phony = true;
      break;
    case OPT_MG:
      praxc.deps_missing = true;
      break;
    case OPT_fdeps_format_:
      praxc.fdeps_format = arg;
      break;
    case OPT_fdeps_file_:
      praxc.fdeps_file = arg;
      break;
    case OPT_fdeps_target_:
      praxc.fdeps_target = arg;
      break;

      // What acts on the input, once it is read (define_predefined_macros
      // in macros.cc, the -imacros and -include files in main.cc).
    case OPT_D:
    case OPT_U:
    case OPT_A:
    case OPT_include:
    case OPT_imacros:
      defer (code, arg);
      break;
    case OPT_undef:
      praxc.undef = true;
      break;
    case OPT_C:
      praxc.keep_comments = true;
      break;
    case OPT_CC:
      praxc.keep_comments = praxc.keep_macro_comments = true;
      break;
    case OPT_traditional_cpp:
      praxc.traditional = true;
      break;
    case OPT_remap:
      praxc.remap = true;
      break;
    case OPT_fcanonical_system_headers:
      praxc.canonical_system_headers = value;
      break;
    case OPT_ftrack_macro_expansion:
    case OPT_ftrack_macro_expansion_:
      // The level alone (no digits) is the fullest.
      praxc.track_macro_expansion = arg && *arg ? value : 2;
      if (praxc.track_macro_expansion > 2)
        {
          error_at_loc (loc, "%qs: the level of macro tracking is 0, 1 or 2",
                        decoded->original_text);
          praxc.track_macro_expansion = 2;
        }
      break;

    default:
      break;
    }

  // The warnings the preprocessor keeps itself, then what the option
  // implies in this language (-Wall turns on -Wcomment, ...).
  copy_option_to_cpp_settings (opts, code, &praxc.cpp->settings);
  if (lang_mask & CL_CXX)
    CXX_handle_option_auto (opts, opts_set, code, arg, value, lang_mask, kind,
                            loc, handlers, dc);
  else
    C_handle_option_auto (opts, opts_set, code, arg, value, lang_mask, kind,
                          loc, handlers, dc);
  // The implications shared by every language (-Wshadow, -Wunused,
  // -Wuninitialized ...): the common handler applies them to the options
  // it sees, and the options of the languages alone get them here.
  if (code < option_table_size && !(option_table[code].flags & CL_COMMON))
    common_handle_option_auto (opts, opts_set, decoded, lang_mask, kind, loc,
                               handlers, dc);
  return true;
}

// The common options go to the common handler (which applies their
// implications); of -d<letters> praxc reads the letters that ask for
// macros or directives in the output, which the common handler passes
// over.
bool
praxc_handle_common_option (options_struct *opts, options_struct *opts_set,
                            const decoded_option *decoded, unsigned lang_mask,
                            int kind, location_t loc,
                            const option_handler_set *handlers,
                            diagnostic_context *dc, target_hook_fn hook)
{
  if (!common_handle_option (opts, opts_set, decoded, lang_mask, kind, loc,
                             handlers, dc, hook))
    return false;
  if (decoded->code != OPT_d || !decoded->arg)
    return true;
  for (const char *p = decoded->arg; *p; p++)
    switch (*p)
      {
      case 'M':
        praxc.dump_macros = true;
        break;
      case 'D':
      case 'N':
        // -dD writes more than -dN; the fuller one stays.
        if (praxc.dump_definitions != 'D')
          praxc.dump_definitions = *p;
        break;
      case 'I':
        praxc.dump_includes = true;
        break;
      case 'U':
        praxc.dump_used = true;
        break;
      default:
        break;
      }
  return true;
}

// Module dependencies: the format must be the one the library writes,
// and the file and target mean something only with it.  The JSON goes in
// the record of the make rules when there is one, else in a record of its
// own.
void
apply_module_deps_settings (cpp_instance *cpp)
{
  cpp_settings &s = cpp->settings;
  if (praxc.lang == CL_CXX
      && option_int (&program_options, OPT_fmodules_ts) != 0)
    s.module_directives = 1;
  if (!praxc.fdeps_format)
    {
      if (praxc.fdeps_file || praxc.fdeps_target)
        error_at_loc (UNKNOWN_LOCATION,
                      "%qs is only meaningful with %<-fdeps-format=%>",
                      praxc.fdeps_file ? "-fdeps-file=" : "-fdeps-target=");
      return;
    }
  if (strcmp (praxc.fdeps_format, "p1689r5") != 0)
    {
      error_at_loc (UNKNOWN_LOCATION,
                    "unrecognized argument to %<-fdeps-format=%> option: %qs "
                    "(the format written is %<p1689r5%>)",
                    praxc.fdeps_format);
      return;
    }
  if (!praxc.fdeps_file)
    {
      error_at_loc (UNKNOWN_LOCATION,
                    "%<-fdeps-format=%> needs %<-fdeps-file=%> to name the "
                    "file the module dependencies go to");
      return;
    }
  s.deps_json_format = 1;
  praxc.module_deps
    = praxc.deps_style ? dependency_record_of (cpp) : deps_create ();
  if (praxc.fdeps_target)
    deps_add_output (praxc.module_deps, praxc.fdeps_target, true);
}

// The int variable of option CODE when the user set it, else FALLBACK.
int
user_int (size_t code, int fallback)
{
  if (!option_user_set (code, &program_options_set))
    return fallback;
  return option_int (&program_options, code);
}

} // namespace

const option_handler_set praxc_handlers
  = {report_unknown_option,
     report_wrong_language,
     nullptr,
     3,
     {{praxc_handle_option, CL_C | CL_CXX},
      {praxc_handle_common_option, CL_COMMON},
      {target_handle_option, CL_TARGET}}};

void
choose_language (const char *program_name, int argc, char **argv)
{
  const char *base = path_base_name (program_name);
  size_t len = strlen (base);
  praxc.lang = len >= 3 && strcmp (base + len - 3, "cxx") == 0 ? CL_CXX : CL_C;
  praxc.language = default_language_for (praxc.lang);

  // Each word is decoded as the option it is, so that separate arguments
  // are passed over; the last -std= and the last -x decide.
  lang_mask all = CL_ALL_LANGUAGES | CL_COMMON | CL_TARGET | CL_DRIVER;
  const char *x_word = nullptr;
  int std_language = -1;
  lang_mask std_lang = 0;
  for (int i = 1; i < argc;)
    {
      if (argv[i][0] != '-' || argv[i][1] == '\0')
        {
          i++;
          continue;
        }
      decoded_option decoded;
      unsigned used = decode_cmdline_option (argv + i, all, &decoded);
      if (decoded.code == OPT_x && decoded.arg)
        x_word = decoded.arg;
      else if (decoded.code < option_table_size
               && language_of_std (decoded.code) >= 0)
        {
          std_language = language_of_std (decoded.code);
          std_lang
            = (option_table[decoded.code].flags & CL_CXX) ? CL_CXX : CL_C;
        }
      i += used ? used : 1;
    }

  if (std_language >= 0)
    {
      praxc.lang = std_lang;
      praxc.language = std_language;
    }
  if (x_word && strcmp (x_word, "none") != 0)
    {
      const x_language *found = nullptr;
      for (const x_language &row : x_languages)
        if (strcmp (row.name, x_word) == 0)
          found = &row;
      if (!found)
        unknown_x_language = x_word;
      else
        {
          praxc.preprocessed_input = found->preprocessed;
          praxc.assembler_input = found->assembler;
          if (found->lang != praxc.lang || std_language < 0)
            {
              praxc.lang = found->lang;
              praxc.language = default_language_for (found->lang);
            }
        }
    }
}

void
report_language_choice ()
{
  if (unknown_x_language)
    error_at_loc (UNKNOWN_LOCATION,
                  "language %qs is not one this compiler proper reads",
                  unknown_x_language);
}

const char *
language_display_name ()
{
  if (praxc.assembler_input)
    return "assembler";
  return praxc.lang == CL_CXX ? "C++" : "C";
}

void
apply_settings (cpp_instance *cpp)
{
  if (praxc.assembler_input || option_int (&program_options, OPT_lang_asm))
    {
      praxc.assembler_input = true;
      praxc.language = CPP_LANG_ASM;
    }
  cpp_set_language (cpp, praxc.language);

  cpp_settings &s = cpp->settings;
  if (praxc.trigraphs >= 0)
    s.trigraphs = (unsigned char) praxc.trigraphs;
  if (praxc.extended_identifiers >= 0)
    s.extended_identifiers = (unsigned char) praxc.extended_identifiers;
  if (praxc.input_charset)
    {
      s.input_charset_name = praxc.input_charset;
      s.input_charset_explicit = true;
    }
  if (praxc.exec_charset)
    s.exec_charset_name = praxc.exec_charset;
  if (praxc.wide_exec_charset)
    s.wide_exec_charset_name = praxc.wide_exec_charset;
  // The target (AArch64 FreeBSD) is little-endian: wide, UTF-16 and UTF-32
  // literals are made of little-endian code units, and character constants
  // are read back from them in that order.
  s.big_endian_bytes = false;
  // From C++23 on a wide character constant of several characters is an
  // error, as those with the u and U prefixes are.
  s.cxx23_literals
    = praxc.language >= CPP_LANG_EXT_CXX23 && praxc.language <= CPP_LANG_CXX26;

  // -C keeps comments in the text, -CC in macro definitions as well.
  if (praxc.keep_comments)
    {
      s.drop_comments = 0;
      cpp->lex.keep_comments = 1;
    }
  if (praxc.keep_macro_comments)
    s.drop_comments_in_expansions = 0;

  s.preprocessed = praxc.preprocessed_input
                   || option_int (&program_options, OPT_fpreprocessed);
  s.directives_only = option_int (&program_options, OPT_fdirectives_only) != 0;
  s.trace_includes = praxc.trace_includes;
  s.traditional = praxc.traditional;
  if (praxc.remap)
    s.remap = 1;
  if (praxc.canonical_system_headers >= 0)
    s.canonical_system_headers = praxc.canonical_system_headers != 0;

  // In assembler source '$' marks an immediate operand ("movl $X, %eax"),
  // so there it ends a name unless -fdollars-in-identifiers says otherwise.
  int dollars = praxc.assembler_input ? 0 : s.dollars_in_identifiers;
  s.dollars_in_identifiers
    = (unsigned char) user_int (OPT_fdollars_in_identifiers, dollars);
  // The target's plain char is unsigned unless an option says otherwise.
  s.unsigned_char = true;
  if (option_user_set (OPT_fsigned_char, &program_options_set))
    s.unsigned_char = !option_int (&program_options, OPT_fsigned_char);
  if (option_user_set (OPT_funsigned_char, &program_options_set))
    s.unsigned_char = option_int (&program_options, OPT_funsigned_char) != 0;
  if (praxc.lang == CL_CXX)
    {
      s.operator_names
        = (unsigned char) user_int (OPT_foperator_names, s.operator_names);
      s.ext_numeric_literals = (unsigned char) user_int (
        OPT_fext_numeric_literals, s.ext_numeric_literals);
    }
  // The one-time warning on '$' in names is a pedantic one.
  s.warn_dollar_signs = s.pedantic != 0;
  s.include_depth_limit = (uint32_t) user_int (OPT_fmax_include_depth_,
                                               (int) s.include_depth_limit);
  if (praxc.track_macro_expansion >= 0)
    s.track_macro_expansion = (unsigned char) praxc.track_macro_expansion;
  s.warn_unused_macros = option_int (&program_options, OPT_Wunused_macros) > 0;
  int fallthrough = option_int (&program_options, OPT_Wimplicit_fallthrough_);
  s.fallthrough_level
    = (unsigned char) (fallthrough > 0 && fallthrough <= 5 ? fallthrough : 0);

  // Dependency output: -M and -MM replace the text, -MD and -MMD come
  // with it.
  s.deps_style = praxc.deps_style;
  s.deps_need_output = praxc.deps_alongside;
  s.deps_phony_targets = praxc.deps_phony;
  s.deps_missing_files = praxc.deps_missing;
  if (praxc.deps_missing && (praxc.deps_style == 0 || praxc.deps_alongside))
    error_at_loc (UNKNOWN_LOCATION,
                  "%<-MG%> is only meaningful with %<-M%> or %<-MM%>");
  if (praxc.deps_style)
    {
      deps_record *record = dependency_record_of (cpp);
      for (const praxc_deps_target &target : praxc.deps_targets)
        deps_add_target (record, target.name, target.quote);
    }
  apply_module_deps_settings (cpp);
}
