// File names on a POSIX host ("/" is the only separator, names compare byte
// by byte): comparison and hashing, base names, canonical paths, the cached
// working directory, thin stdio wrappers and the relocation prefix.
#ifndef UTILITY_FILE_NAMES_H
#define UTILITY_FILE_NAMES_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

int file_name_compare (const char *a, const char *b);
int file_name_ncompare (const char *a, const char *b, size_t n);
int file_name_equal (const char *a, const char *b);
uint32_t file_name_hash (const char *name);

// Pointer just after the last "/" of PATH (PATH itself when there is none).
const char *path_base_name (const char *path);
// The same, also skipping a leading drive letter and colon and treating a
// backslash as a separator.
const char *path_base_name_dos (const char *path);

// realpath of PATH, or a copy of PATH when that fails; free with free().
char *resolved_path_dup (const char *path);
int same_resolved_path (const char *a, const char *b);

int fd_is_open (int fd);
// open(2) that never waits for another process: a FIFO without a writer
// (without a reader, when opened for writing: that fails with ENXIO) or a
// terminal line waiting for a carrier does not stop it.  The descriptor is
// back in blocking mode when it is returned, and closed on exec.  -1 with
// errno set on failure.
int open_without_waiting (const char *name, int flags, int mode);
// open_without_waiting for a regular file only: a FIFO, a device or a
// directory is closed again and refused (-1, errno EINVAL).
int open_regular_without_waiting (const char *name, int flags);
// open_without_waiting followed by fdopen with MODE; null with errno set on
// failure.
FILE *stream_open_without_waiting (const char *name, int flags, int mode,
                                   const char *stream_mode);
FILE *stream_fopen (const char *name, const char *mode);
FILE *stream_fdopen (int fd, const char *mode);
FILE *stream_freopen (const char *name, const char *mode, FILE *stream);
void stream_unlock (FILE *stream);
void prepare_standard_streams (void);
// Puts /dev/null, opened for the direction the stream does not use, on each
// of descriptors 0, 1 and 2 that is closed.  Reads and writes through it
// fail as they would on the closed descriptor, and a file the program opens
// later cannot take its number (messages meant for a closed standard error
// would otherwise land in that file).
void occupy_closed_standard_descriptors (void);
// Whether a write to STREAM has failed: what the stream holds is flushed
// first, so that a failure still waiting in its buffer counts too.
bool stream_write_failed (FILE *stream);
// Closes STREAM; 0 when everything written to it got there, else the
// reason (an errno value) why some of it did not.  A write that failed
// before the call left its reason in errno (successful writes leave errno
// alone), which the caller may clear before writing.
int stream_close_checked (FILE *stream);

// Absolute path of the working directory, found once (PWD when it names the
// same directory as ".", else getcwd) and cached; null with errno set when
// it cannot be found, a failure that is cached too.
const char *current_directory (void);

// User plus system processor time of the process, in microseconds.
long process_run_time (void);

// Splits PATH into components, each ending with its run of "/"; the array
// and strings come from malloc.  Null for an empty path or on failure.
char **path_split_components (const char *path, int *count);
void path_components_free (char **components);

// The prefix that leads from the directory of the running program to the
// target directory, given where the program was configured to live (BIN);
// null when the program sits where it was configured or nothing is shared.
char *compute_relative_prefix (const char *program, const char *bin_dir,
                               const char *target_dir, int follow_links);
char *relative_prefix_following_links (const char *program, const char *bin_dir,
                                       const char *target_dir);
char *relative_prefix_ignoring_links (const char *program, const char *bin_dir,
                                      const char *target_dir);

#endif
