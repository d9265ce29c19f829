// The main sequence run several times in one process, with
// reset_driver_state and reset_argument_state between the runs: every run
// must print and return what the same command line gives in a process of
// its own, and the environment must be as it was before the first run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/files.h"
#include "tovra/tovra.h"

namespace
{

using strings = std::vector<std::string>;

struct run_output
{
  std::string out, err, status, environment;
};

class ResetTest : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    char templ[] = "/tmp/pellar-reset-XXXXXX";
    ASSERT_NE (mkdtemp (templ), nullptr);
    dir = templ;
    ASSERT_EQ (mkdir ((dir + "/tmp").c_str (), 0700), 0);
    ASSERT_EQ (mkdir ((dir + "/bin").c_str (), 0755), 0);
    // The compiler proper fails with 3 for fail3.c and 2 for fail2.c.
    write ("bin/praxcxx", "#!/bin/sh\n"
                          "case \"$*\" in *fail3.c*) exit 3 ;; *fail2.c*) "
                          "exit 2 ;; esac\nexit 0\n");
    for (const char *name : {"praxc", "as", "binderix2"})
      write (std::string ("bin/") + name, "#!/bin/sh\nexit 0\n");
    write ("bin/libwpohook.so", "");
    for (const char *name :
         {"a.c", "b.c", "a.s", "t.zz", "fail2.c", "fail3.c", "x.o", "y.o"})
      write (name, "");
    write ("objects", "x.o y.o\n");
    write ("user.specs", "%rename link old_link\n"
                         "*link:\n%(old_link) -LUSER\n\n"
                         "*mine:\nMINE\n\n"
                         "*self_spec:\n-DSELF\n\n"
                         "*multilib:\n. !mbig-endian;be mbig-endian;\n\n"
                         "*multilib_matches:\nmbig-endian mbig-endian;\n\n"
                         ".zz:\n@zz\n\n"
                         "@zz:\np %(mine) %b -o %w%b.o\n\n");
  }

  void
  TearDown () override
  {
    remove_tree (dir);
  }

  void
  write (const std::string &name, const std::string &text)
  {
    std::ofstream f (dir + "/" + name, std::ios::binary);
    f << text;
    if (name.compare (0, 4, "bin/") == 0)
      chmod ((dir + "/" + name).c_str (), 0755);
  }

  // Runs every command line of LINES through the main sequence in one child
  // process, resetting the driver between the runs.
  std::vector<run_output>
  run_in_one_process (const std::vector<strings> &lines)
  {
    pid_t pid = fork ();
    if (pid == 0)
      {
        if (chdir (dir.c_str ()) != 0)
          _exit (90);
        setenv ("TMPDIR", (dir + "/tmp").c_str (), 1);
        setenv ("LC_ALL", "C", 1);
        for (const char *v :
             {"BINDERIX_AS_OPTIONS", "TOVRA_EXEC_PREFIX", "COMPILER_PATH",
              "LIBRARY_PATH", "TOVRA_COMPARE_DEBUG", "TOVRA_COLORS"})
          unsetenv (v);
        for (size_t i = 0; i < lines.size (); i++)
          {
            std::string base = dir + "/run" + std::to_string (i);
            int out = open ((base + ".out").c_str (),
                            O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open ((base + ".err").c_str (),
                            O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0)
              _exit (91);
            fflush (stdout);
            fflush (stderr);
            dup2 (out, 1);
            dup2 (err, 2);
            close (out);
            close (err);
            std::vector<std::string> words = {TOVRA_BINARY_DIR "/bin/pellar"};
            words.insert (words.end (), lines[i].begin (), lines[i].end ());
            std::vector<char *> argv;
            for (auto &w : words)
              argv.push_back (const_cast<char *> (w.c_str ()));
            argv.push_back (nullptr);
            int status;
            {
              driver d (true, false);
              status = d.main ((int) words.size (), argv.data ());
            }
            fflush (stdout);
            fflush (stderr);
            reset_driver_state ();
            reset_argument_state ();
            std::ofstream f (base + ".status");
            f << status << "\n";
            // The variables the run put are gone again.
            for (const char *v : {"BINDERIX_TOVRA", "BINDERIX_TOVRA_OPTIONS",
                                  "BINDERIX_AS_OPTIONS", "TOVRA_EXEC_PREFIX",
                                  "COMPILER_PATH", "LIBRARY_PATH"})
              if (getenv (v))
                f << v << " is still set\n";
          }
        _exit (0);
      }
    int status = -1;
    waitpid (pid, &status, 0);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
      << "status " << status;
    std::vector<run_output> outputs;
    raw_errors.clear ();
    for (size_t i = 0; i < lines.size (); i++)
      {
        std::string base = dir + "/run" + std::to_string (i);
        std::string status_text = read_whole_file (base + ".status");
        std::string status_line
          = status_text.substr (0, status_text.find ('\n'));
        raw_errors.push_back (read_whole_file (base + ".err"));
        outputs.push_back ({normalise (read_whole_file (base + ".out")),
                            normalise (read_whole_file (base + ".err")),
                            status_line,
                            status_text.substr (status_line.size () + 1)});
      }
    return outputs;
  }

  // Temporary names differ from run to run.
  std::string
  normalise (const std::string &text)
  {
    static const std::regex temp_name ("/tmp/cc[A-Za-z0-9]{6}");
    return std::regex_replace (text, temp_name, "/tmp/ccTEMP");
  }

  std::string dir;
  // The standard error of every run, temporary names unchanged.
  strings raw_errors;
};

// The temporary names in TEXT.
strings
temp_names (const std::string &text)
{
  static const std::regex temp_name ("/tmp/cc[A-Za-z0-9]{6}");
  strings names;
  for (std::sregex_iterator i (text.begin (), text.end (), temp_name), end;
       i != end; ++i)
    names.push_back (i->str ());
  return names;
}

TEST_F (ResetTest, EachRunIsLikeARunOfItsOwn)
{
  std::string b = dir + "/bin/";
  std::vector<strings> lines = {
    // Spec files (a renamed and a new spec, a self spec, multilib texts, a
    // new compilers row), -save-temps, -pipe, assembler and linker options,
    // a multilib switch and a link.
    {"-B", b, "-###", "-specs=user.specs", "-save-temps", "-pipe", "-Wa,-aa",
     "-Xlinker", "-yy", "-mbig-endian", "a.c", "t.zz", "-o", "prog"},
    // An unknown language: an error and status 1.
    {"-B", b, "-###", "-c", "-x", "foo", "a.s"},
    // A plain link.
    {"-B", b, "-###", "b.c", "-o", "prog2"},
    // The multilib selection with the same texts but without the switch.
    {"-B", b, "-specs=user.specs", "-print-multi-directory"},
    {"-B", b, "-specs=user.specs", "-mbig-endian", "-print-multi-directory"},
    // Exit statuses of the children with -pass-exit-codes: the highest
    // status of the run, not of the process.
    {"-B", b, "-pass-exit-codes", "-c", "fail3.c"},
    {"-B", b, "-pass-exit-codes", "-c", "fail2.c"},
    // Response files numbered from 0 in each run.
    {"-B", b, "-###", "-save-temps", "@objects", "-o", "prog3"},
    {"-B", b, "-###", "-save-temps", "@objects", "-o", "prog3"},
    // The same command line as the first, to be sure it still works.
    {"-B", b, "-###", "-specs=user.specs", "-save-temps", "-pipe", "-Wa,-aa",
     "-Xlinker", "-yy", "-mbig-endian", "a.c", "t.zz", "-o", "prog"},
    // And the plain link again.
    {"-B", b, "-###", "b.c", "-o", "prog2"},
  };
  std::vector<run_output> together = run_in_one_process (lines);
  ASSERT_EQ (together.size (), lines.size ());
  strings errors = raw_errors;
  for (size_t i = 0; i < lines.size (); i++)
    {
      std::vector<run_output> alone = run_in_one_process ({lines[i]});
      ASSERT_EQ (alone.size (), 1u);
      EXPECT_EQ (together[i].status, alone[0].status) << "run " << i;
      EXPECT_EQ (together[i].out, alone[0].out) << "run " << i;
      EXPECT_EQ (together[i].err, alone[0].err) << "run " << i;
      EXPECT_EQ (together[i].environment, "") << "run " << i;
    }
  // What the runs are expected to show, so that equal outputs are not
  // equally empty.
  EXPECT_EQ (together[0].status, "0");
  EXPECT_NE (together[0].err.find ("-LUSER"), std::string::npos);
  EXPECT_NE (together[0].err.find (" p MINE prog-t -o t.o"), std::string::npos)
    << together[0].err;
  EXPECT_EQ (together[1].status, "1");
  EXPECT_NE (together[1].err.find ("language foo not recognized"),
             std::string::npos);
  EXPECT_EQ (together[2].status, "0");
  EXPECT_EQ (together[2].err.find ("-LUSER"), std::string::npos);
  EXPECT_EQ (together[2].err.find ("-yy"), std::string::npos);
  EXPECT_EQ (together[2].err.find ("BINDERIX_AS_OPTIONS"), std::string::npos);
  EXPECT_EQ (together[3].out, ".\n");
  EXPECT_EQ (together[4].out, "be\n");
  EXPECT_EQ (together[5].status, "3");
  EXPECT_EQ (together[6].status, "2");
  EXPECT_NE (together[7].err.find ("@prog3.args.0"), std::string::npos)
    << together[7].err;
  EXPECT_EQ (together[8].err, together[7].err);
  EXPECT_EQ (together[9].err, together[0].err);
  EXPECT_EQ (together[10].err, together[2].err);
  // A run never names the temporary files of an earlier one (they are
  // gone): the two plain links use different names.
  strings first = temp_names (errors[2]);
  strings last = temp_names (errors[10]);
  ASSERT_FALSE (first.empty ());
  for (auto &name : last)
    EXPECT_EQ (std::find (first.begin (), first.end (), name), first.end ())
      << name;
}

} // namespace
