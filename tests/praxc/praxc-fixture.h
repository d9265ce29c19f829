// End-to-end test fixture for praxc: a scratch directory for input files,
// and a runner that starts build/bin/praxc, praxcxx or pellar there with a
// chosen environment and captures standard output, standard error and the
// exit status.
#ifndef TESTS_PRAXC_PRAXC_FIXTURE_H
#define TESTS_PRAXC_PRAXC_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

struct praxc_result
{
  int status = -1; // exit status; -1 when killed
  std::string out;
  std::string err;
  long peak_kib = 0; // peak resident memory of the child, in KiB (at least
                     // that of the test process, which it starts as a copy of)
  double user_cpu = 0; // the child's user CPU time, in seconds
};

// One end-to-end case of a table: the files written before the run, the
// program and its arguments, and what the run must give.
struct praxc_input
{
  const char *name;
  std::string text;
};

struct praxc_case
{
  const char *title;
  const char *program; // "praxc" or "praxcxx"
  std::vector<praxc_input> inputs;
  std::vector<std::string> args;
  int status;
  std::optional<std::string> out; // none: not checked
  std::optional<std::string> err;
};

class PraxcTest : public ::testing::Test
{
protected:
  void SetUp () override;
  void TearDown () override;

  void write_file (const std::string &name, const std::string &text);
  std::string read_file (const std::string &name) const;
  bool exists (const std::string &name) const;
  // Names in the scratch directory (and below it, as "dir/name").
  std::vector<std::string> files () const;
  std::string
  path (const std::string &name) const
  {
    return dir + "/" + name;
  }
  // The program NAME of the build (praxc, praxcxx, pellar).
  std::string
  program (const std::string &name) const
  {
    return bin + "/" + name;
  }

  // Runs PROGRAM with ARGS in the scratch directory, reading INPUT on its
  // standard input.  The environment is the test's own with COLUMNS
  // removed (under a stack limit, only its PATH, TMPDIR and sanitizer
  // options) and ENV added; the address space is limited to
  // address_space_limit bytes and the stack (soft and hard limit) to
  // stack_limit bytes, or the hard limit when that is lower, when those are
  // not 0.
  praxc_result run (const std::string &program,
                    const std::vector<std::string> &args,
                    const std::map<std::string, std::string> &env = {},
                    const std::string &input = "");
  praxc_result
  praxc (const std::vector<std::string> &args,
         const std::map<std::string, std::string> &env = {})
  {
    return run (program ("praxc"), args, env);
  }
  praxc_result
  praxcxx (const std::vector<std::string> &args,
           const std::map<std::string, std::string> &env = {})
  {
    return run (program ("praxcxx"), args, env);
  }

  // Runs each case of a table in the scratch directory, its files
  // removed after it.
  void run_table (const praxc_case *cases, size_t count);
  template <size_t N>
  void
  run_table (const praxc_case (&cases)[N])
  {
    run_table (cases, N);
  }

  // A directory holding links to the build's praxc and praxcxx and a stub
  // assembler that does nothing, for pellar -B DIR/.
  std::string children_dir ();

  std::string dir;
  std::string bin;
  unsigned long address_space_limit = 0;
  unsigned long stack_limit = 0;
};

// TEXT with every run of white space made one blank, trimmed.
std::string collapse_space (const std::string &text);

// Python 3 can be run (the JSON checks need it).
bool have_python ();

// The repr of each Python expression over the JSON document in FILE
// (bound to doc), one a line, and with WITH_SCHEMA a last line telling
// whether the document is valid against the SARIF 2.1.0 schema kept in the
// tree ("valid", "invalid: ..." or "no-jsonschema").  Scratch files go to
// DIR.
std::string eval_json (const std::string &dir, const std::string &file,
                       const std::vector<std::string> &exprs, bool with_schema);

#endif
