// Fuzzes the reader of saved dependency lists, which reads data from
// precompiled headers.  The first byte picks the stream kind (measurable
// memory or an unmeasured one) and the own name; the rest is the saved data.
// A list that is accepted must survive a save and restore unchanged, and
// its names must give make rules without a crash and a strictly valid JSON
// document.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>

#include "mkdeps.h"
#include "strict-json.h"
#include "vexprep.h"

namespace
{

struct memory_source
{
  const uint8_t *data;
  size_t size;
  size_t pos;
};

ssize_t
memory_read (void *cookie, char *to, size_t size)
{
  memory_source *m = (memory_source *) cookie;
  size_t n = m->size - m->pos;
  if (n > size)
    n = size;
  memcpy (to, m->data + m->pos, n);
  m->pos += n;
  return (ssize_t) n;
}

// Opens DATA as a stream; MEASURABLE streams can seek, the others cannot.
FILE *
open_data (const uint8_t *data, size_t size, bool measurable, memory_source *m)
{
  *m = {data, size, 0};
  if (measurable && size != 0)
    return fmemopen (const_cast<uint8_t *> (data), size, "r");
  cookie_io_functions_t io = {memory_read, nullptr, nullptr, nullptr};
  return fopencookie (m, "r", io);
}

bool
format_message (cpp_instance *, cpp_diag_level, cpp_warn_reason,
                rich_location *, const char *msgid, va_list *ap)
{
  char buf[256];
  va_list copy;
  va_copy (copy, *ap);
  vsnprintf (buf, sizeof buf, msgid, copy);
  va_end (copy);
  return true;
}

std::string
captured (deps_record *record, bool json)
{
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream (&buf, &len);
  if (f == nullptr)
    abort ();
  if (json)
    write_module_json (record, f);
  else
    {
      cpp_settings settings = {};
      settings.deps_modules = true;
      settings.deps_phony_targets = true;
      write_make_dependencies (record, &settings, f, 72);
      deps_save (record, f);
    }
  fclose (f);
  std::string text (buf, len);
  free (buf);
  return text;
}

} // namespace

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  static cpp_instance *instance;
  if (instance == nullptr)
    {
      instance = (cpp_instance *) calloc (1, sizeof (cpp_instance));
      instance->hooks.diagnostic = format_message;
    }
  uint8_t mode = data[0];
  data++;
  size--;
  const char *self = (mode & 2) ? nullptr : (mode & 4) ? "" : "self.h";

  deps_record *first = deps_create ();
  deps_report_to (first, instance);
  memory_source source;
  FILE *f = open_data (data, size, mode & 1, &source);
  if (f == nullptr)
    abort ();
  int result = deps_restore (first, f, self);
  fclose (f);

  if (result == 0)
    {
      // Round trip through memory.
      char *saved = nullptr;
      size_t saved_size = 0;
      FILE *out = open_memstream (&saved, &saved_size);
      if (out == nullptr || deps_save (first, out) != 0)
        abort ();
      fclose (out);
      FILE *in = fmemopen (saved, saved_size, "r");
      deps_record *second = deps_create ();
      if (in == nullptr || deps_restore (second, in, "\n") != 0)
        abort ();
      if (fgetc (in) != EOF)
        abort ();
      fclose (in);
      free (saved);
      if (second->deps.count != first->deps.count)
        abort ();
      for (uint32_t i = 0; i < first->deps.count; i++)
        if (strcmp (first->deps.names[i], second->deps.names[i]) != 0)
          abort ();
      deps_free (second);

      // The names as targets, outputs and modules.
      for (uint32_t i = 0; i < first->deps.count; i++)
        {
          const char *name = first->deps.names[i];
          if (i == 0)
            deps_add_module_target (first, name, name, false, true);
          deps_add_target (first, name, i & 1);
          deps_add_output (first, name, i & 1);
          deps_add_module_dep (first, name);
        }
      std::string rules = captured (first, false);
      json_value doc;
      std::string error;
      if (!parse_strict_json (captured (first, true), &doc, &error))
        {
          fprintf (stderr, "invalid JSON: %s\n", error.c_str ());
          abort ();
        }
    }
  deps_free (first);
  return 0;
}
