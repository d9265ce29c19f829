// Helpers shared by the location tests.

#include "test-support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "utility/checked-alloc.h"

// Provides the shared line-map set, temporary source files and recording preprocessor instances
// for the tests. ensure_host_line_table creates one zeroed line_map_set on first call, with a
// rounding hook that returns sizes unchanged, and points line_table at it only when line_table is
// unset. temp_source_file makes a fresh directory under TMPDIR or /tmp and writes the file there.
// Each test_instance installs record_diagnostic and makes itself the recording instance, so only
// the newest live instance receives diagnostics; a diagnostic for any other pfile aborts.
static size_t
round_to_itself (size_t size)
{
  return size;
}

void
ensure_host_line_table ()
{
  // Kept across calls, so every caller shares the same set.
  static line_map_set *host;
  if (host == nullptr)
    {
      host = (line_map_set *) calloc_or_die (1, sizeof (line_map_set));
      linemap_set_init (host, BUILTINS_LOCATION);
      host->round_size_hook = round_to_itself;
    }
  if (line_table == nullptr)
    line_table = host;
}

temp_source_file::temp_source_file (const std::string &content,
                                    const char *suffix)
{
  const char *tmp = getenv ("TMPDIR");
  std::string templ
    = std::string (tmp && *tmp ? tmp : "/tmp") + "/loctest-XXXXXX";
  std::vector<char> buf (templ.begin (), templ.end ());
  buf.push_back ('\0');
  // mkdtemp rewrites the XXXXXX in place, hence the writable copy of the template.
  if (mkdtemp (buf.data ()) == nullptr)
    abort ();
  m_dir = buf.data ();
  m_path = m_dir + "/source" + suffix;
  rewrite (content);
}

void
temp_source_file::rewrite (const std::string &content)
{
  // Binary mode writes the bytes as given and truncates earlier content.
  FILE *f = fopen (m_path.c_str (), "wb");
  if (f == nullptr)
    abort ();
  fwrite (content.data (), 1, content.size (), f);
  fclose (f);
}

temp_source_file::~temp_source_file ()
{
  // The file goes first because rmdir removes only an empty directory.
  unlink (m_path.c_str ());
  rmdir (m_dir.c_str ());
}

// The instance whose hook records; tests use one at a time.
static test_instance *recording_instance;

static bool
record_diagnostic (cpp_instance *pfile, cpp_diag_level level,
                   cpp_warn_reason reason, rich_location *richloc,
                   const char *msgid, va_list *ap)
{
  test_instance *self = recording_instance;
  if (self == nullptr || self->pfile != pfile)
    abort ();
  char buf[1024];
  va_list copy;
  // Formatting a copy leaves the caller's list unconsumed; messages past 1023 bytes are cut.
  va_copy (copy, *ap);
  vsnprintf (buf, sizeof buf, msgid, copy);
  va_end (copy);
  recorded_diagnostic d;
  d.level = level;
  d.reason = reason;
  d.loc = richloc->get_loc ();
  // Without a line table no expansion is made and the column is 0.
  d.column
    = richloc->get_line_table () ? richloc->expanded_location_at (0).column : 0;
  d.message = buf;
  self->diagnostics.push_back (d);
  return self->hook_result;
}

test_instance::test_instance ()
{
  // calloc zeroes every field not set below.
  pfile = (cpp_instance *) calloc_or_die (1, sizeof (cpp_instance));
  cpp_settings &s = pfile->settings;
  s.exec_charset_name = "UTF-8";
  s.wide_exec_charset_name = nullptr;
  s.input_charset_name = "UTF-8";
  s.char_bits = 8;
  s.int_bits = 32;
  s.wchar_bits = 32;
  s.big_endian_bytes = true;
  s.wchar_unsigned = true;
  s.utf8char_unsigned = true;
  pfile->hooks.diagnostic = record_diagnostic;
  recording_instance = this;
}

test_instance::~test_instance ()
{
  cpp_close_converters (pfile);
  free (pfile);
  if (recording_instance == this)
    recording_instance = nullptr;
}
