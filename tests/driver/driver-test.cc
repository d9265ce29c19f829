// End-to-end tests of pellar: command processing, compiling and assembling
// through stub children, -### and -v, exit statuses, the children's
// environment and temporary files.
#include "driver-fixture.h"

#include <csignal>
#include <cstring>
#include <regex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/files.h"
#include "tovra-config.h"

using strings = std::vector<std::string>;

// Plain substring search over captured output or an argument string; an empty PART always counts
// as found.
static bool
contains (const std::string &text, const std::string &part)
{
  return text.find (part) != std::string::npos;
}

// Exact match only: an argument that merely contains W, or has a value glued onto it (such as
// "-ofoo" for "-o"), does not count.
static bool
has (const strings &words, const std::string &w)
{
  for (auto &x : words)
    if (x == w)
      return true;
  return false;
}

// Waits until the file NAME of the scratch directory DIR holds a whole
// line (a stub writes its process id there) or the process PID (not
// reaped) has ended, however long a busy machine takes; whether the line
// came.
static bool
wait_for_line (const std::string &dir, const std::string &name, int pid)
{
  std::string file = dir + "/" + name;
  for (;;)
    {
      // WNOWAIT looks at the exit without reaping the process, so finish () can still collect its
      // status afterwards. WNOHANG returns at once, leaving si_pid as the zero the struct was
      // cleared to while the process still runs. An error return, as for a pid already reaped, is
      // taken as ended too.
      bool ended = false;
      siginfo_t info = {};
      if (waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0
          || info.si_pid == pid)
        ended = true;
      // The file is read after the end check, so a line written just before the process ended is
      // still seen; the loop gives up only when the process is gone and no whole line came.
      std::string text = read_whole_file (file);
      if (!text.empty () && text.back () == '\n')
        return true;
      if (ended)
        return false;
      // Polls every 10 ms with no upper bound; the loop ends only on a whole line or the process's
      // end.
      usleep (10000);
    }
}

// The argument after W, or "" when there is none.
static std::string
after (const strings &words, const std::string &w)
{
  // Stopping at i + 1 < size keeps the last word, which has nothing after it, from being read
  // past; {"-o"} alone gives "". Only the first occurrence of W is used.
  for (size_t i = 0; i + 1 < words.size (); i++)
    if (words[i] == w)
      return words[i + 1];
  return "";
}

static bool
configured_as_exists ()
{
  // The tests read the as stub's argv only when the configured assembler path is not executable,
  // treating an executable one as what the driver runs instead of the stub in D.
  return access (TOVRA_ASSEMBLER_PATH, X_OK) == 0;
}

TEST_F (DriverTest, NoInputFiles)
{
  // NO_B with no arguments at all leaves the driver with nothing to do.
  run_result r = run ({}, {}, true);
  EXPECT_EQ (r.err, "pellar: fatal error: no input files\n"
                    "compilation terminated.\n");
  EXPECT_EQ (r.exit_code (), 1);
}

TEST_F (DriverTest, UnknownOptionsAreReportedAndNothingRuns)
{
  write_file ("x.c", "int x;\n");
  // x.c is valid, so the missing praxcxx.argv shows that one unknown option is enough to stop
  // every child from running.
  run_result r = run ({"-c", "--no-such-opt", "x.c"});
  EXPECT_TRUE (contains (r.err, "pellar: error: unrecognized command-line "
                                "option '--no-such-opt'"))
    << r.err;
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_FALSE (exists ("praxcxx.argv"));

  // A near miss of a known option gets a spelling suggestion in the same message.
  r = run ({"-c", "-pipee", "x.c"});
  EXPECT_TRUE (contains (r.err, "unrecognized command-line option '-pipee';"
                                " did you mean '-pipe'?"))
    << r.err;

  // "-Wno-" with an unknown word is kept for the compilers proper.
  r = run ({"-c", "-Wno-frobnicate", "x.c"});
  // Status 0 and the word reaching praxcxx show it is passed on rather than rejected.
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_TRUE (has (argv_of ("praxcxx"), "-Wno-frobnicate"));
}

TEST_F (DriverTest, CommandLineErrors)
{
  write_file ("a.c", "");
  write_file ("b.c", "");
  struct
  {
    strings args;
    std::string message;
  } cases[] = {
    {{"-c", "-o", "out.o", "a.c", "b.c"},
     "pellar: fatal error: cannot specify '-o' with '-c', '-S' or '-E' with "
     "multiple files\n"},
    {{"-c", "x.mm"},
     "x.mm: Objective-C++ compiler not installed on this "
     "system"},
    {{"-c", "x.go"}, "x.go: Go compiler not installed on this system"},
    {{"-c", "x.adb"}, "x.adb: Ada compiler not installed on this system"},
    {{"-c", "-x", "foo", "a.c"}, "language foo not recognized"},
    {{"-c", "-o", "a.c", "a.c"}, "input file 'a.c' is the same as output file"},
    {{"-c", "-o", "", "a.c"}, "output filename may not be empty"},
    {{"-c", "-save-temps=foo", "a.c"},
     "'-save-temps=foo' is an unknown '-save-temps' option"},
    {{"-c", "-foffload=defaul", "a.c"},
     "pellar: error: TOVRA is not configured to support 'defaul' as "
     "'-foffload=' argument\npellar: note: valid '-foffload=' arguments are: "
     "default disable; did you mean 'default'?\n"},
  };
  // Each message is given once (the inputs are looked up twice, and the
  // unknown language used to be reported at both).
  for (auto &c : cases)
    {
      // Occurrences are counted by searching again from one past each match, so a message printed
      // twice gives a count of 2 and fails. Every case must also end with status 1.
      run_result r = run (c.args);
      size_t count = 0;
      for (size_t pos = r.err.find (c.message); pos != std::string::npos;
           pos = r.err.find (c.message, pos + 1))
        count++;
      EXPECT_EQ (count, 1u) << c.args.back () << ": " << r.err;
      EXPECT_EQ (r.exit_code (), 1) << r.err;
    }
  // -o with two sources and no -c is allowed.
  run_result r = run ({"-o", "prog", "a.c", "b.c"});
  // Without -c the two sources are compiled and linked into the one output, so -o is allowed.
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  // A "-x c" with no input after it draws exactly this warning; "-x none" in the same place is
  // silent.
  r = run ({"-c", "a.c", "-x", "c"});
  EXPECT_EQ (r.err, "pellar: warning: '-x c' after last input file has no "
                    "effect\n");
  EXPECT_EQ (r.exit_code (), 0);
  r = run ({"-c", "a.c", "-x", "none"});
  EXPECT_EQ (r.err, "");
}

TEST_F (DriverTest, CompilesThenAssembles)
{
  write_file ("x.c", "int x;\n");
  run_result r = run ({"-c", "x.c"});
  // ASSERT, since every later check reads what the children recorded.
  ASSERT_EQ (r.exit_code (), 0) << r.err;
  strings cc = argv_of ("praxcxx");
  ASSERT_FALSE (cc.empty ());
  // argv[0] is the stub's full path under D, which shows the child was found through -B D/.
  EXPECT_EQ (cc[0], path ("praxcxx"));
  EXPECT_TRUE (has (cc, "x.c"));
  EXPECT_TRUE (has (cc, "-quiet"));
  // The assembly output goes to a temporary name, recognized by its tmp prefix; the same name must
  // be the assembler's last argument and must be gone once the run ends.
  std::string asm_file = after (cc, "-o");
  EXPECT_EQ (asm_file.compare (0, tmp.size (), tmp), 0) << asm_file;
  if (!configured_as_exists ())
    {
      strings as = argv_of ("as");
      ASSERT_FALSE (as.empty ());
      EXPECT_EQ (after (as, "-o"), "x.o");
      EXPECT_EQ (as.back (), asm_file);
    }
  EXPECT_TRUE (exists ("x.o"));
  EXPECT_TRUE (temp_files ().empty ());
  // For a .c file without -x the C++ part runs; the praxc stub is not used.
  EXPECT_FALSE (exists ("praxc.argv"));
}

TEST_F (DriverTest, LanguageChoiceOfTheCxxPart)
{
  write_file ("x.c", "");
  // An explicit -x c picks praxc, and praxcxx does not run.
  run_result r = run ({"-c", "-x", "c", "x.c"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_TRUE (exists ("praxc.argv"));
  EXPECT_FALSE (exists ("praxcxx.argv"));
}

TEST_F (DriverTest, DryRunPrintsWithoutRunning)
{
  write_file ("x.c", "");
  std::string odd = "-DX=a b$c\"d`e\\f'g";
  run_result r = run ({"-###", "-c", odd, "x.c"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_FALSE (exists ("praxcxx.argv"));
  EXPECT_FALSE (exists ("x.o"));
  // Each command line reads back through a shell into the argv the real
  // run gives, temporary names apart.
  strings lines;
  size_t pos = 0;
  // Splits standard error on newlines; when the last line has no newline, nl is npos, substr takes
  // the rest and pos jumps to the end. Only lines beginning with a blank are commands: here the
  // compiler proper and the assembler.
  while (pos < r.err.size ())
    {
      size_t nl = r.err.find ('\n', pos);
      std::string line = r.err.substr (pos, nl - pos);
      if (!line.empty () && line[0] == ' ')
        lines.push_back (line);
      pos = nl == std::string::npos ? r.err.size () : nl + 1;
    }
  ASSERT_EQ (lines.size (), 2u) << r.err;
  // Only the first printed command, the compiler proper, is compared with a real run.
  strings printed = shell_words (lines[0]);

  run_result real = run ({"-c", odd, "x.c"});
  ASSERT_EQ (real.exit_code (), 0) << real.err;
  strings got = argv_of ("praxcxx");
  ASSERT_EQ (printed.size (), got.size ()) << lines[0];
  for (size_t i = 0; i < got.size (); i++)
    {
      // Temporary names differ from run to run, so arguments under tmp are skipped; every other
      // argument must match word for word.
      if (got[i].compare (0, tmp.size (), tmp) != 0)
        {
          EXPECT_EQ (printed[i], got[i]);
        }
    }
  // The compiler proper receives -D and its value as separate words, the value being the option
  // minus its leading "-D".
  EXPECT_EQ (after (got, "-D"), odd.substr (2));
  // The -### form double-quotes the argument and puts a backslash before $, ", ` and \, leaving '
  // alone; for example "a b$c" becomes "X=a b\$c".
  EXPECT_TRUE (contains (lines[0], "\"X=a b\\$c\\\"d\\`e\\\\f'g\""))
    << lines[0];
}

TEST_F (DriverTest, VerboseRunsAndPrints)
{
  write_file ("x.c", "");
  run_result r = run ({"-v", "-c", "x.c"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  // Under -v each child command is printed with the child's full path between blanks, and the
  // child still runs.
  EXPECT_TRUE (contains (r.err, " " + path ("praxcxx") + " ")) << r.err;
  // The driver's own options are printed singly quoted, as the options variable shows them.
  EXPECT_TRUE (contains (r.err, "'-v' '-c'")) << r.err;
  EXPECT_TRUE (exists ("praxcxx.argv"));
}

TEST_F (DriverTest, PipeJoinsCompilerAndAssembler)
{
  write_file ("x.c", "");
  run_result r = run ({"-pipe", "-c", "x.c"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  // With -pipe the compiler proper writes its assembly to standard output, named "-".
  EXPECT_EQ (after (argv_of ("praxcxx"), "-o"), "-");
  r = run ({"-###", "-pipe", "-c", "x.c"});
  // Under -### the piped pair of commands is printed with " |" ending the first line. No temporary
  // file is left after either run.
  EXPECT_TRUE (contains (r.err, " |\n")) << r.err;
  EXPECT_TRUE (temp_files ().empty ());
}

TEST_F (DriverTest, WrapperRunsFirst)
{
  write_file ("x.c", "");
  // The -wrapper value is split at commas: the wrapper program first, then its own arguments. The
  // wrapper stub runs the command that follows them.
  run_result r = run ({"-wrapper", path ("wrap") + ",--flag", "-c", "x.c"},
                      {{"STUB_wrap_ACTION", "wrapper"}});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  strings w = argv_of ("wrap");
  ASSERT_GE (w.size (), 3u);
  // The recorded wrapper run is argv[0] = wrap, [1] = --flag, [2] = the full path of the program
  // it wrapped.
  EXPECT_EQ (w[1], "--flag");
  // The last command run through the wrapper is the assembler when the
  // configured one does not exist, else the compiler proper.
  EXPECT_TRUE (w[2] == path ("praxcxx") || w[2] == path ("as")) << w[2];
  // The compiler proper still gets its own full path as argv[0] when started through the wrapper.
  EXPECT_EQ (argv_of ("praxcxx").at (0), path ("praxcxx"));
}

TEST_F (DriverTest, TimeReport)
{
  write_file ("x.c", "");
  run_result r
    = run ({"-time", "-c", "x.c"}, {{"STUB_praxcxx_ACTION", "burn"}});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  // Expects a line "# praxcxx U.UU S.SS", with two decimals in each time, either at the start of
  // standard error or after a newline.
  EXPECT_TRUE (
    std::regex_search (r.err, std::regex ("(^|\n)# praxcxx [0-9]+\\.[0-9][0-9] "
                                          "[0-9]+\\.[0-9][0-9]\n")))
    << r.err;
}

TEST_F (DriverTest, ExitStatuses)
{
  write_file ("x.c", "");
  run_result r = run ({"-c", "x.c"}, {{"STUB_praxcxx_ACTION", "exit=3"}});
  // A child's nonzero exit makes the driver exit 1 and print nothing, because the child is taken
  // to have reported its own error. -pass-exit-codes hands the child's 3 through instead.
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_EQ (r.err, "");
  r = run ({"-pass-exit-codes", "-c", "x.c"},
           {{"STUB_praxcxx_ACTION", "exit=3"}});
  EXPECT_EQ (r.exit_code (), 3);
  r = run ({"-c", "x.c"}, {{"STUB_praxcxx_ACTION", "signal=PIPE"}});
  // A child killed by SIGPIPE gives status 2. SIGTERM gives 1 with a fatal error, and SIGSEGV
  // gives 4 with an internal compiler error and the bug URL; temporary files are removed in every
  // case.
  EXPECT_EQ (r.exit_code (), 2);
  r = run ({"-c", "x.c"}, {{"STUB_praxcxx_ACTION", "signal=TERM"}});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_TRUE (contains (r.err, std::string ("pellar: fatal error: ")
                                  + strsignal (SIGTERM)
                                  + " signal terminated program praxcxx\n"))
    << r.err;
  r = run ({"-c", "x.c"}, {{"STUB_praxcxx_ACTION", "signal=SEGV"}});
  EXPECT_EQ (r.exit_code (), 4);
  EXPECT_TRUE (contains (r.err, std::string ("internal compiler error: ")
                                  + strsignal (SIGSEGV)
                                  + " signal terminated program praxcxx"))
    << r.err;
  EXPECT_TRUE (contains (r.err, TOVRA_BUGURL)) << r.err;
  EXPECT_TRUE (temp_files ().empty ());

  // With the stub deleted, spawning fails, and the message names the program as the specs give it,
  // not its path.
  unlink (path ("praxcxx").c_str ());
  r = run ({"-c", "x.c"});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_TRUE (contains (r.err, "cannot execute 'praxcxx': posix_spawnp: "
                                "No such file or directory"))
    << r.err;
}

TEST_F (DriverTest, ChildrenEnvironment)
{
  write_file ("x.c", "");
  // -Wa,-a,it's is split at commas into two assembler options, and -Xassembler adds -c as a third;
  // BINDERIX_AS_OPTIONS keeps them in that order and quoted, so a shell reads them back as three
  // words.
  run_result r
    = run ({"-c", "-Wa,-a,it's", "-Xassembler", "-c", "-DX=a'b", "x.c"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  std::string as_options = env_of ("praxcxx", "BINDERIX_AS_OPTIONS");
  EXPECT_EQ (shell_words (as_options), (strings{"-a", "it's", "-c"}))
    << as_options;
  std::string options = env_of ("praxcxx", "BINDERIX_TOVRA_OPTIONS");
  // Each word of the options variable is singly quoted, with an embedded ' written as '\'' ;
  // -DX=a'b is also split into '-D' and its value.
  EXPECT_TRUE (contains (options, "'-D' 'X=a'\\''b'")) << options;
  strings words = shell_words (options);
  EXPECT_EQ (after (words, "-D"), "X=a'b");
  EXPECT_TRUE (has (words, "-c"));
  // BINDERIX_TOVRA gives the children the full path of the driver that is running.
  EXPECT_EQ (env_of ("praxcxx", "BINDERIX_TOVRA"), pellar);
}

// A jobserver the link cannot use is taken out of its MAKEFLAGS; one it
// can use (a fifo with a path) is left to it.  A fifo without a path is no
// jobserver.
TEST_F (DriverTest, TheLinkSeesOnlyAUsableJobserver)
{
  // An object file as the only input means only the linker stub binderix2 runs.
  write_file ("x.o", "");
  struct
  {
    const char *makeflags;
    const char *child_sees;
  } cases[] = {
    {"-j4 --jobserver-auth=fifo:", "-j4 "},
    {"--jobserver-auth=fifo: -k", " -k"},
    {"-j --jobserver-auth=fifo:/tmp/jobserver-fifo -k",
     "-j --jobserver-auth=fifo:/tmp/jobserver-fifo -k"},
    {"-j --jobserver-auth=1000,1001", "-j "},
  };
  for (const auto &c : cases)
    {
      run_result r = run ({"x.o"}, {{"MAKEFLAGS", c.makeflags}});
      EXPECT_EQ (r.exit_code (), 0) << c.makeflags << ": " << r.err;
      // Only the --jobserver-auth word is removed and the blanks around it stay: "-j4
      // --jobserver-auth=fifo:" becomes "-j4 " with a trailing blank. The form with a pair of
      // descriptors is removed too.
      EXPECT_EQ (env_of ("binderix2", "MAKEFLAGS"), c.child_sees)
        << c.makeflags;
    }
}

TEST_F (DriverTest, TemporaryFilesGoAfterFailure)
{
  write_file ("x.c", "");
  // The assembler failing gives status 1, and the temporary assembly file is still removed.
  run_result r = run ({"-c", "x.c"}, {{"STUB_as_ACTION", "exit=1"}});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_TRUE (temp_files ().empty ());
  if (!configured_as_exists ())
    {
      // x.o is checked only when the as stub is the assembler that ran.
      EXPECT_FALSE (exists ("x.o"));
    }
}

TEST_F (DriverTest, TemporaryFilesGoWhenKilled)
{
  write_file ("x.c", "");
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    {
      // Removes the previous round's pid file so that wait_for_line cannot see a stale line.
      unlink (path ("praxcxx.pid").c_str ());
      // start () does not add -B, so it is passed here.
      int pid = start ({"-B", dir + "/", "-c", "x.c"},
                       {{"STUB_praxcxx_ACTION", "sleep"}});
      ASSERT_GT (pid, 0);
      // Waits until the compiler stub is running; by then the temporary assembly file exists, as
      // the next check shows.
      ASSERT_TRUE (wait_for_line (dir, "praxcxx.pid", pid));
      EXPECT_FALSE (temp_files ().empty ());
      kill (pid, sig);
      run_result r = finish (pid);
      // The driver must end by the same signal it received, having removed its temporary files
      // first.
      EXPECT_EQ (r.signal (), sig) << r.err;
      EXPECT_TRUE (temp_files ().empty ());
      // Resets the fixture between signals; x.c is written again after SetUp.
      TearDown ();
      SetUp ();
      write_file ("x.c", "");
    }
}

TEST_F (DriverTest, IgnoredSignalStaysIgnored)
{
  write_file ("x.c", "");
  // SIGINT is set to be ignored in the child before the driver starts, so the driver inherits it
  // as ignored.
  int pid = start ({"-B", dir + "/", "-c", "x.c"},
                   {{"STUB_praxcxx_ACTION", "sleep"}}, SIGINT);
  ASSERT_GT (pid, 0);
  ASSERT_TRUE (wait_for_line (dir, "praxcxx.pid", pid));
  kill (pid, SIGINT);
  // After 100 ms the driver must still be running: waitpid with WNOHANG gives 0 while the child
  // has not ended.
  usleep (100000);
  int status;
  EXPECT_EQ (waitpid (pid, &status, WNOHANG), 0);
  // End the child: the driver reports it and exits normally.
  std::string text = read_file (path ("praxcxx.pid"));
  kill (atoi (text.c_str ()), SIGKILL);
  run_result r = finish (pid);
  EXPECT_EQ (r.exit_code (), 1) << r.err;
  EXPECT_TRUE (temp_files ().empty ());
}

TEST_F (DriverTest, TargetOptions)
{
  write_file ("x.c", "");
  // An -mcpu value the driver does not know is rejected with status 1 before anything runs.
  run_result r = run ({"-c", "-mcpu=foo", "x.c"});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_TRUE (contains (r.err, "unknown value 'foo' for '-mcpu'")) << r.err;
  if (!configured_as_exists ())
    {
      // asm_cpu_spec rewrites -mcpu into -march for the assembler, so -mcpu=cortex-a72 gives
      // -march=armv8-a+crc.
      r = run ({"-c", "-mcpu=cortex-a72", "x.c"});
      EXPECT_EQ (r.exit_code (), 0) << r.err;
      EXPECT_TRUE (has (argv_of ("as"), "-march=armv8-a+crc"));
    }
}

TEST_F (DriverTest, DumpSpecsInOrder)
{
  // -dumpspecs needs neither -B nor inputs and prints the specs on standard output.
  run_result r = run ({"-dumpspecs"}, {}, true);
  EXPECT_EQ (r.exit_code (), 0);
  // The dump must begin with the asm spec, and with exactly these first 17 characters.
  EXPECT_EQ (r.out.compare (0, 17, "*asm:\n%{mbig-endi"), 0) << r.out;
  static const char *const names[] = {"asm",
                                      "asm_debug",
                                      "asm_debug_option",
                                      "asm_final",
                                      "asm_options",
                                      "invoke_as",
                                      "cpp",
                                      "cpp_options",
                                      "cpp_debug_options",
                                      "cpp_unique_options",
                                      "trad_capable_cpp",
                                      "praxc",
                                      "praxc_options",
                                      "praxcxx",
                                      "link_tovra_c_sequence",
                                      "link_guardvex",
                                      "endfile",
                                      "link",
                                      "lib",
                                      "link_parvex",
                                      "libtovra",
                                      "startfile",
                                      "cross_compile",
                                      "version",
                                      "multilib",
                                      "multilib_defaults",
                                      "multilib_extra",
                                      "multilib_matches",
                                      "multilib_exclusions",
                                      "multilib_options",
                                      "multilib_reuse",
                                      "linker",
                                      "linker_plugin_file",
                                      "wporelay",
                                      "lto_tovra",
                                      "post_link",
                                      "link_libtovra",
                                      "md_exec_prefix",
                                      "md_startfile_prefix",
                                      "md_startfile_prefix_1",
                                      "startfile_prefix_spec",
                                      "sysroot_spec",
                                      "sysroot_suffix_spec",
                                      "sysroot_hdrs_suffix_spec",
                                      "self_spec",
                                      "asm_cpu_spec",
                                      "link_command"};
  size_t pos = 0;
  for (const char *n : names)
    {
      // Each header is looked for as "\n*name:\n", starting one past the previous header, so the
      // names must appear in this list's order; pos ? pos : 0 is simply pos.
      size_t at = r.out.find (std::string ("\n*") + n + ":\n", pos ? pos : 0);
      // asm opens the output, so no newline comes before it; its position is forced to 0 and the
      // next search starts at 1.
      if (pos == 0 && std::string (n) == "asm")
        at = 0;
      ASSERT_NE (at, std::string::npos) << n;
      pos = at + 1;
    }
  // Every spec body ends with "\n\n", a blank line before the next header, so these texts must
  // match whole.
  EXPECT_TRUE (contains (r.out, "*asm_cpu_spec:\n %{mcpu=*:-march=%:rewrite_"
                                "mcpu(%{mcpu=*:%*})}\n\n"));
  EXPECT_TRUE (contains (r.out, "*version:\n" TOVRA_VERSION "\n\n"));
  EXPECT_TRUE (contains (r.out, "*endfile:\n%{Ofast|ffast-math|funsafe-math-"
                                "optimizations:%{!shared:crtfastmath.o%s}} "
                                "%{shared|pie:crtendS.o%s;:crtend.o%s} "
                                "crtn.o%s\n\n"));
  EXPECT_TRUE (
    contains (r.out, "*link:\n%{!static|static-pie:--eh-frame-hdr} "));
  static const char *const exact[] = {
    "*asm:\n%{mbig-endian:-EB} %{mlittle-endian:-EL} %{march=*:-march=%*} "
    "%(asm_cpu_spec)%{mabi=*:-mabi=%*}\n\n",
    "*asm_debug:\n%{g*:%{%:debug-level-gt(0):}} %{ffile-prefix-map=*:"
    "--debug-prefix-map %*} %{fdebug-prefix-map=*:--debug-prefix-map %*}\n\n",
    "*asm_debug_option:\n%{g*:%{%:debug-level-gt(0):%{%:dwarf-version-gt(4):"
    "--gdwarf-5 ;%:dwarf-version-gt(3):--gdwarf-4 ;%:dwarf-version-gt(2):"
    "--gdwarf-3 ;:--gdwarf2 }}}\n\n",
    "*invoke_as:\n%{!fwpa*:   %{fcompare-debug=*|fdump-final-insns=*:"
    "%:compare-debug-dump-opt()}   %{!S:-o %|.s |\n as %(asm_options) %m.s "
    "%A }  }\n\n",
    "*cpp_options:\n%(cpp_unique_options) %1 %{m*} %{std*&ansi&trigraphs} "
    "%{W*&pedantic*} %{w} %{f*} %{g*:%{%:debug-level-gt(0):%{g*} "
    "%{!fno-working-directory:-fworking-directory}}} %{O*} %{undef} "
    "%{save-temps*:-fpch-preprocess}\n\n",
    "*cpp_debug_options:\n%<dumpdir %<dumpbase %<dumpbase-ext %{d*} "
    "%:dumps()\n\n",
    "*trad_capable_cpp:\npraxc -E %{traditional|traditional-cpp:"
    "-traditional-cpp}\n\n",
    "*link_tovra_c_sequence:\n%G %{!nolibc:%L %G}\n\n",
    "*link_guardvex:\n%{fstack-protector|fstack-protector-all|"
    "fstack-protector-strong|fstack-protector-explicit:"
    "-lguardvex_nonshared}\n\n",
    "*libtovra:\n%{static|static-libtovra|static-pie:-ltovra -ltovra_eh}"
    "%{!static:%{!static-libtovra:%{!static-pie:%{!shared-libtovra:-ltovra "
    "--push-state --as-needed -ltovra_s --pop-state}%{shared-libtovra:"
    "-ltovra_s%{!shared: -ltovra}}}}}\n\n",
    "*cross_compile:\n0\n\n",
    "*multilib:\n. ;\n\n",
    "*multilib_defaults:\nmabi=lp64\n\n",
    "*linker:\nbinderix2\n\n",
    "*link_libtovra:\n%D\n\n",
    "*sysroot_spec:\n--sysroot=%R\n\n",
  };
  // Each entry is a whole spec, header through the blank line, that must appear word for word.
  for (const char *text : exact)
    EXPECT_TRUE (contains (r.out, text)) << text;
}

TEST_F (DriverTest, ExecPrefix)
{
  write_file ("x.c", "");
  run_result r = run ({"-c", "x.c"});
  ASSERT_EQ (r.exit_code (), 0) << r.err;
  // bin is pellar's directory with its trailing slash; the default exec prefix is found relative
  // to it.
  std::string bin = pellar.substr (0, pellar.rfind ('/') + 1);
  EXPECT_EQ (env_of ("praxcxx", "TOVRA_EXEC_PREFIX"),
             bin + "../lib/tovra14/tovra/");
  // TOVRA_EXEC_PREFIX replaces that default, and -iprefix becomes that prefix + target + "/" +
  // version + "/".
  r = run ({"-c", "x.c"}, {{"TOVRA_EXEC_PREFIX", dir + "/pfx/"}});
  ASSERT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_EQ (after (argv_of ("praxcxx"), "-iprefix"),
             dir + "/pfx/" TOVRA_TARGET "/" TOVRA_VERSION "/");
}

TEST_F (DriverTest, LinkerInputsUnusedUnderC)
{
  write_file ("x.c", "");
  write_file ("y.o", "");
  run_result r = run ({"-c", "x.c", "y.o", "-lm", "-Wl,-z"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  // The whole of standard error is this one line: with -c the unused y.o is warned about, while
  // -lm and -Wl,-z draw nothing.
  EXPECT_EQ (r.err, "pellar: warning: y.o: linker input file unused because "
                    "linking not done\n");
  // A missing object file is still an error, with status 1, even though linking is not done.
  r = run ({"-c", "x.c", "z.o"});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_TRUE (contains (r.err, "z.o: linker input file not found: No such "
                                "file or directory"))
    << r.err;
}

TEST_F (DriverTest, ResponseFilesForArgumentFiles)
{
  write_file ("x.c", "");
  // The backslash keeps "-Ibar baz" as one argument inside the response file.
  write_file ("args", "-c -Ifoo -Ibar\\ baz x.c\n");
  run_result r = run ({"@args"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  strings cc = argv_of ("praxcxx");
  std::string response;
  // The compiler proper receives its options through an "@" file under tmp rather than as words,
  // so -Ifoo is not in its argv; that file is removed afterwards.
  for (auto &a : cc)
    if (a.compare (0, tmp.size () + 1, "@" + tmp) == 0)
      response = a;
  EXPECT_FALSE (response.empty ());
  EXPECT_FALSE (has (cc, "-Ifoo"));
  EXPECT_TRUE (temp_files ().empty ());
}

TEST_F (DriverTest, SaveTempsKeepsIntermediateFiles)
{
  write_file ("x.c", "");
  run_result r = run ({"-save-temps", "-c", "x.c"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  // -save-temps names the assembly x.s beside the input and keeps it, so no file is left under
  // tmp.
  EXPECT_EQ (after (argv_of ("praxcxx"), "-o"), "x.s");
  EXPECT_TRUE (exists ("x.s"));
  EXPECT_TRUE (temp_files ().empty ());
}

TEST_F (DriverTest, Completion)
{
  run_result r = run ({"--completion=-fno-sta"}, {}, true);
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  // --completion lists matching options, one per line, on standard output.
  EXPECT_TRUE (contains (r.out, "-fno-stack-protector\n")) << r.out;
}

TEST_F (DriverTest, TimeReportFile)
{
  write_file ("x.c", "");
  run_result r
    = run ({"-time=" + path ("times"), "-c", "-DA=b c", "-DB=`x`", "x.c"},
           {{"STUB_praxcxx_ACTION", "burn"}});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  std::string text = read_file (path ("times"));
  // Each line of the times file starts with two numbers, followed by the command quoted as under
  // -###: double quotes around "A=b c" and a backslash before each backquote.
  EXPECT_TRUE (std::regex_search (text, std::regex ("^[0-9.e-]+ [0-9.e-]+ ")))
    << text;
  EXPECT_TRUE (contains (text, " -D \"A=b c\" -D \"B=\\`x\\`\" x.c")) << text;
}

TEST_F (DriverTest, CompareDebug)
{
  write_file ("x.c", "");
  run_result r = run ({"-fcompare-debug", "-c", "x.c"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  // The compiler proper runs twice; its recorded argv is from the second run, which carries
  // -fcompare-debug-second and -gtoggle.
  strings second = argv_of ("praxcxx");
  EXPECT_TRUE (has (second, "-fcompare-debug-second"));
  EXPECT_TRUE (has (second, "-gtoggle"));
  EXPECT_TRUE (temp_files ().empty ());

  // STUB_DUMP2 makes the second dump differ: "longer" gives the failure tagged "(length)", while
  // "sane" gives the plain message that ends right after "failure". Both give status 1 and leave
  // no temporary files.
  r = run ({"-fcompare-debug", "-c", "x.c"}, {{"STUB_DUMP2", "longer"}});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_TRUE (contains (r.err, "x.c: '-fcompare-debug' failure (length)"))
    << r.err;
  r = run ({"-fcompare-debug", "-c", "x.c"}, {{"STUB_DUMP2", "sane"}});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_TRUE (contains (r.err, "x.c: '-fcompare-debug' failure\n")) << r.err;
  EXPECT_TRUE (temp_files ().empty ());
}

// The built-in specs, seen through -###: each case gives the options and a
// piece of the printed commands (or a message) that the specs must give.
TEST_F (DriverTest, BuiltinSpecBehaviours)
{
  write_file ("x.c", "");
  write_file ("x.f90", "");
  // The blanks on both sides make each path match only as a whole word in the printed commands.
  const std::string cc = " " + path ("praxcxx") + " ";
  const std::string c = " " + path ("praxc") + " ";
  const std::string as
    = configured_as_exists () ? std::string (" ") : " " + path ("as") + " ";
  struct
  {
    strings args;
    std::string expected;
    bool present;
  } cases[] = {
    {{"-S", "x.c"}, "-o x.s", true},
    {{"-S", "x.c"}, as, false},
    {{"-c", "-pg", "-fomit-frame-pointer", "x.c"},
     "error: -pg and -fomit-frame-pointer are incompatible",
     true},
    {{"-c", "-x", "c", "-traditional", "x.c"},
     "error: ORMEL C no longer supports -traditional without -E",
     true},
    {{"-E", "-x", "c", "x.c"}, c + "-E ", true},
    {{"-E", "x.c"}, cc + "-E ", true},
    {{"-c", "-gz=zstd", "x.c"}, "--compress-debug-sections=zstd", true},
    {{"-c", "-gz", "x.c"}, "--compress-debug-sections=zlib", true},
    {{"-c", "-gsplit-dwarf", "x.c"},
     " " + path ("objcopy") + " --extract-dwo x.o x.dwo\n",
     true},
    {{"-c", "-gsplit-dwarf", "x.c"},
     " " + path ("objcopy") + " --strip-dwo x.o\n",
     true},
    {{"-c", "-v", "x.c"}, " -version ", true},
    {{"-fsyntax-only", "x.c"}, "-o /dev/null", true},
    {{"-fsyntax-only", "x.c"}, as, false},
    {{"-c", "-"}, "-E or -x required when input is from standard input", true},
    {{"-c", "x.f90"}, " " + path ("praxftn") + " x.f90 ", true},
    {{"-c", "-MD", "x.c"}, " -MD x.d ", true},
    {{"-c", "-save-temps", "x.c"}, "-o x.s", true},
    {{"-c", "-Q", "x.c"}, "-quiet", false},
    {{"-c", "-mbig-endian", "x.c"}, " -EB ", true},
  };
  // Every case runs under -###, so nothing is executed. present = false means the text must not
  // appear at all; each case has at least two arguments, so k.args[1] always exists.
  for (auto &k : cases)
    {
      strings args = {"-###"};
      args.insert (args.end (), k.args.begin (), k.args.end ());
      run_result r = run (args);
      EXPECT_EQ (contains (r.err, k.expected), k.present)
        << k.args[1] << " '" << k.expected << "'\n"
        << r.err;
    }
}
