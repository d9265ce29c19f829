// End-to-end tests of pellar where user input or the environment used to
// reach a crash, an abort or slow output: long arguments under -### and -v,
// the input-is-output check, languages reported once, the names of temporary
// and resolution files, and no usable temporary directory.
#include "driver-fixture.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using strings = std::vector<std::string>;

size_t
count_of (const std::string &text, const std::string &part)
{
  size_t n = 0;
  for (size_t pos = text.find (part); pos != std::string::npos;
       pos = text.find (part, pos + part.size ()))
    n++;
  return n;
}

const char strace_path[] = "/usr/bin/strace";

class HardeningTest : public DriverTest
{
protected:
  // Runs pellar with ARGS under "strace -c -e trace=write,writev" and gives
  // the number of write calls the driver itself made, or -1 when strace
  // cannot trace here.
  long
  count_writes (const strings &args)
  {
    std::string log = path ("strace.log");
    std::string real = pellar;
    strings all
      = {"-c", "-e", "trace=write,writev", "-o", log, real, "-B", dir + "/"};
    all.insert (all.end (), args.begin (), args.end ());
    pellar = strace_path;
    run_result r = run (all, {}, true);
    pellar = real;
    if (r.exit_code () != 0)
      return -1;
    std::ifstream f (log);
    std::string line;
    long calls = 0;
    while (std::getline (f, line))
      {
        std::istringstream words (line);
        strings w;
        std::string x;
        while (words >> x)
          w.push_back (x);
        if (w.size () >= 5 && (w.back () == "write" || w.back () == "writev"))
          calls += std::stol (w[3]);
      }
    return calls;
  }

  // The lines of TEXT that start with a blank (the command lines).
  static strings
  command_lines (const std::string &text)
  {
    strings lines;
    std::istringstream in (text);
    std::string line;
    while (std::getline (in, line))
      if (!line.empty () && line[0] == ' ')
        lines.push_back (line);
    return lines;
  }
};

// -### and -v write a command line whole, however long its arguments:
// standard error is unbuffered, so writing it piece by piece made one write
// call per byte (100,000 for this command).
TEST_F (HardeningTest, LongArgumentsAreWrittenInFewCalls)
{
  write_file ("x.c", "");
  std::string value (100000, 'y');
  std::string define = "-DX=" + value;
  for (const char *mode : {"-###", "-v"})
    {
      run_result r = run ({mode, "-c", "x.c", define});
      ASSERT_EQ (r.exit_code (), 0) << mode << r.err.substr (0, 2000);
      strings lines = command_lines (r.err);
      ASSERT_FALSE (lines.empty ()) << mode;
      std::string expected
        = std::string (mode) == "-###" ? " \"X=" + value + "\"" : " X=" + value;
      EXPECT_EQ (count_of (lines[0], expected), 1u) << mode;
      // The options variable shown under both is written whole too.
      EXPECT_GE (count_of (r.err, "'-D' 'X=" + value + "'"), 1u) << mode;
    }
  if (access (strace_path, X_OK) != 0)
    GTEST_SKIP () << "no strace";
  long writes = count_writes ({"-###", "-c", "x.c", define});
  if (writes < 0)
    GTEST_SKIP () << "strace cannot trace here";
  EXPECT_GT (writes, 0);
  EXPECT_LT (writes, 30);
  writes = count_writes ({"-v", "-c", "x.c", define});
  EXPECT_GT (writes, 0);
  EXPECT_LT (writes, 30);
}

// "language foo not recognized" once for each "-x foo", whatever the
// number of inputs after it (the inputs are looked up twice, so even a
// single one gave two reports).  pellar puts a C source right after "-x"
// in C++ itself, so the other inputs here are assembler files.
TEST_F (HardeningTest, UnknownLanguageReportedOncePerOption)
{
  for (const char *name : {"a.c", "a.s", "b.s", "c.s"})
    write_file (name, "");
  struct
  {
    strings args;
    size_t reports;
  } cases[] = {
    {{"-x", "foo", "a.c"}, 1},
    {{"-x", "foo", "a.s", "b.s", "c.s"}, 1},
    {{"-x", "foo", "a.s", "b.s", "-x", "foo", "c.s"}, 2},
    {{"-x", "foo", "a.s", "-x", "bar", "b.s", "c.s"}, 2},
    {{"-c", "-x", "foo", "a.s", "b.s"}, 1},
  };
  for (auto &c : cases)
    {
      run_result r = run (c.args);
      EXPECT_EQ (count_of (r.err, "not recognized"), c.reports)
        << c.args.size () << "\n"
        << r.err;
      EXPECT_EQ (r.exit_code (), 1) << r.err;
      EXPECT_FALSE (exists ("praxcxx.argv"));
    }
}

// With -save-temps the link's resolution file is named after the output:
// "prog.res" with -o prog, "a.res" without -o, in the output's directory.
TEST_F (HardeningTest, ResolutionFileUnderSaveTemps)
{
  write_file ("x.c", "");
  mkdir (path ("out").c_str (), 0755);
  struct
  {
    strings args;
    const char *resolution;
  } cases[] = {
    {{"-save-temps", "x.c", "-o", "prog"}, "prog.res"},
    {{"-save-temps", "x.c"}, "a.res"},
    {{"-save-temps", "x.c", "-o", "out/prog"}, "out/prog.res"},
  };
  for (auto &c : cases)
    {
      run_result r = run (c.args);
      ASSERT_EQ (r.exit_code (), 0) << r.err;
      strings link = argv_of ("binderix2");
      std::string option
        = std::string ("-plugin-opt=-fresolution=") + c.resolution;
      bool found = false;
      for (auto &a : link)
        found |= a == option;
      EXPECT_TRUE (found) << c.resolution;
    }
}

// A TMPDIR that ends in "/" gives names with one "/" before the file name.
TEST_F (HardeningTest, TemporaryNamesHaveNoDoubleSlash)
{
  write_file ("x.c", "");
  run_result r = run ({"-c", "x.c"}, {{"TMPDIR", tmp + "/"}});
  ASSERT_EQ (r.exit_code (), 0) << r.err;
  std::string temp;
  strings cc = argv_of ("praxcxx");
  for (size_t i = 0; i + 1 < cc.size (); i++)
    if (cc[i] == "-o")
      temp = cc[i + 1];
  EXPECT_EQ (temp.compare (0, tmp.size () + 3, tmp + "/cc"), 0) << temp;
  EXPECT_EQ (temp.find ("//"), std::string::npos) << temp;
  EXPECT_TRUE (temp_files ().empty ());
}

// No writable temporary directory at all: a fatal error naming the
// directories tried, status 1, nothing left behind.  /tmp and /var/tmp are
// made read-only in a private mount namespace (skipped where that cannot be
// done), TMPDIR names a missing directory and the driver runs in a
// read-only directory.
TEST_F (HardeningTest, NoWritableTemporaryDirectory)
{
  write_file ("x.c", "");
  const char unshare_path[] = "/usr/bin/unshare";
  if (access (unshare_path, X_OK) != 0)
    GTEST_SKIP () << "no unshare";
  std::string script
    = "mount --bind /tmp /tmp && mount -o remount,ro,bind /tmp"
      " && mount --bind /var/tmp /var/tmp"
      " && mount -o remount,ro,bind /var/tmp || exit 99\n"
      // The working directory, seen again through the read-only mount.
      "cd \"$(pwd)\" || exit 99\n"
      "exec \"$@\"\n";
  std::string real = pellar;
  pellar = unshare_path;
  run_result r = run ({"-r", "-m", "/bin/sh", "-c", script, "sh", real, "-B",
                       dir + "/", "-c", "x.c"},
                      {{"TMPDIR", path ("missing") + "/"}}, true);
  pellar = real;
  if (r.exit_code () == 99 || r.err.find ("unshare:") == 0)
    GTEST_SKIP () << "no private mount namespace here: " << r.err;
  EXPECT_EQ (r.exit_code (), 1) << r.err;
  EXPECT_EQ (r.err.find ("pellar: fatal error: no writable temporary "
                         "directory: tried '"
                         + path ("missing")
                         + "/' (TMPDIR), '/tmp/', '/var/tmp', '/tmp' and the "
                           "current directory (Read-only file system)\n"),
             0u)
    << r.err;
  EXPECT_FALSE (exists ("praxcxx.argv"));
  EXPECT_FALSE (exists ("x.o"));
  EXPECT_TRUE (temp_files ().empty ());
}

// The input-is-output check compares real paths, with the output resolved
// once: a symbolic link to the output is the output, a hard link is not, and
// an output that does not exist matches only an input of the same name.
TEST_F (HardeningTest, InputThatIsTheOutput)
{
  write_file ("prog", "");
  write_file ("a.o", "");
  ASSERT_EQ (symlink ("prog", path ("soft.o").c_str ()), 0);
  ASSERT_EQ (link (path ("prog").c_str (), path ("hard.o").c_str ()), 0);
  struct
  {
    strings args;
    bool same;
  } cases[] = {
    {{"a.o", "soft.o", "-o", "prog"}, true},
    {{"a.o", "-o", "prog", path ("prog")}, true},
    {{"a.o", "hard.o", "-o", "prog"}, false},
    {{"a.o", "-o", "soft.o", "prog"}, true},
    {{"a.o", "-o", "new", "new"}, true},
    {{"a.o", "-o", "new", "./new"}, false},
    {{"a.o", "-o", "prog", "-Wl,prog"}, false},
  };
  for (auto &c : cases)
    {
      run_result r = run (c.args);
      bool reported
        = r.err.find ("is the same as output file") != std::string::npos;
      EXPECT_EQ (reported, c.same) << c.args[1] << " " << c.args.back () << "\n"
                                   << r.err;
      if (c.same)
        EXPECT_EQ (r.exit_code (), 1);
    }
}

} // namespace
