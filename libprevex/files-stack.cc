// Stacking source files as input buffers: the refusal of files read once
// already (once-only files, include guards, identical contents, files
// recorded by a precompiled header), translated header units, dependency
// recording and the file change that enters a file; the saved file
// entries of precompiled headers; the include-guard report.

#include "internal.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/generic-hash-table.h"
#include "utility/md5.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// ---- Saved file entries ----

// One file read by the run that wrote a precompiled header (32 bytes,
// compared and sorted as bytes).
struct saved_file_entry
{
  uint64_t size;            // converted length
  unsigned char digest[16]; // MD5 of the converted contents
  uint8_t once_only;
  uint8_t padding[7];
};
static_assert (sizeof (saved_file_entry) == 32, "saved entries are 32 bytes");

struct saved_file_header
{
  uint64_t count;
  uint64_t flags; // bit 0: some entry is once-only
};
const uint64_t SAVED_ANY_ONCE_ONLY = 1;

// The entries read back, kept for the whole process.
saved_file_entry *saved_entries;
size_t saved_count;
bool saved_any_once_only;

int
compare_saved_entries (const void *a, const void *b)
{
  return memcmp (a, b, sizeof (saved_file_entry));
}

// The size and digest of the first 24 bytes decide whether a saved entry
// stands for the same contents.
const size_t SAVED_KEY_BYTES = offsetof (saved_file_entry, once_only);

// Whether a saved entry has FILE's size and digest (and is once-only, with
// ONCE_ONLY_ONLY).
bool
saved_entry_matches (file_entry *file, bool once_only_only)
{
  saved_file_entry key;
  memset (&key, 0, sizeof key);
  key.size = (uint64_t) file->st.st_size;
  memcpy (key.digest, file_contents_digest (file), sizeof key.digest);

  size_t low = 0, high = saved_count;
  while (low < high)
    {
      size_t middle = low + (high - low) / 2;
      if (memcmp (&saved_entries[middle], &key, SAVED_KEY_BYTES) < 0)
        low = middle + 1;
      else
        high = middle;
    }
  for (size_t i = low;
       i < saved_count
       && memcmp (&saved_entries[i], &key, SAVED_KEY_BYTES) == 0;
       i++)
    if (!once_only_only || saved_entries[i].once_only)
      return true;
  return false;
}

// ---- Files read once already ----

// Closes the descriptor of a file that is refused before it is read; the
// file is opened again if it is ever read.
void
close_refused_file (file_entry *file)
{
  if (file->fd > 0 && file->path[0] && !file->pch_path)
    {
      close (file->fd);
      file->fd = -1;
    }
}

// Whether REF holds the same bytes as FILE (whose contents are valid).
// A file that is stacked has no valid contents of its own, so a fresh
// copy of it is read.
bool
same_contents (cpp_instance *instance, file_entry *ref, file_entry *file,
               location_t location)
{
  file_entry copy;
  bool fresh = ref->contents_block && !ref->contents_valid;
  if (fresh)
    {
      memset (&copy, 0, sizeof copy);
      copy.name = ref->name;
      copy.path = ref->path;
      copy.dir = ref->dir;
      copy.fd = -1;
      ref = &copy;
    }
  bool same
    = load_file_contents (instance, ref, location)
      && ref->st.st_size == file->st.st_size
      && memcmp (ref->contents, file->contents, (size_t) file->st.st_size) == 0;
  if (fresh)
    free (const_cast<unsigned char *> (copy.contents_block));
  return same;
}

// Whether FILE was read before under another name: a file with the same
// contents, size and modification time that is once-only (or, for
// IMPORT, any such file).  Only IMPORT needs the whole file list; the
// once-only entries have a list of their own, in the same order.
bool
read_under_other_name (cpp_instance *instance, file_entry *file, bool import,
                       location_t location)
{
  for (file_entry *f = import ? instance->file_list : instance->once_only_list;
       f; f = import ? f->next_file : f->next_once_only)
    {
      if (f == file || f->err_no || !(import || f->once_only))
        continue;
      if (f->st.st_mtime != file->st.st_mtime
          || f->st.st_size != file->st.st_size)
        continue;
      if (same_contents (instance, f, file, location))
        return true;
    }
  return false;
}

// Pushes the text of a translated header unit: the text, then two empty
// lines, both already preprocessed.
void
push_translated_text (cpp_instance *instance, char *text)
{
  static const unsigned char two_lines[2 + 1 + 16] = "\n\n\n";
  push_input_buffer (instance, two_lines, 2, true);

  // The lexer wants a newline after the text and 16 readable bytes beyond.
  size_t length = strlen (text);
  unsigned char *block = (unsigned char *) calloc_or_die (1, length + 1 + 16);
  memcpy (block, text, length);
  block[length] = '\n';
  free (text);
  input_buffer *buffer = push_input_buffer (instance, block, length, true);
  buffer->owned_block = block;
}

bool
is_directive_kind (include_kind kind)
{
  return kind == INCLUDE_PLAIN || kind == INCLUDE_NEXT
         || kind == INCLUDE_IMPORT;
}

struct guard_candidates
{
  cpp_instance *instance;
  std::vector<std::string> paths;
};

int
collect_guard_candidate (void **slot, void *data)
{
  guard_candidates *candidates = static_cast<guard_candidates *> (data);
  // The newest lookup of each name.
  const file_entry *file = static_cast<file_hash_entry *> (*slot)->u.file;
  if (!file->once_only && !file->guard_macro && file->stack_count == 1
      && file != candidates->instance->main_file)
    candidates->paths.push_back (file->path);
  return 1;
}

// Whether FILE was once nested too deep, under its name or another: a
// header including itself as "./h.h" is found under a longer name at each
// level, a new entry each time, yet the same file (device and inode).
bool
nested_too_deep_before (const cpp_instance *instance, const file_entry *file)
{
  if (file->nested_too_deep)
    return true;
  if (!instance->nested_too_deep_seen || file->err_no || file->st.st_ino == 0)
    return false;
  for (const file_entry *f = instance->file_list; f; f = f->next_file)
    if (f->nested_too_deep && f->st.st_dev == file->st.st_dev
        && f->st.st_ino == file->st.st_ino)
      return true;
  return false;
}

} // namespace

// ---------------------------------------------------------------------------
// Stacking.

void
mark_file_once_only (cpp_instance *instance, file_entry *file)
{
  instance->once_only_seen = true;
  if (file->once_only)
    return;
  file->once_only = 1;
  // Entries only ever join file_list at its head: the once-only entry
  // before FILE in that list is the last one met on the way to it.
  file_entry *before = nullptr;
  file_entry *f = instance->file_list;
  for (; f && f != file; f = f->next_file)
    if (f->once_only)
      before = f;
  if (!f)
    return; // not an entry of the list: never looked at as another name
  file_entry **link
    = before ? &before->next_once_only : &instance->once_only_list;
  file->next_once_only = *link;
  *link = file;
}

bool
stack_source_file (cpp_instance *instance, file_entry *file, include_kind kind,
                   location_t location)
{
  cpp_settings &s = instance->settings;

  // Files that are known to add nothing.
  // A file once nested too deep is not entered again: a header including
  // itself twice would otherwise repeat the depth error for every path of
  // a tree exponential in the depth limit.
  bool refused = file->once_only || nested_too_deep_before (instance, file);
  if (!refused && kind == INCLUDE_IMPORT)
    {
      mark_file_once_only (instance, file);
      refused = file->stack_count != 0;
    }
  if (!refused && file->guard_macro && ident_is_macro (file->guard_macro))
    refused = true;
  if (refused)
    {
      close_refused_file (file);
      return false;
    }

  // A usable precompiled header replaces the file.
  if (file->pch_path)
    {
      if (instance->hooks.read_pch)
        {
          instance->hooks.read_pch (instance, file->pch_path, file->fd,
                                    file->path);
          file->fd = -1;
          free (file->pch_path);
          file->pch_path = nullptr;
          return false;
        }
      // Nobody to read it: read the header itself.
      close (file->fd);
      file->fd = -1;
      free (file->pch_path);
      file->pch_path = nullptr;
    }

  unsigned sysp = 0;
  bool translated = false;
  if (file->header_unit == 0 && kind != INCLUDE_NEXT && kind != INCLUDE_MAIN
      && kind != INCLUDE_MAIN_INJECT && instance->hooks.translate_include)
    {
      if (char *text = instance->hooks.translate_include (
            instance, instance->line_maps, location, file->path))
        {
          push_translated_text (instance, text);
          file->header_unit = 1;
          mark_file_once_only (instance, file);
          translated = true;
        }
    }

  if (!translated)
    {
      file->header_unit = -1;
      if (!load_file_contents (instance, file, location))
        return false;

      // Contents a precompiled header recorded as read already.
      if (saved_entries)
        {
          if (kind == INCLUDE_IMPORT)
            {
              if (saved_entry_matches (file, false))
                return false;
            }
          else if (saved_any_once_only && saved_entry_matches (file, true))
            {
              mark_file_once_only (instance, file);
              return false;
            }
        }
      if (instance->once_only_seen
          && read_under_other_name (instance, file, kind == INCLUDE_IMPORT,
                                    location))
        return false;

      unsigned buffer_sysp = instance->buffers ? instance->buffers->sysp : 0;
      unsigned dir_sysp = file->dir ? file->dir->sysp : 0;
      sysp = std::max (buffer_sysp, dir_sysp);

      if (s.deps_style > (sysp != 0 ? 1 : 0) && !file->stack_count
          && file->path[0]
          && !(file == instance->main_file && s.deps_ignore_main_file))
        deps_add_dep (dependency_record_of (instance), file->path);

      if (file->stack_count < 0xffff)
        file->stack_count++;
      file->contents_valid = 0;
      input_buffer *buffer = push_input_buffer (
        instance, file->contents, (size_t) file->st.st_size,
        s.preprocessed && !s.directives_only);
      buffer->file = file;
      buffer->sysp = (unsigned char) sysp;
      buffer->owned_block = file->contents_block;

      instance->guard_macro = nullptr;
      instance->guard_valid = true;
    }

  // The line of the directive is complete: the file's first line takes
  // the next location rather than the line after the directive.
  line_map_set *set = instance->line_maps;
  if (is_directive_kind (kind) && set->highest_location != 0x6fffffff
      && set->ordinary_maps.used
      && set->highest_location
           > LINEMAPS_LAST_ORDINARY_MAP (set)->start_location)
    {
      set->highest_location--;
      if (translated && set->ordinary_maps.used)
        {
          const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (set);
          linenum_type line = SOURCE_LINE (map, set->highest_line_start);
          if (line > 1)
            linemap_line_start (set, line - 1, 0);
        }
    }
  if (!translated)
    {
      _cpp_do_file_change (instance, LC_ENTER, file->path,
                           kind == INCLUDE_MAIN_INJECT ? 0 : 1, sysp);
      // In traditional mode the directive's line was scanned whole before
      // the directive ran, so the line map has moved on to the next line:
      // the file is included from the directive itself.  (Its includer's
      // map still ends where the next line begins, the line returned to.)
      ordinary_line_map *map
        = set->ordinary_maps.used ? LINEMAPS_LAST_ORDINARY_MAP (set) : nullptr;
      if (s.traditional && instance->lex.directive_mode && map
          && map->reason == LC_ENTER && instance->directive_location
          && instance->directive_location < map->included_from_loc)
        map->included_from_loc = instance->directive_location;
    }
  return true;
}

bool
stack_include_file (cpp_instance *instance, const char *name, int angle,
                    include_kind kind, location_t location)
{
  search_dir *dir = include_search_start (instance, name, angle, kind, false);
  if (!dir)
    return false;

  lookup_kind lookup = LOOKUP_NORMAL;
  if (kind == INCLUDE_COMMAND_LINE)
    {
      // The tokens of the file are not to be placed after the last token.
      if (instance->next_token_slot != instance->current_run->base)
        instance->next_token_slot[-1].location = 0;
    }
  else if (kind == INCLUDE_DEFAULT)
    lookup = LOOKUP_PREINCLUDE;

  file_entry *file
    = find_source_file (instance, name, dir, angle, lookup, location);
  if (!file)
    return false;
  return stack_source_file (instance, file, kind, location);
}

void
refuse_file_nested_too_deep (cpp_instance *instance, const char *name,
                             int angle, include_kind kind)
{
  search_dir *dir = include_search_start (instance, name, angle, kind, true);
  if (!dir)
    return;
  file_entry *file
    = find_source_file (instance, name, dir, angle, LOOKUP_HAS_INCLUDE, 0);
  if (!file || !source_file_found (file))
    return;
  file->nested_too_deep = 1;
  instance->nested_too_deep_seen = true;
  close_refused_file (file);
}

bool
push_command_line_include (cpp_instance *instance, const char *name)
{
  return stack_include_file (instance, name, 0, INCLUDE_COMMAND_LINE,
                             instance->line_maps->highest_line_start);
}

bool
push_command_line_macros (cpp_instance *instance, const char *name)
{
  if (!push_command_line_include (instance, name))
    return false;
  instance->buffers->stop_at_end = 1;
  return true;
}

bool
push_default_include (cpp_instance *instance, const char *name)
{
  return stack_include_file (instance, name, 1, INCLUDE_DEFAULT,
                             instance->line_maps->highest_line_start);
}

void
pop_file_buffer (cpp_instance *instance, file_entry *file,
                 const unsigned char *to_free)
{
  // A file whose text was wrapped in one #ifndef ... #endif group keeps
  // the macro that guarded it.
  if (instance->guard_valid && !file->guard_macro)
    file->guard_macro = instance->guard_macro;
  instance->guard_valid = false;

  free (const_cast<unsigned char *> (to_free));
  if (to_free == file->contents_block)
    {
      file->contents_block = nullptr;
      file->contents = nullptr;
      file->contents_valid = 0;
    }
}

void
set_system_header_level (cpp_instance *instance, int system, int c_linkage)
{
  line_map_set *set = instance->line_maps;
  if (!instance->buffers || !set->ordinary_maps.used)
    return;
  unsigned sysp = system ? (c_linkage ? 2 : 1) : 0;
  instance->buffers->sysp = (unsigned char) sysp;
  const ordinary_line_map *map = LINEMAPS_LAST_ORDINARY_MAP (set);
  _cpp_do_file_change (instance, LC_RENAME, map->file_name,
                       SOURCE_LINE (map, set->highest_line_start), sysp);
}

void
change_current_file (cpp_instance *instance, map_reason reason,
                     const char *name)
{
  _cpp_do_file_change (instance, reason, name, 1, 0);
}

// ---------------------------------------------------------------------------
// The include-guard report.

void
report_include_guard_candidates (cpp_instance *instance)
{
  guard_candidates candidates;
  candidates.instance = instance;
  generic_hash_table::for_each_entry_noresize (
    instance->file_table, collect_guard_candidate, &candidates);
  std::vector<std::string> &paths = candidates.paths;
  if (paths.empty ())
    return;
  std::sort (paths.begin (), paths.end ());
  fputs ("Multiple include guards may be useful for:\n", stderr);
  for (const std::string &path : paths)
    fprintf (stderr, "%s\n", path.c_str ());
}

// ---------------------------------------------------------------------------
// Saved file entries.

bool
save_file_entries (cpp_instance *instance, FILE *stream)
{
  size_t count = 0;
  for (file_entry *f = instance->file_list; f; f = f->next_file)
    if (!f->dont_read && !f->err_no && f->stack_count && f->path[0])
      count++;

  // Zero-filled, so that the padding bytes are written and sorted as 0.
  size_t bytes = sizeof (saved_file_header) + count * sizeof (saved_file_entry);
  unsigned char *block = (unsigned char *) calloc_or_die (1, bytes);
  saved_file_header header = {count, 0};
  saved_file_entry *entries
    = reinterpret_cast<saved_file_entry *> (block + sizeof header);

  size_t i = 0;
  for (file_entry *f = instance->file_list; f; f = f->next_file)
    {
      if (f->dont_read || f->err_no || !f->stack_count || !f->path[0])
        continue;
      saved_file_entry &e = entries[i++];
      e.once_only = f->once_only;
      if (f->once_only)
        header.flags |= SAVED_ANY_ONCE_ONLY;
      if (f->contents_valid)
        {
          memcpy (e.digest, file_contents_digest (f), sizeof e.digest);
          e.size = (uint64_t) f->st.st_size;
          continue;
        }
      // Read the file again, as it was read: converted to UTF-8.
      file_entry copy;
      memset (&copy, 0, sizeof copy);
      copy.name = f->name;
      copy.path = f->path;
      copy.fd = -1;
      if (!open_source_file (instance, &copy))
        {
          report_file_open_error (instance, &copy, 0, 0);
          free (block);
          return false;
        }
      bool ok = read_file_contents (instance, &copy, 0,
                                    instance->settings.input_charset_name);
      close (copy.fd);
      if (!ok)
        {
          free (const_cast<unsigned char *> (copy.contents_block));
          free (block);
          return false;
        }
      md5_digest_buffer (copy.contents, (size_t) copy.st.st_size, e.digest);
      e.size = (uint64_t) copy.st.st_size;
      free (const_cast<unsigned char *> (copy.contents_block));
    }

  qsort (entries, count, sizeof *entries, compare_saved_entries);
  memcpy (block, &header, sizeof header);
  bool written = fwrite (block, 1, bytes, stream) == bytes;
  free (block);
  return written;
}

bool
read_file_entries (cpp_instance *, FILE *stream)
{
  free (saved_entries);
  saved_entries = nullptr;
  saved_count = 0;
  saved_any_once_only = false;

  saved_file_header header;
  if (fread (&header, sizeof header, 1, stream) != 1)
    return false;
  saved_any_once_only = (header.flags & SAVED_ANY_ONCE_ONLY) != 0;

  // The array grows with what is actually read, so a count that the
  // stream cannot hold allocates no more than the stream's size.
  size_t room = 0;
  while (saved_count < header.count)
    {
      if (saved_count == room)
        {
          room = room ? room * 2 : 64;
          saved_entries = (saved_file_entry *) realloc_or_die (
            saved_entries, room * sizeof *saved_entries);
        }
      if (fread (&saved_entries[saved_count], sizeof *saved_entries, 1, stream)
          != 1)
        break;
      saved_count++;
    }
  // Kept sorted whatever the stream held, for the searches above.
  if (saved_count)
    qsort (saved_entries, saved_count, sizeof *saved_entries,
           compare_saved_entries);
  return saved_count == header.count;
}
