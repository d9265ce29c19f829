// Preprocessor diagnostic forwarding: every message of the preprocessor
// library and of the character-set code is wrapped into a rich_location on
// the instance's line maps and handed to the client's diagnostic hook.

#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "vexprep.h"

#include <cerrno>

// Traditional mode has no lexed-token slots to read, so the location comes from the directive
// being processed or, outside a directive, from the start of the highest line recorded in the line
// maps.
location_t
cpp_current_diagnostic_location (cpp_instance *instance)
{
  if (instance->settings.traditional)
    {
      if (instance->lex.directive_mode)
        return instance->directive_location;
      return instance->line_maps->highest_line_start;
    }
  // Nothing of the current run has been lexed yet.
  if (instance->current_run == nullptr
      || instance->next_token_slot == instance->current_run->base)
    return UNKNOWN_LOCATION;
  // next_token_slot points one past the most recently lexed token, so the entry before it carries
  // the location of the last token the preprocessor returned.
  return instance->next_token_slot[-1].location;
}

static bool
cpp_diagnostic_at (cpp_instance *instance, cpp_diag_level level,
                   cpp_warn_reason reason, location_t loc, const char *msgid,
                   va_list *ap)
{
  // With no diagnostic hook installed, every report function in this file returns false and
  // nothing is emitted.
  if (!instance->hooks.diagnostic)
    return false;
  // The rich_location lives on this stack frame and so is valid only for the duration of the hook
  // call.
  rich_location richloc (instance->line_maps, loc);
  return instance->hooks.diagnostic (instance, level, reason, &richloc, msgid,
                                     ap);
}

static bool
cpp_diagnostic_at_richloc (cpp_instance *instance, cpp_diag_level level,
                           cpp_warn_reason reason, rich_location *richloc,
                           const char *msgid, va_list *ap)
{
  if (!instance->hooks.diagnostic)
    return false;
  // The caller's rich_location is passed through untouched, so any ranges or fix-it hints it
  // already holds reach the hook.
  return instance->hooks.diagnostic (instance, level, reason, richloc, msgid,
                                     ap);
}

static bool
cpp_diagnostic (cpp_instance *instance, cpp_diag_level level,
                cpp_warn_reason reason, const char *msgid, va_list *ap)
{
  // Reports without an explicit location are attributed to the last token lexed, as chosen by
  // cpp_current_diagnostic_location.
  location_t loc = cpp_current_diagnostic_location (instance);
  return cpp_diagnostic_at (instance, level, reason, loc, msgid, ap);
}

bool
cpp_diagnostic_with_line (cpp_instance *instance, cpp_diag_level level,
                          cpp_warn_reason reason, location_t loc,
                          unsigned column, const char *msgid, va_list *ap)
{
  if (!instance->hooks.diagnostic)
    return false;
  rich_location richloc (instance->line_maps, loc);
  // A column of 0 keeps the column that LOC already encodes; any other value replaces it. For
  // example, column 5 reports at column 5 of LOC's line.
  if (column)
    richloc.override_column ((int) column);
  return instance->hooks.diagnostic (instance, level, reason, &richloc, msgid,
                                     ap);
}

bool
cpp_report (cpp_instance *instance, cpp_diag_level level, const char *msgid,
            ...)
{
  // Each variadic wrapper below opens its va_list, hands a pointer to it so the hook can consume
  // the arguments, and closes it only after the hook returns; the result is the hook's own return
  // value.
  va_list ap;
  va_start (ap, msgid);
  // CPP_WARN_NONE marks a report that is tied to no warning option.
  bool ret = cpp_diagnostic (instance, level, CPP_WARN_NONE, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_report_warning (cpp_instance *instance, cpp_warn_reason reason,
                    const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic (instance, CPP_DIAG_WARNING, reason, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_report_pedwarning (cpp_instance *instance, cpp_warn_reason reason,
                       const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic (instance, CPP_DIAG_PEDWARN, reason, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_report_warning_syshdr (cpp_instance *instance, cpp_warn_reason reason,
                           const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  // The system-header warning level is passed through unchanged; what it means is decided by the
  // hook.
  bool ret
    = cpp_diagnostic (instance, CPP_DIAG_WARNING_SYSHDR, reason, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_report_warning_at_richloc (cpp_instance *instance, cpp_warn_reason reason,
                               rich_location *richloc, const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic_at_richloc (instance, CPP_DIAG_WARNING, reason,
                                        richloc, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_report_pedwarning_at_richloc (cpp_instance *instance,
                                  cpp_warn_reason reason,
                                  rich_location *richloc, const char *msgid,
                                  ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic_at_richloc (instance, CPP_DIAG_PEDWARN, reason,
                                        richloc, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_report_at_richloc (cpp_instance *instance, cpp_diag_level level,
                       rich_location *richloc, const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  // Errors and other non-warning levels at a caller-built location carry no warning reason.
  bool ret = cpp_diagnostic_at_richloc (instance, level, CPP_WARN_NONE, richloc,
                                        msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_report_at (cpp_instance *instance, cpp_diag_level level, location_t loc,
               const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret
    = cpp_diagnostic_at (instance, level, CPP_WARN_NONE, loc, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_report_with_line (cpp_instance *instance, cpp_diag_level level,
                      location_t loc, unsigned column, const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic_with_line (instance, level, CPP_WARN_NONE, loc,
                                       column, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_report_warning_with_line (cpp_instance *instance, cpp_warn_reason reason,
                              location_t loc, unsigned column,
                              const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic_with_line (instance, CPP_DIAG_WARNING, reason, loc,
                                       column, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_report_pedwarning_with_line (cpp_instance *instance, cpp_warn_reason reason,
                                 location_t loc, unsigned column,
                                 const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic_with_line (instance, CPP_DIAG_PEDWARN, reason, loc,
                                       column, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_report_warning_syshdr_with_line (cpp_instance *instance,
                                     cpp_warn_reason reason, location_t loc,
                                     unsigned column, const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic_with_line (instance, CPP_DIAG_WARNING_SYSHDR,
                                       reason, loc, column, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_report_errno (cpp_instance *instance, cpp_diag_level level,
                  const char *msgid)
{
  // errno is read before anything else runs, because the report call that follows could overwrite
  // it.
  const char *error_text = describe_errno (errno);
  // The message takes the form "MSGID: description of errno".
  return cpp_report (instance, level, "%s: %s", msgid, error_text);
}

bool
cpp_report_errno_filename (cpp_instance *instance, cpp_diag_level level,
                           const char *filename, location_t loc)
{
  const char *error_text = describe_errno (errno);
  // An empty file name is reported as "stdout"; for example, an empty name with errno set to
  // ENOSPC gives "stdout: " followed by the description of ENOSPC.
  if (*filename == '\0')
    filename = "stdout";
  // This report goes to the caller's LOC, not to the current lexing position.
  return cpp_report_at (instance, level, loc, "%s: %s", filename, error_text);
}
