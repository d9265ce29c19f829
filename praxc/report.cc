// Diagnostics of praxc: the diagnostic context of the run, the hook
// through which the preprocessor reports (its levels and warning reasons
// become the engine's kinds and option codes), and what praxc tells the
// structured formats about itself.

#include "praxc/praxc.h"

#include <cstring>

#include "tovra-config.h"
#include "tovra/diagnostic-client-data-hooks.h"
#include "tovra/diagnostic-format-json.h"
#include "tovra/diagnostic.h"
#include "tovra/input.h"
#include "tovra/opts/common-handler.h"
#include "tovra/opts/urls.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/strings.h"

namespace
{

// The tool as the SARIF log names it.
class praxc_version_info : public tool_version_info
{
public:
  // Uses the program's base name as invoked when it is set and non-empty; otherwise the tool is
  // named "praxc", so the name is never blank.
  const char *
  tool_name () const override
  {
    return program_basename && *program_basename ? program_basename : "praxc";
  }
  char *
  make_full_name () const override
  {
    // Joins the tool name, the package version string and the full version with single spaces into
    // newly allocated storage from concat_strings.
    return concat_strings (tool_name (), " " TOVRA_PKGVERSION " ",
                           TOVRA_VERSION_FULL, nullptr);
  }
  const char *
  version_string () const override
  {
    return TOVRA_VERSION;
  }
  char *
  make_version_url () const override
  {
    // Copies the configured documentation root, so this method, like make_full_name, hands back
    // newly allocated storage rather than the constant itself.
    return strdup_or_die (TOVRA_DOCUMENTATION_ROOT_URL);
  }
  // No plug-ins are reported, so the visitor is never called.
  void
  for_each_plugin (plugin_visitor &) const override
  {
  }
};

// Gives the diagnostic context praxc's version, the run's source language and its command line for
// the structured formats; it keeps the argc and argv it is built with, not copies of the words,
// and reads them whenever add_invocation_properties runs, so they must outlive the hooks.
class praxc_client_data_hooks : public diagnostic_client_data_hooks
{
public:
  praxc_client_data_hooks (int argc, char **argv) : m_argc (argc), m_argv (argv)
  {
  }

  const tool_version_info *
  version_info () const override
  {
    // Returns the address of a member, valid for as long as the hooks object lives.
    return &m_version_info;
  }

  const logical_location *
  current_logical_location () const override
  {
    // No logical location, such as an enclosing function, is tracked, so results carry none.
    return nullptr;
  }

  // Every file of a run is read in the run's language.
  const char *
  source_language_for (const char *) const override
  {
    // Assembler input has no source language, so none is reported; otherwise only C++ runs give
    // "cplusplus", and every other language is reported as "c".
    if (praxc.assembler_input)
      return nullptr;
    return praxc.lang == CL_CXX ? "cplusplus" : "c";
  }

  // The words of the command line, the working directory, and what praxc
  // was asked to do.
  void
  add_invocation_properties (sarif_object &invocation) const override
  {
    // Each argv word, argv[0] included, becomes one JSON string in its original order.
    json::array *arguments = new json::array ();
    for (int i = 0; i < m_argc; i++)
      arguments->append (new json::string (m_argv[i]));
    invocation.set ("arguments", arguments);

    // When current_directory yields null, workingDirectory is left out entirely.
    if (const char *cwd = current_directory ())
      {
        char *uri = make_uri_from_file_name (cwd);
        size_t len = strlen (uri);
        char *dir_uri = concat_strings (
          "file://", uri, len && uri[len - 1] == '/' ? "" : "/", nullptr);
        json::object *dir = new json::object ();
        dir->set_string ("uri", dir_uri);
        invocation.set ("workingDirectory", dir);
        free (dir_uri);
        free (uri);
      }

    // The property bag records the language's display name and whether this run only preprocesses
    // ("preprocess") or compiles ("compile").
    sarif_property_bag &bag = invocation.get_properties ();
    bag.set_string ("tovra/language", language_display_name ());
    bag.set_string ("tovra/mode",
                    praxc.preprocess_only ? "preprocess" : "compile");
  }

private:
  // The command-line count and words as given to setup_diagnostics.
  int m_argc;
  char **m_argv;
  // Held by value so version_info can return its address for the lifetime of the hooks.
  praxc_version_info m_version_info;
};

// Adapter with the signature the option hooks expect: OPTS is the opaque pointer registered in
// setup_diagnostics (&program_options), cast back to the options record so option_state can say
// whether option CODE is enabled for LANG_MASK.
int
option_enabled_for_diagnostic (int code, unsigned lang_mask, void *opts)
{
  return option_state ((size_t) code, lang_mask,
                       static_cast<const options_struct *> (opts));
}

// Source lines quoted in diagnostics are read in the input charset.
const char *
input_charset_of_file (const char *)
{
  // The file name is ignored: every quoted file is decoded with the one charset set for the whole
  // run.
  return praxc.input_charset;
}

} // namespace

// Configures main_dc for the run: sizes it by the option table, installs the urlifier, option
// hooks, client data hooks and charset callback, then seeds its display flags. The hooks keep
// pointers to program_options and to argc/argv and read them later, when diagnostics are emitted,
// so both must stay alive for the whole run.
void
setup_diagnostics (lang_mask lang, int argc, char **argv)
{
  main_dc->setup ((int) option_table_size);
  main_dc->configure_colors (-1);
  main_dc->configure_urls (-1);
  main_dc->install_urlifier (create_tovra_urlifier (lang));
  main_dc->set_option_hooks (option_enabled_for_diagnostic, &program_options,
                             option_name_for_diagnostic, get_option_url, lang);
  // A new hooks object is allocated here and handed to the context.
  main_dc->set_client_data_hooks (new praxc_client_data_hooks (argc, argv));
  main_dc->set_input_charset (input_charset_of_file, true);

  // The context starts from the defaults of the options record; the
  // options given then change it through the common handler.
  options_struct *opts = &program_options;
  // Each flag is read as an int and becomes true for any nonzero value; these are the values the
  // options record holds at the moment this function runs.
  main_dc->show_source = option_int (opts, OPT_fdiagnostics_show_caret) != 0;
  main_dc->show_labels = option_int (opts, OPT_fdiagnostics_show_labels) != 0;
  main_dc->show_line_numbers
    = option_int (opts, OPT_fdiagnostics_show_line_numbers) != 0;
  main_dc->show_option_requested
    = option_int (opts, OPT_fdiagnostics_show_option) != 0;
  main_dc->show_cwe = option_int (opts, OPT_fdiagnostics_show_cwe) != 0;
  main_dc->show_rules = option_int (opts, OPT_fdiagnostics_show_rules) != 0;
  main_dc->show_column = option_int (opts, OPT_fshow_column) != 0;
  // The margin width and the path format are copied as raw integers, not reduced to booleans.
  main_dc->min_margin_width
    = option_int (opts, OPT_fdiagnostics_minimum_margin_width_);
  main_dc->path_format = option_int (opts, OPT_fdiagnostics_path_format_);
}

bool
run_has_errors ()
{
  // A run fails when an error was reported or when any diagnostic was counted as KIND_WERROR;
  // checking only the first would miss warnings that were turned into errors.
  return any_errors_reported () || main_dc->kind_counts[KIND_WERROR] != 0;
}

// Maps each preprocessor warning reason to the option code that controls it. Some reasons share an
// option: TRADITIONAL and NUM_SIGN_CHANGE both give OPT_Wtraditional, and DOLLARS and PEDANTIC
// both give OPT_Wpedantic. CPP_WARN_NONE gives 0.
int
warning_option_for (cpp_warn_reason reason)
{
  switch (reason)
    {
    case CPP_WARN_NONE:
      return 0;
    case CPP_WARN_DEPRECATED:
      return OPT_Wdeprecated;
    case CPP_WARN_COMMENTS:
      return OPT_Wcomment;
    case CPP_WARN_MISSING_INCLUDE_DIRS:
      return OPT_Wmissing_include_dirs;
    case CPP_WARN_TRIGRAPHS:
      return OPT_Wtrigraphs;
    case CPP_WARN_MULTICHAR:
      return OPT_Wmultichar;
    case CPP_WARN_TRADITIONAL:
    case CPP_WARN_NUM_SIGN_CHANGE:
      return OPT_Wtraditional;
    case CPP_WARN_LONG_LONG:
      return OPT_Wlong_long;
    case CPP_WARN_ENDIF_LABELS:
      return OPT_Wendif_labels;
    case CPP_WARN_VARIADIC_MACROS:
      return OPT_Wvariadic_macros;
    case CPP_WARN_BUILTIN_REDEFINED:
      return OPT_Wbuiltin_macro_redefined;
    case CPP_WARN_DOLLARS:
    case CPP_WARN_PEDANTIC:
      return OPT_Wpedantic;
    case CPP_WARN_UNDEF:
      return OPT_Wundef;
    case CPP_WARN_UNUSED_MACROS:
      return OPT_Wunused_macros;
    case CPP_WARN_CXX_OPERATOR_NAMES:
      return OPT_Wc___compat;
    case CPP_WARN_NORMALIZE:
      return OPT_Wnormalized_;
    case CPP_WARN_INVALID_PCH:
      return OPT_Winvalid_pch;
    case CPP_WARN_WARNING_DIRECTIVE:
      return OPT_Wcpp;
    case CPP_WARN_LITERAL_SUFFIX:
      return OPT_Wliteral_suffix;
    case CPP_WARN_SIZE_T_LITERALS:
      return OPT_Wc__23_extensions;
    case CPP_WARN_DATE_TIME:
      return OPT_Wdate_time;
    case CPP_WARN_CXX11_COMPAT:
      return OPT_Wc__11_compat;
    case CPP_WARN_CXX20_COMPAT:
      return OPT_Wc__20_compat;
    case CPP_WARN_C90_C99_COMPAT:
      return OPT_Wc90_c99_compat;
    case CPP_WARN_C11_C23_COMPAT:
      return OPT_Wc11_c23_compat;
    case CPP_WARN_EXPANSION_TO_DEFINED:
      return OPT_Wexpansion_to_defined;
    case CPP_WARN_BIDIRECTIONAL:
      return OPT_Wbidi_chars_;
    case CPP_WARN_INVALID_UTF8:
      return OPT_Winvalid_utf8;
    case CPP_WARN_UNICODE:
      return OPT_Wunicode;
    }
  // Reached only for a value outside the listed enumerators, which also gives 0, the same code as
  // CPP_WARN_NONE.
  return 0;
}

// Passes the preprocessor's OFFSET for the start of a line to the source cache. It is skipped when
// the location has no file, when its line is 0 or less, or when the context has no cache.
void
hint_quoted_line (cpp_instance *, location_t location, size_t offset)
{
  expanded_location where = expand_location (location);
  if (where.file && where.line > 0 && main_dc->source_file_cache)
    main_dc->source_file_cache->hint_line_start (where.file,
                                                 (size_t) where.line, offset);
}

// Turns one preprocessor report into an engine diagnostic and returns whatever the emit call
// returns for it.
bool
report_cpp_diagnostic (cpp_instance *, cpp_diag_level level,
                       cpp_warn_reason reason, rich_location *richloc,
                       const char *msgid, va_list *ap)
{
  // KIND_WARNING is the default for any level that is not listed below.
  diagnostic_kind kind = KIND_WARNING;
  bool in_system_headers_too = false;
  switch (level)
    {
    case CPP_DIAG_WARNING:
      kind = KIND_WARNING;
      break;
    // The same kind as a plain warning, but flagged so that it is shown even inside system
    // headers.
    case CPP_DIAG_WARNING_SYSHDR:
      kind = KIND_WARNING;
      in_system_headers_too = true;
      break;
    case CPP_DIAG_PEDWARN:
      kind = KIND_PEDWARN;
      break;
    case CPP_DIAG_ERROR:
      kind = KIND_ERROR;
      break;
    case CPP_DIAG_ICE:
      kind = KIND_INTERNAL_ERROR;
      break;
    case CPP_DIAG_NOTE:
      kind = KIND_NOTE;
      break;
    case CPP_DIAG_FATAL:
      kind = KIND_FATAL;
      break;
    }
  // Each message is a group of its own for the structured formats.
  diagnostic_group_guard group;
  // warn_system_headers is raised only for this one emission and then restored, so a SYSHDR
  // warning does not change how later diagnostics treat system headers.
  bool saved = main_dc->warn_system_headers;
  if (in_system_headers_too)
    main_dc->warn_system_headers = true;
  // The reason selects the controlling option; the text is formatted from MSGID and the caller's
  // argument list AP.
  bool reported = emit_at_richloc_meta_va (
    kind, richloc, nullptr, warning_option_for (reason), msgid, ap);
  main_dc->warn_system_headers = saved;
  return reported;
}
