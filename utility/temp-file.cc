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

static char *temp_directory_cache = nullptr;

static bool
usable_directory (const char *dir)
{
  struct stat st;
  return dir != nullptr && access (dir, R_OK | W_OK | X_OK) == 0
         && stat (dir, &st) == 0 && S_ISDIR (st.st_mode);
}

const char *
temp_directory (void)
{
  if (temp_directory_cache != nullptr)
    return temp_directory_cache;
  const char *candidates[]
    = {getenv ("TMPDIR"), getenv ("TMP"), getenv ("TEMP"),
       "/tmp/",           "/var/tmp",     "/tmp"};
  const char *chosen = ".";
  for (const char *dir : candidates)
    if (usable_directory (dir))
      {
        chosen = dir;
        break;
      }
  temp_directory_cache = concat_strings (chosen, "/", nullptr);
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
  char *name = concat_strings (dir, prefix, "XXXXXX", suffix, nullptr);
  int fd = mkstemps (name, (int) strlen (suffix));
  if (fd < 0)
    {
      fprintf (stderr, "Cannot create temporary file in %s: %s\n", dir,
               strerror (errno));
      abort ();
    }
  if (close (fd) != 0)
    abort ();
  return name;
}

char *
create_temp_file (const char *suffix)
{
  return create_temp_file_with_prefix ("cc", suffix);
}
