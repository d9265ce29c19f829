// Choosing the temporary directory and creating unique temporary files.
#include "utility/temp-file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "utility/checked-alloc.h"
#include "utility/strings.h"

// Null until the first call of temp_directory, which sets it once; every later call returns this
// same string.
static char *temp_directory_cache = nullptr;
// The candidates examined before the chosen one, for the failure report.
static char *temp_directories_tried = nullptr;

// Set when no candidate was usable and "." was taken, so that the failure hook can say so.
static bool temp_directory_is_last_resort = false;

void (*temp_file_failure_hook) (const char *directory, const char *tried,
                                bool last_resort, int errnum)
  = nullptr;

// A candidate must be non-null, readable, writable, searchable and a directory; a variable that is
// unset is skipped before this and is not noted as tried.
static bool
usable_directory (const char *dir)
{
  struct stat st;
  return dir != nullptr && access (dir, R_OK | W_OK | X_OK) == 0
         && stat (dir, &st) == 0 && S_ISDIR (st.st_mode);
}

// Adds "'DIR'" (and " (VARIABLE)" when it came from one) to the list.
static void
note_tried (const char *dir, const char *variable)
{
  // The separator depends on whether the list is empty, so two failures give "'/x' (TMPDIR),
  // '/var/tmp'".
  const char *old = temp_directories_tried ? temp_directories_tried : "";
  char *text
    = concat_strings (old, *old ? ", '" : "'", dir, "'", variable ? " (" : "",
                      variable ? variable : "", variable ? ")" : "", nullptr);
  free (temp_directories_tried);
  temp_directories_tried = text;
}

const char *
temp_directory (void)
{
  if (temp_directory_cache != nullptr)
    return temp_directory_cache;
  static const char *const variables[] = {"TMPDIR", "TMP", "TEMP"};
  static const char *const fallbacks[] = {"/tmp/", "/var/tmp", "/tmp"};
  const char *chosen = nullptr;
  for (const char *variable : variables)
    {
      const char *dir = getenv (variable);
      if (dir == nullptr)
        continue;
      if (usable_directory (dir))
        {
          chosen = dir;
          break;
        }
      note_tried (dir, variable);
    }
  // The bound 3 is the number of fallbacks; the loop stops at the first usable one.
  for (size_t i = 0; chosen == nullptr && i < 3; i++)
    {
      if (usable_directory (fallbacks[i]))
        chosen = fallbacks[i];
      else
        note_tried (fallbacks[i], nullptr);
    }
  if (chosen == nullptr)
    {
      chosen = ".";
      temp_directory_is_last_resort = true;
    }
  // One "/" after the directory, none more when it already ends in one.
  size_t n = strlen (chosen);
  // "/tmp/" stays "/tmp/", "/tmp" becomes "/tmp/", and "." becomes "./".
  bool slash = n > 0 && chosen[n - 1] == '/';
  temp_directory_cache = concat_strings (chosen, slash ? "" : "/", nullptr);
  return temp_directory_cache;
}

char *
create_temp_file_with_prefix (const char *prefix, const char *suffix)
{
  if (prefix == nullptr)
    prefix = "cc";
  if (suffix == nullptr)
    suffix = "";
  const char *dir = temp_directory ();
  // With suffix ".o", the name is "/tmp/ccXXXXXX.o", and mkstemps is told that 2 bytes follow the
  // six X's.
  char *name = concat_strings (dir, prefix, "XXXXXX", suffix, nullptr);
  int fd = mkstemps (name, (int) strlen (suffix));
  if (fd < 0)
    {
      // errno is saved before free and the hook can change it.
      int err = errno;
      free (name);
      if (temp_file_failure_hook != nullptr)
        temp_file_failure_hook (
          dir, temp_directories_tried ? temp_directories_tried : "",
          temp_directory_is_last_resort, err);
      fprintf (stderr, "Cannot create temporary file in %s: %s\n", dir,
               strerror (err));
      abort ();
    }
  // Only the name is returned; the file stays on disk, empty.
  if (close (fd) != 0)
    abort ();
  return name;
}

char *
create_temp_file (const char *suffix)
{
  return create_temp_file_with_prefix ("cc", suffix);
}
