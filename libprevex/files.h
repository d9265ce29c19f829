// The file layer of the preprocessor library as its other parts use it:
// the record of each file looked up, the cached include search, and the
// stacking of files as input buffers with the once-only and include-guard
// bookkeeping.
#ifndef LIBPREVEX_FILES_H
#define LIBPREVEX_FILES_H

#include <sys/stat.h>

#include "include-search.h"
#include "vexprep.h"

// How a file comes to be stacked: the three directive forms, a file named
// on the command line, a default pre-include, and the main file.
enum include_kind
{
  INCLUDE_PLAIN = 0,
  INCLUDE_NEXT,
  INCLUDE_IMPORT,
  INCLUDE_COMMAND_LINE,
  INCLUDE_DEFAULT,
  INCLUDE_MAIN,
  INCLUDE_MAIN_INJECT
};

// How a lookup treats a missing file: reported, never read (a file named
// by a line marker), dropped silently (a default pre-include), or reported
// on the next normal lookup of the name (a has-include query).
enum lookup_kind
{
  LOOKUP_NORMAL = 0,
  LOOKUP_FAKE = 1,
  LOOKUP_PREINCLUDE = 2,
  LOOKUP_HAS_INCLUDE = 3
};

// One file as one lookup found it (or failed to find it).  Zero-filled
// when made; every entry is on the instance's file_list until the tables
// are destroyed.
struct file_entry
{
  char *name;     // as written in the include
  char *path;     // where found; the name itself when not found
  char *pch_path; // usable precompiled header, or null
  char *dir_name; // directory part of path with its '/'; lazy
  file_entry *next_file;
  file_entry *next_once_only;    // the once-only entries, in file_list order
  const unsigned char *contents; // UTF-8 text for the input buffer
  const unsigned char *contents_block; // the block to free
  ident_node *guard_macro; // the include guard found when it was read
  search_dir *dir;         // where found, or the start directory
  struct stat st;          // st_size is the converted length once read
  int fd;                  // -1 when closed
  int err_no;              // 0 when found
  uint16_t stack_count;    // how often stacked (stops at 0xffff)
  unsigned once_only : 1;
  unsigned dont_read : 1;      // reading failed; never tried again
  unsigned contents_valid : 1; // contents hold the file as read
  unsigned implicit_preinclude : 1;
  unsigned deferred_error : 1; // missing for a has-include query
  signed header_unit : 2;      // 0 unknown, +1 translated, -1 ordinary
  unsigned digest_valid : 1;
  unsigned missing_dep_added : 1; // recorded as a missing dependency
  unsigned nested_too_deep : 1;   // an include of it passed the depth limit
  unsigned char digest[16];       // MD5 of the contents, once computed
};

// A cached lookup result (the slot of a name in file_table holds a chain of
// these, newest first), or a directory of dir_table (start_dir null).
struct file_hash_entry
{
  file_hash_entry *next;
  search_dir *start_dir;
  location_t location; // the highest location when it was made
  union
  {
    file_entry *file;
    search_dir *dir;
  } u;
};

// Hash entries are handed out from blocks of 127; the newest block is the
// instance's file_entry_pool.
const unsigned FILE_HASH_ENTRIES_PER_BLOCK = 127;
struct file_hash_entry_pool
{
  uint32_t count;
  file_hash_entry_pool *previous;
  file_hash_entry entries[FILE_HASH_ENTRIES_PER_BLOCK];
};

void init_file_tables (cpp_instance *instance);
void destroy_file_tables (cpp_instance *instance);

// Looks NAME up from START_DIR along the chain.  The result is cached by
// name and start directory; null only for a missing pre-include.
file_entry *find_source_file (cpp_instance *instance, const char *name,
                              search_dir *start_dir, int angle,
                              lookup_kind kind, location_t location);
// The lookup found the file (it exists and could be opened).
bool source_file_found (const file_entry *file);
// Pushes FILE as an input buffer; false when it is not read (once-only,
// guarded, unreadable, replaced by a precompiled header, a duplicate).
bool stack_source_file (cpp_instance *instance, file_entry *file,
                        include_kind kind, location_t location);
// The directory an include of NAME starts from; null, after an error
// unless QUIET, when there is none.
search_dir *include_search_start (cpp_instance *instance, const char *name,
                                  int angle, include_kind kind, bool quiet);
// The search start, the lookup and the stacking of an include together.
bool stack_include_file (cpp_instance *instance, const char *name, int angle,
                         include_kind kind, location_t location);
// After an include of NAME passed the nesting limit, the file it names is
// not entered again (stack_source_file refuses it without a message).
void refuse_file_nested_too_deep (cpp_instance *instance, const char *name,
                                  int angle, include_kind kind);
// The directory record of NAME (not copied), made on first request with
// the quote chain after it.
search_dir *lookup_search_dir (cpp_instance *instance, const char *name,
                               unsigned sysp);
void mark_file_once_only (cpp_instance *instance, file_entry *file);
// Called when the buffer of FILE is popped, with the block it owned.
void pop_file_buffer (cpp_instance *instance, file_entry *file,
                      const unsigned char *to_free);
// The has-include query: true unless the header is missing.
bool header_exists_p (cpp_instance *instance, const char *name, int angle,
                      include_kind kind);
// -1 when NAME is not found, else 1 when it is newer than the current
// file and 0 otherwise.
int compare_include_mtime (cpp_instance *instance, const char *name, int angle);
// Records NAME (named by a line marker) as a file looked up, never read.
file_entry *fake_include_file (cpp_instance *instance, const char *name);
// Prints the files that were read once and could use an include guard.
void report_include_guard_candidates (cpp_instance *instance);

// The file of the nearest buffer that has one, or the main file.
file_entry *current_file_of (cpp_instance *instance);

// For the tests: called with every path the file layer tries to open.
extern void (*source_open_observer) (const char *path);
// For the tests and the fuzzer: when set, opens every source path instead
// of open(2), giving a descriptor or -1 with errno set, so that a tree of
// files can be served from memory.
extern int (*source_open_override) (const char *path);
// The most that is read of a file that is not a regular file (a pipe).
extern size_t nonregular_read_limit;

// ---------------------------------------------------------------------------
// Shared by the sources of the file layer.

file_entry *make_file_entry (search_dir *dir, const char *name);
void free_file_entry (file_entry *file);
file_hash_entry *new_file_hash_entry (cpp_instance *instance);
// Opens the file at its path (standard input for the empty path) and
// fills st, fd and err_no; a directory counts as missing.
bool open_source_file (cpp_instance *instance, file_entry *file);
// Reads the open file and converts it to UTF-8 (INSTANCE null: silently).
bool read_file_contents (cpp_instance *instance, file_entry *file,
                         location_t location, const char *input_charset);
// Makes the file's contents valid, opening and reading it when needed.
bool load_file_contents (cpp_instance *instance, file_entry *file,
                         location_t location);
void report_file_open_error (cpp_instance *instance, file_entry *file,
                             int angle, location_t location);
const char *file_dir_name (file_entry *file);
// The MD5 digest of the (valid) contents, computed on first need.
const unsigned char *file_contents_digest (file_entry *file);

#endif
