// String concatenation into new memory, argument vectors (copy, free, count,
// shell-like splitting, writing with escapes for response files) and the
// in-place expansion of "@file" command-line arguments.
#ifndef UTILITY_STRINGS_H
#define UTILITY_STRINGS_H

#include <cstddef>
#include <cstdio>

// Every list below is a variadic list of strings ended by a null pointer.
char *concat_strings (const char *first, ...) __attribute__ ((sentinel));
// Like concat_strings; OLD (may be null, may be one of the list) is freed
// after the copy.
char *reconcat_strings (char *old, const char *first, ...)
  __attribute__ ((sentinel));
size_t concat_strings_length (const char *first, ...)
  __attribute__ ((sentinel));
char *concat_strings_into (char *buffer, const char *first, ...)
  __attribute__ ((sentinel));
extern char *concat_target_buffer;
char *concat_strings_to_target (const char *first, ...)
  __attribute__ ((sentinel));

// An argument vector: a null-terminated array of separately allocated
// strings, owned with its strings by whoever holds it.
char **arg_vector_dup (char *const *vector);
void arg_vector_free (char **vector);
int arg_vector_count (char *const *vector);
// Splits TEXT into words: white space separates, single and double quotes
// group, a backslash escapes the next byte.  Null for a null text.
char **arg_vector_split (const char *text);
// Writes one string a line, escaping white space, quotes and backslashes,
// the empty string as "".  0 on success, 1 on a null stream or write error.
int arg_vector_write (char *const *vector, FILE *stream);
// Replaces every "@file" argument by the words of the file, recursively.
// *ARGV changes (to a vector the caller then owns) only when a file was
// expanded.  Exits with status 1 for a directory or too many @-files.
void expand_at_files (int *argc, char ***argv);

#endif
