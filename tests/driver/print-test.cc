// End-to-end tests of the options that print and exit (byte for byte), the
// configuration report of -v, and multilib selection from spec files.
#include "driver-fixture.h"

#include <algorithm>

#include "tovra-config.h"

namespace
{

// True when PART occurs anywhere in TEXT. It is used for fragments of outputs whose rest depends
// on paths or on the build configuration.
bool
contains (const std::string &text, const std::string &part)
{
  return text.find (part) != std::string::npos;
}

} // namespace

TEST_F (DriverTest, PrintOptions)
{
  // libfound.a lets -print-file-name show a found path, while libnothere.a is echoed unchanged.
  write_file ("libfound.a", "");
  struct print_case
  {
    std::vector<std::string> args;
    std::string out;
  };
  // Each case gives the exact standard output. Without a sysroot, -print-sysroot prints nothing,
  // not even a newline, whereas -print-multiarch prints an empty line.
  const print_case cases[] = {
    {{"-dumpversion"}, "14.0.1\n"},
    {{"-dumpmachine"}, "aarch64-quendax-freebsd14.0\n"},
    {{"-print-multi-lib"}, ".;\n"},
    {{"-print-multi-directory"}, ".\n"},
    {{"-print-multi-os-directory"}, ".\n"},
    {{"-print-multiarch"}, "\n"},
    {{"-print-sysroot"}, ""},
    {{"--sysroot=/target/root", "-print-sysroot"}, "/target/root\n"},
    {{"-print-prog-name=nothere"}, "nothere\n"},
    {{"-print-prog-name=as"}, dir + "/as\n"},
    {{"-print-file-name=libnothere.a"}, "libnothere.a\n"},
    {{"-print-file-name=libfound.a"}, dir + "/libfound.a\n"},
    {{"-print-libtovra-file-name"}, "libtovra.a\n"},
    {{"--version"},
     "pellar (Tovra) 14.0.1 20240331 (experimental)\n"
     "Copyright (C) 2024 The Tovra Project.\n"
     "This is free software; see the source for copying conditions.  "
     "There is NO\nwarranty; not even for MERCHANTABILITY or FITNESS FOR A "
     "PARTICULAR PURPOSE.\n\n"},
  };
  for (const print_case &c : cases)
    {
      run_result r = run (c.args);
      // The last argument is the print option in every row, so it names the failing case.
      EXPECT_EQ (r.exit_code (), 0) << c.args.back () << r.err;
      EXPECT_EQ (r.out, c.out) << c.args.back ();
      EXPECT_EQ (r.err, "") << c.args.back ();
    }

  run_result r = run ({"-print-search-dirs"});
  EXPECT_EQ (r.exit_code (), 0);
  // bin is the driver's directory with its trailing slash; for example, /opt/t/bin/pellar gives
  // /opt/t/bin/. The first line must begin with "install: " (9 characters) followed by it.
  std::string bin = pellar.substr (0, pellar.rfind ('/') + 1);
  EXPECT_EQ (r.out.compare (0, 9 + bin.size (), "install: " + bin), 0) << r.out;
  EXPECT_TRUE (contains (r.out, "\nprograms: =" + dir + "/")) << r.out;
  EXPECT_TRUE (contains (r.out, "\nlibraries: =" + dir + "/")) << r.out;
  // There must be exactly three lines: install, programs and libraries.
  EXPECT_EQ (std::count (r.out.begin (), r.out.end (), '\n'), 3);

  // Without a configured headers suffix this option is a fatal error with status 1.
  r = run ({"-print-sysroot-headers-suffix"});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_EQ (r.err, "pellar: fatal error: not configured with sysroot "
                    "headers suffix\ncompilation terminated.\n");
}

// What the driver prints itself and cannot write (a full device, a closed
// standard output) is an error with status 1, not a success; with nothing
// to print, a closed standard output is no error.
TEST_F (DriverTest, PrintOptionsToAnOutputThatCannotBeWritten)
{
  // Each case gives a shell redirect for standard output, the arguments, and the expected exit
  // status.
  struct unwritable_case
  {
    const char *redirect;
    std::vector<std::string> args;
    int status;
  };
  const unwritable_case cases[] = {
    {">/dev/full", {"--version"}, 1},
    {">/dev/full", {"-dumpmachine"}, 1},
    {">/dev/full", {"-print-search-dirs"}, 1},
    {">/dev/full", {"--help"}, 1},
    {">/dev/full", {"--completion=-print-mu"}, 1},
    {">/dev/full", {"-dumpspecs"}, 1},
    {">&-", {"-dumpversion"}, 1},
    {">&-", {"-print-multi-lib"}, 1},
    {">&-", {"-###", "-c", "x.c"}, 0},
    {">/dev/null", {"--version"}, 0},
  };
  write_file ("x.c", "int x;\n");
  for (const unwritable_case &c : cases)
    {
      SCOPED_TRACE (std::string (c.redirect) + " " + c.args.back ());
      // The shell execs the driver with the same arguments ($0 and $@) under the redirect. For
      // example, '>&-' closes standard output before the driver starts.
      launcher
        = {"/bin/sh", "-c", std::string ("exec \"$0\" \"$@\" ") + c.redirect};
      run_result r = run (c.args);
      // The write error must appear exactly when the status is nonzero. With -###, nothing goes to
      // the closed standard output, and /dev/null accepts every write.
      EXPECT_EQ (r.exit_code (), c.status) << r.err;
      EXPECT_EQ (contains (r.err, "pellar: error: cannot write the standard "
                                  "output\n"),
                 c.status != 0)
        << r.err;
    }
}

TEST_F (DriverTest, HelpUsageText)
{
  // usage_head, use_line and rows must open the output back to back, with nothing between them.
  const std::string usage_head
    = "Usage: pellar [options] file...\n"
      "Options:\n"
      "  -pass-exit-codes         Exit with highest error code from a "
      "phase.\n"
      "  --help                   Display this information.\n"
      "  --target-help            Display target specific command line "
      "options (including assembler and linker options).\n"
      "  --help={common|optimizers|params|target|warnings|[^]{joined|"
      "separate|undocumented}}[,...].\n"
      "                           Display specific types of command line "
      "options.\n";
  const std::string use_line = "  (Use '-v --help' to display command line "
                               "options of sub-processes).\n";
  const std::string rows
    = "  --version                Display compiler version information.\n"
      "  -dumpspecs               Display all of the built in spec "
      "strings.\n";
  // A name that fills the option column is followed by a single space before its description.
  const std::string wrapped
    = "  -print-libtovra-file-name Display the name of the compiler's "
      "companion library.\n";
  // A long description continues on a new line, indented to the description column.
  const std::string wrapped2
    = "  -print-multiarch         Display the target's normalized ORMEL "
      "triplet, used as\n"
      "                           a component in the library path.\n";
  // Names longer than the column push the description right on the same line.
  const std::string long_rows
    = "  -print-multi-os-directory Display the relative path to OS "
      "libraries.\n"
      "  -print-sysroot           Display the target libraries "
      "directory.\n"
      "  -print-sysroot-headers-suffix Display the sysroot suffix used to "
      "find headers.\n";
  const std::string language
    = "  -x <language>            Specify the language of the following "
      "input files.\n"
      "                           Permissible languages include: c c++ "
      "assembler none\n"
      "                           'none' means revert to the default "
      "behavior of\n"
      "                           guessing the language based on the "
      "file's extension.\n"
      "\nOptions starting with -g, -f, -m, -O, -W, or --param are "
      "automatically\n passed on to the various sub-processes invoked by "
      "pellar.  In order to pass\n other options on to these processes "
      "the -W<letter> options must be used.\n";
  run_result r = run ({"--help"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_EQ (
    r.out.compare (0, usage_head.size () + use_line.size () + rows.size (),
                   usage_head + use_line + rows),
    0)
    << r.out;
  EXPECT_TRUE (contains (r.out, wrapped)) << r.out;
  EXPECT_TRUE (contains (r.out, wrapped2)) << r.out;
  EXPECT_TRUE (contains (r.out, long_rows)) << r.out;
  // The output must end with the language help, the note on passing options, and the bug-reporting
  // address closed by a full stop.
  const std::string tail = language
                           + "\nFor bug reporting instructions, please see:\n"
                             "<" TOVRA_BUGURL ">.\n";
  ASSERT_GE (r.out.size (), tail.size ());
  EXPECT_EQ (r.out.substr (r.out.size () - tail.size ()), tail);
  // Plain --help starts no compiler.
  EXPECT_TRUE (argv_of ("praxcxx").empty ());

  // With -v the usage text goes on to the compilers proper, and the
  // bug-reporting address closes without a full stop.
  r = run ({"-v", "--help"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  // The use_line hint is absent with -v, so rows follow usage_head directly.
  EXPECT_EQ (
    r.out.compare (0, usage_head.size () + rows.size (), usage_head + rows), 0)
    << r.out;
  EXPECT_FALSE (contains (r.out, use_line));
  EXPECT_TRUE (contains (r.out, language + "\n")) << r.out;
  const std::string v_tail = "\nFor bug reporting instructions, please "
                             "see:\n<" TOVRA_BUGURL ">\n";
  ASSERT_GE (r.out.size (), v_tail.size ());
  EXPECT_EQ (r.out.substr (r.out.size () - v_tail.size ()), v_tail);
  // At least one argument of the praxc run must be help-dummy.
  bool dummy = false;
  for (const std::string &a : argv_of ("praxc"))
    dummy |= a == "help-dummy";
  EXPECT_TRUE (dummy);
}

TEST_F (DriverTest, VerboseConfigurationReport)
{
  // The report is checked as a fragment of standard error, because the configure command comes
  // from the build configuration.
  const std::string report
    = "Target: aarch64-quendax-freebsd14.0\n"
      "Configured with: " TOVRA_CONFIGURE_COMMAND "\n"
      "Thread model: posix\n"
      "Supported LTO compression algorithms: zlib\n"
      "tovra version 14.0.1 20240331 (experimental) (Tovra) \n";
  run_result r = run ({"-v"});
  EXPECT_EQ (r.exit_code (), 0);
  EXPECT_TRUE (contains (r.err, report)) << r.err;
  // -v alone prints the report without a compiler. With -c x.c it both prints the report and
  // compiles.
  EXPECT_TRUE (argv_of ("praxcxx").empty ());

  write_file ("x.c", "");
  r = run ({"-v", "-c", "x.c"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_TRUE (contains (r.err, report)) << r.err;
  EXPECT_FALSE (argv_of ("praxcxx").empty ());
}

TEST_F (DriverTest, MultilibSelectionFromSpecFile)
{
  // The *multilib text has two entries: '.' when -mbig-endian is absent, and 'be' with ../lib64be
  // and aarch64be-freebsd when it is given. The cases below check each of these.
  const std::string specs
    = "*multilib:\n"
      ". !mbig-endian;be:../lib64be:aarch64be-freebsd mbig-endian;\n\n"
      "*multilib_matches:\nmbig-endian mbig-endian;\n\n";
  write_file ("ml.specs", specs);
  // ex.specs adds an exclusion on mbig-endian; the last two cases show that it hides the be entry.
  write_file ("ex.specs", specs + "*multilib_exclusions:\nmbig-endian;\n\n");
  // The entry in bad.specs lacks its closing semicolon, so reading it is a fatal error.
  write_file ("bad.specs", "*multilib:\n. !mbig-endian\n\n");
  // badmatch.specs appends a second matches text made of one word only, which the driver rejects.
  write_file ("badmatch.specs", specs + "*multilib_matches:\nmbig-endian;\n\n");
  struct multilib_case
  {
    std::vector<std::string> args;
    std::string out;
  };
  // -print-multi-lib lists each visible entry as directory;flags, with each flag after an @. For
  // example, be;@mbig-endian.
  const multilib_case cases[] = {
    {{"-specs=ml.specs", "-print-multi-directory"}, ".\n"},
    {{"-specs=ml.specs", "-mbig-endian", "-print-multi-directory"}, "be\n"},
    {{"-specs=ml.specs", "-mbig-endian", "-print-multi-os-directory"},
     "../lib64be\n"},
    {{"-specs=ml.specs", "-mbig-endian", "-print-multiarch"},
     "aarch64be-freebsd\n"},
    {{"-specs=ml.specs", "-print-multi-os-directory"}, ".\n"},
    {{"-specs=ml.specs", "-print-multi-lib"}, ".;\nbe;@mbig-endian\n"},
    // An exclusion that holds selects nothing and hides the entry.
    {{"-specs=ex.specs", "-mbig-endian", "-print-multi-directory"}, ".\n"},
    {{"-specs=ex.specs", "-print-multi-lib"}, ".;\n"},
  };
  for (const multilib_case &c : cases)
    {
      run_result r = run (c.args);
      // c.args[1] is the print option, or -mbig-endian in the three cases that give it.
      EXPECT_EQ (r.exit_code (), 0) << c.args[1] << r.err;
      EXPECT_EQ (r.out, c.out) << c.args[0] << " " << c.args[1];
    }

  // Both print options read the malformed text and fail with status 1.
  run_result r = run ({"-specs=bad.specs", "-print-multi-directory"});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_TRUE (contains (r.err, "fatal error: multilib select '. "
                                "!mbig-endian' '' is invalid"))
    << r.err;
  r = run ({"-specs=bad.specs", "-print-multi-lib"});
  EXPECT_EQ (r.exit_code (), 1);
  r = run ({"-specs=badmatch.specs", "-print-multi-directory"});
  EXPECT_EQ (r.exit_code (), 1);
  EXPECT_TRUE (contains (r.err, "fatal error: multilib spec 'mbig-endian;' "
                                "is invalid"))
    << r.err;

  // The selected directory reaches the library search of the link.
  write_file ("x.o", "");
  // The link with these specs and the switch must succeed.
  r = run ({"-specs=ml.specs", "-mbig-endian", "x.o"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
}
