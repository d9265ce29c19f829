// Helpers shared by the location tests: a host line_table that the line-map
// fixture copies its allocation hooks from, and temporary files.
#ifndef TESTS_LOCATIONS_TEST_SUPPORT_H
#define TESTS_LOCATIONS_TEST_SUPPORT_H

#include <string>

#include "tovra/input.h"

// Makes sure line_table points at a host set with both allocation hooks.
void ensure_host_line_table ();

// A file with the given bytes in a fresh temporary directory; removed with
// the object.
class temp_source_file
{
public:
  explicit temp_source_file (const std::string &content,
                             const char *suffix = ".c");
  ~temp_source_file ();
  const char *
  path () const
  {
    return m_path.c_str ();
  }
  void rewrite (const std::string &content);

private:
  std::string m_dir;
  std::string m_path;
};

#include <string>
#include <vector>

#include "vexprep.h"

// A preprocessor instance with the default settings of a new instance and
// a diagnostic hook that records what it is given.
struct recorded_diagnostic
{
  cpp_diag_level level;
  cpp_warn_reason reason;
  location_t loc;
  int column; // column of the primary expansion (overrides shown)
  std::string message;
};

struct test_instance
{
  test_instance ();
  ~test_instance ();
  cpp_instance *pfile;
  std::vector<recorded_diagnostic> diagnostics;
  bool hook_result = true;
};
#endif
