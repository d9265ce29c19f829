// Temporary files: the temporary directory is chosen once per process from
// TMPDIR, TMP, TEMP and fixed fallbacks; each file is created empty under a
// unique name that the caller then owns (and removes).
#ifndef UTILITY_TEMP_FILE_H
#define UTILITY_TEMP_FILE_H

// The chosen directory followed by "/"; cached for the process.
const char *temp_directory (void);
// Creates DIR/PREFIXXXXXXXSUFFIX (prefix null: "cc"; suffix null: none) and
// returns the new name, which the caller frees.  Aborts with a message when
// no file can be created.
char *create_temp_file_with_prefix (const char *prefix, const char *suffix);
char *create_temp_file (const char *suffix);

#endif
