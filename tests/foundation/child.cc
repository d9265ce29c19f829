// Test support: forked children with captured output; scratch directories.
#include "tests/foundation/child.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool
child_result::exited_with (int code) const
{
  // Only a normal exit matches; a child ended by a signal never matches any code.
  return WIFEXITED (status) && WEXITSTATUS (status) == code;
}

bool
child_result::killed_by (int signal_number) const
{
  return WIFSIGNALED (status) && WTERMSIG (status) == signal_number;
}

static std::string
slurp_fd (int fd)
{
  std::string text;
  // The child wrote through a dup of this descriptor, and the two share one file offset, which now
  // sits at the end; without the rewind read would return nothing.
  lseek (fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read (fd, buffer, sizeof buffer)) > 0)
    text.append (buffer, (size_t) n);
  return text;
}

static int
anonymous_file ()
{
  char name[] = "/tmp/foundation-child-XXXXXX";
  // mkstemp rewrites the XXXXXX in place, hence the writable array; unlinking at once leaves the
  // file reachable only through the descriptor, so it vanishes when closed.
  int fd = mkstemp (name);
  if (fd >= 0)
    unlink (name);
  return fd;
}

child_result
run_in_child (const std::function<void ()> &fn)
{
  child_result result;
  int out_fd = anonymous_file ();
  int err_fd = anonymous_file ();
  // Flushing before fork keeps buffered output from being copied into the child and written twice.
  fflush (stdout);
  fflush (stderr);
  pid_t pid = fork ();
  if (pid == 0)
    {
      dup2 (out_fd, 1);
      dup2 (err_fd, 2);
      fn ();
      fflush (stdout);
      fflush (stderr);
      // _exit skips the handlers and destructors inherited from the parent, so returning from fn
      // gives status 0; the explicit flushes above are needed because _exit does not flush stdio.
      _exit (0);
    }
  waitpid (pid, &result.status, 0);
  result.out = slurp_fd (out_fd);
  result.err = slurp_fd (err_fd);
  close (out_fd);
  close (err_fd);
  return result;
}

scratch_dir::scratch_dir ()
{
  const char *base = getenv ("TMPDIR");
  // An empty TMPDIR is treated like an unset one.
  std::string pattern
    = std::string (base && *base ? base : "/tmp") + "/foundation-test-XXXXXX";
  std::vector<char> buffer (pattern.begin (), pattern.end ());
  buffer.push_back ('\0');
  if (mkdtemp (buffer.data ()) == nullptr)
    abort ();
  m_path = buffer.data ();
}

scratch_dir::~scratch_dir ()
{
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all (m_path, ec);
}

std::string
scratch_dir::write (const std::string &name, const std::string &text) const
{
  std::string path = file (name);
  std::ofstream (path, std::ios::binary) << text;
  return path;
}

std::vector<std::string>
scratch_dir::list () const
{
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator (m_path))
    names.push_back (entry.path ().filename ().string ());
  return names;
}

std::string
read_file (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf ();
  return s.str ();
}

bool
file_exists (const std::string &path)
{
  struct stat st;
  return stat (path.c_str (), &st) == 0;
}

int
count_open_descriptors ()
{
  int n = 0;
  DIR *d = opendir ("/proc/self/fd");
  if (d == nullptr)
    return -1;
  while (struct dirent *e = readdir (d))
    if (e->d_name[0] != '.')
      ++n;
  closedir (d);
  // opendir holds a descriptor that is itself listed in /proc/self/fd; the '.' test above skips
  // "." and "..".
  return n - 1; // the directory's own descriptor
}

// Blanks do not count, so that reformatting the source keeps the lines
// found.
static std::string
without_blanks (const std::string &text)
{
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t')
      out += c;
  return out;
}

int
source_line_of (const char *source_file, const char *needle, int nth)
{
  std::ifstream in (std::string (TOVRA_SOURCE_DIR) + "/" + source_file);
  const std::string wanted = without_blanks (needle);
  std::string line;
  for (int n = 1; std::getline (in, line); ++n)
    if (without_blanks (line).find (wanted) != std::string::npos && --nth == 0)
      return n;
  return 0;
}
