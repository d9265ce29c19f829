// Helpers of the diagnostics-format tests: temporary files and folders,
// running commands, and the strict JSON checker (check_json.py).
#ifndef TESTS_DIAGNOSTICS_FORMATS_SUPPORT_H
#define TESTS_DIAGNOSTICS_FORMATS_SUPPORT_H

#include <string>
#include <vector>

namespace fmt_test
{
// A fresh folder under /tmp, removed with its files on destruction.
class temp_dir
{
public:
  temp_dir ();
  ~temp_dir ();
  temp_dir (const temp_dir &) = delete;
  temp_dir &operator= (const temp_dir &) = delete;
  const std::string &
  path () const
  {
    return m_path;
  }
  // Writes CONTENT to NAME inside the folder; gives the full path.
  std::string write (const std::string &name, const std::string &content) const;

private:
  std::string m_path;
};

std::string read_file (const std::string &path);
bool file_exists (const std::string &path);

// Runs COMMAND through the shell; stores its standard output and gives its
// exit status (-1 when it did not exit normally).
int run (const std::string &command, std::string *out = nullptr);

// Single-quoted for the shell.
std::string quote (const std::string &text);

std::string checker_path ();

// Checks that every text is valid UTF-8 and strict JSON; gives "" or the
// checker's complaint.
std::string check_json_texts (const std::vector<std::string> &texts);
} // namespace fmt_test

#endif
