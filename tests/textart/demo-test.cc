// textart-demo run as a process: it draws to its standard output, and a
// drawing that cannot be written (a full device, a closed standard output)
// is an error with status 1, not a success.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/files.h"

extern char **environ;

namespace
{

struct demo_result
{
  int status = -1; // exit status; -1 when it did not exit
  std::string out;
  std::string err;
};

// Runs textart-demo with ARGS; its standard output goes to the file OUT
// ("" for a file of the test's, read back), or is closed when OUT is null.
demo_result
run_demo (const std::vector<std::string> &args, const char *out)
{
  char dir_template[] = "/tmp/textart-demo-XXXXXX";
  const char *dir = mkdtemp (dir_template);
  EXPECT_NE (dir, nullptr);
  if (!dir)
    return {};
  std::string out_path = std::string (dir) + "/out";
  std::string err_path = std::string (dir) + "/err";
  std::string program = std::string (TOVRA_BINARY_DIR) + "/bin/textart-demo";
  std::vector<char *> argv = {const_cast<char *> (program.c_str ())};
  for (const std::string &a : args)
    argv.push_back (const_cast<char *> (a.c_str ()));
  argv.push_back (nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init (&actions);
  if (!out)
    posix_spawn_file_actions_addclose (&actions, 1);
  else
    posix_spawn_file_actions_addopen (&actions, 1,
                                      *out ? out : out_path.c_str (),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0666);
  posix_spawn_file_actions_addopen (&actions, 2, err_path.c_str (),
                                    O_WRONLY | O_CREAT | O_TRUNC, 0666);
  demo_result r;
  pid_t pid;
  if (posix_spawn (&pid, program.c_str (), &actions, nullptr, argv.data (),
                   environ)
      == 0)
    {
      int status = 0;
      waitpid (pid, &status, 0);
      r.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
  else
    ADD_FAILURE () << "cannot start " << program;
  posix_spawn_file_actions_destroy (&actions);
  r.out = read_whole_file (out_path);
  r.err = read_whole_file (err_path);
  remove_tree (dir);
  return r;
}

TEST (textart_demo, output_that_cannot_be_written_fails)
{
  if (access ("/dev/full", W_OK) != 0)
    GTEST_SKIP () << "no /dev/full";
  const std::string failed
    = "textart-demo: error: cannot write the standard output\n";
  struct
  {
    const char *title;
    std::vector<std::string> args;
    const char *out; // as for run_demo
    int status;
    std::string err; // a usage error: only its start
  } cases[] = {
    {"a file", {"--ascii", "--no-color"}, "", 0, ""},
    {"a full device", {"--no-color"}, "/dev/full", 1, failed},
    {"a full device, in colour",
     {"--emoji", "--color"},
     "/dev/full",
     1,
     failed},
    {"a closed standard output", {}, nullptr, 1, failed},
    {"a usage error", {"--bold"}, "", 2, "usage: "},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.title);
      demo_result r = run_demo (c.args, c.out);
      EXPECT_EQ (r.status, c.status) << r.err;
      if (c.status == 2)
        EXPECT_EQ (r.err.compare (0, c.err.size (), c.err), 0) << r.err;
      else
        EXPECT_EQ (r.err, c.err);
      // A good run draws, so that its status is not that of an empty
      // drawing.
      if (c.status == 0)
        {
          EXPECT_NE (r.out.find ("Text art: a table"), std::string::npos)
            << r.out;
          EXPECT_NE (r.out.find ("terminator"), std::string::npos) << r.out;
        }
    }
}

} // namespace
