// Files written whole (utility/whole-file.h) in a process that a signal
// reaches while one is open.  The clean-up is installed once per process,
// so every case runs in a child of its own.
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/foundation/child.h"
#include "utility/whole-file.h"

namespace
{

// What the signal does when the file is opened.
enum class disposition
{
  default_action,
  ignored,
  handler // earlier_handler, installed with SA_SIGINFO
};

const int handler_status = 40;

// A handler the program installed before the file was opened: it writes
// "handled NN" (NN the signal in two digits, when the information it is
// given names it, else 00) and ends the process.
void
earlier_handler (int sig, siginfo_t *info, void *)
{
  char line[] = "handled 00\n";
  if (info && info->si_signo == sig)
    {
      line[8] = char ('0' + sig / 10);
      line[9] = char ('0' + sig % 10);
    }
  if (write (1, line, sizeof line - 1) < 0)
    _exit (handler_status + 1);
  _exit (handler_status);
}

// Every signal whose default action ends the process is taken over while a
// temporary is open, save the faults of the program's own code: the
// temporary is removed and the old file stays as it was; then the
// signal does what it did before.  An ignored signal stays ignored and the
// file is written; a handler installed before is still called, with the
// signal's information.
TEST (WholeFile, SignalsThatEndTheProcessRemoveTheTemporary)
{
  const int signals[]
    = {SIGHUP,  SIGINT,    SIGQUIT,  SIGTERM,      SIGPIPE,   SIGALRM, SIGUSR1,
       SIGUSR2, SIGXCPU,   SIGXFSZ,  SIGABRT,      SIGVTALRM, SIGPROF, SIGIO,
       SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX};
  for (int sig : signals)
    for (disposition how : {disposition::default_action, disposition::ignored,
                            disposition::handler})
      {
        static const char *const how_names[]
          = {"default action", "ignored", "handler"};
        SCOPED_TRACE (::testing::Message ()
                      << strsignal (sig) << ", " << how_names[int (how)]);
        scratch_dir dir;
        std::string path = dir.write ("out", "OLD\n");
        child_result r = run_in_child ([&] {
          struct rlimit no_core = {0, 0};
          setrlimit (RLIMIT_CORE, &no_core);
          struct sigaction action = {};
          sigemptyset (&action.sa_mask);
          if (how == disposition::handler)
            {
              action.sa_sigaction = earlier_handler;
              action.sa_flags = SA_SIGINFO;
            }
          else
            action.sa_handler = how == disposition::ignored ? SIG_IGN : SIG_DFL;
          sigaction (sig, &action, nullptr);
          whole_file *file = whole_file_open (path.c_str ());
          if (!file)
            _exit (2);
          fputs ("NEW\n", whole_file_stream (file));
          // The text is in the temporary beside the file.
          if (whole_file_error (file) != 0 || dir.list ().size () != 2)
            _exit (3);
          raise (sig);
          _exit (whole_file_close (file, true) == 0 ? 0 : 4);
        });
        EXPECT_EQ (dir.list (), std::vector<std::string> ({"out"}));
        switch (how)
          {
          case disposition::default_action:
            EXPECT_TRUE (r.killed_by (sig)) << r.status;
            EXPECT_EQ (read_file (path), "OLD\n");
            break;
          case disposition::ignored:
            EXPECT_TRUE (r.exited_with (0)) << r.status;
            EXPECT_EQ (read_file (path), "NEW\n");
            break;
          case disposition::handler:
            EXPECT_TRUE (r.exited_with (handler_status)) << r.status;
            {
              char expected[32];
              snprintf (expected, sizeof expected, "handled %02d\n", sig);
              EXPECT_EQ (r.out, expected);
            }
            EXPECT_EQ (read_file (path), "OLD\n");
            break;
          }
      }
}

// Where a symbolic link leads is worked out when the file is opened: a
// link that leads elsewhere by the time the file is closed leaves the
// file it led to the text, the file it leads to then untouched, and the
// link itself in place.
TEST (WholeFile, LinkFollowedWhenOpened)
{
  scratch_dir dir;
  std::string first = dir.write ("first", "OLD\n");
  std::string second = dir.write ("second", "OLD\n");
  std::string link = dir.file ("link");
  ASSERT_EQ (symlink ("first", link.c_str ()), 0);
  whole_file *file = whole_file_open (link.c_str ());
  ASSERT_NE (file, nullptr);
  fputs ("NEW\n", whole_file_stream (file));
  ASSERT_EQ (unlink (link.c_str ()), 0);
  ASSERT_EQ (symlink ("second", link.c_str ()), 0);
  EXPECT_EQ (whole_file_close (file, true), 0);
  EXPECT_EQ (read_file (first), "NEW\n");
  EXPECT_EQ (read_file (second), "OLD\n");
  char target[16] = {};
  EXPECT_EQ (readlink (link.c_str (), target, sizeof target - 1), 6);
  EXPECT_STREQ (target, "second");
  EXPECT_EQ (dir.list (),
             std::vector<std::string> ({"first", "link", "second"}));
}

} // namespace
