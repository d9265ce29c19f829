// The diagnostic context and report_diagnostic: set-up and shutdown of the
// process-wide context, the filters every diagnostic passes (warnings
// switched off, pragmas, system headers, -Werror, re-entry), counting, the
// hand-over to the output format, and the exits after fatal and internal
// errors.  Also the option classifier and diagnostic groups.
#include "tovra/diagnostic.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "tovra-config.h"
#include "tovra/diagnostic-client-data-hooks.h"
#include "tovra/diagnostic-env.h"
#include "tovra/diagnostic-format-json.h"
#include "tovra/diagnostic-theme.h"
#include "tovra/sort.h"
#include "tovra/urlifier.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/diagnostic-notice.h"

// Set by each program at start-up (the drivers from their invocation name);
// null until then.
const char *program_basename = nullptr;

// The location used by the *_at_current reporters and by the internal-error entry points, which
// take no location argument. It stays UNKNOWN_LOCATION until a client sets it.
location_t current_input_location = UNKNOWN_LOCATION;

static diagnostic_context global_diagnostic_context;
// Every entry point below reports through main_dc, so setup must run before the first report.
// Until then report_failed_check falls back to assertion_failed.
diagnostic_context *main_dc = &global_diagnostic_context;

// These are filled when setup calls register_structured_diagnostic_formats.
// diagnostic_output_format_init checks each one for null before calling it.
diagnostic_output_format *(*make_json_output_format_hook) (diagnostic_context *,
                                                           const char *, bool,
                                                           bool)
  = nullptr;
diagnostic_output_format *(*make_sarif_output_format_hook) (
  diagnostic_context *, const char *, bool, bool)
  = nullptr;
// Only creation of an edit context needs its hook: create_edit_context checks
// make_edit_context_hook. Shutdown and report_diagnostic skip the delete and add-fixits calls when
// their hook is null.
edit_context *(*make_edit_context_hook) (file_cache *) = nullptr;
void (*delete_edit_context_hook) (edit_context *) = nullptr;
void (*edit_context_add_fixits_hook) (edit_context *, rich_location *)
  = nullptr;

// Indexed by diagnostic_kind, with one entry past KIND_COUNT so that the inclusive bound in
// diagnostic_kind_text stays inside the table.
static const char *const kind_texts[KIND_COUNT + 1] = {
  "",
  "",
  "fatal error: ",
  "internal compiler error: ",
  "error: ",
  "sorry, unimplemented: ",
  "warning: ",
  "anachronism: ",
  "note: ",
  "debug: ",
  "path: ",
  "pedwarn: ",
  "permerror: ",
  "error: ",
  "internal compiler error: ",
  "must-not-happen",
};

const char *
diagnostic_kind_text (int kind)
{
  tovra_check (kind >= 0 && kind <= KIND_COUNT);
  return kind_texts[kind];
}

/* text_message locations.  */

location_t
get_location (const text_message &message, unsigned index)
{
  tovra_check (message.richloc != nullptr);
  // Only index 0 has a location here, the rich location's primary one. Any other index gives
  // UNKNOWN_LOCATION, although set_location accepts any index.
  if (index == 0)
    return message.richloc->get_loc ();
  return UNKNOWN_LOCATION;
}

void
set_location (text_message &message, unsigned index, location_t loc,
              range_show_kind kind)
{
  tovra_check (message.richloc != nullptr);
  message.richloc->set_range (index, loc, kind);
}

/* Rules.  */

char *
precanned_rule::make_description () const
{
  // Returns a heap copy that the caller owns and must free, or null when no description was given.
  // make_url below follows the same rule.
  return m_description ? strdup_or_die (m_description) : nullptr;
}

char *
precanned_rule::make_url () const
{
  return m_url ? strdup_or_die (m_url) : nullptr;
}

/* diagnostic_info.  */

void
diagnostic_set_info_translated (diagnostic_info *info, const char *format,
                                va_list *args, rich_location *richloc,
                                diagnostic_kind kind)
{
  tovra_check (richloc != nullptr);
  // errno is captured here, before any later engine call can change it, so formatting sees the
  // value from the moment of the report.
  info->message.saved_errno = errno;
  info->message.format = format;
  info->message.args = args;
  info->message.client_data = nullptr;
  info->message.richloc = richloc;
  info->richloc = richloc;
  info->kind = kind;
  info->option = 0;
  info->metadata = nullptr;
}

void
diagnostic_set_info (diagnostic_info *info, const char *format, va_list *args,
                     rich_location *richloc, diagnostic_kind kind)
{
  diagnostic_set_info_translated (info, format, args, richloc, kind);
}

/* Hooks installed into the lower layers.  */

static void
report_failed_check (const char *source_path, int line,
                     const char *function_name)
{
  // Without a usable global context (not set up, or shut down, while a
  // private context installed this hook) report as before set-up.
  if (main_dc->output_format == nullptr || main_dc->printer == nullptr)
    {
      // Clearing the hook first keeps assertion_failed from calling back into this function.
      assertion_report_hook = nullptr;
      assertion_failed (source_path, line, function_name);
    }
  // The check's source path is shortened by strip_build_prefix and reported as an internal error.
  // That report normally ends the process through internal_error_exit.
  internal_error ("in %s, at %s:%d", function_name,
                  strip_build_prefix (source_path), line);
}

static bool
stderr_is_machine_readable ()
{
  // Installed as the hook that silences write_notice. Notices to stderr are suppressed while the
  // output format writes machine-readable data there, and never before a format exists.
  return main_dc->output_format != nullptr
         && main_dc->output_format->is_machine_readable_on_stderr ();
}

static void
report_sort_failure (const char *error_text)
{
  // The failed sort check is first shown as an ordinary error at the current location, then
  // internal_error stops the process.
  error_at_current ("%s", error_text);
  internal_error ("qsort checking failed");
}

static void
report_location_note (location_t loc, const char *text)
{
  inform_at_loc (loc, "%s", text);
}

/* Set-up and shutdown.  */

void
diagnostic_context::setup (int n_opts)
{
  // The JSON and SARIF formats and the edit context are reached through
  // hooks; filling them here links them into every program that reports.
  register_structured_diagnostic_formats ();
  // The context owns the printer and the file cache from here until shutdown deletes them; other
  // members read them without null checks.
  printer = new pretty_printer (0);
  source_file_cache = new file_cache ();
  // Counters start at zero for every kind; check_max_errors and any_errors_reported read them.
  memset (kind_counts, 0, sizeof kind_counts);
  werror_requested = false;
  option_count = n_opts;
  // The classifier's per-option table is sized by n_opts, and is_enabled checks each option number
  // against option_count before indexing it.
  classifier.init (n_opts);
  show_cwe = false;
  show_rules = false;
  path_format = 0;
  show_path_depths = false;
  show_option_requested = false;
  abort_on_error = false;
  show_column = false;
  pedantic_errors = false;
  permissive = false;
  permissive_option = 0;
  fatal_errors = false;
  inhibit_warnings = false;
  warn_system_headers = false;
  max_errors = 0;

  show_source = false;
  // The caret width follows the printer's line cutoff as it stands at setup; later changes to the
  // cutoff do not update it.
  set_caret_width_limit (printer->line_cutoff);

  text_starter = text_start_diagnostic;
  text_start_span = text_print_span_start;
  text_finalizer = text_end_diagnostic;
  internal_error_hook = nullptr;
  option_enabled_hook = nullptr;
  option_enabled_data = nullptr;
  make_option_name_hook = nullptr;
  make_option_url_hook = nullptr;
  option_lang_mask = 0;
  urlifier = nullptr;
  print_path_hook = nullptr;
  make_json_for_path_hook = nullptr;
  last_location = UNKNOWN_LOCATION;
  last_module = nullptr;
  lock = 0;
  inhibit_notes = false;
  caret_chars[0] = caret_chars[1] = caret_chars[2] = '^';
  colorize_source = false;
  show_labels = false;
  show_line_numbers = false;
  min_margin_width = 0;
  show_ruler = false;
  report_bug = false;

  extra_output_kind = EXTRA_OUTPUT_NONE;
  if (const char *value = getenv ("TOVRA_EXTRA_DIAGNOSTIC_OUTPUT"))
    {
      // Only these two exact strings turn on the parseable fix-it lines written after each
      // diagnostic; any other value leaves extra output off.
      if (strcmp (value, "fixits-v1") == 0)
        extra_output_kind = EXTRA_OUTPUT_FIXITS_V1;
      else if (strcmp (value, "fixits-v2") == 0)
        extra_output_kind = EXTRA_OUTPUT_FIXITS_V2;
    }

  column_unit = COLUMN_UNIT_DISPLAY;
  column_origin = 1;
  tabstop = 8;
  escape_format = ESCAPE_FORMAT_UNICODE;
  edit_context = nullptr;
  group_depth = 0;
  group_emissions = 0;

  // Plain text output is the default. diagnostic_output_format_init may replace it with a
  // structured format through set_output_format, which deletes this one.
  output_format = new text_output_format (this);
  theme = nullptr;
  set_locations_hook = nullptr;
  ice_handler = nullptr;
  includes_seen = nullptr;
  client_data_hooks = nullptr;

  const char *lang = getenv ("LANG");
  // LANG exactly "C" selects charset 1, the ASCII theme. Any other value, or no LANG at all,
  // selects charset 3, the emoji theme.
  set_text_art_charset (this, lang && strcmp (lang, "C") == 0 ? 1 : 3);

  // Lower layers report through the context from now on.
  assertion_report_hook = report_failed_check;
  write_notice_silenced_hook = stderr_is_machine_readable;
  sort_check_failure_hook = report_sort_failure;
  location_dump_note_hook = report_location_note;
  backtrace_engine_source_name = __FILE__;
}

void
diagnostic_context::shutdown ()
{
  if (output_format)
    {
      // Null the field first: the deleted format may still report.
      diagnostic_output_format *format = output_format;
      delete format;
      output_format = nullptr;
    }
  // Charset 0 deletes the current theme and leaves the field null.
  if (theme)
    set_text_art_charset (this, 0);
  // Each owned object is deleted and its field nulled, so a second shutdown deletes nothing twice.
  delete source_file_cache;
  source_file_cache = nullptr;
  classifier.fini ();
  delete printer;
  printer = nullptr;
  if (edit_context)
    {
      // The edit context is released only through the hook; without one the pointer is simply
      // cleared.
      if (delete_edit_context_hook)
        delete_edit_context_hook (edit_context);
      edit_context = nullptr;
    }
  delete includes_seen;
  includes_seen = nullptr;
  delete client_data_hooks;
  client_data_hooks = nullptr;
  delete urlifier;
  urlifier = nullptr;
}

void
diagnostic_context::set_output_format (diagnostic_output_format *format)
{
  // The context owns the format. The previous one is deleted before the new one is stored, so
  // callers must not keep using the old pointer.
  delete output_format;
  output_format = format;
}

void
diagnostic_context::configure_colors (int rule)
{
  // A negative rule means unspecified and becomes COLORIZE_AUTO; configure_urls applies the same
  // default.
  if (rule < 0)
    rule = COLORIZE_AUTO;
  printer->show_color = colorize_init (rule);
}

void
diagnostic_context::configure_urls (int rule)
{
  if (rule < 0)
    rule = COLORIZE_AUTO;
  // The URL rule takes the colour rule values; determine_url_format maps it to none, ST or BEL.
  printer->url_format = determine_url_format (rule);
}

void
diagnostic_context::install_urlifier (class urlifier *u)
{
  // Same ownership as set_output_format: the context deletes the previous urlifier and later
  // deletes this one in shutdown.
  delete urlifier;
  urlifier = u;
}

void
diagnostic_context::set_client_data_hooks (diagnostic_client_data_hooks *hooks)
{
  delete client_data_hooks;
  client_data_hooks = hooks;
}

void
diagnostic_context::set_option_hooks (option_enabled_fn enabled,
                                      void *enabled_data,
                                      make_option_name_fn name_hook,
                                      make_option_url_fn url_hook,
                                      unsigned lang_mask)
{
  option_enabled_hook = enabled;
  option_enabled_data = enabled_data;
  make_option_name_hook = name_hook;
  make_option_url_hook = url_hook;
  option_lang_mask = lang_mask;
}

void
diagnostic_context::set_input_charset (input_charset_callback callback,
                                       bool skip_bom)
{
  // Forwards to the file cache, so this must be called between setup and shutdown while
  // source_file_cache exists.
  source_file_cache->set_input_charset_callback (callback, skip_bom);
}

void
diagnostic_output_format_init (diagnostic_context *context,
                               const char *base_file_name, int code,
                               bool formatted)
{
  // Code 0 keeps the current format, 1 and 2 select JSON, and 3 and 4 select SARIF. The hook's
  // first flag is true for codes 2 and 4. Any other code reaches tovra_unreachable.
  switch (code)
    {
    case 0:
      return;
    case 1:
    case 2:
      tovra_check (make_json_output_format_hook != nullptr);
      context->set_output_format (make_json_output_format_hook (
        context, base_file_name, code == 2, formatted));
      return;
    case 3:
    case 4:
      tovra_check (make_sarif_output_format_hook != nullptr);
      context->set_output_format (make_sarif_output_format_hook (
        context, base_file_name, code == 4, formatted));
      return;
    default:
      tovra_unreachable ();
    }
}

void
set_text_art_charset (diagnostic_context *context, int charset)
{
  // The range matches make_text_art_theme. The old theme is deleted before its replacement is
  // made, so charset 0 just removes it.
  tovra_check (charset >= 0 && charset <= 3);
  delete_text_art_theme (context->theme);
  context->theme = make_text_art_theme (charset);
}

void
create_edit_context (diagnostic_context *context)
{
  // An existing edit context is replaced; it is freed only when a delete hook is installed.
  if (context->edit_context && delete_edit_context_hook)
    delete_edit_context_hook (context->edit_context);
  context->edit_context = nullptr;
  tovra_check (context->source_file_cache != nullptr);
  tovra_check (make_edit_context_hook != nullptr);
  context->edit_context = make_edit_context_hook (context->source_file_cache);
}

void
emit_diagram (diagnostic_context *context, const diagram &d)
{
  // Without a theme (charset 0), diagrams are skipped without any output. Otherwise the output
  // format decides how to render them.
  if (context->theme == nullptr)
    return;
  tovra_check (context->output_format != nullptr);
  context->output_format->on_diagram (d);
}

/* Ending the current line of the printer before a nested report.  */

static void
end_line_and_flush (pretty_printer *pp)
{
  // A line break is written only when the current line holds text, so an already-ended line gets
  // no blank line.
  if (pp->buffer->line_length > 0)
    pp_line_break (pp);
  pp_flush_if_enabled (pp);
}

/* report_diagnostic and its filters.  */

void
diagnostic_context::fill_inlining_locations (diagnostic_info *info)
{
  // A client hook replaces the default entirely and must fill inlining_locations and
  // all_in_system_header itself.
  if (set_locations_hook)
    {
      set_locations_hook (this, info);
      return;
    }
  location_t loc = get_location (info->message, 0);
  info->inlining_locations.safe_push (loc);
  info->all_in_system_header
    = line_table != nullptr && linemap_system_header_loc_p (line_table, loc);
}

bool
diagnostic_context::is_enabled (diagnostic_info *info)
{
  fill_inlining_locations (info);
  if (info->option == 0 || info->option == permissive_option)
    return true;
  // A hook answer of 0 means the option is switched off. With no hook installed, every option
  // counts as on.
  if (option_enabled_hook
      && option_enabled_hook (info->option, option_lang_mask,
                              option_enabled_data)
           == 0)
    return false;
  diagnostic_kind from_pragma = classifier.update_from_pragmas (info);
  if (from_pragma == KIND_UNSPECIFIED)
    {
      tovra_check (info->option >= 0 && info->option < option_count);
      int set = classifier.kinds[info->option];
      if (set != KIND_UNSPECIFIED && set != KIND_AS_REPORTED)
        info->kind = (diagnostic_kind) set;
    }
  return info->kind != KIND_IGNORED;
}

bool
diagnostic_context::warning_enabled_at (location_t loc, int option)
{
  // Mirrors report_diagnostic's warning filters without emitting anything. Inhibited warnings, and
  // locations in system headers unless warn_system_headers is set, answer false first.
  if (inhibit_warnings)
    return false;
  if (!warn_system_headers && line_table != nullptr
      && linemap_system_header_loc_p (line_table, loc))
    return false;
  rich_location richloc (line_table, loc);
  diagnostic_info info;
  diagnostic_set_info (&info, "", nullptr, &richloc, KIND_WARNING);
  info.option = option;
  return is_enabled (&info);
}

void
diagnostic_context::check_max_errors (bool shutdown_flag)
{
  // A max_errors of zero means no limit.
  if (max_errors == 0)
    return;
  // Warnings promoted by -Werror count toward the limit through KIND_WERROR.
  int count = kind_counts[KIND_ERROR] + kind_counts[KIND_SORRY]
              + kind_counts[KIND_WERROR];
  // This runs before the current diagnostic is counted and printed. With max_errors 3, the fourth
  // error finds the count at 3, and the process exits without printing it.
  if (count < max_errors)
    return;
  write_notice (stderr, "compilation terminated due to -fmax-errors=%u.\n",
                (unsigned) max_errors);
  // Finishing the output format also when called from report_diagnostic
  // keeps structured logs and the -Werror summary.
  (void) shutdown_flag;
  shutdown ();
  exit (1);
}

void
diagnostic_context::report_reentry ()
{
  // At a nesting depth of 2 or less, the half-written line is ended so the notice starts on its
  // own line; deeper nesting leaves the printer alone.
  if (lock <= 2 && printer)
    end_line_and_flush (printer);
  write_notice (stderr, "internal compiler error: error reporting routines "
                        "re-entered.\n");
  // Handled as an internal error: action_after_output runs the ICE handler, writes the bug-report
  // notices and exits.
  action_after_output (this, KIND_INTERNAL_ERROR);
  abort ();
}

// The first filters of report_diagnostic by the kind the diagnostic
// entered with: warnings and notes switched off, a pedantic warning made an
// error or a warning (*ENTRY_KIND follows it), and re-entry while a
// diagnostic is being reported.  False when the diagnostic is dropped.
static bool
filter_by_entry_kind (diagnostic_context *context, diagnostic_info *info,
                      diagnostic_kind *entry_kind)
{
  if (*entry_kind == KIND_WARNING || *entry_kind == KIND_PEDWARN)
    {
      if (context->inhibit_warnings)
        return false;
      if (info->kind == KIND_PEDWARN)
        {
          // With pedantic_errors set, a pedwarn becomes an error and entry_kind follows it.
          // report_diagnostic then counts it under KIND_ERROR, not as a -Werror promotion, and the
          // -Werror step leaves it alone.
          info->kind = context->pedantic_errors ? KIND_ERROR : KIND_WARNING;
          *entry_kind = info->kind;
        }
      // The re-entry check comes after the inhibit filter, so warnings silenced during a report do
      // not abort.
      if (context->lock > 0)
        context->report_reentry ();
    }
  else if (*entry_kind == KIND_NOTE)
    {
      // Inhibited notes are dropped before the re-entry check, like inhibited warnings.
      if (context->inhibit_notes)
        return false;
      if (context->lock > 0)
        context->report_reentry ();
    }
  else if (context->lock > 0)
    {
      // An internal error raised while exactly one diagnostic is being reported goes through after
      // ending the current line, so a crash in mid-report still gets shown. Any other kind, or
      // deeper nesting, aborts in report_reentry.
      if ((*entry_kind == KIND_INTERNAL_ERROR
           || *entry_kind == KIND_INTERNAL_ERROR_NO_BACKTRACE)
          && context->lock == 1)
        end_line_and_flush (context->printer);
      else
        context->report_reentry ();
    }
  return true;
}

// The diagnostic's text through the output format: the message, the
// bracketed suffixes and, when asked for, the parseable fix-it lines.
static void
emit_diagnostic_text (diagnostic_context *context, diagnostic_info *info,
                      diagnostic_kind entry_kind)
{
  // Messages of the text format are read on a terminal: control
  // characters of their arguments are shown escaped.  The structured
  // formats keep them (JSON escapes them in its own way).
  context->printer->escape_controls
    = dynamic_cast<text_output_format *> (context->output_format) != nullptr;
  // The message is formatted before on_begin_diagnostic is sent. Escaping covers only this
  // formatting step and is switched off again so that other printer output is not escaped.
  pp_format (context->printer, &info->message, context->urlifier);
  context->printer->escape_controls = false;
  context->output_format->on_begin_diagnostic (info);
  pp_output_formatted_text (context->printer, context->urlifier);
  // The suffixes follow in a fixed order (CWE, rules, option), all before on_end_diagnostic.
  if (context->show_cwe)
    print_cwe_suffix (context, info);
  if (context->show_rules)
    print_rules_suffix (context, info);
  if (context->show_option_requested)
    print_option_suffix (context, info, entry_kind);
  context->output_format->on_end_diagnostic (info, entry_kind);

  if (context->extra_output_kind != EXTRA_OUTPUT_NONE)
    {
      tovra_check_in ("report_diagnostic",
                      context->source_file_cache != nullptr);
      // V1 gives fix-it columns in bytes and V2 in display columns, both using the context's tab
      // stop.
      print_parseable_fixits (
        *context->source_file_cache, context->printer, info->richloc,
        context->extra_output_kind == EXTRA_OUTPUT_FIXITS_V1
          ? COLUMN_UNIT_BYTE
          : COLUMN_UNIT_DISPLAY,
        context->tabstop);
      pp_flush_if_enabled (context->printer);
    }
}

bool
report_diagnostic (diagnostic_context *context, diagnostic_info *info)
{
  tovra_check (context->output_format != nullptr);
  diagnostic_kind entry_kind = info->kind;
  // This is fixed before filtering, so a pedwarn made an error still goes through the
  // system-header and inhibit checks below.
  const bool entered_as_warning
    = entry_kind == KIND_WARNING || entry_kind == KIND_PEDWARN;

  if (!filter_by_entry_kind (context, info, &entry_kind))
    return false;

  if (entry_kind != KIND_NOTE && context->werror_requested
      && info->kind == KIND_WARNING)
    info->kind = KIND_ERROR;

  // client_data points into info only while formatting and output run, and is cleared after
  // output.
  info->message.client_data = &info->client_data;
  if (!context->is_enabled (info))
    return false;

  if (entered_as_warning || info->kind == KIND_WARNING)
    {
      if (info->all_in_system_header && !context->warn_system_headers)
        return false;
      if (context->inhibit_warnings)
        return false;
    }

  // Notes and internal errors bypass the error limit, so follow-up notes and crash reports are not
  // cut off by it.
  if (info->kind != KIND_NOTE && info->kind != KIND_INTERNAL_ERROR)
    context->check_max_errors (false);

  // lock marks a report in progress. filter_by_entry_kind treats any diagnostic that arrives while
  // it is above zero as re-entry.
  context->lock++;

  // The internal-error hook runs before counting and printing, and receives the unformatted format
  // and arguments.
  if ((info->kind == KIND_INTERNAL_ERROR
       || info->kind == KIND_INTERNAL_ERROR_NO_BACKTRACE)
      && context->internal_error_hook)
    context->internal_error_hook (context, info->message.format,
                                  info->message.args);

  // For example, a warning arriving with werror_requested set becomes ERROR while entry_kind stays
  // WARNING, so it is counted under KIND_WERROR. A pedwarn made an error by pedantic_errors has
  // entry_kind ERROR and counts under KIND_ERROR.
  if (info->kind == KIND_ERROR && entry_kind == KIND_WARNING)
    context->kind_counts[KIND_WERROR]++;
  else
    {
      tovra_check (info->kind >= 0 && info->kind < KIND_COUNT);
      context->kind_counts[info->kind]++;
    }

  // The output format learns of a group only when its first diagnostic is emitted, so a group
  // whose diagnostics were all filtered out produces no begin or end. end_group sends the matching
  // end.
  if (context->group_emissions == 0)
    context->output_format->on_begin_group ();
  context->group_emissions++;

  emit_diagnostic_text (context, info, entry_kind);

  // This may not return: fatal errors, errors under fatal_errors, and internal errors end the
  // process here, after their text is out.
  action_after_output (context, info->kind);
  info->client_data = nullptr;

  // Fix-its reach the edit context only after the diagnostic has been output, and only when they
  // can be applied automatically.
  if (context->edit_context && info->richloc->fixits_can_be_auto_applied_p ()
      && edit_context_add_fixits_hook)
    edit_context_add_fixits_hook (context->edit_context, info->richloc);

  // lock is released before the path is printed, so diagnostics reported while printing it are not
  // taken as re-entry by the outermost call.
  context->lock--;

  if (info->richloc->get_path () && context->print_path_hook)
    context->print_path_hook (context, info->richloc->get_path ());
  // true means the diagnostic was emitted; each earlier false return means a filter dropped it.
  return true;
}

/* The exits.  */

[[noreturn]] static void
internal_error_exit (diagnostic_context *context, diagnostic_kind kind)
{
  if (context->ice_handler)
    {
      // The field is cleared before the call, so an internal error raised inside the handler does
      // not run it again.
      ice_handler_fn handler = context->ice_handler;
      context->ice_handler = nullptr;
      handler (context);
    }
  int frames = 0;
  // Only KIND_INTERNAL_ERROR prints a backtrace. The no-backtrace kind keeps frames at 0, so the
  // backtrace request line is also omitted.
  if (kind == KIND_INTERNAL_ERROR)
    frames = print_stack_backtrace (2);
  // abort_on_error takes precedence over the notices and the exit status.
  if (context->abort_on_error)
    abort ();
  if (context->report_bug)
    write_notice (stderr, "Please submit a full bug report, with preprocessed "
                          "source.\n");
  else
    write_notice (stderr, "Please submit a full bug report, with preprocessed "
                          "source (by using -freport-bug).\n");
  if (frames > 0)
    write_notice (stderr, "Please include the complete backtrace with any bug "
                          "report.\n");
  write_notice (stderr, "See %s for instructions.\n", "<" TOVRA_BUGURL ">");
  // Exit status 4 sets internal errors apart from the status 1 used for fatal errors,
  // -Wfatal-errors and the error limit.
  exit (4);
}

void
action_after_output (diagnostic_context *context, diagnostic_kind kind)
{
  switch (kind)
    {
    case KIND_FATAL:
      // Fatal errors always end the process: by abort, or by shutting down the context and exiting
      // with 1.
      if (context->abort_on_error)
        abort ();
      write_notice (stderr, "compilation terminated.\n");
      context->shutdown ();
      exit (1);
    case KIND_ERROR:
    case KIND_SORRY:
      if (context->abort_on_error)
        abort ();
      // Errors and sorries end the process only under fatal_errors; otherwise reporting continues.
      if (context->fatal_errors)
        {
          write_notice (stderr,
                        "compilation terminated due to -Wfatal-errors.\n");
          context->shutdown ();
          exit (1);
        }
      return;
    case KIND_WARNING:
    case KIND_ANACHRONISM:
    case KIND_NOTE:
    case KIND_DEBUG:
      return;
    case KIND_INTERNAL_ERROR:
    case KIND_INTERNAL_ERROR_NO_BACKTRACE:
      internal_error_exit (context, kind);
    // Kinds not listed, such as pedwarn and permerror, must have been turned into listed kinds
    // before output; reaching this case stops the process.
    default:
      tovra_unreachable ();
    }
}

/* strip_build_prefix.  The engine's own source path as the build saw it;
   the list file of the engine defines it.  */

#ifndef TOVRA_ENGINE_SOURCE_PATH
#define TOVRA_ENGINE_SOURCE_PATH "/tovra/diagnostic.cc"
#endif

const char *
strip_build_prefix (const char *path)
{
  // The build path is compared from just after its leading slash against the given path's own
  // text.
  static const char build_path[] = TOVRA_ENGINE_SOURCE_PATH;
  const char *p = path;
  const char *b = build_path;
  // For an absolute path, the shared leading part of the path and the build path is skipped.
  if (path[0] == '/')
    {
      ++p;
      ++b;
      while (*p && *p == *b)
        ++p, ++b;
    }
  else if (path[0] == '.')
    {
      // For a relative path, each leading "../" is skipped. The rest is compared with the build
      // path only if a slash follows.
      while (p[0] == '.' && p[1] == '.' && p[2] == '/')
        p += 3;
      if (*p == '/')
        {
          // The remainder is compared with the build path from its start.
          const char *q = p + 1;
          b = build_path + 1;
          while (*q && *q == *b)
            ++q, ++b;
          p = q;
        }
    }
  else
    return path;
  // This backs up to the start of the component where matching stopped. With build path
  // "/tovra/diagnostic.cc", "/tovra/diag.cc" stops at ".cc" and yields "diag.cc", and
  // "/tovra/foo.cc" yields "foo.cc". A path starting with neither '/' nor '.' comes back
  // unchanged.
  while (p > path && p[-1] != '/')
    --p;
  return p;
}

/* The option classifier.  */

void
option_classifier::init (int n)
{
  option_count = n;
  // At least one slot is allocated so that n of 0 still gives a valid table. calloc zero-fills
  // every entry.
  kinds = (int *) calloc_or_die (n > 0 ? (size_t) n : 1, sizeof (int));
  history = nullptr;
  history_count = 0;
  push_stack = nullptr;
  push_count = 0;
}

void
option_classifier::fini ()
{
  free (kinds);
  kinds = nullptr;
  free (history);
  history = nullptr;
  history_count = 0;
  free (push_stack);
  push_stack = nullptr;
  push_count = 0;
}

diagnostic_kind
option_classifier::set_option_diagnostic_kind (diagnostic_context *context,
                                               int option,
                                               diagnostic_kind new_kind,
                                               location_t location)
{
  // An out-of-range option or kind is ignored and reported as KIND_UNSPECIFIED, leaving the table
  // and history untouched.
  if (option < 0 || option >= option_count || (int) new_kind > 14
      || (int) new_kind < 0)
    return KIND_UNSPECIFIED;
  int previous = kinds[option];
  // Without a location (a command-line setting), the table entry is overwritten, the old entry is
  // returned, and no history is recorded.
  if (location == UNKNOWN_LOCATION)
    {
      kinds[option] = new_kind;
      return (diagnostic_kind) previous;
    }
  if (previous == KIND_UNSPECIFIED)
    {
      if (context->option_enabled_hook)
        previous
          = context->option_enabled_hook (option, context->option_lang_mask,
                                          context->option_enabled_data)
              ? KIND_AS_REPORTED
              : KIND_IGNORED;
      else
        previous = KIND_AS_REPORTED;
      kinds[option] = previous;
    }
  for (int i = history_count - 1; i >= 0; i--)
    if (history[i].option == option && history[i].kind != KIND_POP)
      {
        previous = history[i].kind;
        break;
      }
  history = (classifier_history_entry *) realloc_or_die (
    history, (size_t) (history_count + 1) * sizeof *history);
  history[history_count++] = {location, option, (int) new_kind};
  return (diagnostic_kind) previous;
}

void
option_classifier::push ()
{
  push_stack = (int *) realloc_or_die (push_stack, (size_t) (push_count + 1)
                                                     * sizeof (int));
  // push records the current history length; the matching pop stores it in its marker's option
  // field.
  push_stack[push_count++] = history_count;
}

void
option_classifier::pop (location_t location)
{
  int jump_to = 0;
  // A pop with no matching push stores 0, so lookups at locations past it skip every earlier
  // entry.
  if (push_count > 0)
    jump_to = push_stack[--push_count];
  history = (classifier_history_entry *) realloc_or_die (
    history, (size_t) (history_count + 1) * sizeof *history);
  history[history_count++] = {location, jump_to, KIND_POP};
}

diagnostic_kind
option_classifier::update_from_pragmas (diagnostic_info *info) const
{
  if (history_count <= 0 || info->inlining_locations.length () == 0)
    return KIND_UNSPECIFIED;
  // Locations are tried in order, and the first one that meets a matching entry decides.
  for (location_t loc : info->inlining_locations)
    {
      for (int i = history_count - 1; i >= 0; i--)
        {
          const classifier_history_entry &e = history[i];
          // Entries located after loc are skipped, while an entry at the same location applies.
          // Without a line table, raw location values are compared.
          if (loc != e.location
              && (line_table != nullptr
                    ? linemap_location_before_p (line_table, loc, e.location)
                    : loc < e.location))
            continue;
          if (e.kind == KIND_POP)
            {
              // Entries between the matching push and the pop are gone.
              i = e.option;
              continue;
            }
          // An entry with option 0 applies to every option.
          if (e.option == 0 || e.option == info->option)
            {
              // A KIND_UNSPECIFIED entry leaves info->kind alone and is returned, so is_enabled
              // falls back to the table.
              if (e.kind != KIND_UNSPECIFIED)
                info->kind = (diagnostic_kind) e.kind;
              return (diagnostic_kind) e.kind;
            }
        }
    }
  return KIND_UNSPECIFIED;
}

/* Groups.  */

void
diagnostic_context::begin_group ()
{
  group_depth++;
}

void
diagnostic_context::end_group ()
{
  // Only the outermost end_group closes a group. on_end_group is sent only if something was
  // emitted, and the count resets for the next group.
  if (--group_depth == 0)
    {
      if (group_emissions > 0 && output_format)
        output_format->on_end_group ();
      group_emissions = 0;
    }
}

/* Entry points.  They live beside report_diagnostic so that the frames of
   the engine are left out of internal-error backtraces together.  */

diagnostic_group_guard::diagnostic_group_guard () { main_dc->begin_group (); }

// Each entry point holds a guard, so even a lone diagnostic is sent to the output format as its
// own group, and nested guards merge into the outermost one.
diagnostic_group_guard::~diagnostic_group_guard () { main_dc->end_group (); }

const char *
choose_plural_form (const char *singular, const char *plural, uint64_t n)
{
  // Only exactly 1 takes the singular form; 0 and every larger count take the plural.
  return n == 1 ? singular : plural;
}

bool
report_with_kind (rich_location *richloc, const diagnostic_metadata *metadata,
                  int option, const char *format, va_list *args,
                  diagnostic_kind kind)
{
  diagnostic_info info;
  // permerror is resolved here: permissive gives a warning, otherwise an error. Option -1 selects
  // permissive_option, which is_enabled always lets through.
  if (kind == KIND_PERMERROR)
    {
      diagnostic_set_info (&info, format, args, richloc,
                           main_dc->permissive ? KIND_WARNING : KIND_ERROR);
      info.option = option == -1 ? main_dc->permissive_option : option;
    }
  else
    {
      diagnostic_set_info (&info, format, args, richloc, kind);
      // Only warnings and pedwarns keep the caller's option. Other kinds keep option 0, so
      // is_enabled never filters them by option, even when emit_at_loc passes one.
      if (kind == KIND_WARNING || kind == KIND_PEDWARN)
        info.option = option;
    }
  info.metadata = metadata;
  bool result = report_diagnostic (main_dc, &info);
  return result;
}

bool
report_plural_with_kind (rich_location *richloc, int option, uint64_t n,
                         const char *singular, const char *plural,
                         va_list *args, diagnostic_kind kind)
{
  diagnostic_info info;
  diagnostic_set_info_translated (
    &info, choose_plural_form (singular, plural, n), args, richloc, kind);
  // Only plural warnings carry the option; plural notes and errors are never filtered by option.
  if (kind == KIND_WARNING)
    info.option = option;
  bool result = report_diagnostic (main_dc, &info);
  return result;
}

// A rich_location argument that must be given.
#define CHECK_RICHLOC(RICHLOC, NAME)                                           \
  ((RICHLOC) ? (void) 0 : assertion_failed (__FILE__, __LINE__, NAME))

void
fatal_error (location_t loc, const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, loc);
  va_list ap;
  va_start (ap, format);
  report_with_kind (&richloc, nullptr, -1, format, &ap, KIND_FATAL);
  va_end (ap);
  // The report normally ends the process through action_after_output; assertion_failed is reached
  // only if it returned.
  assertion_failed (__FILE__, __LINE__, "fatal_error");
}

void
internal_error (const char *format, ...)
{
  diagnostic_group_guard group;
  // No location is passed in, so the current input location is used.
  rich_location richloc (line_table, current_input_location);
  va_list ap;
  va_start (ap, format);
  report_with_kind (&richloc, nullptr, -1, format, &ap, KIND_INTERNAL_ERROR);
  va_end (ap);
  assertion_failed (__FILE__, __LINE__, "internal_error");
}

void
internal_error_no_backtrace (const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, current_input_location);
  va_list ap;
  va_start (ap, format);
  report_with_kind (&richloc, nullptr, -1, format, &ap,
                    KIND_INTERNAL_ERROR_NO_BACKTRACE);
  va_end (ap);
  assertion_failed (__FILE__, __LINE__, "internal_error_no_backtrace");
}

void
error_at (rich_location *richloc, const char *format, ...)
{
  CHECK_RICHLOC (richloc, "error_at");
  diagnostic_group_guard group;
  va_list ap;
  va_start (ap, format);
  report_with_kind (richloc, nullptr, -1, format, &ap, KIND_ERROR);
  va_end (ap);
}

void
error_meta (rich_location *richloc, const diagnostic_metadata &metadata,
            const char *format, ...)
{
  CHECK_RICHLOC (richloc, "error_meta");
  diagnostic_group_guard group;
  va_list ap;
  va_start (ap, format);
  report_with_kind (richloc, &metadata, -1, format, &ap, KIND_ERROR);
  va_end (ap);
}

void
error_at_loc (location_t loc, const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, loc);
  va_list ap;
  va_start (ap, format);
  report_with_kind (&richloc, nullptr, -1, format, &ap, KIND_ERROR);
  va_end (ap);
}

void
error_at_current (const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, current_input_location);
  va_list ap;
  va_start (ap, format);
  report_with_kind (&richloc, nullptr, -1, format, &ap, KIND_ERROR);
  va_end (ap);
}

void
error_n_at_loc (location_t loc, uint64_t n, const char *singular,
                const char *plural, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, loc);
  va_list ap;
  va_start (ap, plural);
  report_plural_with_kind (&richloc, -1, n, singular, plural, &ap, KIND_ERROR);
  va_end (ap);
}

void
sorry_at_loc (location_t loc, const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, loc);
  va_list ap;
  va_start (ap, format);
  report_with_kind (&richloc, nullptr, -1, format, &ap, KIND_SORRY);
  va_end (ap);
}

void
sorry_at_current (const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, current_input_location);
  va_list ap;
  va_start (ap, format);
  report_with_kind (&richloc, nullptr, -1, format, &ap, KIND_SORRY);
  va_end (ap);
}

bool
warning_at (rich_location *richloc, int option, const char *format, ...)
{
  CHECK_RICHLOC (richloc, "warning_at");
  diagnostic_group_guard group;
  va_list ap;
  va_start (ap, format);
  bool r
    = report_with_kind (richloc, nullptr, option, format, &ap, KIND_WARNING);
  va_end (ap);
  return r;
}

bool
warning_meta (rich_location *richloc, const diagnostic_metadata &metadata,
              int option, const char *format, ...)
{
  CHECK_RICHLOC (richloc, "warning_meta");
  diagnostic_group_guard group;
  va_list ap;
  va_start (ap, format);
  bool r
    = report_with_kind (richloc, &metadata, option, format, &ap, KIND_WARNING);
  va_end (ap);
  return r;
}

bool
warning_at_loc (location_t loc, int option, const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, loc);
  va_list ap;
  va_start (ap, format);
  bool r
    = report_with_kind (&richloc, nullptr, option, format, &ap, KIND_WARNING);
  va_end (ap);
  return r;
}

bool
warning_at_current (int option, const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, current_input_location);
  va_list ap;
  va_start (ap, format);
  bool r
    = report_with_kind (&richloc, nullptr, option, format, &ap, KIND_WARNING);
  va_end (ap);
  return r;
}

bool
warning_n (rich_location *richloc, int option, uint64_t n, const char *singular,
           const char *plural, ...)
{
  CHECK_RICHLOC (richloc, "warning_n");
  diagnostic_group_guard group;
  va_list ap;
  va_start (ap, plural);
  bool r = report_plural_with_kind (richloc, option, n, singular, plural, &ap,
                                    KIND_WARNING);
  va_end (ap);
  return r;
}

bool
warning_n_at_loc (location_t loc, int option, uint64_t n, const char *singular,
                  const char *plural, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, loc);
  va_list ap;
  va_start (ap, plural);
  bool r = report_plural_with_kind (&richloc, option, n, singular, plural, &ap,
                                    KIND_WARNING);
  va_end (ap);
  return r;
}

bool
pedwarn (rich_location *richloc, int option, const char *format, ...)
{
  CHECK_RICHLOC (richloc, "pedwarn");
  diagnostic_group_guard group;
  va_list ap;
  va_start (ap, format);
  bool r
    = report_with_kind (richloc, nullptr, option, format, &ap, KIND_PEDWARN);
  va_end (ap);
  return r;
}

bool
pedwarn_at_loc (location_t loc, int option, const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, loc);
  va_list ap;
  va_start (ap, format);
  bool r
    = report_with_kind (&richloc, nullptr, option, format, &ap, KIND_PEDWARN);
  va_end (ap);
  return r;
}

bool
permerror (rich_location *richloc, const char *format, ...)
{
  CHECK_RICHLOC (richloc, "permerror");
  diagnostic_group_guard group;
  va_list ap;
  va_start (ap, format);
  bool r = report_with_kind (richloc, nullptr, -1, format, &ap, KIND_PERMERROR);
  va_end (ap);
  return r;
}

bool
permerror_opt (rich_location *richloc, int option, const char *format, ...)
{
  CHECK_RICHLOC (richloc, "permerror_opt");
  diagnostic_group_guard group;
  va_list ap;
  va_start (ap, format);
  bool r
    = report_with_kind (richloc, nullptr, option, format, &ap, KIND_PERMERROR);
  va_end (ap);
  return r;
}

bool
permerror_at_loc (location_t loc, const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, loc);
  va_list ap;
  va_start (ap, format);
  bool r
    = report_with_kind (&richloc, nullptr, -1, format, &ap, KIND_PERMERROR);
  va_end (ap);
  return r;
}

bool
permerror_opt_at_loc (location_t loc, int option, const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, loc);
  va_list ap;
  va_start (ap, format);
  bool r
    = report_with_kind (&richloc, nullptr, option, format, &ap, KIND_PERMERROR);
  va_end (ap);
  return r;
}

void
inform (rich_location *richloc, const char *format, ...)
{
  CHECK_RICHLOC (richloc, "inform");
  diagnostic_group_guard group;
  va_list ap;
  va_start (ap, format);
  report_with_kind (richloc, nullptr, -1, format, &ap, KIND_NOTE);
  va_end (ap);
}

void
inform_at_loc (location_t loc, const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, loc);
  va_list ap;
  va_start (ap, format);
  report_with_kind (&richloc, nullptr, -1, format, &ap, KIND_NOTE);
  va_end (ap);
}

void
inform_n_at_loc (location_t loc, uint64_t n, const char *singular,
                 const char *plural, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, loc);
  va_list ap;
  va_start (ap, plural);
  report_plural_with_kind (&richloc, -1, n, singular, plural, &ap, KIND_NOTE);
  va_end (ap);
}

bool
emit_at_loc (diagnostic_kind kind, location_t loc, int option,
             const char *format, ...)
{
  diagnostic_group_guard group;
  rich_location richloc (line_table, loc);
  va_list ap;
  va_start (ap, format);
  bool r = report_with_kind (&richloc, nullptr, option, format, &ap, kind);
  va_end (ap);
  return r;
}

bool
emit_at_richloc (diagnostic_kind kind, rich_location *richloc, int option,
                 const char *format, ...)
{
  CHECK_RICHLOC (richloc, "emit_at_richloc");
  diagnostic_group_guard group;
  va_list ap;
  va_start (ap, format);
  bool r = report_with_kind (richloc, nullptr, option, format, &ap, kind);
  va_end (ap);
  return r;
}

bool
emit_at_loc_va (diagnostic_kind kind, location_t loc, int option,
                const char *format, va_list *args)
{
  // This function has no group guard of its own, so any group around it comes from the caller.
  rich_location richloc (line_table, loc);
  return report_with_kind (&richloc, nullptr, option, format, args, kind);
}

bool
emit_at_richloc_meta_va (diagnostic_kind kind, rich_location *richloc,
                         const diagnostic_metadata *metadata, int option,
                         const char *format, va_list *args)
{
  CHECK_RICHLOC (richloc, "emit_at_richloc_meta_va");
  return report_with_kind (richloc, metadata, option, format, args, kind);
}

void
debug_print_path (const diagnostic_path *path)
{
  rich_location richloc (line_table, UNKNOWN_LOCATION);
  // The path rides on a note with an unknown location, so report_diagnostic passes it to
  // print_path_hook after the note.
  richloc.set_path (path);
  inform (&richloc, "debug path");
}

void
print_verbatim (const char *format, ...)
{
  pretty_printer *pp = main_dc->printer;
  va_list ap;
  va_start (ap, format);
  // This bypasses report_diagnostic: nothing is counted, filtered, locked or passed to the output
  // format. The prefix and wrapping are disabled for this text only and restored afterwards.
  text_message message = {format, &ap, errno, nullptr, nullptr};
  int saved_rule = pp->prefix_rule;
  int saved_cutoff = pp->line_cutoff;
  pp->prefix_rule = PREFIX_NEVER;
  pp_set_wrap_width (pp, 0);
  pp_format (pp, &message);
  pp_output_formatted_text (pp);
  pp->prefix_rule = saved_rule;
  pp_set_wrap_width (pp, saved_cutoff);
  va_end (ap);
  end_line_and_flush (pp);
}

bool
any_errors_reported ()
{
  // Warnings promoted by -Werror are counted under KIND_WERROR, so they do not make this true.
  return main_dc->kind_counts[KIND_ERROR] != 0
         || main_dc->kind_counts[KIND_SORRY] != 0;
}

char *
blank_copy (const char *text)
{
  // The result is a heap string of the same length filled with spaces, and the caller frees it.
  size_t n = strlen (text);
  char *copy = (char *) malloc_or_die (n + 1);
  memset (copy, ' ', n);
  copy[n] = '\0';
  return copy;
}

void
diagnostic_context::append_note (location_t loc, const char *format, ...)
{
  rich_location richloc (line_table, loc);
  diagnostic_info info;
  va_list ap;
  va_start (ap, format);
  diagnostic_set_info (&info, format, &ap, &richloc, KIND_NOTE);
  // Inhibited notes are dropped; va_end still runs on this path.
  if (inhibit_notes)
    {
      va_end (ap);
      return;
    }
  char *saved_prefix = pp_release_prefix (printer);
  // The note's own prefix replaces the caller's, and the saved prefix is restored afterwards so
  // the caller's printer state survives.
  pp_replace_prefix (printer, diagnostic_build_prefix (this, &info));
  // The note is text: control characters of its arguments show escaped.
  printer->escape_controls = true;
  pp_format (printer, &info.message);
  printer->escape_controls = false;
  pp_output_formatted_text (printer);
  pp_free_prefix (printer);
  pp_replace_prefix (printer, saved_prefix);
  pp_line_break (printer);
  // The source excerpt is shown after the message line, using the note kind.
  diagnostic_show_locus (this, richloc, KIND_NOTE);
  va_end (ap);
}
