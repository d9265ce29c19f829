// Runs one of the built driver programs (build/bin) in a temporary directory
// of stub children and captures its status and output; used by the quillan
// and native CPU detection end-to-end tests.
#ifndef TESTS_QUILLAN_PROGRAM_RUNNER_H
#define TESTS_QUILLAN_PROGRAM_RUNNER_H

#include <map>
#include <string>
#include <vector>

struct program_result
{
  int status = -1; // raw wait status
  std::string out;
  std::string err;
  int exit_code () const; // -1 when the program did not exit normally
};

class program_sandbox
{
public:
  program_sandbox ();
  ~program_sandbox ();
  program_sandbox (const program_sandbox &) = delete;
  program_sandbox &operator= (const program_sandbox &) = delete;

  bool
  ok () const
  {
    return !dir.empty ();
  }
  std::string
  path (const std::string &name) const
  {
    return dir + "/" + name;
  }
  void write_file (const std::string &name, const std::string &text) const;
  // A stub child NAME that records its arguments in NAME.argv and creates
  // the file named by -o.
  void write_stub (const std::string &name) const;
  bool exists (const std::string &name) const;
  // The names in the sandbox, sorted.
  std::vector<std::string> files () const;
  // The arguments the stub NAME got (without its own name); empty when it
  // did not run.
  std::vector<std::string> argv_of (const std::string &name) const;

  // Runs build/bin/PROGRAM with ARGS in the sandbox, with TMPDIR inside it
  // and the variables of ENV set (TOVRA_CPUINFO is unset unless given).
  program_result run (const std::string &program,
                      const std::vector<std::string> &args,
                      const std::map<std::string, std::string> &env = {}) const;

  std::string dir;
};

// The lines of TEXT.
std::vector<std::string> split_lines (const std::string &text);
// The first line of TEXT that starts with PREFIX (empty when none).
std::string line_starting (const std::string &text, const std::string &prefix);

#endif
