// The fixture of the source-file tests.

#include "file-tree.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/files.h"
#include "tests/support/line-maps.h"
#include "utility/checked-alloc.h"

namespace
{

// The fixture of the running test, or null between tests. The two hooks below are plain functions
// with no fixture argument, so they reach the recording vectors through this pointer. The
// constructor sets it once the instance is ready, and the destructor clears it.
files_test *current;

// Diagnostic hook. It formats the message into a fixed buffer and appends the level, the reason
// and the text to the running fixture's list, then returns true. Text longer than the buffer is
// cut short by vsnprintf.
bool
record (cpp_instance *, cpp_diag_level level, cpp_warn_reason reason,
        rich_location *, const char *msgid, va_list *ap)
{
  char text[2048];
  va_list copy;
  // Formats from a copy, so the caller's va_list is left unconsumed.
  va_copy (copy, *ap);
  vsnprintf (text, sizeof text, msgid, copy);
  va_end (copy);
  if (current)
    current->diagnostics.push_back ({level, (int) reason, text});
  return true;
}

// File-open observer. It records each path exactly as the library spelt it, and opens_of and
// total_opens count these entries.
void
observe_open (const char *path)
{
  if (current)
    current->opened.push_back (path);
}

} // namespace

location_t
read_directive_line (line_map_set *maps)
{
  const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (maps);
  linenum_type line = SOURCE_LINE (map, maps->highest_line_start);
  location_t start = linemap_line_start (maps, line + 1, 80);
  // Asked for only to move the maps past the directive's first columns; the position it returns is
  // dropped.
  linemap_position_for_column (maps, 20);
  return start;
}

files_test::files_test ()
{
  // TMPDIR is used when set and non-empty, otherwise /tmp. mkdtemp rewrites the six X's in place,
  // which is why it is given the string's own buffer.
  const char *tmp = getenv ("TMPDIR");
  std::string templ
    = std::string (tmp && *tmp ? tmp : "/tmp") + "/pfiles-XXXXXX";
  if (!mkdtemp (&templ[0]))
    abort ();
  // The tree's own name, without symbolic links, so that paths the library
  // resolves compare equal to the fixture's.
  char *resolved = realpath (templ.c_str (), nullptr);
  // realpath returns a malloc'd buffer, so it is copied into the string and freed.
  root = resolved;
  free (resolved);
  char *cwd = getcwd (nullptr, 0);
  saved_cwd = cwd;
  free (cwd);
  // Tests name files relative to the tree, such as "src/main.c", so the tree becomes the working
  // directory. The destructor returns to the saved one.
  if (chdir (root.c_str ()) != 0)
    abort ();

  // The set is zero-filled before linemap_set_init, and the instance is created on it.
  maps = (line_map_set *) calloc_or_die (1, sizeof (line_map_set));
  linemap_set_init (maps, BUILTINS_LOCATION);
  pfile = cpp_create_instance (CPP_LANG_EXT_C17, nullptr, maps, nullptr);
  // The hooks are installed only after the instance exists; current is set before any include can
  // report.
  pfile->hooks.diagnostic = record;
  current = this;
  source_open_observer = observe_open;
}

files_test::~files_test ()
{
  // The instance is destroyed before the line maps it was created on.
  cpp_destroy_instance (pfile);
  free_line_maps (maps);
  for (search_dir *d : owned_dirs)
    free (d);
  for (char *n : owned_names)
    free (n);
  // Cleared so that no later open or diagnostic is recorded into a destroyed fixture.
  source_open_observer = nullptr;
  current = nullptr;
  // Leaves the tree before removing it.
  if (chdir (saved_cwd.c_str ()) != 0)
    abort ();
  remove_tree (root);
}

std::string
files_test::write (const std::string &rel, const std::string &content)
{
  // Makes each parent prefix in turn. For "a/b/c.h" it makes "a", then "a/b". The mkdir results
  // are not checked, so directories that already exist do not stop the write.
  for (size_t slash = rel.find ('/'); slash != std::string::npos;
       slash = rel.find ('/', slash + 1))
    mkdir (abs (rel.substr (0, slash)).c_str (), 0777);
  // "wb" truncates an existing file and writes the bytes unchanged, including any byte-order mark.
  FILE *f = fopen (abs (rel).c_str (), "wb");
  if (!f)
    abort ();
  fwrite (content.data (), 1, content.size (), f);
  fclose (f);
  return rel;
}

void
files_test::make_dir (const std::string &rel)
{
  for (size_t slash = rel.find ('/'); slash != std::string::npos;
       slash = rel.find ('/', slash + 1))
    mkdir (abs (rel.substr (0, slash)).c_str (), 0777);
  // Unlike write, it also makes the last component itself.
  mkdir (abs (rel).c_str (), 0777);
}

search_dir *
files_test::dir (const std::string &name, unsigned sysp)
{
  // Zero-filled, so next and every field not set here start null or zero. The name is copied so
  // the caller's string may go away. Both allocations are freed in the destructor.
  search_dir *d = (search_dir *) calloc_or_die (1, sizeof (search_dir));
  char *copy = strdup_or_die (name.c_str ());
  owned_names.push_back (copy);
  d->name = copy;
  d->sysp = (unsigned char) sysp;
  owned_dirs.push_back (d);
  return d;
}

void
files_test::set_chains (const std::vector<search_dir *> &quote_only,
                        const std::vector<search_dir *> &angle,
                        bool skip_source_dir)
{
  // Links the quote-only dirs and then the angle dirs into one list. The quote chain starts at the
  // first of all of them and the angle chain at the first angle dir. For example, ({q}, {i, s})
  // links q→i→s→null, with the quote head at q and the angle head at i. An empty side gives a null
  // head.
  std::vector<search_dir *> all (quote_only);
  all.insert (all.end (), angle.begin (), angle.end ());
  for (size_t i = 0; i < all.size (); i++)
    all[i]->next = i + 1 < all.size () ? all[i + 1] : nullptr;
  set_include_chains (pfile, all.empty () ? nullptr : all[0],
                      angle.empty () ? nullptr : angle[0], skip_source_dir);
}

const char *
files_test::read_main (const char *name)
{
  return cpp_read_main_source (pfile, name, false);
}

bool
files_test::include (const char *name, bool angle, include_kind kind)
{
  // Before the main file is read there are no ordinary maps, so location 0 is passed instead.
  location_t line = maps->ordinary_maps.used ? read_directive_line (maps) : 0;
  return stack_include_file (pfile, name, angle, kind, line);
}

void
files_test::pop ()
{
  pop_input_buffer (pfile);
}

std::string
files_test::current_path () const
{
  if (!pfile->buffers || !pfile->buffers->file)
    return "";
  return pfile->buffers->file->path;
}

unsigned
files_test::depth () const
{
  unsigned n = 0;
  // Counts the buffers along the below links; the main file alone gives 1.
  for (input_buffer *b = pfile->buffers; b; b = b->below)
    n++;
  return n;
}

unsigned
files_test::opens_of (const std::string &path) const
{
  unsigned n = 0;
  for (const std::string &p : opened)
    if (p == path)
      n++;
  return n;
}

std::vector<std::string>
files_test::messages () const
{
  // Each message's level value indexes this table directly, so the entries must stay in the order
  // of cpp_diag_level's values.
  static const char *const levels[]
    = {"warning", "warning", "pedwarn", "error", "ice", "note", "fatal"};
  std::vector<std::string> out;
  for (const recorded_message &m : diagnostics)
    out.push_back (std::string (levels[m.level]) + ": " + m.text);
  return out;
}
