// End-to-end tests of tovra-ar, tovra-ranlib and tovra-nm: a stub archive
// tool in a temporary directory records the arguments it receives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string
read_file (const std::string &path)
{
  // A missing file yields an empty string, because the failed stream copies nothing.
  std::ifstream in (path);
  std::stringstream ss;
  ss << in.rdbuf ();
  return ss.str ();
}

void
write_file (const std::string &path, const std::string &text,
            mode_t mode = 0644)
{
  // The temporary stream is flushed and closed at the end of this statement, before chmod sets
  // MODE on the file.
  std::ofstream (path) << text;
  chmod (path.c_str (), mode);
}

struct RunResult
{
  int status; // exit code, or 128 + signal
  std::string err;
};

// Each test gets its own directory holding the stub tools, the log, a tmp folder used as the
// wrapper's TMPDIR, and an empty libwpohook.so that -B makes findable as the plug-in.
class WrapperTest : public ::testing::Test
{
protected:
  std::string dir, tmpdir, log;

  void
  SetUp () override
  {
    char tmpl[] = "/tmp/wrapper-test-XXXXXX";
    ASSERT_NE (mkdtemp (tmpl), nullptr);
    dir = tmpl;
    tmpdir = dir + "/tmp";
    mkdir (tmpdir.c_str (), 0755);
    log = dir + "/log";
    write_file (dir + "/libwpohook.so", "");
  }
  void
  TearDown () override
  {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ (system (cmd.c_str ()), 0);
  }

  // A stub tool that logs one argument per line; an @ argument's file is
  // logged too.  BODY runs afterwards.
  void
  write_tool (const std::string &name, const std::string &body = "exit 0")
  {
    // $0 is logged first, so the first log line is the path the tool was run as; when the first
    // argument is an @ file, its contents follow a "--- file" marker.
    write_file (dir + "/" + name,
                "#!/bin/sh\n"
                "for a in \"$0\" \"$@\"; do echo \"$a\" >> '"
                  + log
                  + "'; done\n"
                    "case \"$1\" in @*) f=${1#@}; echo '--- file' >> '"
                  + log
                  + "';"
                    " /bin/cat \"$f\" >> '"
                  + log + "';; esac\n" + body + "\n",
                0755);
  }

  // Runs the built wrapper in a child: stderr goes to a file, PATH is set to PATH_VALUE (a missing
  // directory by default, so tools are found only through -B) or removed when null, and
  // TOVRA_EXEC_PREFIX is cleared so it plays no part.
  RunResult
  run (const std::string &program, const std::vector<std::string> &args,
       const char *path_value = "/nonexistent")
  {
    std::string bin = std::string (TOVRA_BINARY_DIR) + "/bin/" + program;
    std::string err_file = dir + "/stderr";
    pid_t pid = fork ();
    if (pid == 0)
      {
        freopen (err_file.c_str (), "w", stderr);
        if (path_value)
          setenv ("PATH", path_value, 1);
        else
          unsetenv ("PATH");
        setenv ("TMPDIR", tmpdir.c_str (), 1);
        unsetenv ("TOVRA_EXEC_PREFIX");
        std::vector<char *> argv;
        // argv[0] is the bare program name, not the path that is executed.
        argv.push_back (const_cast<char *> (program.c_str ()));
        for (const std::string &a : args)
          argv.push_back (const_cast<char *> (a.c_str ()));
        argv.push_back (nullptr);
        execv (bin.c_str (), argv.data ());
        // Reached only when execv fails.
        _exit (127);
      }
    int status = 0;
    waitpid (pid, &status, 0);
    RunResult r;
    // A tool killed by signal 9 therefore gives 137.
    r.status
      = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    r.err = read_file (err_file);
    return r;
  }

  std::vector<std::string>
  logged ()
  {
    std::vector<std::string> lines;
    std::istringstream in (read_file (log));
    for (std::string line; std::getline (in, line);)
      lines.push_back (line);
    return lines;
  }

  bool
  tmpdir_empty ()
  {
    // Entries starting with '.' are not counted, which skips "." and "..".
    DIR *d = opendir (tmpdir.c_str ());
    int n = 0;
    while (dirent *e = readdir (d))
      if (e->d_name[0] != '.')
        n++;
    closedir (d);
    return n == 0;
  }
};

// The tool found under -B runs with --plugin and the plug-in path ahead of the user's arguments;
// ar's first operation word gains a dash ("rcs" becomes "-rcs") while a dashed one is kept, and nm
// with no arguments still gets the plug-in.
TEST_F (WrapperTest, RunsToolWithPluginAndArguments)
{
  struct Case
  {
    const char *program, *tool;
    std::vector<std::string> args, expected_tail;
  } cases[] = {
    {"tovra-ar", "ar", {"rcs", "lib.a", "x.o"}, {"-rcs", "lib.a", "x.o"}},
    {"tovra-ar", "ar", {"-t", "lib.a"}, {"-t", "lib.a"}},
    {"tovra-nm", "nm", {"x.o"}, {"x.o"}},
    {"tovra-ranlib", "ranlib", {"lib.a"}, {"lib.a"}},
    {"tovra-nm", "nm", {}, {}},
  };
  for (const Case &c : cases)
    {
      // The stub appends to the log, so the log is removed before each case.
      unlink (log.c_str ());
      write_tool (c.tool);
      std::vector<std::string> args = {"-B", dir};
      args.insert (args.end (), c.args.begin (), c.args.end ());
      RunResult r = run (c.program, args);
      EXPECT_EQ (r.status, 0) << c.program << r.err;
      std::vector<std::string> expected
        = {dir + "/" + c.tool, "--plugin", dir + "/libwpohook.so"};
      expected.insert (expected.end (), c.expected_tail.begin (),
                       c.expected_tail.end ());
      EXPECT_EQ (logged (), expected) << c.program;
    }
}

TEST_F (WrapperTest, PrefixForms)
{
  write_tool ("ar");
  // Joined -B with a trailing slash; a later -B goes to the tool.
  RunResult r = run ("tovra-ar", {"-B" + dir + "/", "t", "-Bkeep"});
  EXPECT_EQ (r.status, 0) << r.err;
  // The bare "t" became "-t", while the later "-Bkeep" passes through unchanged.
  EXPECT_EQ (logged (), (std::vector<std::string>{dir + "/ar", "--plugin",
                                                  dir + "/libwpohook.so", "-t",
                                                  "-Bkeep"}));
  // The tool found through PATH, the plug-in through -B.
  unlink (log.c_str ());
  std::string bin = dir + "/bin";
  mkdir (bin.c_str (), 0755);
  // Moving ar out of the -B directory leaves PATH, set to bin, as the only way to find it.
  rename ((dir + "/ar").c_str (), (bin + "/ar").c_str ());
  r = run ("tovra-ar", {"-B", dir, "t"}, bin.c_str ());
  EXPECT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (logged ().at (0), bin + "/ar");
}

// A -B with no following word prints the usage text, which names tovra-ar even when tovra-nm runs;
// a missing plug-in or binary has its own message. Every case exits with 1.
TEST_F (WrapperTest, Failures)
{
  struct Case
  {
    const char *program;
    std::vector<std::string> args;
    bool with_plugin, with_tool;
    int status;
    std::string err;
  } cases[] = {
    {"tovra-ar",
     {"-B"},
     true,
     true,
     1,
     "Usage: tovra-ar [-B prefix] ar arguments ...\n"},
    {"tovra-nm",
     {"x.o", "-B"},
     true,
     true,
     1,
     "Usage: tovra-ar [-B prefix] ar arguments ...\n"},
    {"tovra-ar",
     {"-B", "@DIR", "t"},
     false,
     true,
     1,
     "tovra-ar: Cannot find plugin 'libwpohook.so'\n"},
    {"tovra-nm",
     {"-B", "@DIR", "t"},
     true,
     false,
     1,
     "tovra-nm: Cannot find binary 'nm'\n"},
  };
  for (const Case &c : cases)
    {
      // Each case rebuilds the directory's contents, because an earlier case may have removed the
      // plug-in or the tools.
      if (!c.with_plugin)
        unlink ((dir + "/libwpohook.so").c_str ());
      else
        write_file (dir + "/libwpohook.so", "");
      unlink ((dir + "/ar").c_str ());
      unlink ((dir + "/nm").c_str ());
      if (c.with_tool)
        {
          write_tool ("ar");
          write_tool ("nm");
        }
      std::vector<std::string> args;
      for (const std::string &a : c.args)
        args.push_back (a == "@DIR" ? dir : a);
      RunResult r = run (c.program, args);
      EXPECT_EQ (r.status, c.status) << c.program;
      EXPECT_EQ (r.err, c.err) << c.program;
    }
}

TEST_F (WrapperTest, ToolStatusPassesThrough)
{
  // A tool's own exit code is passed through unchanged; a tool killed by a signal makes the
  // wrapper exit with 1 and report the signal on stderr.
  write_tool ("ar", "exit 3");
  EXPECT_EQ (run ("tovra-ar", {"-B", dir, "t"}).status, 3);

  write_tool ("ar", "kill -9 $$");
  RunResult r = run ("tovra-ar", {"-B", dir, "t"});
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err,
             dir + "/ar terminated with signal 9 [" + strsignal (9) + "]\n");
}

// The @ file's words are written again into one file under TMPDIR, and the tool gets a single @
// argument naming it. That gives eight log lines: the tool path, that argument, the marker, and
// the file's five lines, with the space in "lib a.a" escaped.
TEST_F (WrapperTest, AtFileGoesThroughOneTemporaryFile)
{
  write_tool ("ar");
  write_file (dir + "/args", "rcs 'lib a.a'\nx.o\n");
  RunResult r = run ("tovra-ar", {"-B", dir, "@" + dir + "/args"});
  EXPECT_EQ (r.status, 0) << r.err;
  std::vector<std::string> lines = logged ();
  ASSERT_EQ (lines.size (), 8u);
  EXPECT_EQ (lines[0], dir + "/ar");
  EXPECT_EQ (lines[1].rfind ("@" + tmpdir + "/", 0), 0u) << lines[1];
  EXPECT_EQ (lines[2], "--- file");
  EXPECT_EQ (lines[3], "--plugin");
  EXPECT_EQ (lines[4], dir + "/libwpohook.so");
  EXPECT_EQ (lines[5], "-rcs");
  EXPECT_EQ (lines[6], "lib\\ a.a");
  EXPECT_EQ (lines[7], "x.o");
  // The temporary file is gone once the wrapper returns.
  EXPECT_TRUE (tmpdir_empty ());

  // The file is removed when the tool fails or dies, too.
  write_tool ("ar", "kill -9 $$");
  EXPECT_EQ (run ("tovra-ar", {"-B", dir, "@" + dir + "/args"}).status, 1);
  EXPECT_TRUE (tmpdir_empty ());
}

// With the machine's LLVM plug-in and binutils, the wrapper lists an LTO
// object as nm does with the same plug-in.
TEST_F (WrapperTest, RealToolsWithLlvmPlugin)
{
  // The test is skipped unless this plug-in file and nm, ar and clang are all present.
  const char *plugin = "/usr/lib/llvm-14/lib/LLVMgold.so";
  if (access (plugin, R_OK) != 0
      || system ("command -v nm >/dev/null && command -v ar >/dev/null"
                 " && command -v clang >/dev/null")
           != 0)
    GTEST_SKIP () << "clang, binutils or the LLVM plug-in missing";
  unlink ((dir + "/libwpohook.so").c_str ());
  ASSERT_EQ (symlink (plugin, (dir + "/libwpohook.so").c_str ()), 0);
  write_file (dir + "/a.c", "int visible(void) { return 1; }\nint data = 3;\n");
  std::string cmd = "cd '" + dir
                    + "' && clang -flto -c a.c -o a.o && nm --plugin "
                    + std::string (plugin) + " a.o > expected.txt";
  ASSERT_EQ (system (cmd.c_str ()), 0);
  std::string path = getenv ("PATH") ? getenv ("PATH") : "/usr/bin:/bin";
  // The wrapper commands use relative names, which resolve in the test directory.
  ASSERT_EQ (chdir (dir.c_str ()), 0);
  cmd = std::string (TOVRA_BINARY_DIR) + "/bin/tovra-nm -B '" + dir
        + "' a.o > actual.txt";
  ASSERT_EQ (system (cmd.c_str ()), 0);
  EXPECT_EQ (read_file (dir + "/actual.txt"),
             read_file (dir + "/expected.txt"));
  cmd = std::string (TOVRA_BINARY_DIR) + "/bin/tovra-ar -B '" + dir
        + "' rcs liba.a a.o && nm --plugin " + plugin + " liba.a > archive.txt";
  ASSERT_EQ (system (cmd.c_str ()), 0);
  // This checks only that the archive's listing, read with the same plug-in, shows "visible" as a
  // text symbol.
  EXPECT_NE (read_file (dir + "/archive.txt").find (" T visible"),
             std::string::npos);
  ASSERT_EQ (chdir ("/"), 0);
}

} // namespace
