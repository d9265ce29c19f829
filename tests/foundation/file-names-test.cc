// File names, paths, the working directory and the relocation prefix.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/foundation/child.h"
#include "utility/file-names.h"

namespace
{

TEST (FileNames, BaseNames)
{
  const char *plain = "c.txt";
  EXPECT_STREQ (path_base_name ("/a/b/c.txt"), "c.txt");
  // EXPECT_EQ compares pointers here: a name without separators is expected back as the argument
  // itself, not a copy.
  EXPECT_EQ (path_base_name (plain), plain);
  const char *dir = "/a/b/";
  // A trailing separator gives an empty base name: the returned pointer is expected at dir + 5,
  // the terminating NUL just past the last '/'.
  EXPECT_EQ (path_base_name (dir), dir + 5);
  EXPECT_STREQ (path_base_name_dos ("C:foo"), "foo");
  EXPECT_STREQ (path_base_name_dos ("a\\b"), "b");
  EXPECT_STREQ (path_base_name_dos ("d:\\x/y\\z.c"), "z.c");
  // A drive prefix is expected to count only before a letter, so "1:" stays part of the name.
  EXPECT_STREQ (path_base_name_dos ("1:foo"), "1:foo");
}

TEST (FileNames, CompareAndHash)
{
  EXPECT_EQ (file_name_hash ("A/B"), file_name_hash ("a\\b"));
  EXPECT_NE (file_name_hash ("a/b"), file_name_hash ("a/c"));
  EXPECT_EQ (file_name_hash (""), 0u);
  // h = h * 67 + c - 113 in 32 bits
  EXPECT_EQ (file_name_hash ("a"), (uint32_t) ('a' - 113));
  // Worked example: 'a' is 97, so "a" gives 97 - 113 = -16, and "ab" gives -16 * 67 + 98 - 113 =
  // -1087, both taken modulo 2^32.
  EXPECT_EQ (file_name_hash ("ab"), (uint32_t) (('a' - 113) * 67 + 'b' - 113));
  EXPECT_TRUE (file_name_equal ("x/y", "x/y"));
  EXPECT_FALSE (file_name_equal ("x/y", "X/y"));
  EXPECT_LT (file_name_compare ("a", "b"), 0);
  // Only the first two characters are compared, so "ab" equals "ab".
  EXPECT_EQ (file_name_ncompare ("abc", "abd", 2), 0);
}

// Each component keeps its trailing separators, repeated ones included ("usr//"); a leading root
// is its own "/" component and "//" alone stays one component.
TEST (FileNames, SplitComponents)
{
  struct
  {
    const char *path;
    std::vector<std::string> expected;
  } cases[] = {
    {"/usr/local/bin/", {"/", "usr/", "local/", "bin/"}},
    {"/usr//lib", {"/", "usr//", "lib"}},
    {"rel/name", {"rel/", "name"}},
    {"name", {"name"}},
    {"//", {"//"}},
  };
  for (const auto &c : cases)
    {
      // Starting at -1 shows that the call really stored the count; the array ends with a null
      // pointer and is released with path_components_free.
      int count = -1;
      char **parts = path_split_components (c.path, &count);
      ASSERT_NE (parts, nullptr);
      std::vector<std::string> got;
      for (char **p = parts; *p; ++p)
        got.push_back (*p);
      EXPECT_EQ (got, c.expected) << c.path;
      EXPECT_EQ (count, (int) c.expected.size ());
      path_components_free (parts);
    }
  // An empty path gives null, and a null count pointer is accepted.
  EXPECT_EQ (path_split_components ("", nullptr), nullptr);
}

TEST (FileNames, RelativePrefix)
{
  const char *B = "/usr/local/bin/";
  const char *T = "/usr/local/libexec/tovra14/";
  // The prefix is the program's directory, then "../" for each component of bin below what bin
  // shares with target, then the rest of target; e.g. B and T share "/usr/local/", leaving "bin/",
  // hence "/opt/tc/bin/" + "../" + "libexec/tovra14/". A null argument, a program already in bin,
  // or no shared root gives null.
  struct
  {
    const char *program, *bin, *target;
    const char *expected; // null: no prefix
  } cases[] = {
    {"/opt/tc/bin/pellar", B, T, "/opt/tc/bin/../libexec/tovra14/"},
    {"/usr/local/bin/pellar", B, T, nullptr},
    {"/opt/tc/bin/pellar", B, "/opt/x/", "/opt/tc/bin/../../../opt/x/"},
    {"/opt/tc/bin/pellar", "bin/", "lib/", nullptr}, // nothing shared
    {"/opt//tc/bin/pellar", B, T, "/opt//tc/bin/../libexec/tovra14/"},
    {nullptr, B, T, nullptr},
    {"/opt/tc/bin/pellar", nullptr, T, nullptr},
    {"/opt/tc/bin/pellar", B, nullptr, nullptr},
  };
  for (const auto &c : cases)
    {
      char *prefix
        = relative_prefix_ignoring_links (c.program, c.bin, c.target);
      if (c.expected == nullptr)
        EXPECT_EQ (prefix, nullptr) << (c.program ? c.program : "(null)");
      else
        EXPECT_STREQ (prefix, c.expected);
      // The prefix is heap memory owned by the caller; free also accepts the null cases.
      free (prefix);
    }
}

TEST (FileNames, RelativePrefixSearchesPath)
{
  scratch_dir dir;
  mkdir (dir.file ("bin").c_str (), 0755);
  std::string program = dir.write ("bin/pellar", "#!/bin/sh\n");
  chmod (program.c_str (), 0755);
  dir.write ("bin/notexec", "");
  // Runs in a child so that the changed PATH cannot reach other tests.
  child_result r = run_in_child ([&] {
    // The search path holds a nonexistent directory and an empty entry ahead of the scratch bin,
    // so only the last entry can supply "pellar".
    std::string path = "/nonexistent::" + dir.file ("bin");
    setenv ("PATH", path.c_str (), 1);
    const char *B = "/usr/local/bin/";
    const char *T = "/usr/local/libexec/tovra14/";
    for (const char *name : {"pellar", "notexec", "missing"})
      {
        char *prefix = relative_prefix_ignoring_links (name, B, T);
        printf ("%s\n", prefix ? prefix : "(null)");
        free (prefix);
      }
  });
  // Only the executable "pellar" found on PATH yields an absolute prefix; "notexec", which lacks
  // execute permission, and "missing" are expected to get the bare relative tail.
  EXPECT_EQ (r.out, dir.file ("bin") + "/../libexec/tovra14/\n"
                      + "../libexec/tovra14/\n../libexec/tovra14/\n");
}

TEST (FileNames, ResolvedPaths)
{
  scratch_dir dir;
  std::string target = dir.write ("real", "x");
  std::string link = dir.file ("link");
  ASSERT_EQ (symlink (target.c_str (), link.c_str ()), 0);
  char *resolved_target = resolved_path_dup (target.c_str ());
  char *resolved_link = resolved_path_dup (link.c_str ());
  // The scratch directory may itself lie under a symbolic link, so the link is compared with the
  // resolved target, not with the name written.
  EXPECT_STREQ (resolved_link, resolved_target);
  EXPECT_TRUE (same_resolved_path (link.c_str (), target.c_str ()));
  EXPECT_FALSE (same_resolved_path (link.c_str (), dir.path ().c_str ()));
  char *missing = resolved_path_dup ("/nonexistent/x/../y");
  // A path that cannot be resolved is expected back unchanged, ".." included.
  EXPECT_STREQ (missing, "/nonexistent/x/../y");
  free (resolved_target);
  free (resolved_link);
  free (missing);

  // With links followed, the program's real directory counts.
  mkdir (dir.file ("bin").c_str (), 0755);
  std::string program = dir.write ("bin/pellar", "");
  std::string alias = dir.file ("pellar-link");
  ASSERT_EQ (symlink (program.c_str (), alias.c_str ()), 0);
  // The alias sits in the scratch directory, but following links makes the program's real
  // directory, bin, the starting point, so the expected prefix is built from bin resolved.
  char *real_dir = resolved_path_dup (dir.file ("bin").c_str ());
  char *prefix = relative_prefix_following_links (
    alias.c_str (), "/usr/local/bin/", "/usr/local/lib/");
  EXPECT_EQ (std::string (prefix ? prefix : ""),
             std::string (real_dir) + "/../lib/");
  free (prefix);
  free (real_dir);
}

TEST (FileNames, DescriptorsAndTime)
{
  int fds[2];
  ASSERT_EQ (pipe (fds), 0);
  EXPECT_EQ (fd_is_open (fds[0]), 1);
  close (fds[0]);
  close (fds[1]);
  // After close the same number is expected to report 0.
  EXPECT_EQ (fd_is_open (fds[0]), 0);
  EXPECT_GE (process_run_time (), 0);
  prepare_standard_streams ();
  FILE *f = stream_fopen ("/dev/null", "r");
  ASSERT_NE (f, nullptr);
  stream_unlock (f);
  fclose (f);
}

TEST (FileNames, CurrentDirectory)
{
  scratch_dir dir;
  char *real_dir = resolved_path_dup (dir.path ().c_str ());
  struct
  {
    const char *name;
    std::function<void ()> setup;
  } cases[] = {
    // PWD naming the directory: used.
    {"pwd", [&] { setenv ("PWD", real_dir, 1); }},
    // PWD naming another directory, or relative, or unset: getcwd.
    {"other", [&] { setenv ("PWD", "/", 1); }},
    {"relative", [&] { setenv ("PWD", ".", 1); }},
    {"unset", [&] { unsetenv ("PWD"); }},
  };
  // Each case runs in its own child because chdir, setenv and the directory cache are process
  // state.
  for (const auto &c : cases)
    {
      child_result r = run_in_child ([&] {
        // The resolved name is used so that in the "pwd" case PWD names exactly the directory
        // getcwd would report.
        if (chdir (real_dir) != 0)
          return;
        c.setup ();
        const char *first = current_directory ();
        if (chdir ("/") != 0)
          return;
        const char *second = current_directory ();
        // "same" means the second call, made after chdir("/"), returned the pointer cached by the
        // first call instead of looking again.
        printf ("%s\n%s\n", first ? first : "(null)",
                first == second ? "same" : "different");
      });
      EXPECT_EQ (r.out, std::string (real_dir) + "\nsame\n") << c.name;
    }

  // The cached text is our own copy, not the environment's string.
  child_result r = run_in_child ([&] {
    if (chdir (real_dir) != 0)
      return;
    static std::string entry;
    entry = std::string ("PWD=") + real_dir;
    putenv (&entry[0]);
    const char *cached = current_directory ();
    // Overwrites the environment entry in place after caching; a cache that pointed into the
    // environment would now print Z characters.
    entry.replace (4, std::string::npos, std::string (strlen (real_dir), 'Z'));
    printf ("%s\n", cached);
  });
  EXPECT_EQ (r.out, std::string (real_dir) + "\n");

  // A working directory that no longer exists: the failure is remembered.
  r = run_in_child ([&] {
    std::string gone = std::string (real_dir) + "/gone";
    mkdir (gone.c_str (), 0755);
    if (chdir (gone.c_str ()) != 0)
      return;
    rmdir (gone.c_str ());
    unsetenv ("PWD");
    const char *first = current_directory ();
    int first_errno = errno;
    errno = 0;
    // Recreating the directory does not clear the remembered failure: the second call is expected
    // to give null and set ENOENT again.
    mkdir (gone.c_str (), 0755); // even when it comes back
    const char *second = current_directory ();
    printf ("%s %d %s %d\n", first ? "found" : "null", first_errno == ENOENT,
            second ? "found" : "null", errno == ENOENT);
    rmdir (gone.c_str ());
  });
  EXPECT_EQ (r.out, "null 1 null 1\n");
  free (real_dir);
}

} // namespace
