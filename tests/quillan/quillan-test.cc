// End-to-end tests of quillan, the Fortran-flavoured driver: its version
// banner, its errors, and the runtime and maths libraries that it adds to
// the command line (shown by the "Driving:" line under -v).
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include "program-runner.h"
#include "tests/support/files.h"
#include "tovra-config.h"

namespace
{

class QuillanTest : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    ASSERT_TRUE (box.ok ());
    for (const char *name : {"praxftn", "as", "binderix2"})
      box.write_stub (name);
    box.write_file ("libwpohook.so", "");
    box.write_file ("a.f", "      end\n");
    box.write_file ("a.o", "");
  }

  program_result
  run (std::vector<std::string> args)
  {
    args.insert (args.begin (), {"-B", box.dir + "/"});
    return box.run ("quillan", args);
  }

  // The "Driving:" line's options after the program name and "-###".
  std::string
  driving (const std::vector<std::string> &args)
  {
    std::vector<std::string> all{"-###", "-v"};
    all.insert (all.end (), args.begin (), args.end ());
    program_result r = box.run ("quillan", all);
    std::string line = line_starting (r.err, "Driving:");
    std::string head = "-### -v ";
    size_t at = line.find (head);
    return at == std::string::npos ? line : line.substr (at + head.size ());
  }

  program_sandbox box;
};

TEST_F (QuillanTest, VersionBanner)
{
  program_result r = run ({"--version"});
  EXPECT_EQ (r.exit_code (), 0);
  std::vector<std::string> lines = split_lines (r.out);
  ASSERT_GE (lines.size (), 4u);
  EXPECT_EQ (lines[0], "ORMEL Fortran " TOVRA_PKGVERSION
                       " 14.0.1 20240331 (experimental)");
  EXPECT_EQ (lines[1], TOVRA_COPYRIGHT_LINE);
  EXPECT_EQ (lines[2] + "\n" + lines[3], TOVRA_LICENSE_NOTICE);
  EXPECT_EQ (r.err, "");
  // The banner ends the run: nothing is compiled.
  program_result r2 = run ({"--version", "a.f"});
  EXPECT_EQ (r2.exit_code (), 0);
  EXPECT_FALSE (box.exists ("praxftn.argv"));
}

TEST_F (QuillanTest, NoInputs)
{
  program_result r = run ({"-o", "x"});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_NE (r.err.find ("quillan: fatal error: no input files; unwilling "
                         "to write output files"),
             std::string::npos)
    << r.err;
  EXPECT_FALSE (box.exists ("x"));

  // The program name alone ends with the core's own message.
  program_result bare = box.run ("quillan", {});
  EXPECT_EQ (bare.exit_code (), 1);
  EXPECT_NE (bare.err.find ("fatal error: no input files"), std::string::npos);
  EXPECT_EQ (bare.err.find ("unwilling"), std::string::npos);

  // A library counts as an input.
  EXPECT_EQ (run ({"-###", "-o", "x", "-lfoo"}).err.find ("unwilling"),
             std::string::npos);
}

TEST_F (QuillanTest, LibrariesAdded)
{
  struct
  {
    std::vector<std::string> args;
    const char *driving; // "" when the list is left unchanged
  } cases[] = {
    {{"a.f"}, "a.f -l quillan -l m"},
    {{"a.f", "-o", "p"}, "a.f -o p -l quillan -l m"},
    {{"-static-libquillan", "a.f"},
     "-static-libquillan a.f -Wl,-Bstatic -l quillan -Wl,-Bdynamic -l m"},
    {{"-static", "-static-libquillan", "a.f"},
     "-static -static-libquillan a.f -l quillan -l m"},
    // The user's runtime and maths libraries: one of each, in the user's
    // place.
    {{"a.o", "-lquillan", "-lm"}, "a.o -l quillan -lm"},
    {{"-static-libquillan", "a.o", "-lquillan", "-lm"},
     "-static-libquillan a.o -Wl,-Bstatic -l quillan -Wl,-Bdynamic -lm"},
    // The user's maths library gets the runtime library in front of it.
    {{"a.o", "-lm"}, "a.o -l quillan -lm -l quillan -l m"},
    {{"-lquillan", "a.o"}, "-l quillan -l m a.o -l quillan -l m"},
    {{"a.f", "-lfoo"}, "a.f -lfoo -l quillan -l m"},
    // An open language is closed before the libraries.
    {{"-x", "f95", "a.f"}, "-x f95 a.f -x none -l quillan -l m"},
    {{"-x", "f95", "a.f", "-lm"}, "-x f95 a.f -lm -x none -l quillan -l m"},
    {{"-x", "none", "a.f"}, "-x none a.f -l quillan -l m"},
    // No link: nothing is added, and no line is printed.
    {{"-c", "a.f"}, ""},
    {{"-S", "a.f"}, ""},
    {{"-E", "a.f"}, ""},
    {{"-fsyntax-only", "a.f"}, ""},
    {{"-nostdlib", "a.o"}, ""},
    {{"-nodefaultlibs", "a.o"}, ""},
    {{"-r", "a.o"}, ""},
    {{"--help"}, ""},
  };
  for (const auto &c : cases)
    {
      std::string joined;
      for (const std::string &a : c.args)
        joined += a + " ";
      EXPECT_EQ (driving (c.args), c.driving) << joined;
    }
}

TEST_F (QuillanTest, CompilesAndLinks)
{
  box.write_file ("libquillan.spec", "*lib:\n-lc\n");
  program_result r = run ({"-v", "a.f", "-o", "p"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_NE (r.err.find ("Driving: "), std::string::npos);
  EXPECT_NE (r.err.find (" a.f -o p -l quillan -l m\n"), std::string::npos)
    << r.err;
  EXPECT_NE (r.err.find ("Reading specs from " + box.dir + "/libquillan.spec"),
             std::string::npos)
    << r.err;
  std::vector<std::string> compiler = box.argv_of ("praxftn");
  ASSERT_FALSE (compiler.empty ());
  EXPECT_EQ (compiler[0], "a.f");
  EXPECT_FALSE (box.argv_of ("as").empty ());
  EXPECT_TRUE (box.exists ("p"));
}

// The libraries the linker gets: the runtime library, then the maths
// library, then the "lib" spec that the runtime's spec file replaced.
TEST_F (QuillanTest, LinkerLibraries)
{
  box.write_file ("libquillan.spec", "*lib:\n-lc\n");
  struct
  {
    std::vector<std::string> args;
    const char *libraries;
  } cases[] = {
    {{"a.f"}, "-lquillan -lm -lc"},
    {{"a.o"}, "-lquillan -lm -lc"},
    {{"-static-libquillan", "a.f"}, "-Bstatic -lquillan -Bdynamic -lm -lc"},
    {{"a.o", "-lquillan", "-lm"}, "-lquillan -lm -lc"},
    {{"-static-libquillan", "a.o", "-lquillan", "-lm"},
     "-Bstatic -lquillan -Bdynamic -lm -lc"},
    {{"a.o", "-lm"}, "-lquillan -lm -lquillan -lm -lc"},
  };
  for (const auto &c : cases)
    {
      std::vector<std::string> args{"-o", "p"};
      args.insert (args.end (), c.args.begin (), c.args.end ());
      std::string joined;
      for (const std::string &a : args)
        joined += a + " ";
      unlink (box.path ("binderix2.argv").c_str ());
      program_result r = run (args);
      EXPECT_EQ (r.exit_code (), 0) << joined << r.err;
      std::string libraries;
      for (const std::string &w : box.argv_of ("binderix2"))
        if (w == "-lquillan" || w == "-lm" || w == "-lc" || w == "-Bstatic"
            || w == "-Bdynamic")
          libraries += (libraries.empty () ? "" : " ") + w;
      EXPECT_EQ (libraries, c.libraries) << joined;
    }
}

// One -o for several compilations is refused also when each input has a
// language of its own; with one compilation it is not.
TEST_F (QuillanTest, OneOutputForSeveralCompilations)
{
  for (const char *name : {"a.c", "b.f90", "c.f"})
    box.write_file (name, "");
  struct
  {
    std::vector<std::string> args;
    bool refused;
  } cases[] = {
    {{"-c", "-o", "out.o", "-x", "c", "a.c", "-x", "f95", "b.f90"}, true},
    {{"-c", "-o", "out.o", "a.f", "-x", "f95", "b.f90"}, true},
    {{"-S", "-o", "out.s", "-x", "f77", "c.f", "b.f90"}, true},
    {{"-c", "-o", "out.o", "-x", "f95", "b.f90"}, false},
    {{"-c", "-o", "out.o", "a.f", "a.o"}, false},
  };
  for (const auto &c : cases)
    {
      std::string joined;
      for (const std::string &a : c.args)
        joined += a + " ";
      unlink (box.path ("praxftn.argv").c_str ());
      program_result r = run (c.args);
      bool refused
        = r.err.find ("quillan: fatal error: cannot specify '-o' with '-c', "
                      "'-S' or '-E' with multiple files\n")
          != std::string::npos;
      EXPECT_EQ (refused, c.refused) << joined << r.err;
      if (c.refused)
        {
          EXPECT_EQ (r.exit_code (), 1) << joined;
          EXPECT_FALSE (box.exists ("praxftn.argv")) << joined;
        }
    }
}

// The runtime's spec file may report an error (%e in its "lib" spec): the
// link then fails before anything runs, with -### or without, and the
// output the user had stays as it was; no temporary file is left.  With
// the linker plug-in the error comes inside a spec function's arguments
// and is fatal; without it the link spec itself fails.
TEST_F (QuillanTest, RuntimeSpecErrorLeavesFilesAlone)
{
  box.write_file ("libquillan.spec", "*lib:\n%e no runtime here\n\n");
  const std::string no_plugin = "-fno-use-linker-plugin";
  struct
  {
    std::vector<std::string> args;
    const char *output;
    bool compiled;
  } cases[] = {
    {{"-###", no_plugin, "a.o", "-o", "p"}, "p", false},
    {{"-###", no_plugin, "a.f", "-o", "p"}, "p", false},
    {{"-###", no_plugin, "a.o"}, "a.out", false},
    {{"-###", "a.o", "-o", "p"}, "p", false},
    {{no_plugin, "a.o", "-o", "p"}, "p", false},
    {{no_plugin, "a.f", "-o", "p"}, "p", true},
    {{no_plugin, "a.f"}, "a.out", true},
    {{"a.f", "-o", "p"}, "p", true},
  };
  for (const auto &c : cases)
    {
      std::string joined;
      for (const std::string &a : c.args)
        joined += a + " ";
      box.write_file (c.output, "KEEP");
      for (const char *stub : {"praxftn", "as", "binderix2"})
        unlink (box.path (std::string (stub) + ".argv").c_str ());
      std::vector<std::string> before = box.files ();
      program_result r = run (c.args);
      EXPECT_EQ (r.exit_code (), 1) << joined << r.err;
      EXPECT_NE (r.err.find ("no runtime here"), std::string::npos)
        << joined << r.err;
      EXPECT_EQ (read_whole_file (box.path (c.output)), "KEEP") << joined;
      EXPECT_FALSE (box.exists ("binderix2.argv")) << joined;
      EXPECT_EQ (box.exists ("as.argv"), c.compiled) << joined;
      std::vector<std::string> after = box.files ();
      after.erase (std::remove_if (after.begin (), after.end (),
                                   [] (const std::string &name) {
                                     return name.size () > 5
                                            && name.compare (name.size () - 5,
                                                             5, ".argv")
                                                 == 0;
                                   }),
                   after.end ());
      EXPECT_EQ (after, before) << joined;
    }
}

TEST_F (QuillanTest, MissingRuntimeSpecFileIsFatal)
{
  program_result r = run ({"a.f", "-o", "p"});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_NE (r.err.find ("quillan: fatal error: cannot read spec file "
                         "'libquillan.spec'"),
             std::string::npos)
    << r.err;
  EXPECT_FALSE (box.exists ("p"));

  // Without a link the spec file is not needed.
  program_result c = run ({"-c", "a.f"});
  EXPECT_EQ (c.exit_code (), 0) << c.err;
  EXPECT_TRUE (box.exists ("a.o"));
}

} // namespace
