// Include search as a client of the preprocessor library sees it: building
// the quote and angle chains from the include options and installing them,
// pre-including files named on the command line, and the client's queries
// and controls over the files read.
#ifndef LIBPREVEX_INCLUDE_SEARCH_H
#define LIBPREVEX_INCLUDE_SEARCH_H

#include <cstdio>

#include "vexprep.h"

struct stat;

// ---------------------------------------------------------------------------
// The search chains.

// Installs the chains: quote includes search from QUOTE, angle includes
// from ANGLE, which must be QUOTE itself or a directory reached from it
// along `next` (otherwise angle includes also start at QUOTE).  With
// SKIP_SOURCE_DIR quote includes do not look in the including file's own
// directory first.  The records stay the client's and must outlive the
// instance; their lengths are computed and their remap maps cleared here.
void set_include_chains (cpp_instance *instance, search_dir *quote,
                         search_dir *angle, bool skip_source_dir);

// Where a directory named by an include option goes.
enum include_chain_kind
{
  INCLUDE_CHAIN_QUOTE = 0, // quote includes only (-iquote)
  INCLUDE_CHAIN_BRACKET,   // both kinds of include (-I, -iwithprefixbefore)
  INCLUDE_CHAIN_SYSTEM,    // system headers (-isystem, the default dirs)
  INCLUDE_CHAIN_AFTER,     // system headers searched last (-idirafter,
                           // -iwithprefix)
  INCLUDE_CHAIN_KINDS
};

// Collects the directories of the include options in the order given and
// turns them into the instance's chains.  The builder owns the search_dir
// records it makes; destroy it only after the instance.
struct include_chain_builder;

include_chain_builder *include_chains_create ();
void include_chains_destroy (include_chain_builder *builder);

// Adds DIR (copied) at the end of the list of KIND.  A directory that
// starts with '=' is taken relative to the sysroot.  SYSTEM and AFTER
// directories are system-header directories; C_LINKAGE makes their headers
// ones that need C linkage.  USER_SUPPLIED marks a directory the user named
// (only those are reported when missing).
void include_chains_add (include_chain_builder *builder,
                         include_chain_kind kind, const char *dir,
                         bool user_supplied, bool c_linkage = false);
// The same with the prefix of include_chains_set_prefix in front of DIR.
void include_chains_add_prefixed (include_chain_builder *builder,
                                  include_chain_kind kind, const char *dir);
// The prefix of include_chains_add_prefixed (-iprefix); empty at first.
void include_chains_set_prefix (include_chain_builder *builder,
                                const char *prefix);
// The directory that a leading '=' stands for (-isysroot, --sysroot).
void include_chains_set_sysroot (include_chain_builder *builder,
                                 const char *sysroot);
// Splits the chains (-I-): the BRACKET directories given so far become
// QUOTE directories, and quote includes no longer look in the including
// file's own directory first.  False when the chains were split already.
bool include_chains_split_quote (include_chain_builder *builder);

// Drops the directories that do not exist or are not directories (a user
// directory is reported as a warning with reason
// CPP_WARN_MISSING_INCLUDE_DIRS when WARN_MISSING is set) and the
// duplicates, links the lists as quote, bracket, system, after, and
// installs them with set_include_chains.
//
// Duplicates are found by device and inode.  A user directory that is
// also a system directory is dropped in favour of the system one; of the
// rest only the first of each directory stays; and a quote-only directory
// that the angle chain also holds is dropped from the quote part.
void include_chains_install (include_chain_builder *builder,
                             cpp_instance *instance, bool warn_missing);

// ---------------------------------------------------------------------------
// Files pushed by the client.

// Pushes the file of a command-line include (-include, -imacros): looked
// up like a quote include from the working directory.  False when it is
// not stacked.
bool push_command_line_include (cpp_instance *instance, const char *name);
// Pushes the file of a command-line -imacros option, found as
// push_command_line_include finds it, whose end gives CPP_EOF instead of
// going on with the file below: the client reads it to that end for its
// macros and drops its tokens.  False when it is not stacked.
bool push_command_line_macros (cpp_instance *instance, const char *name);
// Pushes a file the client includes by default, looked up like an angle
// include; a missing file is passed over silently.
bool push_default_include (cpp_instance *instance, const char *name);

// Makes the current buffer a system header (SYSTEM), one that needs C
// linkage too (with C_LINKAGE), or an ordinary file, and announces it.
void set_system_header_level (cpp_instance *instance, int system,
                              int c_linkage);
// Renames the current file (REASON, NAME) starting at line 1.
void change_current_file (cpp_instance *instance, map_reason reason,
                          const char *name);
// Makes the main file look as if found in the quote-chain directory that
// holds it, for a main file compiled as a header.
bool cpp_retrofit_as_include (cpp_instance *instance);

// ---------------------------------------------------------------------------
// Queries.

// Some file of that name was looked up and found (at or before LOCATION).
bool file_included_p (cpp_instance *instance, const char *name);
bool file_included_before_p (cpp_instance *instance, const char *name,
                             location_t location);

// The path of the header NAME, made a translated header unit (read once,
// never stacked as text); null when it is not found.
const char *find_header_unit (cpp_instance *instance, const char *name,
                              bool angle, location_t location);
// The path NAME would be found at, or null; no diagnostics.
const char *probe_header_unit_path (cpp_instance *instance, const char *name,
                                    bool angle, location_t location);

// Accessors of file entries and input buffers.
const char *file_name_of (const file_entry *file);
const char *file_path_of (const file_entry *file);
const struct stat *file_stat_of (const file_entry *file);
search_dir *file_dir_of (const file_entry *file);
input_buffer *current_buffer_of (cpp_instance *instance);
file_entry *buffer_file_of (const input_buffer *buffer);
input_buffer *previous_buffer_of (const input_buffer *buffer);

// ---------------------------------------------------------------------------
// Precompiled headers.

// Writes the size and digest of every file read to STREAM, so that a run
// that reads the precompiled header can refuse those files again; false
// when a file cannot be read again or the write fails.
bool save_file_entries (cpp_instance *instance, FILE *stream);
// Reads the entries save_file_entries wrote; they are kept for the whole
// process.  False when not all entries could be read.
bool read_file_entries (cpp_instance *instance, FILE *stream);

// Forgets every file looked up and every search result.  No file may be
// stacked.
void clear_file_cache (cpp_instance *instance);

#endif
