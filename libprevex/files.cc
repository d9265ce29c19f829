// Source files of the preprocessor library: the stand-alone reader that
// reads a whole file and converts it from a named character set to UTF-8,
// and its installation as the source-file cache's converted-source reader.

#include "vexprep.h"
#include "tovra/input.h"
#include "utility/checked-alloc.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads the whole of FD, described by ST, into a fresh buffer with 16
// spare bytes.  False on a read error or a block device.
bool
read_whole_file(int fd, const struct stat &st, unsigned char **pbuf,
                size_t *psize, size_t *plen)
{
  if (S_ISBLK(st.st_mode))
    return false;
  bool regular = S_ISREG(st.st_mode);
  size_t size = regular ? (size_t)st.st_size : 8192;
  unsigned char *buf = (unsigned char *)malloc_or_die(size + 16);
  size_t total = 0;
  for (;;)
    {
      if (regular && total == size)
        break;
      if (!regular && total == size)
        {
          size *= 2;
          buf = (unsigned char *)realloc_or_die(buf, size + 16);
        }
      ssize_t count = read(fd, buf + total, size - total);
      if (count < 0)
        {
          if (errno == EINTR)
            continue;
          free(buf);
          return false;
        }
      if (count == 0)
        break;
      total += (size_t)count;
    }
  *pbuf = buf;
  *psize = size + 16;
  *plen = total;
  return true;
}

converted_source
read_converted_source_for_cache(const char *path, const char *charset)
{
  converted_source_text text = read_converted_source(path, charset);
  converted_source result = {text.to_free, text.data, text.len};
  return result;
}

} // namespace

converted_source_text
read_converted_source(const char *path, const char *input_charset)
{
  converted_source_text result = {nullptr, nullptr, 0};
  int fd = open(path, O_RDONLY | O_NOCTTY);
  if (fd < 0)
    return result;
  struct stat st;
  unsigned char *buf = nullptr;
  size_t size = 0, len = 0;
  bool ok = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)
            && read_whole_file(fd, st, &buf, &size, &len);
  close(fd);
  if (!ok)
    return result;
  unsigned char *start = nullptr;
  size_t out_len = 0;
  const unsigned char *text = convert_input_to_utf8(nullptr, input_charset, buf,
                                                    size, len, &start, &out_len);
  if (text == nullptr)
    return result;
  result.to_free = (char *)start;
  result.data = (const char *)text;
  result.len = out_len;
  return result;
}

void
install_converted_source_reader()
{
  converted_source_reader = read_converted_source_for_cache;
}
