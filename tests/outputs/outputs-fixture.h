// The fixture of the tests that send the programs' outputs where they
// cannot be written: each program of the build runs in a child, with its
// streams captured, sent to /dev/full or closed, under the limits and as
// the user a row asks for.
#ifndef TESTS_OUTPUTS_FIXTURE_H
#define TESTS_OUTPUTS_FIXTURE_H

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

// Where a stream of the program goes.
enum class stream_end
{
  captured, // a pipe read by the test
  full,     // /dev/full
  closed
};

struct run_setup
{
  stream_end out = stream_end::captured;
  stream_end err = stream_end::captured;
  // RLIMIT_FSIZE in bytes for the program, -1 for none; SIGXFSZ is ignored
  // when IGNORE_XFSZ, else set to its default action.
  long file_size_limit = -1;
  bool ignore_xfsz = false;
  // RLIMIT_AS in bytes for the program, -1 for none (not for a program
  // built with AddressSanitizer, which cannot run under one).
  long address_space_limit = -1;
  // RLIMIT_CPU in seconds, 0 for none: a run that should take a fraction
  // of a second ends by SIGXCPU instead of spinning for ever.
  long cpu_limit = 0;
  std::map<std::string, std::string> env;
  // Standard input: /dev/null, or a pipe that holds INPUT and whose
  // writing end the test holds open until the run is finished.
  bool input_pipe = false;
  std::string input;
  // When the test runs as root, the program runs as the user and group
  // nobody (65534), without supplementary groups.
  bool unprivileged = false;
  // A signal the program starts with ignored (with IGNORE_SIGNAL) or with
  // its default action, whatever the test was started with; 0 for none.
  int signal_number = 0;
  bool ignore_signal = false;
  // RLIMIT_CORE in bytes for the program (and a sanitizer's own refusal of
  // core dumps lifted), -1 to leave it.
  long core_limit = -1;
};

struct run_result
{
  int status = -1; // exit status; -1 when the program did not exit
  int signal = 0;  // the signal that ended it, or 0
  bool core_dumped = false;
  long peak_kib = 0; // the most memory the program held (ru_maxrss)
  std::string out;
  std::string err;
};

// A run started and not yet waited for.
struct started_run
{
  pid_t pid = -1;
  int out = -1; // the reading ends of the captured streams, or -1
  int err = -1;
  int in = -1; // the writing end of the input pipe, or -1
};

// Exit statuses of a child that could not start the program as an
// unprivileged user.
const int cannot_drop_privileges = 125;
const int cannot_execute = 126;

// Runs the programs of the build in a scratch directory: WORK is their
// working directory, TMP their TMPDIR, STUBS a -B directory of stand-in
// children for the drivers.
class UnwritableOutputsTest : public ::testing::Test
{
protected:
  void SetUp () override;
  void TearDown () override;

  // A fresh working directory with the inputs every row may use.
  void fresh_work ();

  std::string
  in_work (const std::string &name) const
  {
    return work + "/" + name;
  }

  // Runs the program NAME of the build with ARGS in the working directory
  // ("{stubs}" in an argument stands for the stub directory).
  run_result
  run (const std::string &name, const std::vector<std::string> &args,
       const run_setup &setup) const
  {
    started_run started = start (name, args, setup);
    return finish (started);
  }
  // The same in two steps: START starts it, FINISH closes the input pipe,
  // reads what the program writes and waits for it to end.
  started_run start (const std::string &name,
                     const std::vector<std::string> &args,
                     const run_setup &setup) const;
  run_result finish (started_run &started) const;

  // Whether the programs can be run as the user nobody (see run_setup),
  // who is let into the scratch directory; false when the test runs as
  // root and cannot drop privileges.
  bool can_run_unprivileged () const;
  // Makes d/ in the working directory afresh, holding FILE with "OLD\n"
  // and MODE (0: no file), then gives d/ DIR_MODE.
  void prepare_directory (const char *file, mode_t mode, mode_t dir_mode);

  // Writes NAME in the working directory: a C source whose preprocessed
  // text is LINES lines of about 2.6 MB (five nested macros, each calling
  // the one before ten times, and LINES calls of the last).
  void write_large_source (const std::string &name, int lines) const;
  // Writes NAME in the working directory: 20,000 declarations, a text of
  // about 400 KB, more than an output buffer or a small file-size limit
  // holds.
  void write_declarations (const std::string &name) const;

  std::string dir, bin, stubs, work, tmp;
};

bool contains (const std::string &text, const std::string &piece);
// Whether the run STARTED has ended (it is left to be waited for).
bool has_ended (const started_run &started);
// The names in DIRECTORY that start with a dot, as a temporary's does
// ("." and ".." aside), one after another.
std::string hidden_names (const std::string &directory);

#endif
