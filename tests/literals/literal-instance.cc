// The preprocessor instance of the literal tests.

#include "literal-instance.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "utility/checked-alloc.h"

// The instance most recently constructed; record sends every message there. A second live instance
// takes over the messages, and destroying it sets this to null even while an older instance is
// still alive.
static literal_instance *current;

// The message is formatted into a 1024-byte buffer, so longer texts are cut short. va_copy leaves
// the caller's list usable afterwards. The function reports success whether or not an instance is
// recording.
static bool
record (cpp_instance *, cpp_diag_level level, cpp_warn_reason reason,
        rich_location *richloc, const char *msgid, va_list *ap)
{
  char buf[1024];
  va_list copy;
  va_copy (copy, *ap);
  vsnprintf (buf, sizeof buf, msgid, copy);
  va_end (copy);
  if (current)
    current->recorded.push_back (
      {level, reason, buf, richloc ? richloc->escape_source_bytes : false});
  return true;
}

literal_instance::literal_instance ()
{
  // The instance is zero-filled, so any setting not assigned below starts at 0 or null.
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
  s.c99_rules = 1;
  pfile->hooks.diagnostic = record;
  // Registered last, so messages from this instance's own work are recorded from here on.
  current = this;
}

literal_instance::~literal_instance ()
{
  // Converters are opened lazily, so they are closed only when setup actually ran.
  if (converters_open)
    cpp_close_converters (pfile);
  free (pfile);
  if (current == this)
    current = nullptr;
}

void
literal_instance::setup ()
{
  // Closing before reopening lets changed settings take effect on a second setup without keeping
  // the old converters open.
  if (converters_open)
    cpp_close_converters (pfile);
  cpp_setup_converters (pfile);
  converters_open = true;
}

bool
literal_instance::interpret (const std::string &spelling, unsigned char type,
                             std::string *bytes)
{
  // Converters are opened on first use, so settings changed before the first interpret or
  // char_constant call still apply.
  if (!converters_open)
    setup ();
  literal_string from
    = {(unsigned) spelling.size (), (const unsigned char *) spelling.data ()};
  literal_string to = {0, nullptr};
  if (!cpp_interpret_strings (pfile, &from, 1, &to, type))
    return false;
  if (bytes)
    bytes->assign ((const char *) to.text, to.len);
  // The interpreter's buffer is freed once copied; the caller owns only the std::string.
  free (const_cast<unsigned char *> (to.text));
  return true;
}

uint32_t
literal_instance::char_constant (const std::string &spelling,
                                 unsigned char type, unsigned *chars_seen,
                                 int *is_unsigned)
{
  if (!converters_open)
    setup ();
  lexed_token token = {};
  token.type = type;
  token.val.str.len = (uint32_t) spelling.size ();
  token.val.str.text = spelling.c_str ();
  // Sentinel values, so an output the callee never wrote shows up as 99.
  unsigned seen = 99;
  int uns = 99;
  uint32_t v = cpp_interpret_char_constant (pfile, &token, &seen, &uns);
  if (chars_seen)
    *chars_seen = seen;
  if (is_unsigned)
    *is_unsigned = uns;
  return v;
}

std::string
literal_instance::messages () const
{
  std::string out;
  for (const recorded_message &m : recorded)
    out += std::to_string ((int) m.level) + ":" + m.text + "\n";
  return out;
}

bool
literal_instance::has_message (const std::string &text) const
{
  for (const recorded_message &m : recorded)
    if (m.text == text)
      return true;
  return false;
}
