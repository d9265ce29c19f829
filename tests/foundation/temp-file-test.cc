// Temporary directory choice and unique temporary files.  The directory is
// chosen once per process, so every case runs in a child of its own.
#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/foundation/child.h"
#include "utility/temp-file.h"

namespace
{

// Removes the three variables the directory choice reads, so every child starts from a known
// environment.
void
clear_temp_variables ()
{
  unsetenv ("TMPDIR");
  unsetenv ("TMP");
  unsetenv ("TEMP");
}

TEST (TempFiles, DirectoryChoice)
{
  // Three separate directories let each case tell from the printed path which variable was chosen.
  scratch_dir a, b, c;
  std::string not_a_dir = a.write ("plain", "");
  std::string with_slash = a.path () + "/";
  // TMPDIR is preferred to TMP, and TMP to TEMP; a candidate that is a plain file, a missing path
  // or an empty string is passed over for the next, and each result ends in a single slash.
  struct
  {
    const char *tmpdir, *tmp, *temp;
    std::string expected;
  } cases[] = {
    {a.path ().c_str (), b.path ().c_str (), c.path ().c_str (),
     a.path () + "/"},
    {nullptr, b.path ().c_str (), c.path ().c_str (), b.path () + "/"},
    {nullptr, nullptr, c.path ().c_str (), c.path () + "/"},
    {not_a_dir.c_str (), b.path ().c_str (), nullptr, b.path () + "/"},
    {"/nonexistent/tovra", nullptr, c.path ().c_str (), c.path () + "/"},
    {"", "", c.path ().c_str (), c.path () + "/"},
    // A directory ending in "/" gets no second one.
    {with_slash.c_str (), nullptr, nullptr, a.path () + "/"},
    {nullptr, nullptr, nullptr, "/tmp/"}, // the first fallback is "/tmp/"
  };
  for (const auto &t : cases)
    {
      child_result r = run_in_child ([&] {
        clear_temp_variables ();
        if (t.tmpdir)
          setenv ("TMPDIR", t.tmpdir, 1);
        if (t.tmp)
          setenv ("TMP", t.tmp, 1);
        if (t.temp)
          setenv ("TEMP", t.temp, 1);
        // No newline is added because the parent compares stdout whole with the expected path.
        fputs (temp_directory (), stdout);
      });
      EXPECT_EQ (r.out, t.expected);
    }
}

TEST (TempFiles, NamesAreNewUniqueAndCached)
{
  scratch_dir dir, other;
  // Forty files alternate between no suffix and ".s", then one more gets a prefix; the count of
  // distinct names is printed first so the parent can check that all 41 differ.
  child_result r = run_in_child ([&] {
    clear_temp_variables ();
    setenv ("TMPDIR", dir.path ().c_str (), 1);
    std::set<std::string> names;
    for (int i = 0; i < 40; ++i)
      {
        char *name = create_temp_file (i % 2 ? ".s" : nullptr);
        names.insert (name);
        free (name);
      }
    // Changing the environment later changes nothing.
    setenv ("TMPDIR", other.path ().c_str (), 1);
    char *name = create_temp_file_with_prefix ("pre", ".o");
    names.insert (name);
    free (name);
    printf ("%zu\n", names.size ());
    for (const auto &n : names)
      printf ("%s\n", n.c_str ());
  });
  ASSERT_TRUE (r.exited_with (0));
  std::string prefix = dir.path () + "/";
  size_t pos = r.out.find ('\n');
  EXPECT_EQ (r.out.substr (0, pos), "41");
  // Expected leaf lengths: a two-character default prefix plus six random characters, then the
  // suffix, so 2 + 6 + 2 = 10 with ".s", 8 without, and 3 + 6 + 2 = 11 for "pre" with ".o".
  int with_suffix = 0, without = 0, with_prefix = 0;
  for (size_t start = pos + 1; start < r.out.size ();)
    {
      size_t end = r.out.find ('\n', start);
      std::string name = r.out.substr (start, end - start);
      start = end + 1;
      // Every name must lie in the first TMPDIR directory, including the one created after TMPDIR
      // changed.
      ASSERT_EQ (name.compare (0, prefix.size (), prefix), 0) << name;
      std::string leaf = name.substr (prefix.size ());
      if (leaf.rfind ("pre", 0) == 0)
        {
          EXPECT_EQ (leaf.size (), 3u + 6 + 2) << leaf;
          ++with_prefix;
        }
      else if (leaf.size () == 2 + 6 + 2)
        {
          EXPECT_EQ (leaf.substr (8), ".s");
          ++with_suffix;
        }
      else
        {
          EXPECT_EQ (leaf.size (), 2u + 6) << leaf;
          ++without;
        }
      EXPECT_EQ (leaf.find ("XXXXXX"), std::string::npos);
      struct stat st;
      // Each file must already exist and be empty, so creating a name also creates the file.
      ASSERT_EQ (stat (name.c_str (), &st), 0) << name;
      EXPECT_EQ (st.st_size, 0);
    }
  EXPECT_EQ (with_suffix, 20);
  EXPECT_EQ (without, 20);
  EXPECT_EQ (with_prefix, 1);
  // The later TMPDIR directory received nothing.
  EXPECT_TRUE (other.list ().empty ());
}

TEST (TempFiles, CreationFailureAborts)
{
  child_result r;
  std::string path;
  {
    scratch_dir dir;
    path = dir.path ();
    r = run_in_child ([&] {
      clear_temp_variables ();
      setenv ("TMPDIR", dir.path ().c_str (), 1);
      // Calling temp_directory first fixes the directory while it still exists; removing it
      // afterwards makes the next creation fail with ENOENT.
      temp_directory ();
      rmdir (dir.path ().c_str ());
      create_temp_file (".c");
    });
  }
  // Without a hook the failure aborts, after printing the directory with its slash and the system
  // error text.
  EXPECT_TRUE (r.killed_by (SIGABRT));
  EXPECT_EQ (r.err, "Cannot create temporary file in " + path
                      + "/: No such file or directory\n");
}

// A program can report the failure itself: the hook learns the directory,
// the candidates found unusable before it and the error.
TEST (TempFiles, CreationFailureGoesToTheHook)
{
  child_result r;
  std::string path;
  {
    scratch_dir dir;
    path = dir.path ();
    r = run_in_child ([&] {
      clear_temp_variables ();
      setenv ("TMPDIR", "/nonexistent/tovra", 1);
      setenv ("TMP", dir.path ().c_str (), 1);
      // Here the hook is expected to get the TMP directory, the rejected TMPDIR quoted with its
      // variable's name, a last_resort of 0, and ENOENT.
      temp_file_failure_hook = [] (const char *directory, const char *tried,
                                   bool last_resort, int errnum) {
        printf ("%s|%s|%d|%d\n", directory, tried, (int) last_resort, errnum);
        // Exiting with 3 proves that the hook ran in place of the abort.
        exit (3);
      };
      temp_directory ();
      rmdir (dir.path ().c_str ());
      create_temp_file (".c");
    });
  }
  EXPECT_TRUE (r.exited_with (3)) << r.err;
  EXPECT_EQ (r.out, path + "/|'/nonexistent/tovra' (TMPDIR)|0|"
                      + std::to_string (ENOENT) + "\n");
  // Nothing reaches stderr when the hook handles the failure.
  EXPECT_EQ (r.err, "");
}

} // namespace
