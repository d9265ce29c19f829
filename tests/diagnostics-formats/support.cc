// Helpers of the diagnostics-format tests.
#include "support.h"

#include "tests/support/files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fmt_test
{

temp_dir::temp_dir ()
{
  // mkdtemp rewrites the trailing XXXXXX of this array in place, so it must be a writable array
  // and not a pointer to a literal. A failure aborts, so every temp_dir owns a folder that exists.
  char templ[] = "/tmp/tovra-fmt-XXXXXX";
  if (!mkdtemp (templ))
    abort ();
  m_path = templ;
}

temp_dir::~temp_dir () { remove_tree (m_path); }

std::string
temp_dir::write (const std::string &name, const std::string &content) const
{
  std::string full = m_path + "/" + name;
  // Binary mode writes the bytes unchanged. The stream is closed when f leaves scope, which
  // happens before the caller can read the file.
  std::ofstream f (full, std::ios::binary);
  f << content;
  return full;
}

std::string
read_file (const std::string &path)
{
  return read_whole_file (path);
}

bool
file_exists (const std::string &path)
{
  struct stat st;
  return stat (path.c_str (), &st) == 0;
}

int
run (const std::string &command, std::string *out)
{
  FILE *p = popen (command.c_str (), "r");
  if (!p)
    return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread (buf, 1, sizeof buf, p)) > 0)
    text.append (buf, n);
  int status = pclose (p);
  if (out)
    *out = text;
  // A command ended by a signal gives -1, the same as a failed popen, but its output is still
  // stored.
  if (status == -1 || !WIFEXITED (status))
    return -1;
  return WEXITSTATUS (status);
}

std::string
quote (const std::string &text)
{
  // Each single quote becomes '\'' (close, escaped quote, reopen), so it's gives 'it'\''s'.
  std::string q = "'";
  for (char c : text)
    {
      if (c == '\'')
        q += "'\\''";
      else
        q += c;
    }
  return q + "'";
}

std::string
checker_path ()
{
  return std::string (TOVRA_SOURCE_DIR)
         + "/tests/diagnostics-formats/check_json.py";
}

std::string
check_json_texts (const std::vector<std::string> &texts)
{
  temp_dir dir;
  std::string joined;
  for (const std::string &t : texts)
    {
      joined += t;
      joined += '\x1e';
    }
  std::string file = dir.write ("texts", joined);
  std::string out;
  int rc = run ("python3 " + quote (checker_path ()) + " texts " + quote (file),
                &out);
  // A nonzero status or a failed run returns the checker's output, or a fixed text if it printed
  // nothing. The folder is removed on return.
  if (rc != 0)
    return out.empty () ? "checker failed" : out;
  return "";
}

} // namespace fmt_test
