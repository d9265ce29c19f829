// Output files written whole or not at all: the text goes to a temporary
// file in the same directory, which replaces the named file only when
// everything was written.  A temporary file still open when the process
// ends (an error stopped the run, or a signal) is removed.  Files that are
// not regular files (/dev/null, a FIFO) are written in place.

#include "praxc/praxc.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tovra/diagnostic.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"

struct output_file
{
  char *name;
  char *temp; // null when written in place
  FILE *stream;
  output_file *next; // files still open
};

namespace
{

output_file *open_files;
bool cleanup_installed;

void
remove_open_temps ()
{
  for (output_file *file = open_files; file; file = file->next)
    if (file->temp)
      unlink (file->temp);
}

void
remove_temps_on_signal (int sig)
{
  remove_open_temps ();
  signal (sig, SIG_DFL);
  raise (sig);
}

void
install_cleanup ()
{
  if (cleanup_installed)
    return;
  cleanup_installed = true;
  atexit (remove_open_temps);
  static const int signals[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};
  for (int sig : signals)
    if (signal (sig, SIG_IGN) != SIG_IGN)
      signal (sig, remove_temps_on_signal);
}

void
unlink_open (output_file *file)
{
  for (output_file **link = &open_files; *link; link = &(*link)->next)
    if (*link == file)
      {
        *link = file->next;
        return;
      }
}

// The path a write to NAME lands on: NAME itself, or the file a symbolic
// link NAME points to.
std::string
final_path (const char *name)
{
  struct stat st;
  if (lstat (name, &st) == 0 && S_ISLNK (st.st_mode))
    if (char *resolved = realpath (name, nullptr))
      {
        std::string path (resolved);
        free (resolved);
        return path;
      }
  return name;
}

} // namespace

output_file *
output_file_open (const char *name)
{
  install_cleanup ();
  output_file *file = (output_file *) calloc_or_die (1, sizeof (output_file));
  file->name = strdup_or_die (name);

  std::string path = final_path (name);
  struct stat st;
  if (stat (path.c_str (), &st) == 0 && !S_ISREG (st.st_mode))
    {
      file->stream = fopen (name, "w");
      if (!file->stream)
        {
          error_at_loc (UNKNOWN_LOCATION, "cannot open %qs for writing: %s",
                        name, describe_errno (errno));
          free (file->name);
          free (file);
          return nullptr;
        }
      return file;
    }

  size_t slash = path.rfind ('/');
  std::string dir
    = slash == std::string::npos ? "" : path.substr (0, slash + 1);
  std::string base
    = slash == std::string::npos ? path : path.substr (slash + 1);
  std::string temp = dir + "." + base + ".XXXXXX";
  file->temp = strdup_or_die (temp.c_str ());
  int fd = mkstemp (file->temp);
  if (fd < 0)
    {
      error_at_loc (UNKNOWN_LOCATION, "cannot open %qs for writing: %s", name,
                    describe_errno (errno));
      free (file->temp);
      free (file->name);
      free (file);
      return nullptr;
    }
  // The file gets the permissions a newly created file would have.
  mode_t mask = umask (0);
  umask (mask);
  fchmod (fd, 0666 & ~mask);
  file->stream = fdopen (fd, "w");
  if (!file->stream)
    {
      int err = errno;
      close (fd);
      unlink (file->temp);
      error_at_loc (UNKNOWN_LOCATION, "cannot open %qs for writing: %s", name,
                    describe_errno (err));
      free (file->temp);
      free (file->name);
      free (file);
      return nullptr;
    }
  file->next = open_files;
  open_files = file;
  return file;
}

FILE *
output_file_stream (output_file *file)
{
  return file->stream;
}

bool
output_file_close (output_file *file, bool keep)
{
  int err = stream_close_checked (file->stream);
  bool ok = !err;
  if (!ok)
    error_at_loc (UNKNOWN_LOCATION, "cannot write %qs: %s", file->name,
                  describe_errno (err));
  if (file->temp)
    {
      std::string path = final_path (file->name);
      if (ok && keep && rename (file->temp, path.c_str ()) != 0)
        {
          error_at_loc (UNKNOWN_LOCATION, "cannot write %qs: %s", file->name,
                        describe_errno (errno));
          ok = false;
        }
      if (!ok || !keep)
        unlink (file->temp);
      unlink_open (file);
      free (file->temp);
    }
  free (file->name);
  free (file);
  return ok;
}
