// Source files of the preprocessor library: the file entries and the
// instance's file tables, loading a file's contents, the report of a file
// that cannot be opened, the accessors, and a main file taken as a header.

#include "internal.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/generic-hash-table.h"
#include "utility/md5.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// File entries and hash entries.

file_entry *
make_file_entry (search_dir *dir, const char *name)
{
  // Zero-filled, so every flag, count, link and contents pointer starts cleared; fd is then set to
  // -1, the value load_file_contents tests to decide that the file must be opened.
  file_entry *file = (file_entry *) calloc_or_die (1, sizeof (file_entry));
  file->name = strdup_or_die (name);
  file->dir = dir;
  file->fd = -1;
  return file;
}

// Frees the entry with everything it owns; path is freed on its own only when it is a different
// string from name, so a path sharing name's storage is not freed twice.
void
free_file_entry (file_entry *file)
{
  // Only a descriptor still open is closed; -1 marks none.
  if (file->fd > 0)
    close (file->fd);
  free (const_cast<unsigned char *> (file->contents_block));
  if (file->path != file->name)
    free (file->path);
  free (file->name);
  free (file->pch_path);
  free (file->dir_name);
  free (file);
}

// Hands out hash entries from blocks of FILE_HASH_ENTRIES_PER_BLOCK, allocating a new zeroed block
// chained to the old one through previous when there is no block yet or the current one is full.
// Entries are never freed one by one, only whole blocks in destroy_file_tables.
file_hash_entry *
new_file_hash_entry (cpp_instance *instance)
{
  file_hash_entry_pool *pool = instance->file_entry_pool;
  if (!pool || pool->count == FILE_HASH_ENTRIES_PER_BLOCK)
    {
      file_hash_entry_pool *block = (file_hash_entry_pool *) calloc_or_die (
        1, sizeof (file_hash_entry_pool));
      block->previous = pool;
      instance->file_entry_pool = pool = block;
    }
  return &pool->entries[pool->count++];
}

// Computes once and caches the directory part of the path, trailing slash included.
const char *
file_dir_name (file_entry *file)
{
  if (!file->dir_name)
    {
      const char *slash = strrchr (file->path, '/');
      // For "a/b/c.h" the last slash is at index 3, so len is 4 and the result is "a/b/"; a path
      // with no slash gives an empty string.
      size_t len = slash ? (size_t) (slash - file->path) + 1 : 0;
      file->dir_name = strndup_or_die (file->path, len);
    }
  return file->dir_name;
}

// Digests the converted contents once and caches the result in the entry, so the contents must be
// loaded when this is first called: it reads st_size bytes from contents.
const unsigned char *
file_contents_digest (file_entry *file)
{
  if (!file->digest_valid)
    {
      md5_digest_buffer (file->contents, (size_t) file->st.st_size,
                         file->digest);
      file->digest_valid = 1;
    }
  return file->digest;
}

// ---------------------------------------------------------------------------
// The tables.

namespace
{

static_assert (sizeof (file_hash_entry) == 32, "hash entries are 32 bytes");
static_assert (sizeof (file_hash_entry_pool) == 4080,
               "pool blocks are 4080 bytes");

// An entry with a start_dir stands for a file, any other for a directory; both tables hash and
// compare entries by that name, with plain strings as keys.
const char *
hash_entry_name (const void *entry)
{
  const file_hash_entry *e = static_cast<const file_hash_entry *> (entry);
  return e->start_dir ? e->u.file->name : e->u.dir->name;
}

hashval_t
hash_entry_hash (const void *entry)
{
  return string_hash (hash_entry_name (entry));
}

int
hash_entry_equal (const void *entry, const void *key)
{
  return strcmp (hash_entry_name (entry), static_cast<const char *> (key)) == 0;
}

// Frees the directory records lookup_search_dir made.
int
free_directory_records (void **slot, void *)
{
  // Walks the chain held in the slot, freeing the search_dir record each entry points to.
  for (file_hash_entry *e = static_cast<file_hash_entry *> (*slot); e;
       e = e->next)
    free (e->u.dir);
  return 1;
}

} // namespace

// Creates the four tables, each starting with 127 slots, and the text obstack, and empties the
// pool and both file lists; clear_file_cache calls this again right after destroy_file_tables.
void
init_file_tables (cpp_instance *instance)
{
  instance->file_table = generic_hash_table::create (127, hash_entry_hash,
                                                     hash_entry_equal, nullptr);
  instance->dir_table = generic_hash_table::create (127, hash_entry_hash,
                                                    hash_entry_equal, nullptr);
  instance->missing_paths
    = generic_hash_table::create (127, string_hash, string_equal, nullptr);
  instance->resolved_dirs
    = generic_hash_table::create (127, string_hash, string_equal, nullptr);
  // Holds the text of the missing paths, of the resolved directories and
  // of the remap maps.
  obstack_setup (&instance->missing_paths_text, 0, 0, malloc_or_die, free);
  instance->file_entry_pool = nullptr;
  instance->file_list = nullptr;
  instance->once_only_list = nullptr;
}

void
destroy_file_tables (cpp_instance *instance)
{
  // The table pointers are nulled below, so a second call does nothing.
  if (!instance->file_table)
    return;
  generic_hash_table::destroy (instance->file_table);
  // The directory records are reached only through dir_table, so they must be freed before that
  // table is destroyed.
  generic_hash_table::for_each_entry_noresize (instance->dir_table,
                                               free_directory_records, nullptr);
  generic_hash_table::destroy (instance->dir_table);
  generic_hash_table::destroy (instance->missing_paths);
  generic_hash_table::destroy (instance->resolved_dirs);
  obstack_release_to (&instance->missing_paths_text, nullptr);
  instance->file_table = instance->dir_table = instance->missing_paths
    = instance->resolved_dirs = nullptr;

  // The remap maps of the client's directories lived on the text obstack.
  for (search_dir *dir = instance->quote_chain; dir; dir = dir->next)
    dir->name_map = nullptr;

  // Follows previous from the newest block to the oldest; the hash entries in them go with the
  // blocks.
  for (file_hash_entry_pool *pool = instance->file_entry_pool; pool;)
    {
      file_hash_entry_pool *previous = pool->previous;
      free (pool);
      pool = previous;
    }
  instance->file_entry_pool = nullptr;

  for (file_entry *file = instance->file_list; file;)
    {
      // Read before the entry is freed.
      file_entry *next = file->next_file;
      free_file_entry (file);
      file = next;
    }
  instance->file_list = nullptr;
  instance->once_only_list = nullptr;
  instance->main_file = nullptr;
}

void
clear_file_cache (cpp_instance *instance)
{
  // No stacked buffer may still refer to a file entry, since all entries are freed next.
  for (input_buffer *buffer = instance->buffers; buffer; buffer = buffer->below)
    tovra_check (!buffer->file);
  destroy_file_tables (instance);
  init_file_tables (instance);
}

// ---------------------------------------------------------------------------
// Loading and reporting.

bool
load_file_contents (cpp_instance *instance, file_entry *file,
                    location_t location)
{
  // Contents already loaded are reused; a file marked dont_read or holding an error is never tried
  // again.
  if (file->contents_valid)
    return true;
  if (file->dont_read || file->err_no)
    return false;
  // A file whose descriptor was closed is opened again here; failing that, the error stored in the
  // entry is reported.
  if (file->fd == -1 && !open_source_file (instance, file))
    {
      report_file_open_error (instance, file, 0, location);
      return false;
    }
  bool ok = read_file_contents (instance, file, location,
                                instance->settings.input_charset_name);
  // The descriptor is closed after every read, successful or not, and dont_read keeps a failed
  // file from being read again.
  close (file->fd);
  file->fd = -1;
  file->dont_read = !ok;
  return ok;
}

void
report_file_open_error (cpp_instance *instance, file_entry *file, int angle,
                        location_t location)
{
  const cpp_settings &s = instance->settings;
  int sysp = 0;
  if (instance->line_maps->highest_line_start > 1 && instance->buffers)
    sysp = instance->buffers->sysp;
  // The dependency style must exceed 1 for an angle or system include, 0 otherwise: style 1 wants
  // a quoted include from a user file (1 > 0) but not an angle one (1 > 1).
  bool dependency_wanted = s.deps_style > ((angle || sysp) ? 1 : 0);
  const char *shown = file->path ? file->path : file->name;

  // The report takes its message from errno, so the entry's error is put there first.
  errno = file->err_no;
  if (dependency_wanted && s.deps_missing_files && file->err_no == ENOENT)
    {
      // missing_dep_added keeps a missing file from entering the dependencies twice.
      if (!file->missing_dep_added)
        deps_add_dep (dependency_record_of (instance), file->name);
      file->missing_dep_added = 1;
      if (s.deps_need_output)
        cpp_report_errno_filename (instance, CPP_DIAG_FATAL, shown, location);
    }
  else if (s.deps_style && !dependency_wanted && !s.deps_need_output)
    cpp_report_errno_filename (instance, CPP_DIAG_WARNING, shown, location);
  else
    cpp_report_errno_filename (instance, CPP_DIAG_FATAL, shown, location);
}

// ---------------------------------------------------------------------------
// Accessors.

file_entry *
current_file_of (cpp_instance *instance)
{
  // The innermost buffer tied to a file wins; main_file is the answer when no buffer has one.
  for (input_buffer *buffer = instance->buffers; buffer; buffer = buffer->below)
    if (buffer->file)
      return buffer->file;
  return instance->main_file;
}

const char *
file_name_of (const file_entry *file)
{
  return file->name;
}

const char *
file_path_of (const file_entry *file)
{
  return file->path;
}

const struct stat *
file_stat_of (const file_entry *file)
{
  return &file->st;
}

search_dir *
file_dir_of (const file_entry *file)
{
  return file->dir;
}

input_buffer *
current_buffer_of (cpp_instance *instance)
{
  return instance->buffers;
}

file_entry *
buffer_file_of (const input_buffer *buffer)
{
  return buffer->file;
}

input_buffer *
previous_buffer_of (const input_buffer *buffer)
{
  return buffer->below;
}

// ---------------------------------------------------------------------------
// A main file compiled as a header.

bool
cpp_retrofit_as_include (cpp_instance *instance)
{
  // The main file's buffer must be the only one stacked.
  if (!instance->buffers || instance->buffers->below)
    assertion_failed (__FILE__, __LINE__, "cpp_retrofit_as_include");
  file_entry *file = instance->main_file;
  if (file && file->name[0])
    {
      size_t name_len = strlen (file->name);
      // Takes the first quote-chain directory whose name is a prefix of the main file's name
      // followed by '/': with dir "inc" (len 3) and name "inc/h.h", name[3] is '/', so the file's
      // dir becomes that entry.
      for (search_dir *dir = instance->quote_chain; dir; dir = dir->next)
        if (dir->len < name_len && file->name[dir->len] == '/'
            && strncmp (file->name, dir->name, dir->len) == 0)
          {
            file->dir = dir;
            if (dir->sysp)
              set_system_header_level (instance, 1, 0);
            break;
          }
    }
  // Starts include-guard tracking as stack_source_file does for a pushed file, so pop_file_buffer
  // can record the main file's guard macro.
  instance->guard_macro = nullptr;
  instance->guard_valid = true;
  return true;
}
