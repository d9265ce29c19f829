// End-to-end test fixture for pellar: stub children (praxcxx, as, ...) in a
// temporary directory D record their argv and environment, and a runner
// starts build/bin/pellar -B D/ ... and captures its output and status.
#ifndef TESTS_DRIVER_DRIVER_FIXTURE_H
#define TESTS_DRIVER_DRIVER_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

struct run_result
{
  int status = -1; // raw wait status
  std::string out;
  std::string err;
  int exit_code () const; // -1 when the driver did not exit normally
  int signal () const;    // 0 when it was not killed
};

class DriverTest : public ::testing::Test
{
protected:
  void SetUp () override;
  void TearDown () override;

  // Writes an executable stub NAME into D.
  void write_stub (const std::string &name);
  void write_file (const std::string &name, const std::string &text);
  bool exists (const std::string &name) const;
  std::string read_file (const std::string &path) const;
  std::string
  path (const std::string &name) const
  {
    return dir + "/" + name;
  }

  // Runs pellar with ARGS (after "-B D/" unless NO_B), in D, with the extra
  // environment ENV.
  run_result run (const std::vector<std::string> &args,
                  const std::map<std::string, std::string> &env = {},
                  bool no_b = false);
  // Starts pellar without waiting; returns its pid.  IGNORE_SIGNAL is set
  // to be ignored in the child first when not 0.
  int start (const std::vector<std::string> &args,
             const std::map<std::string, std::string> &env,
             int ignore_signal = 0);
  run_result finish (int pid);
  // Waits at most SECONDS for the driver started as PID; when it has not
  // ended by then it is killed, the test fails and the result's status is
  // -1.
  run_result finish_within (int pid, int seconds);
  // run () bounded by SECONDS as finish_within is.
  run_result run_within (int seconds, const std::vector<std::string> &args,
                         const std::map<std::string, std::string> &env = {});

  // The argument vector the stub NAME received on its last run (the
  // program as started first), or empty when it did not run.
  std::vector<std::string> argv_of (const std::string &name) const;
  // The value of VARIABLE as the stub NAME saw it ("<unset>" when unset).
  std::string env_of (const std::string &name,
                      const std::string &variable) const;
  // Files left in the temporary directory.
  std::vector<std::string> temp_files () const;

  // The words a POSIX shell makes of TEXT inside a command line.
  static std::vector<std::string> shell_words (const std::string &text);

  // Words put before the driver's path when it is started: a program (by
  // its full path) that runs the driver as another user, say.
  std::vector<std::string> launcher;

  std::string dir;
  std::string tmp;
  std::string pellar;
  std::string err_path;
  std::string out_path;
};

#endif
