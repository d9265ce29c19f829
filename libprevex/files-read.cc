// Reading source files: opening a file (never waiting on a pipe named by
// an include), reading it whole and converting it to UTF-8, and the
// stand-alone converted-source reader that the source-file cache uses.

#include "converted-source.h"
#include "internal.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void (*source_open_observer) (const char *path);
int (*source_open_override) (const char *path);
size_t nonregular_read_limit = (size_t) 1 << 30;

// ---------------------------------------------------------------------------
// Opening and reading.

bool
open_source_file (cpp_instance *instance, file_entry *file)
{
  if (file->path[0] == '\0')
    file->fd = 0;
  else
    {
      // An include never waits for the writer of a pipe: its open does not
      // block, and reading it is refused.  The main file may be a pipe.
      int flags = O_RDONLY | O_NOCTTY | O_CLOEXEC;
      if (!instance || instance->buffers)
        flags |= O_NONBLOCK;
      if (source_open_observer)
        source_open_observer (file->path);
      file->fd = source_open_override ? source_open_override (file->path)
                                      : open (file->path, flags);
    }

  if (file->fd != -1)
    {
      if (fstat (file->fd, &file->st) == 0)
        {
          if (!S_ISDIR (file->st.st_mode))
            {
              file->err_no = 0;
              return true;
            }
          errno = ENOENT;
        }
      int error = errno;
      close (file->fd);
      file->fd = -1;
      errno = error;
    }
  else if (errno == ENOTDIR)
    errno = ENOENT;
  file->err_no = errno;
  return false;
}

namespace
{

// Reads the rest of FD into *BUFFER (capacity *CAPACITY plus 16 spare
// bytes).  A regular file stops at its size; anything else grows the
// buffer by doubling up to nonregular_read_limit.  Returns the count, or
// -1 with errno set, or -2 when the limit was passed.
ssize_t
read_all (int fd, bool regular, unsigned char **buffer, size_t *capacity)
{
  size_t total = 0;
  for (;;)
    {
      if (total == *capacity)
        {
          if (regular)
            break;
          if (*capacity >= nonregular_read_limit)
            {
              // Full at the limit: one more byte means the input is larger.
              ssize_t count;
              do
                count = read (fd, *buffer + total, 1);
              while (count < 0 && errno == EINTR);
              if (count < 0)
                return -1;
              if (count > 0)
                return -2;
              break;
            }
          size_t grown = *capacity * 2;
          if (grown > nonregular_read_limit)
            grown = nonregular_read_limit;
          *capacity = grown;
          *buffer = (unsigned char *) realloc_or_die (*buffer, grown + 16);
        }
      ssize_t count = read (fd, *buffer + total, *capacity - total);
      if (count < 0)
        {
          if (errno == EINTR)
            continue;
          return -1;
        }
      if (count == 0)
        break;
      total += (size_t) count;
    }
  return (ssize_t) total;
}

} // namespace

bool
read_file_contents (cpp_instance *instance, file_entry *file,
                    location_t location, const char *input_charset)
{
  const struct stat &st = file->st;
  if (S_ISBLK (st.st_mode))
    {
      if (instance)
        cpp_report_at (instance, CPP_DIAG_ERROR, location,
                       "%s is a block device", file->path);
      return false;
    }
  bool regular = S_ISREG (st.st_mode);
  // An include naming a pipe, a socket or a character device could block
  // or never end.
  if (!regular && instance && instance->buffers && file->path[0])
    {
      cpp_report_at (instance, CPP_DIAG_ERROR, location,
                     "%s is not a regular file", file->path);
      return false;
    }

  size_t capacity = regular ? (size_t) st.st_size : 8192;
  if (!regular && capacity > nonregular_read_limit)
    capacity = nonregular_read_limit;
  unsigned char *buffer = (unsigned char *) malloc_or_die (capacity + 16);
  ssize_t total = read_all (file->fd, regular, &buffer, &capacity);
  if (total < 0)
    {
      if (instance)
        {
          if (total == -1)
            cpp_report_errno_filename (instance, CPP_DIAG_ERROR, file->path,
                                       location);
          else
            cpp_report_at (instance, CPP_DIAG_ERROR, location,
                           "%s is larger than %lu bytes; not read", file->path,
                           (unsigned long) nonregular_read_limit);
        }
      free (buffer);
      return false;
    }
  if (regular && (size_t) total < capacity && instance)
    cpp_report_at (instance, CPP_DIAG_WARNING, location,
                   "%s is shorter than expected", file->path);

  unsigned char *block = nullptr;
  size_t length = 0;
  const unsigned char *text
    = convert_input_to_utf8 (instance, input_charset, buffer, capacity + 16,
                             (size_t) total, &block, &length);
  file->contents = text;
  file->contents_block = block;
  file->st.st_size = (off_t) length;
  file->contents_valid = text != nullptr;
  file->digest_valid = 0;
  return text != nullptr;
}

// ---------------------------------------------------------------------------
// The converted-source reader.

namespace
{

converted_source
read_converted_source_for_cache (const char *path, const char *charset)
{
  converted_source_text text = read_converted_source (path, charset);
  converted_source result = {text.to_free, text.data, text.len};
  return result;
}

} // namespace

converted_source_text
read_converted_source (const char *path, const char *input_charset)
{
  converted_source_text result = {nullptr, nullptr, 0};
  file_entry file;
  memset (&file, 0, sizeof file);
  file.fd = -1;
  file.name = const_cast<char *> (path_base_name (path));
  file.path = const_cast<char *> (path);
  // The empty path would be standard input, which is not for re-reading.
  if (!path[0] || !open_source_file (nullptr, &file))
    return result;
  bool ok = read_file_contents (nullptr, &file, 0, input_charset);
  close (file.fd);
  if (!ok)
    return result;
  result.to_free = (char *) const_cast<unsigned char *> (file.contents_block);
  result.data = (const char *) file.contents;
  result.len = (size_t) file.st.st_size;
  return result;
}

void
install_converted_source_reader ()
{
  converted_source_reader = read_converted_source_for_cache;
}
