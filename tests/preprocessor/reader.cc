// The preprocessor instance of the tests.

#include "reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "tests/support/line-maps.h"
#include "utility/checked-alloc.h"

namespace
{

// Builds preprocessor instances for the tests on their own line maps and collects each instance's
// diagnostics in a vector on the reader. The diagnostic hook gets no pointer to a reader, so the
// most recently constructed reader is kept in current and receives every message. Destroying that
// reader clears current. Destroying any other reader leaves current as it is.
test_reader *current;

bool
record (cpp_instance *, cpp_diag_level level, cpp_warn_reason reason,
        rich_location *richloc, const char *msgid, va_list *ap)
{
  // Formats the message into a fixed buffer, so text past 1023 bytes is cut off; the va_list is
  // copied so the caller's own list is left unread.
  char text[1024];
  va_list copy;
  va_copy (copy, *ap);
  vsnprintf (text, sizeof text, msgid, copy);
  va_end (copy);
  int column = 0;
  // Column 0 stands for a message with no location or no line table, matching the field's rule in
  // the header.
  if (richloc && richloc->get_line_table ())
    column = richloc->expanded_location_at (0).column;
  if (current)
    current->diagnostics.push_back ({level, (int) reason, text, column});
  return true;
}

} // namespace

line_map_set *
make_test_line_maps ()
{
  line_map_set *maps
    = (line_map_set *) calloc_or_die (1, sizeof (line_map_set));
  linemap_set_init (maps, BUILTINS_LOCATION);
  linemap_add (maps, LC_ENTER, 0, "test.c", 1);
  linemap_line_start (maps, 1, 80);
  return maps;
}

void
free_test_line_maps (line_map_set *maps)
{
  free_line_maps (maps);
}

test_reader::test_reader (int language, string_pool *identifiers,
                          string_pool *extra_strings)
{
  maps = make_test_line_maps ();
  pfile = cpp_create_instance (language, identifiers, maps, extra_strings);
  pfile->hooks.diagnostic = record;
  current = this;
}

test_reader::~test_reader ()
{
  cpp_destroy_instance (pfile);
  free_test_line_maps (maps);
  if (current == this)
    current = nullptr;
}

std::vector<std::string>
test_reader::messages () const
{
  static const char *const levels[]
    = {"warning", "warning-syshdr", "pedwarn", "error", "ice", "note", "fatal"};
  std::vector<std::string> out;
  for (const recorded_diagnostic &d : diagnostics)
    out.push_back (std::string (levels[d.level]) + " "
                   + std::to_string (d.reason) + ": " + d.message);
  return out;
}
