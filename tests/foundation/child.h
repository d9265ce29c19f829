// Test support: runs a function in a forked child with its standard output
// and error captured, and a scratch directory removed at the end of a test.
#ifndef TESTS_FOUNDATION_CHILD_H
#define TESTS_FOUNDATION_CHILD_H

#include <functional>
#include <string>
#include <vector>

struct child_result
{
  int status = 0;  // raw wait status
  std::string out; // captured standard output
  std::string err; // captured standard error

  bool exited_with (int code) const;
  bool killed_by (int signal_number) const;
};

// Runs FN in a child process; when FN returns, the child exits with 0.
child_result run_in_child (const std::function<void ()> &fn);

// A fresh directory under the system temporary directory, removed with its
// contents when the object goes away.
class scratch_dir
{
public:
  scratch_dir ();
  ~scratch_dir ();
  const std::string &
  path () const
  {
    return m_path;
  }
  std::string
  file (const std::string &name) const
  {
    return m_path + "/" + name;
  }
  // Writes TEXT to the file NAME in the directory and returns its path.
  std::string write (const std::string &name, const std::string &text) const;
  std::vector<std::string> list () const;

private:
  std::string m_path;
};

std::string read_file (const std::string &path);
bool file_exists (const std::string &path);
// Number of open descriptors of this process.
int count_open_descriptors ();
// The number of the NTH line of SOURCE_FILE (relative to the source tree)
// that contains NEEDLE, 0 when there is none.
int source_line_of (const char *source_file, const char *needle, int nth = 1);

#endif
