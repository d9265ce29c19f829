// File names, paths and the working directory.
#include "utility/file-names.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utility/char-class.h"
#include "utility/checked-alloc.h"

// Compares, hashes and splits file names, opens files and streams without waiting in the open
// call, keeps the standard descriptors occupied, caches the working directory, and derives a
// directory prefix relative to where the program runs from. compute_relative_prefix ties these
// together: search_path_for finds the program along PATH, resolved_path_dup may resolve its links,
// and path_split_components splits the three paths into slash-terminated pieces from which the
// prefix is rebuilt. current_directory keeps its result or its error in file-static state, so
// later calls return the same pointer or fail with the same errno.
int
file_name_compare (const char *a, const char *b)
{
  return strcmp (a, b);
}
int
file_name_ncompare (const char *a, const char *b, size_t n)
{
  return strncmp (a, b, n);
}
int
file_name_equal (const char *a, const char *b)
{
  return file_name_compare (a, b) == 0;
}

uint32_t
file_name_hash (const char *name)
{
  uint32_t h = 0;
  for (const unsigned char *p = (const unsigned char *) name; *p != '\0'; ++p)
    {
      // Backslashes fold to slashes and letters are mapped through char_lower_map, so names that
      // differ only in these hash alike; the uint32_t arithmetic, including c - 113, wraps modulo
      // 2^32.
      unsigned char c = *p == '\\' ? '/' : *p;
      c = char_lower_map[c];
      h = h * 67 + c - 113;
    }
  return h;
}

const char *
path_base_name (const char *path)
{
  const char *base = path;
  for (const char *p = path; *p != '\0'; ++p)
    if (*p == '/')
      base = p + 1;
  return base;
}

const char *
path_base_name_dos (const char *path)
{
  // A leading drive letter is skipped, so "C:foo" yields "foo".
  if (char_has_class ((unsigned char) path[0], CC_UPPER | CC_LOWER)
      && path[1] == ':')
    path += 2;
  const char *base = path;
  for (const char *p = path; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\')
      base = p + 1;
  return base;
}

char *
resolved_path_dup (const char *path)
{
  char buffer[PATH_MAX];
  // When realpath fails, for example because the file does not exist, the unresolved path is
  // copied; null means strdup ran out of memory.
  if (realpath (path, buffer) != nullptr)
    return strdup (buffer);
  return strdup (path);
}

int
same_resolved_path (const char *a, const char *b)
{
  char *ra = resolved_path_dup (a);
  char *rb = resolved_path_dup (b);
  // If either copy failed, the paths are reported as different.
  int same = ra != nullptr && rb != nullptr && file_name_equal (ra, rb);
  free (ra);
  free (rb);
  return same;
}

int
fd_is_open (int fd)
{
  return fcntl (fd, F_GETFD) != -1;
}
int
open_without_waiting (const char *name, int flags, int mode)
{
  // O_NONBLOCK keeps the open itself from waiting, for example on a FIFO with no writer; it is
  // then cleared so that later reads and writes block normally.
  int fd = open (name, flags | O_NONBLOCK | O_CLOEXEC, mode);
  if (fd < 0)
    return -1;
  int status = fcntl (fd, F_GETFL);
  if (status < 0 || fcntl (fd, F_SETFL, status & ~O_NONBLOCK) < 0)
    {
      // errno is saved because close may overwrite it.
      int saved = errno;
      close (fd);
      errno = saved;
      return -1;
    }
  return fd;
}

int
open_regular_without_waiting (const char *name, int flags)
{
  int fd = open_without_waiting (name, flags, 0);
  if (fd < 0)
    return -1;
  struct stat st;
  // A file that is not regular is closed and reported as EINVAL.
  if (fstat (fd, &st) != 0 || !S_ISREG (st.st_mode))
    {
      close (fd);
      errno = EINVAL;
      return -1;
    }
  return fd;
}

FILE *
stream_open_without_waiting (const char *name, int flags, int mode,
                             const char *stream_mode)
{
  int fd = open_without_waiting (name, flags, mode);
  if (fd < 0)
    return nullptr;
  FILE *f = fdopen (fd, stream_mode);
  // When fdopen fails, the descriptor is closed so that it does not leak, and null is returned.
  if (!f)
    {
      int saved = errno;
      close (fd);
      errno = saved;
    }
  return f;
}

FILE *
stream_fopen (const char *name, const char *mode)
{
  return fopen (name, mode);
}
FILE *
stream_fdopen (int fd, const char *mode)
{
  return fdopen (fd, mode);
}
FILE *
stream_freopen (const char *name, const char *mode, FILE *stream)
{
  return freopen (name, mode, stream);
}
void
stream_unlock (FILE *)
{
}
void
prepare_standard_streams (void)
{
}

void
occupy_closed_standard_descriptors (void)
{
  // Because the loop runs in order and open takes the lowest free descriptor, a closed descriptor
  // usually gets /dev/null directly; dup2 covers the case where it did not. Later opens then
  // cannot land on 0, 1 or 2.
  for (int fd = 0; fd <= 2; fd++)
    if (!fd_is_open (fd))
      {
        int opened = open ("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (opened >= 0 && opened != fd)
          {
            dup2 (opened, fd);
            close (opened);
          }
      }
}

bool
stream_write_failed (FILE *stream)
{
  return fflush (stream) != 0 || ferror (stream);
}

int
stream_close_checked (FILE *stream)
{
  bool failed = stream_write_failed (stream);
  // errno is read right after the flush so that a flush error is kept; a failing fclose supplies
  // the error only when the flush had not failed. EIO is returned when errno is 0.
  int err = errno;
  if (fclose (stream) != 0 && !failed)
    {
      failed = true;
      err = errno;
    }
  if (!failed)
    return 0;
  return err ? err : EIO;
}

static char *cached_directory = nullptr;
static int cached_directory_error = 0;

const char *
current_directory (void)
{
  if (cached_directory != nullptr)
    return cached_directory;
  errno = cached_directory_error;
  if (cached_directory_error != 0)
    return nullptr;
  const char *pwd = getenv ("PWD");
  struct stat pwd_st, dot_st;
  // PWD is used only when it names the same inode and device as ".", so a stale PWD is ignored,
  // while a valid one keeps the spelling the shell used, symbolic links included.
  if (pwd != nullptr && pwd[0] == '/' && stat (pwd, &pwd_st) == 0
      && stat (".", &dot_st) == 0 && pwd_st.st_ino == dot_st.st_ino
      && pwd_st.st_dev == dot_st.st_dev)
    {
      // A copy: the environment's text may change or go away later.
      cached_directory = strdup_or_die (pwd);
      return cached_directory;
    }
  // The buffer doubles on each ERANGE: 1025, 2050, 4100 bytes and so on; any other error is
  // cached.
  size_t size = 1025;
  for (;;)
    {
      char *buffer = static_cast<char *> (malloc_or_die (size));
      if (getcwd (buffer, size) != nullptr)
        {
          cached_directory = buffer;
          return cached_directory;
        }
      int error = errno;
      free (buffer);
      if (error != ERANGE)
        {
          cached_directory_error = error;
          errno = error;
          return nullptr;
        }
      size *= 2;
    }
}

long
process_run_time (void)
{
  struct rusage usage;
  if (getrusage (RUSAGE_SELF, &usage) != 0)
    return 0;
  // User and system time are added in microseconds; 0 when getrusage fails.
  return (usage.ru_utime.tv_sec * 1000000L + usage.ru_utime.tv_usec)
         + (usage.ru_stime.tv_sec * 1000000L + usage.ru_stime.tv_usec);
}

void
path_components_free (char **components)
{
  if (components == nullptr)
    return;
  for (char **p = components; *p != nullptr; ++p)
    free (*p);
  free (components);
}

char **
path_split_components (const char *path, int *count)
{
  // An empty or null path gives null, as a failure does, and *count is left untouched.
  if (path == nullptr || *path == '\0')
    return nullptr;
  // Each run of slashes counts once, and every component except a final unterminated one ends in
  // such a run. "/a//b/c" has 3 runs and splits into "/", "a//", "b/" and "c", so the 5 slots
  // allocated hold 4 components and the terminating null.
  int separators = 0;
  for (const char *p = path; *p != '\0'; ++p)
    if (*p == '/' && (p == path || p[-1] != '/'))
      ++separators;
  char **components
    = static_cast<char **> (malloc ((separators + 2) * sizeof (char *)));
  if (components == nullptr)
    return nullptr;
  int n = 0;
  const char *start = path;
  const char *p = path;
  while (*p != '\0')
    {
      if (*p != '/')
        {
          ++p;
          continue;
        }
      while (*p == '/')
        ++p;
      components[n] = strndup (start, p - start);
      if (components[n] == nullptr)
        {
          path_components_free (components);
          return nullptr;
        }
      // The array is null-terminated after every addition, so path_components_free on a later
      // failure frees exactly what was copied.
      components[++n] = nullptr;
      start = p;
    }
  // Text after the last slash becomes a final component with no slash.
  if (*start != '\0')
    {
      components[n] = strdup (start);
      if (components[n] == nullptr)
        {
          path_components_free (components);
          return nullptr;
        }
      ++n;
    }
  components[n] = nullptr;
  if (count != nullptr)
    *count = n;
  return components;
}

// Looks for PROGRAM along PATH; returns a new string (malloc) of the first
// executable regular file found, a copy of PROGRAM when none is found, or
// null when memory runs out.
static char *
search_path_for (const char *program)
{
  const char *path = getenv ("PATH");
  // A name containing a slash, or an unset PATH, means no search.
  if (strchr (program, '/') != nullptr || path == nullptr)
    return strdup (program);
  // The buffer must hold the longest PATH element, an added slash, the program and a NUL; strlen
  // (path) + 1 covers the element and slash, and the minimum of 2 covers "./".
  size_t path_len = strlen (path) + 1;
  if (path_len < 2)
    path_len = 2;
  size_t size = path_len + strlen (program) + 1;
  char stack_buffer[4032];
  char *candidate = size < sizeof stack_buffer
                      ? stack_buffer
                      : static_cast<char *> (malloc (size));
  if (candidate == nullptr)
    return nullptr;
  char *found = nullptr;
  const char *element = path;
  for (;;)
    {
      const char *end = strchr (element, ':');
      size_t len = end ? (size_t) (end - element) : strlen (element);
      // An empty PATH element stands for the current directory.
      if (len == 0)
        {
          strcpy (candidate, "./");
        }
      else
        {
          memcpy (candidate, element, len);
          candidate[len] = '\0';
          if (candidate[len - 1] != '/')
            strcat (candidate, "/");
        }
      strcat (candidate, program);
      struct stat st;
      if (access (candidate, X_OK) == 0 && stat (candidate, &st) == 0
          && S_ISREG (st.st_mode))
        {
          found = candidate;
          break;
        }
      if (end == nullptr)
        break;
      element = end + 1;
    }
  // found points into candidate, so it is copied before candidate is freed.
  char *result = strdup (found ? found : program);
  if (candidate != stack_buffer)
    free (candidate);
  return result;
}

char *
compute_relative_prefix (const char *program, const char *bin_dir,
                         const char *target_dir, int follow_links)
{
  if (program == nullptr || bin_dir == nullptr || target_dir == nullptr)
    return nullptr;
  char *found = search_path_for (program);
  if (found == nullptr)
    return nullptr;
  char *full = follow_links ? resolved_path_dup (found) : strdup (found);
  free (found);
  if (full == nullptr)
    return nullptr;

  char *result = nullptr;
  int prog_n, bin_n, target_n;
  // Components of the program's path end with the program's own name, which is dropped below.
  char **prog = path_split_components (full, &prog_n);
  char **bin = path_split_components (bin_dir, &bin_n);
  char **target = path_split_components (target_dir, &target_n);
  free (full);
  if (prog != nullptr && bin != nullptr && target != nullptr)
    {
      // Drop the program's own name.
      --prog_n;
      free (prog[prog_n]);
      prog[prog_n] = nullptr;

      // When the program's directory equals bin_dir component by component, no prefix is built and
      // null is returned.
      bool installed_as_configured = false;
      if (prog_n == bin_n)
        {
          int i = 0;
          while (i < prog_n && strcmp (prog[i], bin[i]) == 0)
            ++i;
          installed_as_configured = i == prog_n;
        }
      // common counts the leading components that bin_dir and target_dir share; with none, null is
      // returned.
      int common = 0;
      int shorter = bin_n < target_n ? bin_n : target_n;
      while (common < shorter && strcmp (bin[common], target[common]) == 0)
        ++common;
      if (!installed_as_configured && common > 0)
        {
          // Example: program /opt/x/bin/cc, bin_dir "/usr/bin/" and target_dir "/usr/lib/" give
          // prog "/", "opt/", "x/", "bin/" and common 2, so the result is "/opt/x/bin/" plus one
          // "../" plus "lib/", which is "/opt/x/bin/../lib/", 18 bytes plus the NUL.
          size_t len = 0;
          for (int i = 0; i < prog_n; ++i)
            len += strlen (prog[i]);
          // Each "../" takes 3 bytes.
          len += 3 * (size_t) (bin_n - common);
          for (int i = common; i < target_n; ++i)
            len += strlen (target[i]);
          result = static_cast<char *> (malloc (len + 1));
          if (result != nullptr)
            {
              char *out = result;
              for (int i = 0; i < prog_n; ++i)
                out = stpcpy (out, prog[i]);
              for (int i = common; i < bin_n; ++i)
                out = stpcpy (out, "../");
              for (int i = common; i < target_n; ++i)
                out = stpcpy (out, target[i]);
            }
        }
    }
  // path_components_free accepts null, so partial splits are freed here as well.
  path_components_free (prog);
  path_components_free (bin);
  path_components_free (target);
  return result;
}

char *
relative_prefix_following_links (const char *program, const char *bin_dir,
                                 const char *target_dir)
{
  return compute_relative_prefix (program, bin_dir, target_dir, 1);
}

char *
relative_prefix_ignoring_links (const char *program, const char *bin_dir,
                                const char *target_dir)
{
  return compute_relative_prefix (program, bin_dir, target_dir, 0);
}
