// Files written whole or not at all, through a temporary file beside them.
#include "utility/whole-file.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "utility/checked-alloc.h"
#include "utility/file-names.h"

struct whole_file
{
  char *name;
  char *temp; // null when written in place
  FILE *stream;
  int error;        // the first write failure seen, 0 while none
  whole_file *next; // files with a temporary still open
};

namespace
{

whole_file *open_temps;
bool cleanup_installed;

const int cleanup_signals[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};
// What each of those signals did before the cleanup took it over.
void (*previous_handlers[sizeof cleanup_signals / sizeof *cleanup_signals]) (
  int);

void
remove_open_temps ()
{
  for (whole_file *file = open_temps; file; file = file->next)
    unlink (file->temp);
}

// Removes the temporaries, then gives the signal to whatever handled it
// before (ending the process by default).
void
remove_temps_on_signal (int sig)
{
  remove_open_temps ();
  void (*previous) (int) = SIG_DFL;
  for (size_t i = 0; i < sizeof cleanup_signals / sizeof *cleanup_signals; i++)
    if (cleanup_signals[i] == sig)
      previous = previous_handlers[i];
  signal (sig, previous);
  raise (sig);
}

void
install_cleanup ()
{
  if (cleanup_installed)
    return;
  cleanup_installed = true;
  atexit (remove_open_temps);
  // A signal the process ignores stays ignored.
  for (size_t i = 0; i < sizeof cleanup_signals / sizeof *cleanup_signals; i++)
    {
      void (*previous) (int) = signal (cleanup_signals[i], SIG_IGN);
      if (previous != SIG_IGN && previous != SIG_ERR)
        {
          previous_handlers[i] = previous;
          signal (cleanup_signals[i], remove_temps_on_signal);
        }
    }
}

void
forget_temp (whole_file *file)
{
  for (whole_file **link = &open_temps; *link; link = &(*link)->next)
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

void
free_file (whole_file *file)
{
  free (file->temp);
  free (file->name);
  free (file);
}

} // namespace

whole_file *
whole_file_open (const char *name)
{
  whole_file *file = (whole_file *) calloc_or_die (1, sizeof (whole_file));
  file->name = strdup_or_die (name);

  std::string path = final_path (name);
  struct stat st;
  if (stat (path.c_str (), &st) == 0 && !S_ISREG (st.st_mode))
    {
      file->stream = fopen (name, "w");
      if (!file->stream)
        {
          int err = errno;
          free_file (file);
          errno = err;
          return nullptr;
        }
      return file;
    }

  install_cleanup ();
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
      int err = errno;
      free_file (file);
      errno = err;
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
      free_file (file);
      errno = err;
      return nullptr;
    }
  file->next = open_temps;
  open_temps = file;
  return file;
}

FILE *
whole_file_stream (whole_file *file)
{
  return file->stream;
}

const char *
whole_file_name (whole_file *file)
{
  return file->name;
}

int
whole_file_error (whole_file *file)
{
  if (!file->error && stream_write_failed (file->stream))
    file->error = errno ? errno : EIO;
  return file->error;
}

int
whole_file_close (whole_file *file, bool keep)
{
  int err = file->error;
  int closed = stream_close_checked (file->stream);
  if (!err)
    err = closed;
  if (file->temp)
    {
      if (!err && keep
          && rename (file->temp, final_path (file->name).c_str ()) != 0)
        err = errno;
      if (err || !keep)
        unlink (file->temp);
      forget_temp (file);
    }
  free_file (file);
  return err;
}
