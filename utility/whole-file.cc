// Files written whole or not at all, through a temporary file beside them.
#include "utility/whole-file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/temp-file.h"

struct whole_file
{
  char *name;
  // Where the text goes: NAME, or the file a symbolic link NAME points to,
  // worked out once when the file is opened.  A later look would find
  // another file when the link's target moves meanwhile (a link to
  // /proc/self/fd/1 after another output replaced the file behind it).
  char *path;
  char *temp; // null when there is no temporary beside the file
  FILE *stream;
  int error; // the first write failure seen, 0 while none
  // A file written in place for want of a temporary: the file, open for
  // writing and untouched until the text is kept, or -1.  The stream then
  // gathers the text in a nameless file of the temporary directory, so
  // that a long text costs no memory.
  int in_place;
  whole_file *next; // files with a temporary still open
};

namespace
{

whole_file *open_temps;
bool cleanup_installed;

// What each signal the clean-up took over did before.
struct sigaction previous_actions[NSIG];
// The signals the clean-up takes, blocked while a temporary is created
// and not yet on the list of open temporaries.
sigset_t cleanup_set;

// Whether the clean-up takes SIG: the signals whose default action ends
// the process and that can be caught, save those a fault of the process's
// own code raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS).
// Those are left to the handlers that report them (a sanitizer's, a
// debugger's), which a handler of ours would hide, and may come from a
// damaged state or an exhausted stack that a handler could not run on.
bool
cleanup_signal (int sig)
{
  static const int signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM, SIGUSR1,
    SIGUSR2,   SIGXCPU, SIGXFSZ, SIGABRT, SIGVTALRM, SIGPROF,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
  };
  for (int listed : signals)
    if (listed == sig)
      return true;
  return sig >= SIGRTMIN && sig <= SIGRTMAX;
}

// While one of these lives, the signals the clean-up takes wait: for the
// steps that a signal must not come between (a temporary made and put on
// the list, the old text of a file written in place replaced).
struct cleanup_signals_blocked
{
  sigset_t before;
  cleanup_signals_blocked () { sigprocmask (SIG_BLOCK, &cleanup_set, &before); }
  ~cleanup_signals_blocked ()
  {
    int err = errno;
    sigprocmask (SIG_SETMASK, &before, nullptr);
    errno = err;
  }
};

void
remove_open_temps ()
{
  for (whole_file *file = open_temps; file; file = file->next)
    unlink (file->temp);
}

// Removes the temporaries, then gives the signal to whatever handled it
// before: the previous handler is called, or the default action ends the
// process (with a core dump where the signal makes one), once this
// handler returns and the signal is no longer blocked.
void
remove_temps_on_signal (int sig)
{
  remove_open_temps ();
  sigaction (sig, &previous_actions[sig], nullptr);
  raise (sig);
}

void
install_cleanup ()
{
  if (cleanup_installed)
    return;
  cleanup_installed = true;
  atexit (remove_open_temps);
  struct sigaction action;
  memset (&action, 0, sizeof action);
  action.sa_handler = remove_temps_on_signal;
  action.sa_flags = SA_RESTART;
  // While one signal is handled, the others wait.
  sigemptyset (&cleanup_set);
  for (int sig = 1; sig < NSIG; sig++)
    if (cleanup_signal (sig))
      sigaddset (&cleanup_set, sig);
  action.sa_mask = cleanup_set;
  for (int sig = 1; sig < NSIG; sig++)
    {
      struct sigaction previous;
      if (!cleanup_signal (sig) || sigaction (sig, nullptr, &previous) != 0)
        continue;
      // A signal the process ignores stays ignored.
      if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN)
        continue;
      previous_actions[sig] = previous;
      sigaction (sig, &action, nullptr);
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
  free (file->path);
  free (file->temp);
  free (file->name);
  free (file);
}

// The name of a temporary for the file BASE in DIR (ending in "/", or
// empty for the current directory): "." BASE ".XXXXXX", with BASE cut
// short where the whole would be longer than a name in DIR may be.  False
// with errno set when BASE itself is too long for DIR.
bool
temp_name (const std::string &dir, const std::string &base, std::string *temp)
{
  const std::string prefix = ".", suffix = ".XXXXXX";
  long name_max = pathconf (dir.empty () ? "." : dir.c_str (), _PC_NAME_MAX);
  if (name_max > 0 && base.size () > size_t (name_max))
    {
      errno = ENAMETOOLONG;
      return false;
    }
  // Without an answer (a directory that does not exist, which creating
  // the temporary then reports), the usual limit.
  if (name_max <= 0)
    name_max = NAME_MAX;
  size_t affixes = prefix.size () + suffix.size ();
  size_t room = size_t (name_max) > affixes ? size_t (name_max) - affixes : 0;
  *temp = dir + prefix + base.substr (0, room) + suffix;
  return true;
}

// A file in the temporary directory, open for reading and writing, whose
// name is removed at once, so that nothing is left of it however the
// process ends; -1 with errno set when none can be made.
int
nameless_temp_file ()
{
  std::string name = std::string (temp_directory ()) + ".text.XXXXXX";
  // No signal comes between the creation and the removal of the name.
  cleanup_signals_blocked blocked;
  int fd = mkstemp (&name[0]);
  if (fd >= 0)
    {
      int err = errno;
      unlink (name.c_str ());
      errno = err;
    }
  return fd;
}

// Sets FILE up to be written in place, when the file PATH (a regular
// file) can be opened for writing and a nameless temporary can gather the
// text until it is kept.
bool
open_in_place (whole_file *file, const char *path)
{
  int fd = open_regular_without_waiting (path, O_WRONLY);
  if (fd < 0)
    return false;
  int text = nameless_temp_file ();
  FILE *stream = text >= 0 ? fdopen (text, "w+") : nullptr;
  if (!stream)
    {
      if (text >= 0)
        close (text);
      close (fd);
      return false;
    }
  file->stream = stream;
  file->in_place = fd;
  return true;
}

// Writes all SIZE bytes of BUFFER to FD; 0, or the reason (an errno
// value) it failed.
int
write_all (int fd, const char *buffer, size_t size)
{
  while (size > 0)
    {
      ssize_t n = write (fd, buffer, size);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return n < 0 ? errno : EIO;
      buffer += n;
      size -= size_t (n);
    }
  return 0;
}

// Makes the text gathered in the file open as TEXT the whole content of
// the file open as FD; 0, or the reason (an errno value) it failed.  The
// signals the clean-up takes wait until the text is in place: a run ended
// while the old text is replaced ends with the new one whole, not with a
// file emptied and half written.
int
write_in_place (int fd, int text)
{
  cleanup_signals_blocked blocked;
  int err = 0;
  if (lseek (text, 0, SEEK_SET) != 0 || ftruncate (fd, 0) != 0)
    err = errno;
  char buffer[64 * 1024];
  while (!err)
    {
      ssize_t n = read (text, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        {
          err = n < 0 ? errno : 0;
          break;
        }
      err = write_all (fd, buffer, size_t (n));
    }
  return err;
}

} // namespace

whole_file *
whole_file_open (const char *name)
{
  whole_file *file = (whole_file *) calloc_or_die (1, sizeof (whole_file));
  file->name = strdup_or_die (name);
  file->in_place = -1;

  std::string path = final_path (name);
  file->path = strdup_or_die (path.c_str ());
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
  std::string temp;
  if (!temp_name (dir, base, &temp))
    {
      int err = errno;
      free_file (file);
      errno = err;
      return nullptr;
    }
  file->temp = strdup_or_die (temp.c_str ());
  // A signal that comes once the temporary exists finds it on the list.
  int fd;
  {
    cleanup_signals_blocked blocked;
    fd = mkstemp (file->temp);
    if (fd >= 0)
      {
        file->next = open_temps;
        open_temps = file;
      }
  }
  int err = errno;
  if (fd < 0)
    {
      free (file->temp);
      file->temp = nullptr;
      // A directory the user may not write in can still hold a file the
      // user may write.
      if ((err == EACCES || err == EPERM) && open_in_place (file, file->path))
        return file;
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
      err = errno;
      close (fd);
      unlink (file->temp);
      forget_temp (file);
      free_file (file);
      errno = err;
      return nullptr;
    }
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

bool
whole_file_written_at_close (whole_file *file)
{
  return file->in_place >= 0;
}

int
whole_file_close (whole_file *file, bool keep)
{
  int err = whole_file_error (file);
  if (file->in_place >= 0)
    {
      if (!err && keep)
        err = write_in_place (file->in_place, fileno (file->stream));
      if (close (file->in_place) != 0 && !err && keep)
        err = errno;
      // The nameless file goes with its descriptor: its text is in place
      // by now, or not wanted.
      fclose (file->stream);
      free_file (file);
      return err;
    }
  int closed = stream_close_checked (file->stream);
  if (!err)
    err = closed;
  if (file->temp)
    {
      if (!err && keep && rename (file->temp, file->path) != 0)
        err = errno;
      if (err || !keep)
        unlink (file->temp);
      forget_temp (file);
    }
  free_file (file);
  return err;
}
