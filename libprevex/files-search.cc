// Include search of the preprocessor library: where a search starts, the
// walk along the search chain with remap files and precompiled headers,
// the caches of lookup results and of paths known to be missing, the
// directory records, and the queries built on lookups (has-include, files
// included before, header units, modification times).

#include "internal.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/generic-hash-table.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The start directory of the lookups of line markers: the files they name
// are only recorded, never searched for or read, and must not share cache
// entries with real lookups.
search_dir fake_search_dir = {nullptr, "", 0, 0, false, nullptr, nullptr, 0, 0};

const char REMAP_FILE_NAME[] = "header.tovra";

// A NUL-terminated copy of the LEN bytes at TEXT on OB.
char *
obstack_copy_text (obstack *ob, const char *text, size_t len)
{
  obstack_append (ob, text, len);
  obstack_append_byte (ob, '\0');
  return (char *) obstack_finish_object (ob);
}
const char PCH_SUFFIX[] = ".zph";

// DIR's name, a '/' when it has none at its end, and NAME, on the heap.
// An empty directory name gives NAME alone.
char *
join_dir_and_name (const char *dir, const char *name)
{
  size_t dir_len = strlen (dir);
  size_t name_len = strlen (name);
  char *path = (char *) malloc_or_die (dir_len + name_len + 2);
  memcpy (path, dir, dir_len);
  if (dir_len && dir[dir_len - 1] != '/')
    path[dir_len++] = '/';
  memcpy (path + dir_len, name, name_len + 1);
  return path;
}

file_hash_entry *
cached_entries (cpp_instance *instance, const char *name, hashval_t hash)
{
  void **slot
    = generic_hash_table::slot_by_hash (instance->file_table, name, hash, 0);
  return slot ? static_cast<file_hash_entry *> (*slot) : nullptr;
}

file_hash_entry *
find_cached (file_hash_entry *entries, const search_dir *start_dir)
{
  for (file_hash_entry *e = entries; e; e = e->next)
    if (e->start_dir == start_dir)
      return e;
  return nullptr;
}

// ---- Remap files ----

bool
is_remap_space (int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v'
         || c == '\f' || c == '\0';
}

// Reads the remap file of DIR into its name map: pairs of a name and the
// path it stands for, on the instance's text obstack.  A directory
// without a remap file gets an empty map.
void
read_remap_file (cpp_instance *instance, search_dir *dir)
{
  obstack *ob = &instance->missing_paths_text;
  char *path = join_dir_and_name (dir->name, REMAP_FILE_NAME);
  char *contents = nullptr;
  size_t length = 0;

  // Like an include, the remap file is never waited for.
  int fd = source_open_override
             ? source_open_override (path)
             : open (path, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  free (path);
  struct stat st;
  if (fd >= 0 && fstat (fd, &st) == 0 && S_ISREG (st.st_mode))
    {
      size_t size = (size_t) st.st_size;
      contents = (char *) malloc_or_die (size + 1);
      while (length < size)
        {
          ssize_t count = read (fd, contents + length, size - length);
          if (count < 0 && errno == EINTR)
            continue;
          if (count <= 0)
            break;
          length += (size_t) count;
        }
      contents[length] = '\0';
    }
  if (fd >= 0)
    close (fd);

  const char **pairs = nullptr;
  size_t count = 0, room = 0;
  const char *p = contents, *end = contents + length;
  while (p && p < end)
    {
      // One line: a name, blanks or tabs, a target, anything.
      while (p < end && is_remap_space ((unsigned char) *p))
        p++;
      const char *name = p;
      while (p < end && !is_remap_space ((unsigned char) *p))
        p++;
      size_t name_len = (size_t) (p - name);
      while (p < end && (*p == ' ' || *p == '\t'))
        p++;
      const char *target = p;
      while (p < end && !is_remap_space ((unsigned char) *p))
        p++;
      size_t target_len = (size_t) (p - target);
      while (p < end && *p != '\n')
        p++;
      if (!name_len || !target_len)
        continue;

      if (count + 3 > room)
        {
          room = room ? room * 2 : 16;
          pairs = (const char **) realloc_or_die (pairs, room * sizeof *pairs);
        }
      pairs[count++] = obstack_copy_text (ob, name, name_len);
      if (target[0] != '/' && dir->name[0])
        {
          obstack_append_string (ob, dir->name);
          if (dir->name[strlen (dir->name) - 1] != '/')
            obstack_append_byte (ob, '/');
        }
      obstack_append (ob, target, target_len);
      obstack_append_byte (ob, '\0');
      pairs[count++] = (const char *) obstack_finish_object (ob);
    }
  free (contents);

  const char **map
    = (const char **) obstack_allocate (ob, (count + 1) * sizeof *map);
  if (count)
    memcpy (map, pairs, count * sizeof *map);
  map[count] = nullptr;
  free (pairs);
  dir->name_map = map;
}

// The directory record of the NAME_LEN bytes at NAME, copied to the text
// obstack when it is made.
search_dir *
lookup_search_dir_copy (cpp_instance *instance, const char *name,
                        size_t name_len, unsigned sysp)
{
  obstack *ob = &instance->missing_paths_text;
  char *copy = obstack_copy_text (ob, name, name_len);
  void **slot = generic_hash_table::slot_by_hash (instance->dir_table, copy,
                                                  string_hash (copy), 0);
  if (slot)
    {
      obstack_release_to (ob, copy);
      return static_cast<file_hash_entry *> (*slot)->u.dir;
    }
  return lookup_search_dir (instance, copy, sysp);
}

// The path a remap file gives for FILE in its directory, or null.  A name
// with directories is looked for, with its first directory removed, in the
// remap file of that directory, and so on.
char *
remapped_path (cpp_instance *instance, const file_entry *file)
{
  search_dir *dir = file->dir;
  const char *name = file->name;
  for (;;)
    {
      if (!dir->name_map)
        read_remap_file (instance, dir);
      for (size_t i = 0; dir->name_map[i]; i += 2)
        if (strcmp (dir->name_map[i], name) == 0)
          return strdup_or_die (dir->name_map[i + 1]);
      if (name[0] == '/')
        return nullptr;
      const char *slash = strchr (name, '/');
      if (!slash || slash == name)
        return nullptr;

      size_t dir_len = strlen (dir->name);
      size_t first_len = (size_t) (slash - name) + 1;
      char *sub = (char *) malloc_or_die (dir_len + first_len + 2);
      memcpy (sub, dir->name, dir_len);
      size_t len = dir_len;
      if (dir_len && dir->name[dir_len - 1] != '/')
        sub[len++] = '/';
      memcpy (sub + len, name, first_len);
      len += first_len;
      dir = lookup_search_dir_copy (instance, sub, len, dir->sysp);
      free (sub);
      name = slash + 1;
    }
}

// ---- Precompiled headers ----

// Offers CANDIDATE to the client's check; on success the file's
// descriptor is the candidate's.
bool
try_pch_candidate (cpp_instance *instance, file_entry *file,
                   const char *candidate)
{
  char *saved_path = file->path;
  file->path = const_cast<char *> (candidate);
  bool usable = false;
  if (open_source_file (instance, file))
    {
      usable = instance->hooks.check_pch (instance, candidate, file->fd) != 0;
      if (!usable)
        {
          close (file->fd);
          file->fd = -1;
        }
      if (instance->settings.trace_includes)
        {
          for (uint32_t i = 1; i < instance->line_maps->include_depth; i++)
            putc ('.', stderr);
          fprintf (stderr, "%c %s\n", usable ? '!' : 'x', candidate);
        }
    }
  file->path = saved_path;
  return usable;
}

// Looks for a usable precompiled header of the file at its path: the file
// path.zph, or any file in the directory path.zph.  Sets *INVALID when
// candidates existed and none was usable.
bool
probe_precompiled_header (cpp_instance *instance, file_entry *file,
                          bool *invalid)
{
  if (!file->name[0] || !instance->hooks.check_pch)
    return false;
  // Only headers included before any other file may be precompiled.
  for (file_entry *f = instance->file_list; f && f != instance->main_file;
       f = f->next_file)
    if (!f->implicit_preinclude)
      return false;

  char *pch_name
    = (char *) malloc_or_die (strlen (file->path) + sizeof PCH_SUFFIX);
  strcpy (pch_name, file->path);
  strcat (pch_name, PCH_SUFFIX);

  struct stat st;
  bool tried = false;
  char *usable = nullptr;
  if (stat (pch_name, &st) == 0)
    {
      if (S_ISDIR (st.st_mode))
        {
          if (DIR *d = opendir (pch_name))
            {
              while (struct dirent *ent = readdir (d))
                {
                  if (strcmp (ent->d_name, ".") == 0
                      || strcmp (ent->d_name, "..") == 0)
                    continue;
                  char *candidate = join_dir_and_name (pch_name, ent->d_name);
                  tried = true;
                  if (try_pch_candidate (instance, file, candidate))
                    {
                      usable = candidate;
                      break;
                    }
                  free (candidate);
                }
              closedir (d);
            }
        }
      else
        {
          tried = true;
          if (try_pch_candidate (instance, file, pch_name))
            usable = strdup_or_die (pch_name);
        }
    }
  free (pch_name);
  if (usable)
    {
      file->pch_path = usable;
      return true;
    }
  if (tried)
    *invalid = true;
  return false;
}

// ---- One directory ----

// The real path of PATH, an existing file that is no symbolic link, as
// resolved_path_dup gives it, from the real path of its directory, found
// once per directory: a last component that is a plain name only joins
// the directory's.
char *
real_path_dup (cpp_instance *instance, const char *path)
{
  const char *slash = strrchr (path, '/');
  if (!slash || slash == path || !slash[1] || strcmp (slash + 1, ".") == 0
      || strcmp (slash + 1, "..") == 0)
    return resolved_path_dup (path);

  obstack *ob = &instance->missing_paths_text;
  size_t dir_length = (size_t) (slash - path);
  char *dir = (char *) malloc_or_die (dir_length + 1);
  memcpy (dir, path, dir_length);
  dir[dir_length] = '\0';
  hashval_t hash = string_hash (dir);
  void **slot
    = generic_hash_table::slot_by_hash (instance->resolved_dirs, dir, hash, 0);
  const char *real_dir;
  if (slot)
    real_dir = (const char *) *slot + dir_length + 1;
  else
    {
      char buffer[PATH_MAX];
      if (!realpath (dir, buffer))
        {
          free (dir);
          return resolved_path_dup (path);
        }
      size_t real_length = strlen (buffer);
      obstack_append (ob, dir, dir_length + 1);
      obstack_append (ob, buffer, real_length + 1);
      char *entry = (char *) obstack_finish_object (ob);
      *generic_hash_table::slot_by_hash (instance->resolved_dirs, entry, hash,
                                         1)
        = entry;
      real_dir = entry + dir_length + 1;
    }
  free (dir);
  return join_dir_and_name (real_dir, slash + 1);
}

// Looks for FILE in FILE->dir.  True when the search ends here: the file
// (or its precompiled header) was opened, or it exists but cannot be
// opened (reported).
bool
find_file_in_dir (cpp_instance *instance, file_entry *file, bool *invalid_pch,
                  int angle, location_t location)
{
  const cpp_settings &s = instance->settings;
  search_dir *dir = file->dir;
  char *path = s.remap ? remapped_path (instance, file) : nullptr;
  if (!path)
    {
      if (dir->construct)
        {
          path = dir->construct (file->name, dir);
          if (!path)
            return false;
        }
      else
        path = join_dir_and_name (dir->name, file->name);
    }
  // A system header is known by its real path when that is shorter.  A
  // file that is not there keeps its name, and one the system says is not
  // there is not opened either (unless opening is done by other means than
  // the system's).
  bool absent = false;
  if (s.canonical_system_headers && dir->sysp)
    {
      // One query tells a file that is not there (ENOENT), one that is no
      // symbolic link (EINVAL) and a link apart.  A link is resolved whole,
      // and keeps its name if it leads nowhere.
      char ignored;
      bool link = readlink (path, &ignored, 1) >= 0;
      int error = link ? 0 : errno;
      if (link || error == EINVAL)
        {
          char *resolved
            = link ? resolved_path_dup (path) : real_path_dup (instance, path);
          if (strlen (resolved) < strlen (path))
            {
              free (path);
              path = resolved;
            }
          else
            free (resolved);
        }
      else
        absent = error == ENOENT && !source_open_override;
    }

  hashval_t hash = string_hash (path);
  if (generic_hash_table::slot_by_hash (instance->missing_paths, path, hash, 0))
    {
      free (path);
      file->err_no = ENOENT;
      return false;
    }

  file->path = path;
  if (probe_precompiled_header (instance, file, invalid_pch))
    return true;
  if (absent)
    file->err_no = ENOENT;
  else if (open_source_file (instance, file))
    return true;
  if (file->err_no != ENOENT)
    {
      report_file_open_error (instance, file, angle, location);
      return true;
    }

  obstack *ob = &instance->missing_paths_text;
  char *copy = obstack_copy_text (ob, path, strlen (path));
  void **slot
    = generic_hash_table::slot_by_hash (instance->missing_paths, copy, hash, 1);
  *slot = copy;
  free (path);
  file->path = file->name;
  return false;
}

void
add_cache_entry (cpp_instance *instance, const char *name, hashval_t hash,
                 search_dir *start_dir, file_entry *file)
{
  void **slot
    = generic_hash_table::slot_by_hash (instance->file_table, name, hash, 1);
  file_hash_entry *entry = new_file_hash_entry (instance);
  entry->next = static_cast<file_hash_entry *> (*slot);
  entry->start_dir = start_dir;
  entry->location = instance->line_maps->highest_location;
  entry->u.file = file;
  *slot = entry;
}

} // namespace

// ---------------------------------------------------------------------------
// Lookup.

bool
source_file_found (const file_entry *file)
{
  return file->err_no == 0;
}

file_entry *
find_source_file (cpp_instance *instance, const char *name,
                  search_dir *start_dir, int angle, lookup_kind kind,
                  location_t location)
{
  if (!start_dir)
    {
      cpp_report (instance, CPP_DIAG_ICE, "NULL directory in find_file");
      return nullptr;
    }

  hashval_t hash = string_hash (name);
  file_hash_entry *entries = cached_entries (instance, name, hash);
  if (file_hash_entry *e = find_cached (entries, start_dir))
    {
      // A missing file is reported at every inclusion (a has-include
      // query only deferred the report), though never searched for again.
      file_entry *file = e->u.file;
      if (kind == LOOKUP_NORMAL && file->err_no)
        {
          file->deferred_error = 0;
          report_file_open_error (instance, file, angle, location);
        }
      return file;
    }

  file_entry *file = make_file_entry (start_dir, name);
  file->path = file->name;
  if (kind == LOOKUP_PREINCLUDE)
    file->implicit_preinclude = 1;
  else if (instance->buffers && instance->buffers->file)
    file->implicit_preinclude = instance->buffers->file->implicit_preinclude;

  search_dir *reused_at = nullptr;
  bool passed_angle = false, passed_quote = false;
  if (kind == LOOKUP_FAKE)
    file->dont_read = 1;
  else
    {
      bool invalid_pch = false;
      for (;;)
        {
          if (find_file_in_dir (instance, file, &invalid_pch, angle, location))
            break;
          file->dir = file->dir->next;
          if (!file->dir)
            {
              if (instance->hooks.on_missing_header)
                {
                  search_dir *dir = nullptr;
                  const char *path
                    = instance->hooks.on_missing_header (instance, name, &dir);
                  if (path)
                    {
                      file->path = strdup_or_die (path);
                      file->dir = dir;
                      if (open_source_file (instance, file))
                        {
                          // What the client found may depend on more than
                          // the name and the start, so it is not cached.
                          file->next_file = instance->file_list;
                          instance->file_list = file;
                          return file;
                        }
                      free (file->path);
                      file->path = file->name;
                      file->dir = nullptr;
                    }
                }
              file->err_no = ENOENT;
              if (invalid_pch)
                {
                  cpp_report (
                    instance, CPP_DIAG_ERROR,
                    "one or more PCH files were found, but they were invalid");
                  if (!instance->settings.warn_invalid_pch)
                    cpp_report (instance, CPP_DIAG_NOTE,
                                "use -Winvalid-pch for more information");
                }
              if (kind == LOOKUP_PREINCLUDE)
                {
                  free_file_entry (file);
                  return nullptr;
                }
              if (kind == LOOKUP_HAS_INCLUDE)
                file->deferred_error = 1;
              else
                report_file_open_error (instance, file, angle, location);
              break;
            }

          // A search that reaches the head of a chain can take what a
          // search starting there found.
          if (file->dir == instance->angle_chain)
            passed_angle = true;
          else if (file->dir == instance->quote_chain)
            passed_quote = true;
          else
            continue;
          if (file_hash_entry *e = find_cached (entries, file->dir))
            {
              reused_at = file->dir;
              free_file_entry (file);
              file = e->u.file;
              break;
            }
        }
    }

  if (!reused_at)
    {
      file->next_file = instance->file_list;
      instance->file_list = file;
    }

  add_cache_entry (instance, name, hash, start_dir, file);
  if (passed_angle && instance->angle_chain != start_dir
      && reused_at != instance->angle_chain)
    add_cache_entry (instance, name, hash, instance->angle_chain, file);
  if (passed_quote && instance->quote_chain != start_dir
      && reused_at != instance->quote_chain)
    add_cache_entry (instance, name, hash, instance->quote_chain, file);
  return file;
}

file_entry *
fake_include_file (cpp_instance *instance, const char *name)
{
  return find_source_file (instance, name, &fake_search_dir, 0, LOOKUP_FAKE, 0);
}

// ---------------------------------------------------------------------------
// Directories and the start of a search.

search_dir *
lookup_search_dir (cpp_instance *instance, const char *name, unsigned sysp)
{
  void **slot = generic_hash_table::slot_by_hash (instance->dir_table, name,
                                                  string_hash (name), 1);
  if (*slot)
    return static_cast<file_hash_entry *> (*slot)->u.dir;

  search_dir *dir = (search_dir *) calloc_or_die (1, sizeof (search_dir));
  dir->next = instance->quote_chain;
  dir->name = name;
  dir->len = (uint32_t) strlen (name);
  dir->sysp = (unsigned char) sysp;

  file_hash_entry *entry = new_file_hash_entry (instance);
  entry->next = nullptr;
  entry->start_dir = nullptr;
  entry->location = instance->line_maps->highest_location;
  entry->u.dir = dir;
  *slot = entry;
  return dir;
}

void
set_include_chains (cpp_instance *instance, search_dir *quote,
                    search_dir *angle, bool skip_source_dir)
{
  instance->quote_chain = quote;
  instance->angle_chain = quote;
  instance->skip_source_dir_for_quotes = skip_source_dir;
  for (search_dir *dir = quote; dir; dir = dir->next)
    {
      dir->name_map = nullptr;
      dir->len = (uint32_t) strlen (dir->name);
      if (dir == angle)
        instance->angle_chain = angle;
    }
  // Without an angle chain angle includes have nowhere to search (not
  // even the quote-only directories).
  if (!angle)
    instance->angle_chain = nullptr;
}

search_dir *
include_search_start (cpp_instance *instance, const char *name, int angle,
                      include_kind kind, bool quiet)
{
  search_dir *dir = nullptr;
  file_entry *file = current_file_of (instance);
  bool next_found = false;

  if (name[0] == '/')
    return &instance->absolute_dir;
  if (kind == INCLUDE_NEXT && file && file->dir
      && file->dir != &instance->absolute_dir)
    {
      dir = file->dir->next;
      next_found = true;
    }
  if (!next_found)
    {
      if (angle)
        dir = instance->angle_chain;
      else if (kind == INCLUDE_COMMAND_LINE)
        return lookup_search_dir (instance, "./", 0);
      else if (instance->skip_source_dir_for_quotes)
        dir = instance->quote_chain;
      else
        {
          // The including file's own directory; a text buffer with no
          // file below it searches the working directory.
          unsigned sysp = instance->buffers ? instance->buffers->sysp : 0;
          return lookup_search_dir (instance, file ? file_dir_name (file) : "",
                                    sysp);
        }
    }
  if (!dir && !quiet)
    cpp_report (instance, CPP_DIAG_ERROR,
                "no include path in which to search for %s", name);
  return dir;
}

// ---------------------------------------------------------------------------
// Queries.

bool
header_exists_p (cpp_instance *instance, const char *name, int angle,
                 include_kind kind)
{
  search_dir *dir = include_search_start (instance, name, angle, kind, true);
  if (!dir)
    return false;
  file_entry *file
    = find_source_file (instance, name, dir, angle, LOOKUP_HAS_INCLUDE, 0);
  if (!file)
    return false;
  // A header that is only asked about keeps no descriptor open; reading
  // it later opens it again.
  if (file->fd > 0 && file->path[0] && !file->pch_path)
    {
      close (file->fd);
      file->fd = -1;
    }
  return file->err_no != ENOENT;
}

bool
file_included_p (cpp_instance *instance, const char *name)
{
  for (file_hash_entry *e = cached_entries (instance, name, string_hash (name));
       e; e = e->next)
    if (e->u.file->err_no == 0)
      return true;
  return false;
}

bool
file_included_before_p (cpp_instance *instance, const char *name,
                        location_t location)
{
  if (IS_ADHOC_LOC (location))
    location = get_location_from_adhoc_loc (instance->line_maps, location);
  for (file_hash_entry *e = cached_entries (instance, name, string_hash (name));
       e; e = e->next)
    if (e->u.file->err_no == 0 && e->location <= location)
      return true;
  return false;
}

const char *
find_header_unit (cpp_instance *instance, const char *name, bool angle,
                  location_t location)
{
  search_dir *dir
    = include_search_start (instance, name, angle, INCLUDE_PLAIN, false);
  if (!dir)
    return nullptr;
  file_entry *file
    = find_source_file (instance, name, dir, angle, LOOKUP_NORMAL, location);
  if (!file || file->err_no)
    return nullptr;
  if (file->fd >= 0 && file->path[0])
    {
      close (file->fd);
      file->fd = -1;
    }
  file->header_unit = 1;
  mark_file_once_only (instance, file);
  return file->path;
}

const char *
probe_header_unit_path (cpp_instance *instance, const char *name, bool angle,
                        location_t)
{
  search_dir *dir
    = include_search_start (instance, name, angle, INCLUDE_PLAIN, true);
  if (!dir)
    return nullptr;
  file_entry *file
    = find_source_file (instance, name, dir, angle, LOOKUP_HAS_INCLUDE, 0);
  return file && file->err_no == 0 ? file->path : nullptr;
}

int
compare_include_mtime (cpp_instance *instance, const char *name, int angle)
{
  search_dir *dir
    = include_search_start (instance, name, angle, INCLUDE_PLAIN, false);
  if (!dir)
    return -1;
  // A missing file is the caller's warning, not a failed include.
  file_entry *file
    = find_source_file (instance, name, dir, angle, LOOKUP_HAS_INCLUDE, 0);
  if (!file || file->err_no)
    return -1;
  if (file->fd > 0 && file->path[0] && !file->pch_path)
    {
      close (file->fd);
      file->fd = -1;
    }
  file_entry *current = current_file_of (instance);
  if (!current)
    return 0;
  return file->st.st_mtime > current->st.st_mtime ? 1 : 0;
}
