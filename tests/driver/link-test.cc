// End-to-end tests of the link: the order of the children, the linker's
// command line and environment, the plug-in and linker fallbacks, response
// files, the unused-input report and the -freport-bug follow-up.
#include "driver-fixture.h"

#include <algorithm>
#include <unistd.h>

#include "tovra-config.h"

namespace
{

using strings = std::vector<std::string>;

// True when PART occurs anywhere in TEXT, so an empty PART always matches. The tests check
// fragments this way because the rest of the output depends on paths.
bool
contains (const std::string &text, const std::string &part)
{
  return text.find (part) != std::string::npos;
}

// Gives the position of the first word equal to WORD, or -1 when it is absent. For example, {"a",
// "-o", "p"} with "-o" gives 1. Callers compare the result with -1 or with other positions to
// check order.
long
index_of (const strings &v, const std::string &word)
{
  auto it = std::find (v.begin (), v.end (), word);
  return it == v.end () ? -1 : it - v.begin ();
}

} // namespace

TEST_F (DriverTest, LinkRunsAfterCompileAndAssemble)
{
  write_file ("x.c", "");
  run_result r = run ({"x.c", "-o", "prog"});
  ASSERT_EQ (r.exit_code (), 0) << r.err;
  // The three children must run in this order, one name per line.
  EXPECT_EQ (read_file (path (".order")), "praxcxx\nas\nbinderix2\n");
  strings link = argv_of ("binderix2");
  strings as = argv_of ("as");
  // The object name is read from the word after the assembler's -o, because the driver chooses a
  // temporary name that the test cannot know in advance.
  std::string object;
  for (size_t i = 0; i + 1 < as.size (); i++)
    if (as[i] == "-o")
      object = as[i + 1];
  ASSERT_FALSE (object.empty ());
  // These positions check order. The object must come after word 0, -lstroba after the object, and
  // -lm right after -lstroba. For example, -lstroba at 9 requires -lm at 10.
  long obj = index_of (link, object), stroba = index_of (link, "-lstroba"),
       m = index_of (link, "-lm");
  EXPECT_GT (obj, 0);
  EXPECT_GT (stroba, obj);
  EXPECT_EQ (m, stroba + 1);
  EXPECT_EQ (link[index_of (link, "-o") + 1], "prog");
  // The plug-in path and the relay option must both point into the test directory.
  EXPECT_EQ (link[index_of (link, "-plugin") + 1], path ("libwpohook.so"));
  EXPECT_NE (index_of (link, "-plugin-opt=" + path ("wporelay")), -1);
  EXPECT_EQ (env_of ("binderix2", "BINDERIX_TOVRA"), pellar);
  EXPECT_EQ (env_of ("binderix2", "BINDERIX_WPORELAY"), path ("wporelay"));
  // Only a substring is checked, so the directory may sit anywhere in the search list.
  EXPECT_TRUE (contains (env_of ("binderix2", "COMPILER_PATH"), dir + "/"))
    << env_of ("binderix2", "COMPILER_PATH");
  EXPECT_TRUE (contains (env_of ("binderix2", "LIBRARY_PATH"), dir + "/"));
  // The output name -o prog must reach the linker as the quoted dump prefix 'prog.'.
  EXPECT_TRUE (contains (env_of ("binderix2", "BINDERIX_TOVRA_OPTIONS"),
                         "'-dumpdir' 'prog.'"));
  EXPECT_TRUE (exists ("prog"));
  // A successful link must leave no temporary files behind.
  EXPECT_TRUE (temp_files ().empty ());
}

TEST_F (DriverTest, LinkerAndPluginLookup)
{
  write_file ("x.o", "");
  // Without the linker wrapper the plain linker runs.
  unlink (path ("binderix2").c_str ());
  run_result r = run ({"x.o"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  // The check is for a position above 0, not mere presence, because word 0 is the program name.
  EXPECT_EQ (index_of (argv_of ("ld"), "x.o") > 0, true);

  // A missing plug-in stops the link unless the plug-in is switched off.
  unlink (path ("libwpohook.so").c_str ());
  // Removing the earlier record lets the empty check below show that ld did not run at all on the
  // failing call.
  unlink (path ("ld.argv").c_str ());
  r = run ({"x.o"});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_EQ (r.err, "pellar: fatal error: '-fuse-linker-plugin', but "
                    "libwpohook.so not found\ncompilation terminated.\n");
  EXPECT_TRUE (argv_of ("ld").empty ());
  // -fno-use-linker-plugin removes the need for the missing file and drops -plugin from the
  // command line.
  r = run ({"-fno-use-linker-plugin", "x.o"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_EQ (index_of (argv_of ("ld"), "-plugin"), -1);
}

TEST_F (DriverTest, LinkFailureAndUnusedInputs)
{
  write_file ("x.o", "");
  // The stub is told through the environment to exit with 1. The driver must return that failure
  // and still remove its temporaries.
  run_result r = run ({"x.o"}, {{"STUB_binderix2_ACTION", "exit=1"}});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_TRUE (temp_files ().empty ());

  // Inputs that only a link could use are reported when no link runs.
  write_file ("x.c", "");
  // Clearing the record of the first run lets the empty check below show that -S started no
  // linker.
  unlink (path ("binderix2.argv").c_str ());
  r = run ({"-S", "x.c", "x.o"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_EQ (r.err, "pellar: warning: x.o: linker input file unused because "
                    "linking not done\n");
  EXPECT_TRUE (argv_of ("binderix2").empty ());
  // A missing object with -c gives both the unused-input warning and a not-found error, and status
  // 1.
  r = run ({"-c", "gone.o"});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_TRUE (contains (r.err, "gone.o: linker input file unused because "
                                "linking not done\n"));
  EXPECT_TRUE (contains (r.err, "gone.o: linker input file not found: No "
                                "such file or directory\n"));
  // --help= with inputs does not link.
  r = run ({"--help=common", "x.o"});
  EXPECT_TRUE (argv_of ("binderix2").empty ());
}

TEST_F (DriverTest, ResponseFilesForTheLink)
{
  write_file ("x.c", "");
  write_file ("y.o", "");
  // The response file holds the whole command line, so @args must be expanded before inputs and
  // options are sorted out.
  write_file ("args", "x.c y.o -Llibs -o prog\n");
  run_result r = run ({"@args"});
  ASSERT_EQ (r.exit_code (), 0) << r.err;
  strings link = argv_of ("binderix2");
  int response_args = 0;
  // Counts linker words that refer to response files in the temporary directory: '@', then tmp,
  // then a slash, which is tmp.size () + 2 characters.
  for (const std::string &a : link)
    if (a.compare (0, tmp.size () + 2, "@" + tmp + "/") == 0)
      response_args++;
  // One file for the -L group, one for the output-file list.
  EXPECT_EQ (response_args, 2);
  // y.o and -Llibs must travel inside the response files, not on the command line.
  EXPECT_EQ (index_of (link, "y.o"), -1);
  EXPECT_EQ (index_of (link, "-Llibs"), -1);
  std::string seen = read_file (path ("binderix2.rsp"));
  EXPECT_TRUE (contains (seen, "-Llibs\n")) << seen;
  // y.o directly followed by -lstroba and -lm shows that the input order is kept inside the file.
  EXPECT_TRUE (contains (seen, "y.o\n-lstroba\n-lm\n")) << seen;
  EXPECT_TRUE (temp_files ().empty ());
}

TEST_F (DriverTest, TargetHelpPrintsTheLinkerSection)
{
  write_file ("x.o", "");
  run_result r = run ({"--target-help", "x.o"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_TRUE (contains (r.out, "\nLinker options\n==============\n\n"
                                "Use \"-Wl,OPTION\" to pass \"OPTION\" to the "
                                "linker.\n\n"))
    << r.out;
  // --target-help is also passed on to the link after the driver prints its own linker section.
  EXPECT_NE (index_of (argv_of ("binderix2"), "--target-help"), -1);
}

TEST_F (DriverTest, ReportBugStoresATestCase)
{
  write_file ("x.c", "int y;\n");
  // The stub compiler reports an internal error. With -freport-bug the driver then stores a test
  // case and names it on standard error.
  run_result r
    = run ({"-freport-bug", "-c", "x.c"}, {{"STUB_praxcxx_ACTION", "ice"}});
  EXPECT_EQ (r.exit_code (), 1);
  const std::string lead = "Preprocessed source stored into ";
  size_t at = r.err.find (lead);
  ASSERT_NE (at, std::string::npos) << r.err;
  size_t end
    = r.err.find (" file, please attach this to your bugreport.\n", at);
  ASSERT_NE (end, std::string::npos) << r.err;
  // The name lies between the lead text and the closing phrase. For example, the lead at 10 (32
  // characters long) and the end at 60 give substr (42, 18).
  std::string name = r.err.substr (at + lead.size (), end - at - lead.size ());
  // The stored test case must lie in the temporary directory.
  EXPECT_EQ (name.compare (0, tmp.size () + 1, tmp + "/"), 0) << name;
  std::string text = read_file (name);
  EXPECT_TRUE (contains (text, "// internal compiler error\n")) << text;
  EXPECT_TRUE (contains (text, "// Target: " TOVRA_TARGET "\n")) << text;
  EXPECT_TRUE (contains (text, " -frandom-seed=0 -fdump-noaddr\n\nint x;\n"))
    << text;
  // Only that file stays, and nothing was written outside the temporary
  // directory.
  EXPECT_EQ (temp_files ().size (), 1u);
  EXPECT_FALSE (exists ("x.out"));

  // Removing the first test case lets the final check show that the second run stores nothing.
  unlink (name.c_str ());
  // With ice-once the repeated compile does not fail, so the driver prints the not-reproducible
  // note instead of storing a file.
  r = run ({"-freport-bug", "-c", "x.c"},
           {{"STUB_praxcxx_ACTION", "ice-once"}});
  EXPECT_TRUE (contains (r.err, "The bug is not reproducible, so it is "
                                "likely a hardware or OS problem.\n"))
    << r.err;
  EXPECT_TRUE (temp_files ().empty ());
}
