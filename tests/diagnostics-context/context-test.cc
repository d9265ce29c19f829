// The diagnostic context seen from outside: exit statuses and standard
// error of the harness program PROG, and in-process checks of the
// classifier, groups, fix-it lines, paths and the self-test support.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#define TOVRA_SELFTEST_NO_SHORT_MACROS
#include "tovra/diagnostic-path.h"
#include "tovra/diagnostic.h"
#include "tovra/selftest.h"

namespace
{

// Outcome of one harness run: the exit code, or 128 plus the signal number when the run was
// killed, and the full standard output and standard error texts.
struct run_result
{
  int status;
  std::string out;
  std::string err;
};

// Reads the whole file in binary mode, so the captured bytes are compared exactly as the harness
// wrote them.
std::string
slurp (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf ();
  return ss.str ();
}

// Each run gets a fresh temporary directory holding two files for its output. The shell command
// starts with exec, so the shell is replaced by the harness. The status that system returns is
// then the harness's own, and a signal shows as a signal, not as the shell's exit code. env -u
// drops TOVRA_EXTRA_DIAGNOSTIC_OUTPUT, so a value set around the test cannot change what the
// harness writes.
run_result
run_prog (const char *scenario)
{
  // mkdtemp rewrites the trailing X characters in place, so the template must be a writable array,
  // not a string literal.
  char dir[] = "/tmp/d2ctx-XXXXXX";
  if (!mkdtemp (dir))
    abort ();
  std::string out = std::string (dir) + "/out",
              err = std::string (dir) + "/err";
  // The program path is single-quoted but the scenario is not, so every scenario name must be a
  // single shell word.
  std::string cmd = std::string ("exec env -u TOVRA_EXTRA_DIAGNOSTIC_OUTPUT '")
                    + PROG_PATH + "' " + scenario + " >" + out + " 2>" + err;
  int raw = std::system (cmd.c_str ());
  run_result r;
  // Mirrors the shell convention for signals: an abort (signal 6) gives 128 + 6 = 134, the status
  // the abort-on-error case expects.
  r.status = WIFEXITED (raw) ? WEXITSTATUS (raw) : 128 + WTERMSIG (raw);
  r.out = slurp (out);
  r.err = slurp (err);
  // Both files go before the directory, because rmdir only removes an empty directory.
  unlink (out.c_str ());
  unlink (err.c_str ());
  rmdir (dir);
  return r;
}

// The two closing lines that follow an internal compiler error when -freport-bug was not given.
const char bug_lines[]
  = "Please submit a full bug report, with preprocessed source (by using "
    "-freport-bug).\nSee <"
    "https://tovra.example.org/bugs/"
    "> for instructions.\n";

// One scenario with its expected exit status and the exact standard error and standard output
// texts; PROG is the program name as the harness prints it.
struct exit_case
{
  const char *scenario;
  int status;
  std::string err;
  std::string out;
};

// These cases show that notes do not count toward -fmax-errors, and that warnings made errors by
// -Werror still leave any_errors_reported=0 and status 0. They also show that internal errors end
// with status 4. With a null base name, each line starts with ": ".
const exit_case exit_cases[] = {
  {"no-input", 1,
   "PROG: fatal error: no input files\ncompilation terminated.\n", ""},
  {"max-errors", 1,
   "PROG: error: first\nPROG: note: a note\nPROG: error: second\n"
   "PROG: note: notes never hit the limit\n"
   "compilation terminated due to -fmax-errors=2.\n",
   ""},
  {"max-errors-werror", 1,
   "PROG: error: w1\nPROG: error: w2\n"
   "compilation terminated due to -fmax-errors=2.\n"
   "PROG: all warnings being treated as errors\n",
   ""},
  {"fatal-errors", 1,
   "PROG: error: promoted\n"
   "compilation terminated due to -Wfatal-errors.\n"
   "PROG: all warnings being treated as errors\n",
   ""},
  {"werror-all", 0,
   "PROG: error: careful\nPROG: all warnings being treated as errors\n",
   "any_errors_reported=0\n"},
  {"werror-some", 0,
   "PROG: error: careful\nPROG: some warnings being treated as errors\n",
   "any_errors_reported=0\n"},
  {"permerror", 0, "PROG: error: strict\nPROG: warning: lenient\n",
   "result=1 errors=1 warnings=1\n"},
  {"ice", 4,
   std::string ("PROG: internal compiler error: boom 42\n") + bug_lines, ""},
  {"ice-report-bug", 4,
   "PROG: internal compiler error: boom\nPlease submit a full bug report, "
   "with preprocessed source.\nSee <https://tovra.example.org/bugs/> for "
   "instructions.\n",
   ""},
  {"ice-at-lock-1", 4,
   std::string ("PROG: internal compiler error: while printing\n") + bug_lines,
   ""},
  {"null-basename", 0, ": error: nameless\n", ""},
  {"ice-handler", 4,
   std::string ("PROG: internal compiler error: first\nhandler ran\n"
                "PROG: internal compiler error: from the handler\n")
     + bug_lines,
   ""},
  {"abort-on-error", 128 + 6, "PROG: internal compiler error: aborting\n", ""},
};

// Every case compares the whole of both streams, so one extra or missing line fails it.
TEST (ContextExits, StatusesAndTexts)
{
  for (const exit_case &c : exit_cases)
    {
      SCOPED_TRACE (c.scenario);
      run_result r = run_prog (c.scenario);
      EXPECT_EQ (c.status, r.status);
      EXPECT_EQ (c.err, r.err);
      EXPECT_EQ (c.out, r.out);
    }
}

TEST (ContextExits, FailedCheckAfterSetupIsAnInternalError)
{
  run_result r = run_prog ("check");
  EXPECT_EQ (4, r.status);
  // find returning 0 means standard error starts with this text; the source line number after the
  // last colon is left unchecked.
  EXPECT_EQ (0u, r.err.find ("PROG: internal compiler error: in failing_check, "
                             "at tests/diagnostics-context/harness.cc:"))
    << r.err;
  EXPECT_NE (std::string::npos,
             r.err.find ("See <https://tovra.example.org/bugs/> "
                         "for instructions.\n"));
}

// Each of these runs must end with status 4, and its standard error must begin with the given
// text.
TEST (ContextExits, InternalChecksNameTheirPlace)
{
  const struct
  {
    const char *scenario;
    const char *text;
  } t[] = {
    {"null-richloc",
     "PROG: internal compiler error: in error_at, at tovra/diagnostic.cc:"},
    {"option-out-of-range",
     "PROG: internal compiler error: in is_enabled, at tovra/diagnostic.cc:"},
    {"sort-check", "PROG: error: "},
  };
  // sort-check begins with an ordinary error line, so only the "PROG: error: " prefix is checked
  // at the start.
  for (const auto &c : t)
    {
      SCOPED_TRACE (c.scenario);
      run_result r = run_prog (c.scenario);
      EXPECT_EQ (4, r.status);
      EXPECT_EQ (0u, r.err.find (c.text)) << r.err;
    }
  // A second run of sort-check looks for the qsort checking line anywhere in standard error.
  run_result r = run_prog ("sort-check");
  EXPECT_NE (
    std::string::npos,
    r.err.find ("PROG: internal compiler error: qsort checking failed\n"))
    << r.err;
}

TEST (ContextExits, InternalErrorWithBacktraceEndsWithStatus4)
{
  run_result r = run_prog ("ice-backtrace");
  EXPECT_EQ (4, r.status);
  EXPECT_EQ (0u,
             r.err.find ("PROG: internal compiler error: with a backtrace\n"));
  // The engine's own frames are skipped and the walk stops at main, which
  // is counted, so the closing note is there whenever the stack was walked.
  EXPECT_EQ (std::string::npos, r.err.find ("internal_error_exit")) << r.err;
  // The closing note is printed whether or not frames were listed, so this check holds with or
  // without a stack walk.
  EXPECT_NE (
    std::string::npos,
    r.err.find ("See <https://tovra.example.org/bugs/> for instructions.\n"));
}

TEST (ContextExits, ReentryEndsWithStatus4)
{
  run_result r = run_prog ("reentry");
  EXPECT_EQ (4, r.status);
  EXPECT_EQ (0u,
             r.err.find ("internal compiler error: error reporting routines "
                         "re-entered.\n"))
    << r.err;
  // Frame lines (when the stack can be walked) come before these.
  EXPECT_NE (std::string::npos,
             r.err.find ("Please submit a full bug report, with preprocessed "
                         "source (by using -freport-bug).\n"));
  // Only the presence of the closing lines is checked, because any frame lines before them vary
  // between runs.
  EXPECT_NE (
    std::string::npos,
    r.err.find ("See <https://tovra.example.org/bugs/> for instructions.\n"));
}

// A failed self-test assertion prints the assertion with both values, then an internal compiler
// error that names the self-test function and its source line.
TEST (ContextExits, SelftestFailuresEndInTheInternalError)
{
  run_result r = run_prog ("selftest-streq");
  EXPECT_EQ (4, r.status);
  EXPECT_NE (std::string::npos,
             r.err.find (": main: FAIL: ASSERT_STREQ (\"before\", \"after\")\n"
                         " val1=\"before\"\n val2=\"after\"\n\n"))
    << r.err;
  EXPECT_NE (std::string::npos,
             r.err.find ("PROG: internal compiler error: in fail_formatted, at "
                         "tovra/selftest.cc:63\n"));
  r = run_prog ("selftest-eq");
  EXPECT_EQ (4, r.status);
  EXPECT_NE (std::string::npos,
             r.err.find (": main: FAIL: ASSERT_EQ ((1), (2))\n"))
    << r.err;
  EXPECT_NE (
    std::string::npos,
    r.err.find ("internal compiler error: in fail, at tovra/selftest.cc:47"));
}

TEST (ContextExits, BuiltInSelftestsPass)
{
  run_result r = run_prog ("selftests");
  EXPECT_EQ (0, r.status) << r.err;
  EXPECT_EQ ("", r.err);
  EXPECT_EQ (0u, r.out.find ("passes=")) << r.out;
  // atoi starts after the seven characters of "passes=" and reads the count of passed self-tests,
  // which must exceed 50.
  EXPECT_GT (atoi (r.out.c_str () + 7), 50);
}

/* In-process checks on a private context.  */

class recording_format : public diagnostic_output_format
{
public:
  // Records group starts as "[", group ends as "]" and each diagnostic start as "d". A test can
  // then compare the whole event order as one string.
  explicit recording_format (diagnostic_context *c)
      : diagnostic_output_format (c)
  {
  }
  void
  on_begin_group () override
  {
    log += "[";
  }
  void
  on_end_group () override
  {
    log += "]";
  }
  void
  on_begin_diagnostic (diagnostic_info *) override
  {
    log += "d";
  }
  void
  on_end_diagnostic (diagnostic_info *, diagnostic_kind) override
  {
  }
  void
  on_diagram (const diagram &) override
  {
  }
  // Always false, so this format is never treated as machine-readable output on standard error.
  bool
  is_machine_readable_on_stderr () const override
  {
    return false;
  }
  // Grows in event order and is never cleared; each test check compares the running total.
  std::string log;
};

TEST (Groups, DroppedGroupsPrintNothing)
{
  // The whole global context is copied first and copied back at the end, so setup and shutdown
  // here leave main_dc as it was.
  diagnostic_context saved = *main_dc;
  main_dc->setup (2);
  recording_format *fmt = new recording_format (main_dc);
  main_dc->set_output_format (fmt);
  main_dc->inhibit_warnings = true;
  {
    diagnostic_group_guard g;
    warning_at_loc (UNKNOWN_LOCATION, 0, "dropped");
    warning_at_loc (UNKNOWN_LOCATION, 0, "dropped too");
  }
  // A group whose warnings were all inhibited writes nothing, not even the group's brackets.
  EXPECT_EQ ("", fmt->log);
  main_dc->inhibit_warnings = false;
  {
    diagnostic_group_guard g;
    warning_at_loc (UNKNOWN_LOCATION, 0, "kept");
    inform_at_loc (UNKNOWN_LOCATION, "its note");
  }
  // One bracket pair around two diagnostics: the kept warning and its note share one group.
  EXPECT_EQ ("[dd]", fmt->log);
  main_dc->inhibit_notes = true;
  {
    diagnostic_group_guard g;
    inform_at_loc (UNKNOWN_LOCATION, "dropped note");
  }
  // A group holding only an inhibited note leaves the log unchanged.
  EXPECT_EQ ("[dd]", fmt->log);
  main_dc->shutdown ();
  *main_dc = saved;
}

TEST (Classifier, SetKindRejectsBadInput)
{
  test_diagnostic_context dc;
  // The classifier is rebuilt for 4 options, and option_count is set to match, so valid options
  // run from 0 to 3.
  dc.classifier.fini ();
  dc.classifier.init (4);
  dc.option_count = 4;
  option_classifier &c = dc.classifier;
  // The value returned is the option's previous kind. Out-of-range options (-1 and 4) and the
  // out-of-range kind KIND_COUNT change nothing and return KIND_UNSPECIFIED.
  EXPECT_EQ (KIND_UNSPECIFIED,
             c.set_option_diagnostic_kind (&dc, -1, KIND_ERROR, 0));
  EXPECT_EQ (KIND_UNSPECIFIED,
             c.set_option_diagnostic_kind (&dc, 4, KIND_ERROR, 0));
  EXPECT_EQ (KIND_UNSPECIFIED,
             c.set_option_diagnostic_kind (&dc, 1, KIND_COUNT, 0));
  EXPECT_EQ (KIND_UNSPECIFIED,
             c.set_option_diagnostic_kind (&dc, 1, KIND_ERROR, 0));
  // The second call on option 1 returns KIND_ERROR, the kind the first call set.
  EXPECT_EQ (KIND_ERROR,
             c.set_option_diagnostic_kind (&dc, 1, KIND_WARNING, 0));
  // A first pragma settles the option's state.
  EXPECT_EQ (KIND_AS_REPORTED,
             c.set_option_diagnostic_kind (&dc, 2, KIND_IGNORED, 100));
  EXPECT_EQ (KIND_AS_REPORTED, c.kinds[2]);
  EXPECT_EQ (KIND_IGNORED,
             c.set_option_diagnostic_kind (&dc, 2, KIND_ERROR, 200));
}

diagnostic_kind
kind_at (diagnostic_context &dc, location_t loc, int option)
{
  diagnostic_info info;
  rich_location richloc (nullptr, loc);
  diagnostic_set_info (&info, "", nullptr, &richloc, KIND_WARNING);
  info.option = option;
  info.inlining_locations.safe_push (loc);
  dc.classifier.update_from_pragmas (&info);
  return info.kind;
}

TEST (Classifier, PragmaHistoryWithPushAndPop)
{
  line_map_set *saved = line_table;
  line_table = nullptr; // plain numeric order of locations
  test_diagnostic_context dc;
  dc.classifier.fini ();
  dc.classifier.init (4);
  dc.option_count = 4;
  option_classifier &c = dc.classifier;
  c.set_option_diagnostic_kind (&dc, 1, KIND_IGNORED, 10);
  c.set_option_diagnostic_kind (&dc, 1, KIND_ERROR, 20);
  EXPECT_EQ (KIND_WARNING, kind_at (dc, 5, 1));
  EXPECT_EQ (KIND_IGNORED, kind_at (dc, 15, 1));
  EXPECT_EQ (KIND_ERROR, kind_at (dc, 25, 1));
  EXPECT_EQ (KIND_WARNING, kind_at (dc, 25, 2));
  c.push ();
  c.set_option_diagnostic_kind (&dc, 1, KIND_IGNORED, 31);
  EXPECT_EQ (KIND_IGNORED, kind_at (dc, 35, 1));
  c.pop (40);
  EXPECT_EQ (KIND_ERROR, kind_at (dc, 45, 1));
  // The global line table is restored, because later tests use it.
  line_table = saved;
}

/* Parseable fix-it lines and escaped strings.  */

std::string
escaped (const char *text)
{
  // Prints into a fresh printer and returns the formatted text, quotes included.
  pretty_printer pp;
  print_escaped_string (&pp, text);
  return pp_formatted_text (&pp);
}

// Backslash, tab, newline and double quote get short escapes. Other bytes that are not printable,
// including the vertical tab and 0xff, come out as three octal digits.
TEST (FixitOutput, EscapedStrings)
{
  EXPECT_EQ ("\"\"", escaped (""));
  EXPECT_EQ ("\"hello world\"", escaped ("hello world"));
  EXPECT_EQ ("\"before\\\\after\"", escaped ("before\\after"));
  EXPECT_EQ ("\"before\\tafter\"", escaped ("before\tafter"));
  EXPECT_EQ ("\"before\\nafter\"", escaped ("before\nafter"));
  EXPECT_EQ ("\"before\\\"after\"", escaped ("before\"after"));
  EXPECT_EQ ("\"before\\007after\"", escaped ("before\007after"));
  EXPECT_EQ ("\"before\\013after\"", escaped ("before\013after"));
  EXPECT_EQ ("\"\\377\"", escaped ("\xff"));
}

TEST (Strings, HelpersOfTheEntryPoints)
{
  // Only a count of 1 takes the first form; 0 and 2 both take the second.
  EXPECT_STREQ ("one", choose_plural_form ("one", "many", 1));
  EXPECT_STREQ ("many", choose_plural_form ("one", "many", 0));
  EXPECT_STREQ ("many", choose_plural_form ("one", "many", 2));
  // A string of spaces as long as the argument, released with free.
  char *b = blank_copy ("abc");
  EXPECT_STREQ ("   ", b);
  free (b);
  const int digits[][2] = {{0, 1},   {9, 1},   {10, 2},       {99, 2},
                           {100, 3}, {999, 3}, {10000000, 8}, {99999999, 8}};
  for (const auto &d : digits)
    EXPECT_EQ (d[1], num_digits (d[0])) << d[0];
  EXPECT_STREQ ("", maybe_line_and_column (0, 5));
  EXPECT_STREQ (":2147483647:2147483647",
                maybe_line_and_column (INT_MAX, INT_MAX));
  // Line numbers are unsigned: the int holding one past 2147483647 is
  // negative, the text is not.
  EXPECT_STREQ (":2147483648", maybe_line_and_column (INT_MIN, -1));
  // A line of -1 prints as 4294967295, its unsigned value.
  EXPECT_STREQ (":4294967295:2147483647", maybe_line_and_column (-1, INT_MAX));
  EXPECT_STREQ ("vec.h", strip_build_prefix ("vec.h"));
  EXPECT_STREQ ("tovra/vec.h", strip_build_prefix ("tovra/vec.h"));
  // After the source directory, a leading tovra/ is also removed but utility/ is kept. A path
  // without the source directory prefix is left unchanged.
  EXPECT_STREQ ("diagnostic.h",
                strip_build_prefix (TOVRA_SOURCE_DIR "/tovra/diagnostic.h"));
  EXPECT_STREQ ("utility/check.cc",
                strip_build_prefix (TOVRA_SOURCE_DIR "/utility/check.cc"));
  // Leading ../ parts are removed as well.
  EXPECT_STREQ ("x.c", strip_build_prefix ("../../x.c"));
}

/* Paths.  */

TEST (Paths, SimplePathEventsAndMeanings)
{
  // A new path has one thread, "main", and no events.
  pretty_printer pp;
  simple_diagnostic_path path (&pp);
  EXPECT_EQ (1u, path.thread_count ());
  EXPECT_STREQ ("main", path.thread_at (0).thread_name (false).text);
  EXPECT_EQ (0u, path.event_count ());
  EXPECT_FALSE (path_interprocedural_p (path));
  int fn_a, fn_b;
  // add_event returns the new event's index; the printf-style arguments are formatted into its
  // description.
  EXPECT_EQ (0, path.add_event (UNKNOWN_LOCATION, nullptr, 0, "event %i", 1));
  EXPECT_EQ (1, path.add_event (UNKNOWN_LOCATION, &fn_a, 1, "in %s", "a"));
  EXPECT_EQ (2, path.add_event (UNKNOWN_LOCATION, &fn_a, 1, "still"));
  EXPECT_STREQ ("event 1", path.event_at (0).description (false).text);
  EXPECT_STREQ ("in a", path.event_at (1).description (false).text);
  unsigned first = 99;
  // Event 0 has no function, so the first event in a function is index 1.
  EXPECT_TRUE (first_event_in_function (path, &first));
  EXPECT_EQ (1u, first);
  // Two events in the same function at the same depth are not interprocedural. Adding an event in
  // another function at depth 2 makes the path interprocedural.
  EXPECT_FALSE (path_interprocedural_p (path));
  path.add_event (UNKNOWN_LOCATION, &fn_b, 2, "deeper");
  EXPECT_TRUE (path_interprocedural_p (path));

  // A thread keeps its own copy of the name it was given.
  char name[] = "worker";
  // The new thread gets index 1. add_thread_event then returns event index 4, the fifth event,
  // owned by thread 1.
  EXPECT_EQ (1, path.add_thread (name));
  name[0] = 'W';
  EXPECT_STREQ ("worker", path.thread_at (1).thread_name (false).text);
  EXPECT_EQ (
    4, path.add_thread_event (1, UNKNOWN_LOCATION, nullptr, 0, "on %s", "it"));
  EXPECT_EQ (1, path.event_at (4).thread_id ());

  pretty_printer out;
  print_event_meaning ({event_meaning::VERB_call, event_meaning::NOUN_unknown,
                        event_meaning::PROPERTY_false},
                       &out);
  // Only the fields that are set are printed, so NOUN_unknown is left out; an empty meaning prints
  // as "{}".
  EXPECT_STREQ ("{verb: 'call', property: 'false'}", pp_formatted_text (&out));
  pretty_printer none;
  print_event_meaning ({}, &none);
  EXPECT_STREQ ("{}", pp_formatted_text (&none));
}

/* Self-test support in process.  */

TEST (Selftest, TempFilesAndReading)
{
  // File, line and function name that the self-test helpers report with any failure.
  selftest::selftest_location here (__FILE__, __LINE__, "test");
  std::string name;
  {
    selftest::content_temp_file f (here, ".s", "\tjmp\t.L2\n");
    name = f.get_filename ();
    char *text = selftest::read_file (here, f.get_filename ());
    EXPECT_STREQ ("\tjmp\t.L2\n", text);
    free (text);
  }
  // The temporary file is deleted when its object goes out of scope.
  EXPECT_NE (0, access (name.c_str (), F_OK));
  {
    // An empty file reads back as a non-null, empty string.
    selftest::content_temp_file empty (here, ".txt", "", (size_t) 0);
    char *text = selftest::read_file (here, empty.get_filename ());
    ASSERT_NE (nullptr, text);
    EXPECT_EQ ('\0', text[0]);
    free (text);
  }
  {
    // 10000 bytes round-trip through the temporary file unchanged.
    std::string big (10000, 'x');
    selftest::content_temp_file f (here, ".txt", big.data (), big.size ());
    char *text = selftest::read_file (here, f.get_filename ());
    EXPECT_EQ (big, std::string (text));
    free (text);
  }
  // locate_file joins the directory and the name with a slash. The global is reset afterwards so
  // later tests see no directory.
  selftest::path_to_selftest_files = "/some/dir";
  char *p = selftest::locate_file ("example.txt");
  EXPECT_STREQ ("/some/dir/example.txt", p);
  free (p);
  selftest::path_to_selftest_files = nullptr;
  int before = selftest::selftest_pass_count;
  selftest::assert_streq (here, "a", "b", "test", "test");
  selftest::assert_str_contains (here, "h", "n", "foo bar baz", "bar");
  selftest::assert_str_startswith (here, "s", "p", "foo bar", "foo");
  // Each passing assertion adds one to the pass count, so the three calls give before + 3.
  EXPECT_EQ (before + 3, selftest::selftest_pass_count);
}

} // namespace
