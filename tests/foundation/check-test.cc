// The assertion reporter before and after the diagnostic context exists,
// the hyrb heap's refusal of finalisers, and the notice and backtrace
// printers shared with the diagnostics engine.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/foundation/child.h"
#include "tovra/hooks.h"
#include "utility/check.h"
#include "utility/diagnostic-notice.h"
#include "utility/hyrb.h"

namespace
{

// The line of the check in needs_positive, found in this file so that
// reformatting does not move it from under the test.
// (The marker is spelt in two pieces here so that this line does not match.)
int
checked_line ()
{
  static const std::string marker = std::string ("checked-") + "line marker";
  return source_line_of ("tests/foundation/check-test.cc", marker.c_str ());
}

void
needs_positive (int x)
{
  tovra_check (x > 0); // checked-line marker
}

std::string
before_setup_text (const char *function, const char *file, int line)
{
  return "internal compiler error: in " + std::string (function) + ", at "
         + file + ":" + std::to_string (line) + "\n";
}

void
finaliser (void *)
{
}

const std::regex
  backtrace_frames ("(0x[0-9a-f]+ [^\n]+\n\t[^\n]*:[0-9]+\n){0,20}");

TEST (Check, PassingCheckDoesNothing)
{
  needs_positive (1);
  void *block = hyrb_internal_alloc (16, nullptr);
  memset (block, 1, 16);
  hyrb_release (block);
  unsigned char *cleared
    = static_cast<unsigned char *> (hyrb_internal_cleared_alloc (8, nullptr));
  EXPECT_EQ (cleared[7], 0);
  cleared = static_cast<unsigned char *> (hyrb_resize (cleared, 64));
  hyrb_release (cleared);
  hyrb_collect ();
  hyrb_init ();
}

// Before the diagnostic context exists: the text, then abort().  The file is
// the root-relative source path and the line the check's own line.
TEST (Check, FailureBeforeSetUpAborts)
{
  struct
  {
    const char *what;
    std::function<void ()> fail;
    std::string expected;
  } cases[] = {
    {"own check", [] { needs_positive (0); },
     before_setup_text ("needs_positive", "tests/foundation/check-test.cc",
                        checked_line ())},
    {"hyrb finaliser", [] { hyrb_internal_alloc (8, finaliser); },
     before_setup_text (
       "hyrb_internal_alloc", "utility/hyrb.cc",
       source_line_of ("utility/hyrb.cc", "tovra_check(finaliser"))},
    {"hyrb cleared finaliser",
     [] { hyrb_internal_cleared_alloc (8, finaliser); },
     before_setup_text (
       "hyrb_internal_cleared_alloc", "utility/hyrb.cc",
       source_line_of ("utility/hyrb.cc", "tovra_check(finaliser", 2))},
    {"unreachable hook", [] { hook_int_rtx_insn_unreachable (nullptr); },
     before_setup_text (
       "hook_int_rtx_insn_unreachable", "tovra/hooks.cc",
       source_line_of ("tovra/hooks.cc", "tovra_unreachable()"))},
  };
  for (const auto &c : cases)
    {
      child_result r = run_in_child (c.fail);
      EXPECT_TRUE (r.killed_by (SIGABRT)) << c.what;
      ASSERT_EQ (r.err.substr (0, c.expected.size ()), c.expected) << c.what;
      // Then the backtrace: up to 20 frames of two lines each (none while the
      // backtrace library cannot read the program).
      std::string frames = r.err.substr (c.expected.size ());
      EXPECT_TRUE (std::regex_match (frames, backtrace_frames))
        << c.what << "\n"
        << frames;
    }
}

void
stand_in_internal_error (const char *path, int line, const char *function)
{
  fprintf (stderr, "internal compiler error: in %s, at %s:%d\n", function, path,
           line);
  exit (4);
}

// Once the diagnostics engine has installed its reporter, the failure goes
// there (here a stand-in that mimics the internal-error exit).
TEST (Check, FailureAfterSetUpGoesToTheEngine)
{
  child_result r = run_in_child ([] {
    assertion_report_hook = stand_in_internal_error;
    needs_positive (-3);
  });
  EXPECT_TRUE (r.exited_with (4));
  EXPECT_EQ (r.err, before_setup_text ("needs_positive",
                                       "tests/foundation/check-test.cc",
                                       checked_line ()));
}

void
returning_hook (const char *, int, const char *)
{
}

TEST (Check, ReporterNeverReturns)
{
  child_result r = run_in_child ([] {
    assertion_report_hook = returning_hook;
    needs_positive (0);
    fputs ("returned\n", stderr);
  });
  EXPECT_TRUE (r.killed_by (SIGABRT));
  EXPECT_EQ (r.err, "");
}

bool
machine_readable_stderr ()
{
  return true;
}

TEST (Notice, WriteNotice)
{
  child_result r = run_in_child ([] {
    write_notice (stderr, "%s %d|", "plain", 7);
    write_notice (stdout, "to stdout %c", 'x');
    write_notice_silenced_hook = machine_readable_stderr;
    write_notice (stderr, "silenced");
    write_notice (stdout, " still printed");
  });
  EXPECT_EQ (r.err, "plain 7|");
  EXPECT_EQ (r.out, "to stdout x still printed");
}

TEST (Notice, BacktraceErrors)
{
  child_result r = run_in_child ([] {
    report_backtrace_error (nullptr, "no debug info", 0);
    report_backtrace_error (nullptr, "cannot open", ENOENT);
    report_backtrace_error (nullptr, "information only", -1);
  });
  EXPECT_EQ (r.err, std::string ("no debug info\ncannot open: ")
                      + strerror (ENOENT) + "\n");
}

// Feeds frames to the printer and returns what it printed and its results.
std::string
feed_frames (const std::function<void (int *)> &frames)
{
  child_result r = run_in_child ([&] {
    int counter = 0;
    frames (&counter);
    fprintf (stderr, "counter=%d\n", counter);
  });
  return r.err;
}

TEST (Notice, FramePrinter)
{
  // Frames without file and function are neither printed nor counted; the
  // engine's own frames are skipped before the first printed frame.
  EXPECT_EQ (
    feed_frames ([] (int *n) {
      printf ("%d", print_backtrace_frame (n, 0x10, nullptr, 0, nullptr));
      printf ("%d", print_backtrace_frame (n, 0x11, "tovra/diagnostic.cc", 5,
                                           "report"));
      printf ("%d", print_backtrace_frame (n, 0x12, "a/b.cc", 7, "first"));
      printf ("%d",
              print_backtrace_frame (n, 0x13, "/x/diagnostic.cc", 9, "later"));
      printf ("%d", print_backtrace_frame (n, 0x14, "c.cc", 3, nullptr));
      printf ("%d", print_backtrace_frame (n, 0x15, nullptr, 0, "nofile"));
    }),
    "0x12 first\n\ta/b.cc:7\n"
    "0x13 later\n\t/x/diagnostic.cc:9\n"
    "0x14 ???\n\tc.cc:3\n"
    "0x15 nofile\n\t???:0\n"
    "counter=4\n");
  // The walk stops at the program's main function, counting it.
  EXPECT_EQ (feed_frames ([] (int *n) {
               print_backtrace_frame (n, 0x1, "f.cc", 1, "inner");
               if (print_backtrace_frame (n, 0x2, "m.cc", 2, "main") == 1)
                 fputs ("stopped\n", stderr);
             }),
             "0x1 inner\n\tf.cc:1\nstopped\ncounter=2\n");
  EXPECT_EQ (
    feed_frames ([] (int *n) {
      printf ("%d", print_backtrace_frame (n, 0x1, "f.cc", 1, "main_loop"));
      printf ("%d",
              print_backtrace_frame (n, 0x2, "f.cc", 2, "compile_file(int)"));
    }),
    "0x1 main_loop\n\tf.cc:1\ncounter=2\n");
  // At most 20 frames.
  std::string expected;
  for (int i = 0; i < 20; ++i)
    {
      char line[64];
      snprintf (line, sizeof line, "0x%x fn\n\tdeep.cc:%d\n", 0x100 + i, i);
      expected += line;
    }
  EXPECT_EQ (feed_frames ([] (int *n) {
               for (int i = 0; i < 25; ++i)
                 if (print_backtrace_frame (n, 0x100 + i, "deep.cc", i, "fn")
                     == 1)
                   {
                     fprintf (stderr, "stopped at %d\n", i);
                     break;
                   }
             }),
             expected + "stopped at 20\ncounter=20\n");
}

// The walk counts the frames it prints (none until the backtrace library
// can create a state), and the frame of main, where it ends unprinted, when
// it gets there before the 20th frame.
TEST (Notice, StackBacktraceCountsWhatItPrints)
{
  child_result r
    = run_in_child ([] { printf ("%d", print_stack_backtrace (0)); });
  size_t frames = 0;
  for (size_t at = r.err.find ("\n\t"); at != std::string::npos;
       at = r.err.find ("\n\t", at + 1))
    ++frames;
  if (frames < 20 && r.out == std::to_string (frames + 1))
    return; // ended at main
  EXPECT_EQ (r.out, std::to_string (frames));
}

} // namespace
