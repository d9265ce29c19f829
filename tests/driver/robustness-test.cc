// End-to-end tests of pellar with input that used to reach an internal
// error, lose data or hang: empty pipeline stages in spec files, one -o for
// several compilations, -fhardened beside other link options, self specs
// that set the dump names, outputs of children that fail or are killed,
// outputs a failed or dry run must leave alone, report and spec files that
// cannot be opened, FIFOs where files are read, and -print-prog-name= with
// -fuse-ld=.
#include "driver-fixture.h"

#include "tovra-config.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace
{

using strings = std::vector<std::string>;

bool
contains (const std::string &text, const std::string &part)
{
  return text.find (part) != std::string::npos;
}

bool
configured_as_exists ()
{
  return access (TOVRA_ASSEMBLER_PATH, X_OK) == 0;
}

// A run that went wrong inside the driver: an internal error, or a
// sanitizer's report.
bool
internal_fault (const run_result &r)
{
  return r.exit_code () == 4 || r.signal () != 0
         || contains (r.err, "internal compiler error")
         || contains (r.err, "runtime error")
         || contains (r.err, "AddressSanitizer");
}

class RobustnessTest : public DriverTest
{
protected:
  bool
  is_fifo (const std::string &name) const
  {
    struct stat st;
    return lstat (path (name).c_str (), &st) == 0 && S_ISFIFO (st.st_mode);
  }

  void
  make_fifo (const std::string &name)
  {
    unlink (path (name).c_str ());
    ASSERT_EQ (mkfifo (path (name).c_str (), 0600), 0) << strerror (errno);
  }

  // Makes the driver run as an ordinary user (the tests may run as root,
  // whom no write protection stops); returns why it cannot, or "" when it
  // runs as one.
  std::string
  run_as_ordinary_user ()
  {
    if (geteuid () != 0)
      return "";
    const char *setpriv = "/usr/bin/setpriv";
    if (access (setpriv, X_OK) != 0)
      return "running as root, and there is no /usr/bin/setpriv";
    strings words
      = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    // The user must not be able to write a protected file (a user with the
    // capability to override permissions would).
    write_file ("probe", "");
    chmod (path ("probe").c_str (), 0444);
    chmod (dir.c_str (), 0777);
    chmod (tmp.c_str (), 0777);
    strings probe = words;
    for (const char *w :
         {"/bin/sh", "-c", "test -r \"$1\" && ! test -w \"$1\"", "sh"})
      probe.push_back (w);
    probe.push_back (path ("probe"));
    std::vector<char *> argv;
    for (auto &w : probe)
      argv.push_back (const_cast<char *> (w.c_str ()));
    argv.push_back (nullptr);
    pid_t pid;
    int status = -1;
    if (posix_spawn (&pid, setpriv, nullptr, nullptr, argv.data (), environ)
          != 0
        || waitpid (pid, &status, 0) != pid || !WIFEXITED (status)
        || WEXITSTATUS (status) != 0)
      return "running as root, and setpriv cannot run a command as user "
             "65534 that write protection stops";
    unlink (path ("probe").c_str ());
    launcher = words;
    return "";
  }

  // The values that follow OPTION in the command lines of -### output.
  static strings
  values_after (const std::string &err, const std::string &option)
  {
    strings values;
    std::string key = " " + option + " ";
    for (size_t at = err.find (key); at != std::string::npos;
         at = err.find (key, at + 1))
      {
        size_t start = at + key.size ();
        size_t end = err.find_first_of (" \n", start);
        values.push_back (err.substr (start, end - start));
      }
    return values;
  }
};

// A lone "|" at the start of a command, two in a row, or a command ending
// in "|" under -pipe followed by one starting with "|": a fatal error that
// names the spec, never a stage without a program.
TEST_F (RobustnessTest, EmptyPipelineStageIsASpecError)
{
  write_stub ("p");
  write_file ("t.zz", "");
  struct
  {
    const char *body;
    strings options;
    const char *spec_named;
  } cases[] = {
    {"| p", {}, "'| p'"},
    {"p | | p", {}, "'p | | p'"},
    {"p |\n| p", {"-pipe"}, "'p |\\x0a| p'"},
    {"p | |", {}, "'p | |'"},
    {"p\n| p", {}, "'p\\x0a| p'"},
  };
  for (const auto &c : cases)
    {
      write_file ("e.specs",
                  std::string (".zz:\n@zz\n\n@zz:\n") + c.body + "\n\n");
      for (const char *mode : {"", "-###"})
        {
          strings args = c.options;
          if (*mode)
            args.push_back (mode);
          args.insert (args.end (), {"-specs=e.specs", "-c", "t.zz"});
          run_result r = run (args);
          std::string what = std::string (c.body) + " " + mode;
          EXPECT_FALSE (internal_fault (r)) << what << "\n" << r.err;
          EXPECT_EQ (r.exit_code (), 1) << what << "\n" << r.err;
          EXPECT_TRUE (contains (r.err, std::string ("fatal error: spec ")
                                          + c.spec_named
                                          + " has a pipeline with an empty "
                                            "command\n"))
            << what << "\n"
            << r.err;
        }
    }
  // A pipeline whose every stage has a program still runs.
  write_file ("e.specs", ".zz:\n@zz\n\n@zz:\np | p\n\n");
  run_result r = run ({"-specs=e.specs", "-c", "t.zz"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_TRUE (exists ("p.argv"));
}

// One -o for several compilations is refused whatever the languages of the
// inputs (pellar compiles a C source after the first one as C++, which the
// count used to leave out).
TEST_F (RobustnessTest, OneOutputForSeveralCompilations)
{
  for (const char *name : {"a.c", "b.c", "c.s", "d.o"})
    write_file (name, "");
  const char refusal[]
    = "pellar: fatal error: cannot specify '-o' with '-c', '-S' or '-E' "
      "with multiple files\ncompilation terminated.\n";
  struct
  {
    strings args;
    bool refused;
  } cases[] = {
    {{"-c", "-o", "out.o", "-x", "c", "a.c", "b.c"}, true},
    {{"-c", "-o", "out.o", "a.c", "-x", "c", "b.c"}, true},
    {{"-c", "-o", "out.o", "-x", "c", "a.c", "c.s"}, true},
    {{"-S", "-o", "out.s", "-x", "c++", "a.c", "-x", "c", "b.c"}, true},
    {{"-E", "-o", "out.i", "-x", "c", "a.c", "-x", "none", "b.c"}, true},
    {{"-c", "-o", "out.o", "a.c", "d.o"}, false},
    {{"-c", "-o", "out.o", "-x", "c", "a.c"}, false},
    {{"-o", "prog", "-x", "c", "a.c", "b.c"}, false},
  };
  for (const auto &c : cases)
    {
      unlink (path ("praxc.argv").c_str ());
      unlink (path ("praxcxx.argv").c_str ());
      run_result r = run (c.args);
      std::string what = c.args[3] + " " + c.args.back ();
      if (c.refused)
        {
          EXPECT_EQ (r.err, refusal) << what;
          EXPECT_EQ (r.exit_code (), 1) << what;
          EXPECT_FALSE (exists ("praxc.argv") || exists ("praxcxx.argv"))
            << what;
        }
      else
        {
          EXPECT_FALSE (contains (r.err, "cannot specify")) << what << r.err;
          EXPECT_FALSE (internal_fault (r)) << what << r.err;
        }
    }
}

// -fhardened adds -pie and "-z now -z relro" only to a link that no other
// link option shapes; beside -static, -shared, -pie or -r it adds
// nothing (so a static link never gets the start file of a
// position-independent one) and says so while -Whardened is on (the
// default).
TEST_F (RobustnessTest, HardenedBesideOtherLinkOptions)
{
  write_file ("x.c", "");
  const char warning[]
    = "pellar: warning: linker hardening options not enabled by "
      "'-fhardened' because other link options were specified on the "
      "command line\n";
  struct
  {
    strings options;
    bool hardened;
    const char *start_file;
  } cases[] = {
    {{}, true, " Scrt1.o "},
    {{"-static"}, false, " crt1.o "},
    {{"-shared"}, false, " crtbeginS.o "},
    {{"-pie"}, false, " Scrt1.o "},
    {{"-r"}, false, ""},
  };
  for (const auto &c : cases)
    {
      strings args = {"-###", "-fhardened", "x.c", "-o", "prog"};
      args.insert (args.end (), c.options.begin (), c.options.end ());
      run_result r = run (args);
      std::string what = c.options.empty () ? "(none)" : c.options[0];
      EXPECT_EQ (r.exit_code (), 0) << what << r.err;
      size_t at = r.err.find (" " + path ("binderix2") + " ");
      ASSERT_NE (at, std::string::npos) << what << "\n" << r.err;
      std::string link = r.err.substr (at, r.err.find ('\n', at) - at);
      EXPECT_EQ (contains (link, " -z now -z relro "), c.hardened)
        << what << "\n"
        << link;
      EXPECT_TRUE (contains (link, c.start_file)) << what << "\n" << link;
      if (c.options == strings{"-static"})
        EXPECT_FALSE (contains (link, "Scrt1.o")) << link;
      EXPECT_EQ (contains (r.err, warning), !c.hardened) << what << r.err;
    }
}

// Whether the driver says that -fhardened added no link options is decided
// by -Whardened (the last of it and -Wno-hardened) and -w, which the driver
// reads although they are the compilers' options: the compiler proper
// still gets them (the last of a pair that cancel each other), and the link
// is the same either way (the command lines as -### prints them).
TEST_F (RobustnessTest, HardenedWarningObeysWhardenedAndW)
{
  write_file ("x.c", "");
  const char warning[]
    = "pellar: warning: linker hardening options not enabled by "
      "'-fhardened'";
  struct
  {
    strings options;
    bool warns;
    strings passed_on;
  } cases[] = {
    {{"-static"}, true, {}},
    {{"-static", "-Whardened"}, true, {"-Whardened"}},
    {{"-static", "-Wno-hardened"}, false, {"-Wno-hardened"}},
    {{"-Wno-hardened", "-shared"}, false, {"-Wno-hardened"}},
    {{"-static", "-w"}, false, {"-w"}},
    {{"-w", "-Whardened", "-shared"}, false, {"-w", "-Whardened"}},
    {{"-static", "-Wno-hardened", "-Whardened"}, true, {"-Whardened"}},
    {{"-static", "-Whardened", "-Wno-hardened"}, false, {"-Wno-hardened"}},
    {{"-Wno-hardened"}, false, {"-Wno-hardened"}},
    {{"-w"}, false, {"-w"}},
  };
  // The command lines as -### prints them, one word list per program.
  auto command = [&] (const std::string &err, const std::string &program) {
    size_t at = err.find ("\n " + path (program) + " ");
    if (at == std::string::npos)
      return strings ();
    at += 2;
    return shell_words (err.substr (at, err.find ('\n', at) - at));
  };
  for (const auto &c : cases)
    {
      strings args = {"-###", "-fhardened", "x.c", "-o", "prog"};
      args.insert (args.end (), c.options.begin (), c.options.end ());
      run_result r = run (args);
      std::string what;
      for (const std::string &o : c.options)
        what += " " + o;
      EXPECT_EQ (r.exit_code (), 0) << what << r.err;
      EXPECT_EQ (contains (r.err, warning), c.warns) << what << r.err;
      strings compile = command (r.err, "praxcxx");
      ASSERT_FALSE (compile.empty ()) << what << r.err;
      for (const char *o : {"-Whardened", "-Wno-hardened", "-w"})
        EXPECT_EQ (std::count (compile.begin (), compile.end (), o),
                   std::count (c.passed_on.begin (), c.passed_on.end (), o))
          << what << ": " << o;
      bool linked_alone = true;
      for (const std::string &o : c.options)
        if (o == "-static" || o == "-shared")
          linked_alone = false;
      strings link = command (r.err, "binderix2");
      ASSERT_FALSE (link.empty ()) << what << r.err;
      EXPECT_EQ (std::count (link.begin (), link.end (), "relro"),
                 linked_alone ? 1 : 0)
        << what;
    }
}

// A self spec may set -dumpdir, -dumpbase, -dumpbase-ext and -save-temps:
// the dump names are then those of the same options at the end of the
// command line, and no check on their lengths fails later.
TEST_F (RobustnessTest, SelfSpecsSetTheDumpNames)
{
  write_file ("x.c", "");
  write_file ("y.c", "");
  const strings self_specs[] = {
    {"-dumpdir", "d/"},
    {"-dumpdir", ""},
    {"-dumpbase", "foo"},
    {"-dumpbase", "dir/foo.c", "-dumpbase-ext", ".c"},
    {"-dumpbase", ""},
    {"-dumpbase-ext", ".x"},
    {"-save-temps"},
    {"-save-temps=cwd"},
    {"-save-temps=obj", "-dumpdir", "e/"},
  };
  const strings command_lines[] = {
    {"-c", "x.c", "-o", "out.o"},
    {"x.c", "y.c", "-o", "prog"},
    {"-c", "x.c", "y.c"},
    {"x.c"},
    {"-S", "x.c"},
  };
  for (const auto &self : self_specs)
    {
      std::string body;
      for (const auto &w : self)
        body += (body.empty () ? "" : " ") + (w.empty () ? "\"\"" : w);
      // An empty value is written as a spec's empty argument.
      std::string spec_body;
      for (const auto &w : self)
        spec_body += (spec_body.empty () ? "" : " ")
                     + (w.empty () ? std::string ("%\"") : w);
      write_file ("d.specs", "*self_spec:\n" + spec_body + "\n\n");
      for (const auto &line : command_lines)
        {
          strings with_spec = {"-###", "-specs=d.specs"};
          with_spec.insert (with_spec.end (), line.begin (), line.end ());
          strings given = {"-###"};
          given.insert (given.end (), line.begin (), line.end ());
          given.insert (given.end (), self.begin (), self.end ());
          run_result r = run (with_spec);
          run_result expected = run (given);
          std::string what = body + " |";
          for (const auto &w : line)
            what += " " + w;
          EXPECT_FALSE (internal_fault (r)) << what << "\n" << r.err;
          EXPECT_EQ (r.exit_code (), expected.exit_code ()) << what;
          for (const char *option : {"-dumpdir", "-dumpbase", "-dumpbase-ext"})
            EXPECT_EQ (values_after (r.err, option),
                       values_after (expected.err, option))
              << what << " " << option;
        }
    }
  // A real run with the self spec's dump directory links.
  write_file ("d.specs", "*self_spec:\n-dumpdir d/\n\n");
  run_result r = run ({"-specs=d.specs", "x.c", "y.c", "-o", "prog"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_TRUE (exists ("prog"));
}

// What a child that fails or is killed was writing does not stay behind:
// the outputs of the step go as for a failed compilation, stale ones too.
// A FIFO named as the output is never removed.
TEST_F (RobustnessTest, OutputsOfAFailedStepGo)
{
  write_file ("x.c", "");
  write_file ("y.o", "");
  struct
  {
    const char *stub;
    const char *action;
    strings args;
    const char *output;
    int status;
  } cases[] = {
    {"praxcxx", "signal=KILL", {"-S", "x.c"}, "x.s", 1},
    {"praxcxx", "signal=TERM", {"-S", "x.c"}, "x.s", 1},
    {"praxcxx", "signal=INT", {"-S", "x.c"}, "x.s", 1},
    {"praxcxx", "signal=QUIT", {"-S", "x.c"}, "x.s", 1},
    {"praxcxx", "signal=SEGV", {"-S", "x.c"}, "x.s", 4},
    {"praxcxx", "signal=PIPE", {"-S", "x.c"}, "x.s", 2},
    {"praxcxx", "exit=1", {"-S", "x.c"}, "x.s", 1},
    {"praxcxx", "signal=KILL", {"-S", "x.c", "-o", "out.s"}, "out.s", 1},
    {"as", "signal=KILL", {"-c", "x.c"}, "x.o", 1},
    {"as", "exit=1", {"-c", "x.c"}, "x.o", 1},
    {"binderix2", "signal=KILL", {"y.o", "-o", "prog"}, "prog", 1},
    {"binderix2", "exit=1", {"y.o", "-o", "prog"}, "prog", 1},
    {"binderix2", "signal=TERM", {"y.o"}, "a.out", 1},
  };
  for (const auto &c : cases)
    {
      if (std::string (c.stub) == "as" && configured_as_exists ())
        continue;
      std::string what
        = std::string (c.stub) + " " + c.action + " " + c.args.back ();
      // A stale output of an earlier run goes too.
      write_file (c.output, "stale");
      std::string variable = std::string ("STUB_") + c.stub + "_ACTION";
      run_result r = run_within (60, c.args, {{variable, c.action}});
      EXPECT_EQ (r.exit_code (), c.status) << what << "\n" << r.err;
      EXPECT_TRUE (exists (std::string (c.stub) + ".argv")) << what;
      EXPECT_FALSE (exists (c.output)) << what;
      EXPECT_TRUE (temp_files ().empty ()) << what;
      unlink (path (std::string (c.stub) + ".argv").c_str ());
    }
  // A FIFO as the output stays, killed child or not.
  make_fifo ("out.s");
  run_result r = run_within (60, {"-S", "x.c", "-o", "out.s"},
                             {{"STUB_praxcxx_ACTION", "signal=KILL"}});
  EXPECT_EQ (r.exit_code (), 1) << r.err;
  EXPECT_TRUE (is_fifo ("out.s"));
  r = run_within (60, {"-S", "x.c", "-o", "out.s"},
                  {{"STUB_praxcxx_ACTION", "exit=1"}});
  EXPECT_EQ (r.exit_code (), 1) << r.err;
  EXPECT_TRUE (is_fifo ("out.s"));
  // A link that works keeps its output.
  r = run ({"y.o", "-o", "prog"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_TRUE (exists ("prog"));
}

// A failed step removes its output only when it created or changed it.
// One the step never wrote stays as it was: the child failed before
// writing, or a link spec failed before anything ran.  One the failing
// child rewrote goes (OutputsOfAFailedStepGo has more of those).
TEST_F (RobustnessTest, FailedStepKeepsOutputsItNeverWrote)
{
  write_file ("x.c", "");
  write_file ("y.o", "");
  write_file ("nolink.specs", "*link_command:\n%e no link today\n\n");
  struct
  {
    const char *stub;
    const char *action;
    strings args;
    const char *output;
    bool kept;
  } cases[] = {
    {"praxcxx", "exit-first=1", {"-S", "x.c"}, "x.s", true},
    {"praxcxx", "exit-first=1", {"-S", "x.c", "-o", "out.s"}, "out.s", true},
    {"praxcxx", "exit=1", {"-S", "x.c", "-o", "out.s"}, "out.s", false},
    {"as", "exit-first=1", {"-c", "x.c"}, "x.o", true},
    {"as", "exit=1", {"-c", "x.c"}, "x.o", false},
    {"binderix2", "exit-first=1", {"y.o", "-o", "prog"}, "prog", true},
    {"binderix2", "exit-first=1", {"y.o"}, "a.out", true},
    {"binderix2", "exit=1", {"y.o", "-o", "prog"}, "prog", false},
    {"binderix2",
     "",
     {"-specs=nolink.specs", "y.o", "-o", "prog"},
     "prog",
     true},
  };
  for (const auto &c : cases)
    {
      if (std::string (c.stub) == "as" && configured_as_exists ())
        continue;
      std::string what = std::string (c.stub) + " " + c.action + " "
                         + c.args.front () + " " + c.args.back ();
      write_file (c.output, "KEEP");
      unlink (path (std::string (c.stub) + ".argv").c_str ());
      std::string variable = std::string ("STUB_") + c.stub + "_ACTION";
      run_result r = run_within (60, c.args, {{variable, c.action}});
      EXPECT_EQ (r.exit_code (), 1) << what << "\n" << r.err;
      // The link spec that fails runs nothing.
      EXPECT_EQ (exists (std::string (c.stub) + ".argv"), *c.action != 0)
        << what;
      if (c.kept)
        EXPECT_EQ (read_file (path (c.output)), "KEEP") << what;
      else
        EXPECT_FALSE (exists (c.output)) << what;
      EXPECT_TRUE (temp_files ().empty ()) << what;
    }
}

// An output the user write-protected, which the failing child therefore
// could not write, stays: the real compiler proper stopped by #error, and
// stub children that fail on it.  One the user can write is rewritten by
// the failing child and goes.  Run as an ordinary user.
TEST_F (RobustnessTest, FailedStepKeepsWriteProtectedOutputs)
{
  std::string why = run_as_ordinary_user ();
  if (!why.empty ())
    GTEST_SKIP () << why;
  std::string bin = pellar.substr (0, pellar.rfind ('/') + 1);
  write_file ("x.c", "");
  write_file ("y.o", "");
  write_file ("err.c", "#error stop\n");
  struct
  {
    const char *stub; // null: the real compiler proper of the build
    strings args;
    const char *output;
    mode_t mode;
  } cases[] = {
    {nullptr, {"-E", "err.c", "-o", "out.i"}, "out.i", 0444},
    {"praxcxx", {"-S", "x.c", "-o", "out.s"}, "out.s", 0444},
    {"praxcxx", {"-S", "x.c"}, "x.s", 0444},
    {"as", {"-c", "x.c", "-o", "ro.o"}, "ro.o", 0444},
    {"binderix2", {"y.o", "-o", "prog"}, "prog", 0444},
    {"praxcxx", {"-S", "x.c", "-o", "out.s"}, "out.s", 0666},
    {"binderix2", {"y.o", "-o", "prog"}, "prog", 0666},
  };
  for (const auto &c : cases)
    {
      if (c.stub && std::string (c.stub) == "as" && configured_as_exists ())
        continue;
      char mode[8];
      snprintf (mode, sizeof mode, "%03o", (unsigned) c.mode);
      std::string what = std::string (c.stub ? c.stub : "praxc") + " "
                         + c.args.back () + " " + mode;
      unlink (path (c.output).c_str ());
      write_file (c.output, "PROTECTED");
      chmod (path (c.output).c_str (), c.mode);
      run_result r;
      if (c.stub)
        r = run_within (
          60, c.args, {{std::string ("STUB_") + c.stub + "_ACTION", "exit=1"}});
      else
        {
          strings args = {"-B", bin};
          args.insert (args.end (), c.args.begin (), c.args.end ());
          r = run (args, {}, true);
          EXPECT_TRUE (contains (r.err, "#error stop")) << r.err;
        }
      EXPECT_EQ (r.exit_code (), 1) << what << "\n" << r.err;
      if (c.mode == 0444)
        EXPECT_EQ (read_file (path (c.output)), "PROTECTED") << what;
      else
        EXPECT_FALSE (exists (c.output)) << what;
      EXPECT_TRUE (temp_files ().empty ()) << what;
    }
}

// -### runs nothing, so it removes nothing the user had, whatever a spec
// reports (%e) after an output was named; it leaves no temporary file
// behind either.  Nor does a run that stops before starting anything, or
// ends at a print-and-exit option, after self specs named files for
// deletion.  Under -save-temps it writes no response file either: the kept
// name may be a file of the user's.  A run that starts a command still
// removes what %d named, and writes its response files.
TEST_F (RobustnessTest, DryRunsRemoveNothing)
{
  write_file ("x.c", "");
  write_file ("y.o", "");
  write_file ("rsp", "-Iinc -c x.c\n");
  write_file ("objs", "y.o\n");
  write_file ("e.specs", "*praxcxx:\n+ %e stop here\n\n");
  write_file ("l.specs", "*link_command:\n%e stop the link\n\n");
  write_file ("d.specs", "*link_command:\nbinderix2 %dkeep.txt\n\n");
  // Self specs that make a temporary file and name keep.txt for deletion
  // at the end and on failure; the second also reports an error.
  const std::string self = "*self_spec:\n-fdump-final-insns=%g.gkd "
                           "-fdump-final-insns=%dkeep.txt "
                           "-fdump-final-insns=%wkeep.txt";
  write_file ("self.specs", self + "\n\n");
  write_file ("selfe.specs", self + " %e stop\n\n");
  struct
  {
    strings args;
    const char *file;
    int status;
  } cases[] = {
    {{"-###", "-specs=e.specs", "-S", "x.c"}, "x.s", 1},
    {{"-###", "-specs=e.specs", "-E", "x.c", "-o", "out.i"}, "out.i", 1},
    {{"-###", "-specs=e.specs", "-c", "x.c"}, "x.o", 1},
    {{"-###", "-specs=l.specs", "y.o", "-o", "prog"}, "prog", 1},
    {{"-###", "-specs=l.specs", "y.o"}, "a.out", 1},
    {{"-###", "-specs=d.specs", "y.o", "-o", "prog"}, "keep.txt", 0},
    {{"-###", "-specs=self.specs", "-c", "x.c"}, "keep.txt", 0},
    {{"-###", "-specs=selfe.specs", "-c", "x.c"}, "keep.txt", 1},
    {{"-specs=selfe.specs", "-c", "x.c"}, "keep.txt", 1},
    {{"-specs=self.specs", "-print-search-dirs", "x.c"}, "keep.txt", 0},
    {{"-specs=self.specs", "-dumpspecs"}, "keep.txt", 0},
    {{"-specs=self.specs", "--help"}, "keep.txt", 0},
    {{"-specs=self.specs", "-print-prog-name=as"}, "keep.txt", 0},
    {{"-###", "-save-temps", "@rsp"}, "a.args.0", 0},
    {{"-###", "-save-temps", "@objs", "-o", "prog"}, "prog.args.0", 0},
  };
  for (const auto &c : cases)
    {
      std::string what;
      for (const auto &a : c.args)
        what += a + " ";
      write_file (c.file, "KEEP");
      run_result r = run_within (60, c.args);
      EXPECT_EQ (r.exit_code (), c.status) << what << "\n" << r.err;
      EXPECT_FALSE (internal_fault (r)) << what << "\n" << r.err;
      EXPECT_EQ (read_file (path (c.file)), "KEEP") << what;
      EXPECT_TRUE (temp_files ().empty ()) << what;
      for (const char *stub : {"praxcxx", "as", "binderix2"})
        EXPECT_FALSE (exists (std::string (stub) + ".argv")) << what;
    }
  // A run that starts the link still removes what %d named.
  run_result r = run ({"-specs=d.specs", "y.o", "-o", "prog"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_TRUE (exists ("binderix2.argv"));
  EXPECT_FALSE (exists ("keep.txt"));
  // A real -save-temps run writes the response file it names (the
  // preprocessing step's include options).
  r = run ({"-save-temps", "@rsp"});
  EXPECT_EQ (r.exit_code (), 0) << r.err;
  EXPECT_EQ (read_file (path ("a.args.0")), "-I\ninc\n");
}

// -time= with a file that cannot be opened for appending is an error that
// names the file, and nothing runs; a FIFO without a reader is one too
// (opening it for writing would wait for a reader).
TEST_F (RobustnessTest, TimeReportFileThatCannotBeOpened)
{
  write_file ("x.c", "");
  ASSERT_EQ (mkdir (path ("dir").c_str (), 0755), 0);
  make_fifo ("fifo");
  struct
  {
    std::string file;
    std::string reason;
  } cases[] = {
    {path ("missing/times"), "No such file or directory"},
    {path ("dir"), "Is a directory"},
    {path ("fifo"), "No such device or address"},
  };
  for (const auto &c : cases)
    {
      run_result r = run_within (60, {"-time=" + c.file, "-c", "x.c"});
      EXPECT_EQ (r.err, "pellar: error: cannot open time report file '" + c.file
                          + "': " + c.reason + "\n")
        << c.file;
      EXPECT_EQ (r.exit_code (), 1) << c.file;
      EXPECT_FALSE (exists ("praxcxx.argv")) << c.file;
    }
}

// Spec files and @ files are opened without waiting: a FIFO (with no
// writer) or another file that is not a regular one is an error, never a
// hang.  The CPU description file is read as a stream: a FIFO without a
// writer gives nothing, so the "native" option just goes.
TEST_F (RobustnessTest, FifosWhereFilesAreRead)
{
  write_file ("x.c", "");
  make_fifo ("fifo");
  write_file ("incl.specs", "%include <" + path ("fifo") + ">\n");
  const std::string fifo = path ("fifo");
  struct
  {
    strings args;
    std::map<std::string, std::string> env;
    int status;
    std::string message;
  } cases[] = {
    {{"-specs=" + fifo, "-c", "x.c"},
     {},
     1,
     "pellar: fatal error: " + fifo + " is not a regular file\n"},
    {{"-specs=incl.specs", "-c", "x.c"},
     {},
     1,
     "pellar: fatal error: " + fifo + " is not a regular file\n"},
    {{"-specs=/dev/null", "-c", "x.c"},
     {},
     1,
     "pellar: fatal error: /dev/null is not a regular file\n"},
    {{"@" + fifo, "-c", "x.c"},
     {},
     1,
     ": error: " + fifo
       + " is not a "
         "regular file\n"},
    {{"-c", "@/dev/null", "x.c"},
     {},
     1,
     ": error: /dev/null is not a regular file\n"},
    {{"-###", "-c", "-mcpu=native", "x.c"}, {{"TOVRA_CPUINFO", fifo}}, 0, ""},
  };
  for (const auto &c : cases)
    {
      run_result r = run_within (60, c.args, c.env);
      std::string what = c.args[0];
      EXPECT_EQ (r.exit_code (), c.status) << what << "\n" << r.err;
      EXPECT_TRUE (contains (r.err, c.message)) << what << "\n" << r.err;
      EXPECT_FALSE (contains (r.err, "native")) << what << "\n" << r.err;
      EXPECT_FALSE (internal_fault (r)) << what;
    }
}

// A self spec may hold a whole command line, which runs at its newline;
// when that command fails (or %e stops the self spec) the run fails as
// after a failed compilation, and the failed command's words never become
// options (they once reached the option decoder with the null that ended
// them).
TEST_F (RobustnessTest, SelfSpecThatRunsACommand)
{
  write_stub ("p");
  write_file ("x.c", "");
  struct
  {
    const char *self_spec;
    const char *p_action;
    int status;
    bool defined_b;
  } cases[] = {
    {"p -DA\n-DB", "exit=0", 0, true},
    {"p -DA\n-DB", "exit=1", 1, false},
    {"p -DA\n-DB", "exit=3", 1, false},
    {"-DB %eno", "exit=0", 1, false},
  };
  for (const auto &c : cases)
    {
      write_file ("c.specs",
                  std::string ("*self_spec:\n") + c.self_spec + "\n\n");
      unlink (path ("praxcxx.argv").c_str ());
      unlink (path ("p.argv").c_str ());
      run_result r = run ({"-specs=c.specs", "-c", "x.c"},
                          {{"STUB_p_ACTION", c.p_action}});
      std::string what = std::string (c.self_spec) + " " + c.p_action;
      EXPECT_FALSE (internal_fault (r)) << what << "\n" << r.err;
      EXPECT_EQ (r.exit_code (), c.status) << what << "\n" << r.err;
      EXPECT_EQ (exists ("praxcxx.argv"), c.defined_b) << what;
      if (c.defined_b)
        EXPECT_TRUE (
          contains (env_of ("praxcxx", "BINDERIX_TOVRA_OPTIONS"), "'-D' 'B'"))
          << what;
    }
}

// -fuse-ld= names a kind of linker: only "ld" gets its suffix in
// -print-prog-name=.
TEST_F (RobustnessTest, PrintProgNameWithALinkerKind)
{
  write_stub ("ld.mold");
  struct
  {
    strings options;
    std::string name;
    std::string printed;
  } cases[] = {
    {{"-fuse-ld=mold"}, "as", path ("as")},
    {{"-fuse-ld=mold"}, "praxcxx", path ("praxcxx")},
    {{"-fuse-ld=mold"}, "nosuch", "nosuch"},
    {{"-fuse-ld=mold"}, "ld", path ("ld.mold")},
    {{"-fuse-ld=orvane"}, "ld", "ld.orvane"},
    {{}, "ld", path ("ld")},
  };
  // The configured linker paths come first for "ld"; the cases assume that
  // none of them exists.
  bool configured_linker = false;
  for (const char *suffix : {"", ".mold", ".orvane"})
    configured_linker
      |= access ((std::string (TOVRA_LINKER_PATH) + suffix).c_str (), X_OK)
         == 0;
  for (const auto &c : cases)
    {
      if ((c.name == "ld" && configured_linker)
          || (c.name == "as" && configured_as_exists ()))
        continue;
      strings args = c.options;
      args.push_back ("-print-prog-name=" + c.name);
      run_result r = run (args);
      EXPECT_EQ (r.exit_code (), 0) << c.name;
      EXPECT_EQ (r.out, c.printed + "\n") << c.name;
    }
}

} // namespace
