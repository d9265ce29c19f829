// Support for the dependency-output tests.

#include "deps-support.h"

#include <cstdarg>
#include <cstdlib>

#include "utility/checked-alloc.h"

// The buffer and its length are only settled by fclose, so the text is copied out after it and the
// buffer freed; failing to open the stream aborts.
std::string
capture (const std::function<void (FILE *)> &write)
{
  char *buf = nullptr;
  size_t len = 0;
  FILE *stream = open_memstream (&buf, &len);
  if (stream == nullptr)
    abort ();
  write (stream);
  fclose (stream);
  std::string text (buf, len);
  free (buf);
  return text;
}

std::string
make_rules (const deps_record *record, const cpp_settings &settings,
            unsigned limit)
{
  return capture (
    [&] (FILE *f) { write_make_dependencies (record, &settings, f, limit); });
}

// Zero-filled settings leave phony targets, module rules and the JSON format all off.
std::string
make_rules (const deps_record *record, unsigned limit)
{
  cpp_settings settings = {};
  return make_rules (record, settings, limit);
}

std::string
module_json (const deps_record *record)
{
  return capture ([&] (FILE *f) { write_module_json (record, f); });
}

// The names are copied, so the result outlives the record.
std::vector<std::string>
dep_names (const deps_record *record)
{
  std::vector<std::string> names;
  for (uint32_t i = 0; i < record->deps.count; i++)
    names.push_back (record->deps.names[i]);
  return names;
}

// Set by the most recently constructed recording_instance; the hook is a plain function and
// reaches the messages only through it.
static recording_instance *current_recorder;

static bool
record_message (cpp_instance *, cpp_diag_level level, cpp_warn_reason reason,
                rich_location *, const char *msgid, va_list *ap)
{
  // Longer messages are cut short by vsnprintf; va_copy leaves the caller's list unconsumed.
  char buf[2048];
  va_list copy;
  va_copy (copy, *ap);
  vsnprintf (buf, sizeof buf, msgid, copy);
  va_end (copy);
  if (current_recorder != nullptr)
    current_recorder->messages.push_back (
      std::to_string ((int) level) + ":" + std::to_string (reason) + ":" + buf);
  return true;
}

recording_instance::recording_instance (bool with_hook)
{
  // Zero-filled, so every hook except the diagnostic one stays null.
  pfile = (cpp_instance *) calloc_or_die (1, sizeof (cpp_instance));
  if (with_hook)
    pfile->hooks.diagnostic = record_message;
  current_recorder = this;
}

recording_instance::~recording_instance ()
{
  free (pfile);
  // Cleared only if no later instance has taken it over.
  if (current_recorder == this)
    current_recorder = nullptr;
}
