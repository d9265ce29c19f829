// Temporary files: the temporary directory is chosen once per process from
// TMPDIR, TMP, TEMP and fixed fallbacks; each file is created empty under a
// unique name that the caller then owns (and removes).
#ifndef UTILITY_TEMP_FILE_H
#define UTILITY_TEMP_FILE_H

// The chosen directory followed by "/" (only one: a directory that ends in
// "/" gets none more); cached for the process.
const char *temp_directory (void);
// Creates DIR/PREFIXXXXXXXSUFFIX (prefix null: "cc"; suffix null: none) and
// returns the new name, which the caller frees.  When no file can be
// created, temp_file_failure_hook is called when installed; without a hook,
// or when it returns, a message is written and the process aborts.
char *create_temp_file_with_prefix (const char *prefix, const char *suffix);
char *create_temp_file (const char *suffix);

// Installed by a program that reports the failure its own way (and does
// not return): DIRECTORY is the chosen directory (ending in "/"), TRIED the
// candidates found unusable before it, as "'DIR' (VARIABLE), 'DIR'" ("" when
// the first one set was taken), LAST_RESORT whether no candidate was usable
// (DIRECTORY is then the current directory), ERRNUM the error of the
// creation.
extern void (*temp_file_failure_hook) (const char *directory, const char *tried,
                                       bool last_resort, int errnum);

#endif
