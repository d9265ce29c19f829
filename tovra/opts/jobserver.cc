// The make jobserver client.
#include "tovra/opts/jobserver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utility/check.h"
#include "utility/file-names.h"

namespace
{

const char auth_word[] = "--jobserver-auth=";
const char token = 'G';

// Jobserver descriptors must be the ends of a pipe or fifo: an unrelated
// descriptor that happens to be open under that number is never used.
bool
is_pipe_descriptor (int fd)
{
  struct stat st;
  return fd_is_open (fd) && fstat (fd, &st) == 0 && S_ISFIFO (st.st_mode);
}

} // namespace

jobserver_client::jobserver_client ()
{
  const char *makeflags = getenv ("MAKEFLAGS");
  if (!makeflags)
    {
      error_text = "%<MAKEFLAGS%> environment variable is unset";
    }
  else
    {
      std::string flags = makeflags;
      size_t at = flags.rfind (auth_word);
      if (at == std::string::npos)
        {
          error_text = "%<--jobserver-auth=%> is not present in %<MAKEFLAGS%>";
        }
      else
        {
          std::string value = flags.substr (at + sizeof auth_word - 1);
          int rfd = 0, wfd = 0;
          std::string path;
          if (value.compare (0, 5, "fifo:") == 0)
            path = value.substr (5, value.find (' ', 5) == std::string::npos
                                      ? std::string::npos
                                      : value.find (' ', 5) - 5);
          // A fifo with an empty path cannot be opened: it is a malformed
          // word like any other, so the client stays inactive.
          if (!path.empty ())
            {
              fifo_path = path;
              active = true;
            }
          else if (sscanf (value.c_str (), "%d,%d", &rfd, &wfd) == 2 && rfd > 0
                   && wfd > 0 && is_pipe_descriptor (rfd)
                   && is_pipe_descriptor (wfd))
            {
              read_fd = rfd;
              write_fd = wfd;
              active = true;
            }
          else
            {
              size_t blank = flags.find (' ', at);
              cleaned_makeflags
                = "MAKEFLAGS=" + flags.substr (0, at)
                  + (blank == std::string::npos ? "" : flags.substr (blank));
              error_text
                = "cannot access %<--jobserver-auth=%> file descriptors";
            }
        }
    }
  if (!error_text.empty ())
    error_text = "jobserver is not available: " + error_text;
}

void
jobserver_client::connect ()
{
  if (!fifo_path.empty ())
    {
      fifo_fd = open (fifo_path.c_str (), O_RDWR | O_NONBLOCK);
      // A fifo that cannot be opened leaves the client unconnected, so no
      // token operation ever reaches a -1 descriptor.
      if (fifo_fd < 0)
        return;
    }
  connected = true;
}

void
jobserver_client::disconnect ()
{
  if (!fifo_path.empty () && fifo_fd >= 0)
    {
      int r = close (fifo_fd);
      tovra_check (r == 0);
      fifo_fd = -1;
    }
}

bool
jobserver_client::get_token ()
{
  int fd = fifo_path.empty () ? read_fd : fifo_fd;
  if (fd < 0)
    return false;
  char c;
  ssize_t n = read (fd, &c, 1);
  if (n == 1)
    return true;
  // End of file or an interrupted read just means no token now.
  if (n == 0)
    return false;
  tovra_check (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  return false;
}

void
jobserver_client::return_token ()
{
  int fd = fifo_path.empty () ? write_fd : fifo_fd;
  ssize_t n = write (fd, &token, 1);
  tovra_check (n == 1);
}
