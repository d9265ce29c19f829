// Traditional preprocessing end to end: each file of tests/praxc/traditional
// ending in .c goes through "praxc -traditional-cpp -E" in a scratch
// directory holding all the files of the table; the output must equal the
// file's .expected.  A .errors file lists lines that must each appear in
// the standard error, and then the run must fail; without one the run
// must succeed and say nothing.

#include "praxc-fixture.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace
{

std::string
table_dir ()
{
  return TOVRA_SOURCE_DIR "/tests/praxc/traditional";
}

std::string
slurp (const std::string &path, bool *found = nullptr)
{
  std::ifstream in (path, std::ios::binary);
  if (found)
    *found = in.good ();
  std::ostringstream text;
  text << in.rdbuf ();
  return text.str ();
}

std::vector<std::string>
table_files ()
{
  std::vector<std::string> names;
  DIR *d = opendir (table_dir ().c_str ());
  if (!d)
    return names;
  while (struct dirent *e = readdir (d))
    if (e->d_name[0] != '.')
      names.push_back (e->d_name);
  closedir (d);
  std::sort (names.begin (), names.end ());
  return names;
}

bool
ends_with (const std::string &text, const std::string &tail)
{
  return text.size () >= tail.size ()
         && text.compare (text.size () - tail.size (), tail.size (), tail) == 0;
}

TEST_F (PraxcTest, TraditionalTable)
{
  std::vector<std::string> names = table_files ();
  for (const std::string &name : names)
    write_file (name, slurp (table_dir () + "/" + name));
  unsigned cases = 0;
  for (const std::string &name : names)
    {
      if (!ends_with (name, ".c"))
        continue;
      SCOPED_TRACE (name);
      std::string stem = name.substr (0, name.size () - 2);
      cases++;
      praxc_result r = praxc ({"-traditional-cpp", "-E", name});
      EXPECT_EQ (r.out, slurp (table_dir () + "/" + stem + ".expected"));
      bool has_errors = false;
      std::string errors
        = slurp (table_dir () + "/" + stem + ".errors", &has_errors);
      if (!has_errors)
        {
          EXPECT_EQ (r.status, 0);
          EXPECT_EQ (r.err, "");
          continue;
        }
      EXPECT_EQ (r.status, 1);
      std::istringstream lines (errors);
      std::string line;
      while (std::getline (lines, line))
        EXPECT_NE (r.err.find (line), std::string::npos)
          << "missing: " << line << "\nstderr:\n"
          << r.err;
    }
  EXPECT_GE (cases, 6u);
}

// -traditional, which the driver turns into -traditional-cpp, is taken as
// the same request.
TEST_F (PraxcTest, TraditionalSpellings)
{
  write_file ("t.c", "#define s(x) \"x\"\ns(a)\n");
  for (const char *option : {"-traditional-cpp", "--traditional-cpp",
                             "-traditional", "--traditional"})
    {
      SCOPED_TRACE (option);
      praxc_result r = praxc ({option, "-E", "-P", "t.c"});
      EXPECT_EQ (r.status, 0);
      EXPECT_EQ (r.err, "");
      EXPECT_EQ (r.out, "\n\"a\"\n");
    }
}

} // namespace
