// Every file and stream the programs write, sent where it cannot be
// written: a full device (/dev/full itself, or a link to it standing in
// for a full disk), a closed descriptor, or, for files whose names are
// drawn at random, a file-size limit of 0 bytes.  Each run must end with a
// non-zero status and, where standard error can still be read, a message
// that names what was lost; the same run with everything writable must
// succeed, so that each row shows a real loss.  Then the edges of the
// files written whole through a temporary beside them: a run ended by a
// signal, names near the length limit, and a directory where the user may
// not create the temporary.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/outputs/outputs-fixture.h"
#include "tests/support/files.h"

namespace
{

// What a row writes, and so how it is made unwritable.
enum class sink
{
  standard_output, // /dev/full, then a closed descriptor
  standard_error,  // the same; no message can be seen
  named_file,      // the file made a link to /dev/full (a closed
                   // descriptor does not apply to a file named by the run)
  random_file      // a file-size limit of 0 bytes, SIGXFSZ ignored: the
                   // name is drawn at random, so no link can stand there
};

struct output_row
{
  const char *program;
  const char *output; // what is written, for the trace
  std::vector<std::string> args;
  sink where;
  const char *file;    // named_file: the file made a link to /dev/full
  const char *message; // what standard error must hold (not for
                       // standard_error rows)
  std::map<std::string, std::string> env = {};
  int usual_status = 0; // the status when everything can be written
  // A file the run writes that must not receive what was meant for a
  // closed standard error (the first line the normal run wrote there).
  const char *clean_file = nullptr;
  // A claim that must not be made when the file was not written.
  const char *false_claim = nullptr;
};

const char *const no_file = nullptr;

const output_row rows[] = {
  // The drivers' own outputs.
  {"pellar",
   "--version",
   {"--version"},
   sink::standard_output,
   no_file,
   "pellar: error: cannot write the standard output\n"},
  {"pellar",
   "--target-help after the children",
   {"-B", "{stubs}/", "--target-help"},
   sink::standard_output,
   no_file,
   "pellar: error: cannot write the standard output\n"},
  {"quillan",
   "--version (the Fortran banner)",
   {"--version"},
   sink::standard_output,
   no_file,
   "quillan: error: cannot write the standard output\n"},
  {"quillan",
   "-dumpversion",
   {"-dumpversion"},
   sink::standard_output,
   no_file,
   "quillan: error: cannot write the standard output\n"},
  {"pellar", "-v report alone", {"-v"}, sink::standard_error, no_file, ""},
  {"pellar",
   "-### listing",
   {"-B", "{stubs}/", "-###", "-c", "x.c"},
   sink::standard_error,
   no_file,
   ""},
  {"quillan",
   "-v report and commands",
   {"-B", "{stubs}/", "-v", "-time=times", "-c", "x.c"},
   sink::standard_error,
   no_file,
   "",
   {},
   0,
   "times"},
  {"pellar",
   "-time= report",
   {"-B", "{stubs}/", "-time=times", "-c", "x.c"},
   sink::named_file,
   "times",
   "pellar: error: cannot write time report file 'times': No space left on "
   "device\n",
   {{"STUB_BURN", "1"}}},
  {"pellar",
   "response file kept by -save-temps",
   {"-B", "{stubs}/", "-save-temps", "@rsp"},
   sink::named_file,
   "a.args.0",
   "pellar: fatal error: could not close temporary response file "
   "a.args.0\n"},
  {"pellar",
   "temporary response file",
   {"-B", "{stubs}/", "@rsp"},
   sink::random_file,
   no_file,
   "pellar: fatal error: could not close temporary response file "},
  {"pellar",
   "-freport-bug test case",
   {"-B", "{stubs}/", "-freport-bug", "-c", "x.c"},
   sink::random_file,
   no_file,
   "pellar: error: cannot write '",
   {{"STUB_ICE", "1"}},
   1,
   nullptr,
   "Preprocessed source stored"},
  // What the drivers' children write, and the status they pass on.
  {"pellar",
   "-E text (praxcxx)",
   {"-B", "{stubs}/", "-E", "x.c"},
   sink::standard_output,
   no_file,
   "praxcxx: error: cannot write the standard output\n"},
  {"pellar",
   "-o file (praxcxx)",
   {"-B", "{stubs}/", "-E", "x.c", "-o", "x.i"},
   sink::named_file,
   "x.i",
   "praxcxx: error: cannot write 'x.i': No space left on device\n"},
  {"pellar",
   "-save-temps file (praxcxx)",
   {"-B", "{stubs}/", "-save-temps", "-c", "x.c"},
   sink::named_file,
   "x.ii",
   "praxcxx: error: cannot write 'x.ii': No space left on device\n"},
  {"pellar",
   "SARIF log (praxcxx)",
   {"-B", "{stubs}/", "-E", "w.c", "-o", "/dev/null",
    "-fdiagnostics-format=sarif-file"},
   sink::named_file,
   "w.c.sarif",
   "error: cannot write 'w.c.sarif': No space left on device\n"},
  {"quillan",
   "JSON log (praxc)",
   {"-B", "{stubs}/", "-E", "w.c", "-o", "/dev/null",
    "-fdiagnostics-format=json-file"},
   sink::named_file,
   "w.c.tovra.json",
   "error: cannot write 'w.c.tovra.json': No space left on device\n"},
  // praxc and praxcxx.
  {"praxc",
   "--version",
   {"--version"},
   sink::standard_output,
   no_file,
   "praxc: error: cannot write the standard output\n"},
  {"praxc",
   "--help",
   {"--help"},
   sink::standard_output,
   no_file,
   "praxc: error: cannot write the standard output\n"},
  {"praxcxx",
   "--help=warnings",
   {"-quiet", "--help=warnings"},
   sink::standard_output,
   no_file,
   "praxcxx: error: cannot write the standard output\n"},
  {"praxc",
   "--target-help",
   {"--target-help"},
   sink::standard_output,
   no_file,
   "praxc: error: cannot write the standard output\n"},
  {"praxc",
   "-E text",
   {"-E", "x.c"},
   sink::standard_output,
   no_file,
   "praxc: error: cannot write the standard output\n"},
  {"praxc",
   "-M rules",
   {"-E", "-M", "x.c"},
   sink::standard_output,
   no_file,
   "praxc: error: cannot write the standard output\n"},
  {"praxc",
   "-MF - rules beside an -o file",
   {"-E", "x.c", "-o", "x.i", "-MD", "x.d", "-MF", "-"},
   sink::standard_output,
   no_file,
   "praxc: error: cannot write the standard output\n"},
  {"praxcxx",
   "module dependencies beside an -o file",
   {"-E", "x.c", "-o", "x.i", "-fdeps-format=p1689r5", "-fdeps-file=-",
    "-fdeps-target=x.o"},
   sink::standard_output,
   no_file,
   "praxcxx: error: cannot write the standard output\n"},
  {"praxc",
   "diagnostics",
   {"-E", "w.c", "-o", "x.i"},
   sink::standard_error,
   no_file,
   "",
   {},
   0,
   "x.i"},
  {"praxc",
   "-H include trace",
   {"-E", "-H", "hx.c", "-o", "/dev/null"},
   sink::standard_error,
   no_file,
   ""},
  {"praxc",
   "SARIF log on standard error",
   {"-E", "x.c", "-o", "/dev/null", "-fdiagnostics-format=sarif-stderr"},
   sink::standard_error,
   no_file,
   ""},
  {"praxc",
   "-o file",
   {"-E", "x.c", "-o", "x.i"},
   sink::named_file,
   "x.i",
   "praxc: error: cannot write 'x.i': No space left on device\n"},
  {"praxc",
   "-MD file",
   {"-E", "x.c", "-o", "/dev/null", "-MD", "x.d"},
   sink::named_file,
   "x.d",
   "praxc: error: cannot write 'x.d': No space left on device\n"},
  {"praxc",
   "-MF file",
   {"-E", "-M", "x.c", "-MF", "x.d"},
   sink::named_file,
   "x.d",
   "praxc: error: cannot write 'x.d': No space left on device\n"},
  {"praxcxx",
   "module dependency file",
   {"-E", "x.c", "-o", "/dev/null", "-fdeps-format=p1689r5",
    "-fdeps-file=x.ddi", "-fdeps-target=x.o"},
   sink::named_file,
   "x.ddi",
   "praxcxx: error: cannot write 'x.ddi': No space left on device\n"},
  {"praxc",
   "SARIF log",
   {"-E", "w.c", "-o", "/dev/null", "-fdiagnostics-format=sarif-file"},
   sink::named_file,
   "w.c.sarif",
   "error: cannot write 'w.c.sarif': No space left on device\n"},
  {"praxc",
   "JSON log",
   {"-E", "w.c", "-o", "/dev/null", "-fdiagnostics-format=json-file"},
   sink::named_file,
   "w.c.tovra.json",
   "error: cannot write 'w.c.tovra.json': No space left on device\n"},
  // The archive wrappers write only a response file of their own.
  {"tovra-ar",
   "response file",
   {"-B", "{stubs}", "rc", "lib.a", "@arargs"},
   sink::random_file,
   no_file,
   "Cannot close temporary file "},
  {"textart-demo",
   "drawing",
   {},
   sink::standard_output,
   no_file,
   "textart-demo: error: cannot write the standard output\n"},
};

TEST_F (UnwritableOutputsTest, EveryOutputThatCannotBeWrittenFailsTheRun)
{
  for (const output_row &row : rows)
    {
      SCOPED_TRACE (std::string (row.program) + ": " + row.output);
      ASSERT_NO_FATAL_FAILURE (fresh_work ());
      run_setup usual;
      usual.env = row.env;
      run_result normal = run (row.program, row.args, usual);
      ASSERT_EQ (normal.status, row.usual_status) << normal.err;
      if (row.where == sink::standard_error)
        ASSERT_FALSE (normal.err.empty ());
      std::string first_err_line
        = normal.err.substr (0, normal.err.find ('\n'));

      std::vector<std::pair<const char *, run_setup>> setups;
      switch (row.where)
        {
        case sink::standard_output:
        case sink::standard_error:
          for (stream_end end : {stream_end::full, stream_end::closed})
            {
              run_setup s = usual;
              (row.where == sink::standard_output ? s.out : s.err) = end;
              setups.push_back (
                {end == stream_end::full ? "full" : "closed", s});
            }
          break;
        case sink::named_file:
          setups.push_back ({"link to /dev/full", usual});
          break;
        case sink::random_file:
          setups.push_back ({"file-size limit", usual});
          setups.back ().second.file_size_limit = 0;
          setups.back ().second.ignore_xfsz = true;
          break;
        }
      for (const auto &s : setups)
        {
          SCOPED_TRACE (s.first);
          ASSERT_NO_FATAL_FAILURE (fresh_work ());
          if (row.where == sink::named_file)
            ASSERT_EQ (symlink ("/dev/full", in_work (row.file).c_str ()), 0);
          run_result r = run (row.program, row.args, s.second);
          EXPECT_EQ (r.signal, 0);
          EXPECT_EQ (r.status, 1) << r.err;
          if (row.where != sink::standard_error)
            EXPECT_TRUE (contains (r.err, row.message)) << r.err;
          if (row.false_claim)
            EXPECT_FALSE (contains (r.err, row.false_claim)) << r.err;
          if (row.clean_file)
            EXPECT_FALSE (contains (read_whole_file (in_work (row.clean_file)),
                                    first_err_line))
              << first_err_line;
        }
    }
}

// A stream the run writes nothing to may be full or closed: the run still
// succeeds.
TEST_F (UnwritableOutputsTest, StreamsLeftUnusedDoNotFailTheRun)
{
  const struct
  {
    const char *program;
    std::vector<std::string> args;
  } cases[] = {
    {"praxc", {"-E", "x.c", "-o", "x.i"}},
    {"praxcxx", {"-E", "w.c", "-o", "x.i", "-fdiagnostics-format=sarif-file"}},
    {"pellar", {"-B", "{stubs}/", "-c", "x.c"}},
    {"quillan", {"-B", "{stubs}/", "-E", "x.c", "-o", "x.i"}},
  };
  for (const auto &c : cases)
    for (stream_end end : {stream_end::full, stream_end::closed})
      {
        SCOPED_TRACE (std::string (c.program) + " " + c.args.back ()
                      + (end == stream_end::full ? " full" : " closed"));
        ASSERT_NO_FATAL_FAILURE (fresh_work ());
        run_setup setup;
        setup.out = setup.err = end;
        EXPECT_EQ (run (c.program, c.args, setup).status, 0);
      }
}

// A write beyond the file-size limit fails like one to a full disk: praxc
// reports it and removes its temporary file, and the file it replaces
// stays as it was, instead of being killed by SIGXFSZ with the temporary
// file left behind.
TEST_F (UnwritableOutputsTest, PraxcOutputBeyondTheFileSizeLimit)
{
  ASSERT_NO_FATAL_FAILURE (fresh_work ());
  write_declarations ("big.c");
  std::ofstream (in_work ("old.i")) << "OLD\n";
  run_setup limited;
  limited.file_size_limit = 64 * 1024;
  run_result r = run ("praxc", {"-E", "big.c", "-o", "old.i"}, limited);
  EXPECT_EQ (r.signal, 0);
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, "praxc: error: cannot write 'old.i': File too large\n");
  EXPECT_EQ (read_whole_file (in_work ("old.i")), "OLD\n");
  DIR *d = opendir (work.c_str ());
  ASSERT_NE (d, nullptr);
  while (dirent *e = readdir (d))
    EXPECT_NE (std::string (e->d_name).rfind (".old.i.", 0), 0u) << e->d_name;
  closedir (d);
}

// A run that fails to write one of its outputs leaves the file an earlier
// run wrote there as it was, and no temporary file beside it: a log that
// cannot be written whole (past a file-size limit), and the dependency
// rules of a run whose text could not be written (a link to /dev/full),
// which fails as an error found in the input would.  The same run with
// everything writable replaces the old file.
TEST_F (UnwritableOutputsTest, OldFilesSurviveAFailedRun)
{
  const struct
  {
    const char *program;
    const char *output;
    std::vector<std::string> args;
    long file_size_limit; // -1: OUTPUT_LINK is made a link to /dev/full
    const char *output_link;
    const char *old_file; // holds "OLD\n" before each run
    const char *message;
  } cases[] = {
    {"praxc",
     "SARIF log",
     {"-E", "w.c", "-o", "/dev/null", "-fdiagnostics-format=sarif-file"},
     0,
     nullptr,
     "w.c.sarif",
     "error: cannot write 'w.c.sarif': File too large\n"},
    {"praxc",
     "SARIF log cut short",
     {"-E", "w.c", "-o", "/dev/null", "-fdiagnostics-format=sarif-file"},
     512,
     nullptr,
     "w.c.sarif",
     "error: cannot write 'w.c.sarif': File too large\n"},
    {"praxcxx",
     "JSON log",
     {"-E", "w.c", "-o", "/dev/null", "-fdiagnostics-format=json-file"},
     0,
     nullptr,
     "w.c.tovra.json",
     "error: cannot write 'w.c.tovra.json': File too large\n"},
    {"pellar",
     "SARIF log (praxcxx)",
     {"-B", "{stubs}/", "-E", "w.c", "-o", "/dev/null",
      "-fdiagnostics-format=sarif-file"},
     0,
     nullptr,
     "w.c.sarif",
     "error: cannot write 'w.c.sarif': File too large\n"},
    {"quillan",
     "JSON log (praxc)",
     {"-B", "{stubs}/", "-E", "w.c", "-o", "/dev/null",
      "-fdiagnostics-format=json-file"},
     0,
     nullptr,
     "w.c.tovra.json",
     "error: cannot write 'w.c.tovra.json': File too large\n"},
    {"praxc",
     "-MD rules after a text held in the output buffer",
     {"-E", "-MD", "x.d", "x.c", "-o", "x.i"},
     -1,
     "x.i",
     "x.d",
     "praxc: error: cannot write 'x.i': No space left on device\n"},
    {"praxc",
     "-MD rules after a text larger than the output buffer",
     {"-E", "-MD", "x.d", "big.c", "-o", "x.i"},
     -1,
     "x.i",
     "x.d",
     "praxc: error: cannot write 'x.i': No space left on device\n"},
    {"praxcxx",
     "-MMD -MF rules",
     {"-E", "-MMD", "x.i.d", "-MF", "x.d", "x.c", "-o", "x.i"},
     -1,
     "x.i",
     "x.d",
     "praxcxx: error: cannot write 'x.i': No space left on device\n"},
  };
  // A fresh working directory with a text too large for the output
  // buffer, and an old file OLD_FILE.
  auto prepare = [this] (const char *old_file) {
    fresh_work ();
    write_declarations ("big.c");
    std::ofstream (in_work (old_file)) << "OLD\n";
  };
  // The names left in the working directory that start as a temporary
  // file for NAME does.
  auto temporaries = [this] (const std::string &name) {
    std::string found;
    DIR *d = opendir (work.c_str ());
    if (!d)
      return std::string ("(no working directory)");
    while (dirent *e = readdir (d))
      if (std::string (e->d_name).rfind ("." + name + ".", 0) == 0)
        found += std::string (e->d_name) + " ";
    closedir (d);
    return found;
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (std::string (c.program) + ": " + c.output);
      ASSERT_NO_FATAL_FAILURE (prepare (c.old_file));
      run_result normal = run (c.program, c.args, run_setup ());
      ASSERT_EQ (normal.status, 0) << normal.err;
      std::string fresh = read_whole_file (in_work (c.old_file));
      ASSERT_NE (fresh, "OLD\n");

      ASSERT_NO_FATAL_FAILURE (prepare (c.old_file));
      run_setup failing;
      if (c.output_link)
        ASSERT_EQ (symlink ("/dev/full", in_work (c.output_link).c_str ()), 0);
      else
        {
          failing.file_size_limit = c.file_size_limit;
          failing.ignore_xfsz = true;
        }
      run_result r = run (c.program, c.args, failing);
      EXPECT_EQ (r.signal, 0);
      EXPECT_EQ (r.status, 1) << r.err;
      EXPECT_TRUE (contains (r.err, c.message)) << r.err;
      EXPECT_EQ (read_whole_file (in_work (c.old_file)), "OLD\n");
      EXPECT_EQ (temporaries (c.old_file), "");
    }
}

// What a row leaves in the file it writes.
enum class left_text
{
  old_text, // the text the file held before, "OLD\n"
  new_text, // the text the same run writes where it can
  no_file,
  any_text, // the write failed and was reported: not checked
};

// A file the user may write, in a directory where the user may not create
// a temporary (d/, mode 0555, the program run as an unprivileged user), is
// written in place: the run succeeds and the file holds the new text.  A
// run that fails on its input keeps the old text; a write that fails is
// reported.  A file the user may not write, or no file, is refused as
// before.
TEST_F (UnwritableOutputsTest, WritableFileInADirectoryThatIsNot)
{
  ASSERT_NO_FATAL_FAILURE (fresh_work ());
  if (!can_run_unprivileged ())
    GTEST_SKIP () << "praxc cannot be run as an unprivileged user here";
  run_setup unprivileged;
  unprivileged.unprivileged = true;

  const std::vector<std::string> sarif = {"-E",
                                          "w.c",
                                          "-o",
                                          "/dev/null",
                                          "-dumpbase",
                                          "d/w.c",
                                          "-fdiagnostics-format=sarif-file"};
  const std::vector<std::string> json = {"-E",
                                         "w.c",
                                         "-o",
                                         "/dev/null",
                                         "-dumpbase",
                                         "d/w.c",
                                         "-fdiagnostics-format=json-file"};
  const struct
  {
    const char *output;
    std::vector<std::string> args;
    const char *file; // in d/: holds "OLD\n" with MODE before the run
    mode_t mode;      // 0: no file
    long file_size_limit;
    int status;
    const char *message; // what standard error must hold
    left_text left;
    // What the rules of "-MD out.d" leave in out.d, beside the test's
    // working directory, which held "OLD\n" (no_file: no rules asked).
    left_text rules;
  } cases[] = {
    {"-o file",
     {"-E", "w.c", "-o", "d/out.i"},
     "out.i",
     0666,
     -1,
     0,
     "warning: #warning hi",
     left_text::new_text,
     left_text::no_file},
    {"SARIF log", sarif, "w.c.sarif", 0666, -1, 0, "", left_text::new_text,
     left_text::no_file},
    {"JSON log", json, "w.c.tovra.json", 0666, -1, 0, "", left_text::new_text,
     left_text::no_file},
    {"-o file of a run with an error",
     {"-E", "bad.c", "-o", "d/out.i"},
     "out.i",
     0666,
     -1,
     1,
     "error: #error stop",
     left_text::old_text,
     left_text::no_file},
    {"-o file past the file-size limit",
     {"-E", "big.c", "-o", "d/out.i"},
     "out.i",
     0666,
     64 * 1024,
     1,
     "praxc: error: cannot write 'd/out.i': File too large\n",
     left_text::any_text,
     left_text::no_file},
    // The rules are kept only when the text, written over its file as the
    // run ends, got there.
    {"-o file and rules",
     {"-E", "w.c", "-MD", "out.d", "-o", "d/out.i"},
     "out.i",
     0666,
     -1,
     0,
     "warning: #warning hi",
     left_text::new_text,
     left_text::new_text},
    {"-o file past the file-size limit, and rules",
     {"-E", "big.c", "-MD", "out.d", "-o", "d/out.i"},
     "out.i",
     0666,
     64 * 1024,
     1,
     "praxc: error: cannot write 'd/out.i': File too large\n",
     left_text::any_text,
     left_text::old_text},
    {"-o file the user may not write",
     {"-E", "w.c", "-o", "d/out.i"},
     "out.i",
     0444,
     -1,
     1,
     "praxc: error: cannot open 'd/out.i' for writing: Permission denied\n",
     left_text::old_text,
     left_text::no_file},
    {"-o file absent",
     {"-E", "w.c", "-o", "d/out.i"},
     "out.i",
     0,
     -1,
     1,
     "praxc: error: cannot open 'd/out.i' for writing: Permission denied\n",
     left_text::no_file,
     left_text::no_file},
    {"SARIF log the user may not write", sarif, "w.c.sarif", 0444, -1, 1,
     "error: unable to open 'd/w.c.sarif' for writing: Permission denied\n",
     left_text::old_text, left_text::no_file},
    {"JSON log absent", json, "w.c.tovra.json", 0, -1, 1,
     "error: unable to open 'd/w.c.tovra.json' for writing: Permission "
     "denied\n",
     left_text::no_file, left_text::no_file},
  };
  const std::string d = in_work ("d");
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.output);
      ASSERT_NO_FATAL_FAILURE (fresh_work ());
      std::ofstream (in_work ("bad.c")) << "#error stop\nint x;\n";
      write_declarations ("big.c");
      std::string path = d + "/" + c.file;
      // The rules go beside the test's files, through a temporary there.
      const std::string rules = in_work ("out.d");
      if (c.rules != left_text::no_file)
        ASSERT_EQ (chmod (work.c_str (), 0777), 0);
      std::string new_text;
      if (c.left == left_text::new_text)
        {
          // The same run with d/ open to it.
          ASSERT_NO_FATAL_FAILURE (prepare_directory (c.file, c.mode, 0777));
          run_result usual = run ("praxc", c.args, unprivileged);
          ASSERT_EQ (usual.status, 0) << usual.err;
          new_text = read_whole_file (path);
          ASSERT_NE (new_text, "OLD\n");
        }
      ASSERT_NO_FATAL_FAILURE (prepare_directory (c.file, c.mode, 0555));
      if (c.rules != left_text::no_file)
        {
          std::ofstream (rules) << "OLD\n";
          ASSERT_EQ (chmod (rules.c_str (), 0666), 0);
        }
      run_setup setup = unprivileged;
      setup.file_size_limit = c.file_size_limit;
      setup.ignore_xfsz = c.file_size_limit >= 0;
      run_result r = run ("praxc", c.args, setup);
      EXPECT_EQ (r.signal, 0);
      EXPECT_EQ (r.status, c.status) << r.err;
      EXPECT_TRUE (contains (r.err, c.message)) << r.err;
      EXPECT_EQ (hidden_names (d), "");
      EXPECT_EQ (hidden_names (tmp), "");
      struct stat st;
      switch (c.left)
        {
        case left_text::old_text:
          EXPECT_EQ (read_whole_file (path), "OLD\n");
          break;
        case left_text::new_text:
          EXPECT_EQ (read_whole_file (path), new_text);
          // Written in place, the file keeps its mode.
          ASSERT_EQ (stat (path.c_str (), &st), 0);
          EXPECT_EQ (st.st_mode & 07777, c.mode);
          break;
        case left_text::no_file:
          EXPECT_NE (stat (path.c_str (), &st), 0);
          break;
        case left_text::any_text:
          break;
        }
      if (c.rules == left_text::old_text)
        EXPECT_EQ (read_whole_file (rules), "OLD\n");
      else if (c.rules == left_text::new_text)
        EXPECT_TRUE (contains (read_whole_file (rules), "w.c")) << rules;
      chmod (d.c_str (), 0755);
    }
}

// Names up to the longest the directory allows are written, through a
// temporary whose name is cut short to fit; a longer name is refused as
// before.  A log is named after its source, with ".sarif" or
// ".tovra.json" added.
TEST_F (UnwritableOutputsTest, NamesNearTheLengthLimit)
{
  ASSERT_NO_FATAL_FAILURE (fresh_work ());
  long name_max = pathconf (work.c_str (), _PC_NAME_MAX);
  ASSERT_GT (name_max, 16);
  // A name of LENGTH bytes ending in SUFFIX.
  auto name = [] (long length, const std::string &suffix) {
    return std::string (length - suffix.size (), 'a') + suffix;
  };
  // With the usual limit of 255 bytes: -o names of every length from 245
  // (whose temporary's name, 8 bytes longer, still fits) to 256 (too
  // long); logs of 249 and 254 bytes after a source of 243, and of 256
  // after one of 245.
  const std::string source = name (name_max - 12, ".c");
  const std::string longer_source = name (name_max - 10, ".c");
  struct name_case
  {
    std::string output;
    std::string input;
    std::vector<std::string> args;
    std::string file;
    int status;
    std::string message;
    const char *holds; // what the file then holds: the text or the warning
  };
  std::vector<name_case> cases;
  for (long length = name_max - 10; length <= name_max + 1; length++)
    {
      std::string file = name (length, ".i");
      bool fits = length <= name_max;
      cases.push_back ({"-o file of " + std::to_string (length) + " bytes",
                        "w.c",
                        {"-E", "w.c", "-o", file},
                        file,
                        fits ? 0 : 1,
                        fits ? ""
                             : "praxc: error: cannot open '" + file
                                 + "' for writing: File name too long\n",
                        fits ? "int x;" : nullptr});
    }
  cases.push_back (
    {"SARIF log",
     source,
     {"-E", source, "-o", "/dev/null", "-fdiagnostics-format=sarif-file"},
     source + ".sarif",
     0,
     "",
     "#warning hi"});
  cases.push_back (
    {"JSON log",
     source,
     {"-E", source, "-o", "/dev/null", "-fdiagnostics-format=json-file"},
     source + ".tovra.json",
     0,
     "",
     "#warning hi"});
  cases.push_back (
    {"JSON log of a name too long",
     longer_source,
     {"-E", longer_source, "-o", "/dev/null", "-fdiagnostics-format=json-file"},
     longer_source + ".tovra.json",
     1,
     "error: unable to open '" + longer_source
       + ".tovra.json' for writing: File name too long\n",
     nullptr});
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.output);
      ASSERT_NO_FATAL_FAILURE (fresh_work ());
      std::ofstream (in_work (c.input)) << "#warning hi\nint x;\n";
      bool too_long = c.file.size () > size_t (name_max);
      if (!too_long)
        std::ofstream (in_work (c.file)) << "OLD\n";
      run_result r = run ("praxc", c.args, run_setup ());
      EXPECT_EQ (r.signal, 0);
      EXPECT_EQ (r.status, c.status) << r.err;
      EXPECT_TRUE (contains (r.err, c.message)) << r.err;
      EXPECT_EQ (hidden_names (work), "");
      if (!too_long)
        {
          std::string text = read_whole_file (in_work (c.file));
          EXPECT_NE (text, "OLD\n");
          EXPECT_TRUE (contains (text, c.holds)) << text;
        }
    }
}

// A run ended by a signal leaves no temporary beside its output, and the
// old file as it was.  praxc reads its input from a pipe that the test
// keeps open, so that it is still running, its temporary made, when the
// signal comes.  A signal praxc ignores (SIGXFSZ, which it ignores
// itself, or one ignored when it started) leaves it running, and the text
// is written.  SIGQUIT still dumps core, where core files go to the
// working directory.
TEST_F (UnwritableOutputsTest, KilledRunsLeaveNoTemporary)
{
  const struct
  {
    int signal;
    bool ignored; // ignored when praxc starts
  } cases[] = {
    {SIGHUP, false},   {SIGINT, false},  {SIGQUIT, false},   {SIGTERM, false},
    {SIGPIPE, false},  {SIGALRM, false}, {SIGUSR1, false},   {SIGUSR2, false},
    {SIGXCPU, false},  {SIGABRT, false}, {SIGVTALRM, false}, {SIGPROF, false},
    {SIGIO, false},    {SIGPWR, false},  {SIGSTKFLT, false}, {SIGRTMIN, false},
    {SIGRTMAX, false}, {SIGXFSZ, false}, {SIGUSR1, true},    {SIGINT, true},
  };
  // Core files are looked for only where the kernel writes them as files
  // in the working directory, and the hard limit lets them be written.
  std::string pattern = read_whole_file ("/proc/sys/kernel/core_pattern");
  struct rlimit core;
  const long core_limit = 1 << 20;
  bool cores_seen = !pattern.empty () && pattern[0] != '|'
                    && pattern.find ('/') == std::string::npos
                    && getrlimit (RLIMIT_CORE, &core) == 0
                    && core.rlim_max >= (rlim_t) core_limit;

  const std::string input = "int x;\n";
  ASSERT_NO_FATAL_FAILURE (fresh_work ());
  run_setup usual;
  usual.input_pipe = true;
  usual.input = input;
  const std::vector<std::string> args = {"-E", "-", "-o", "out.i"};
  run_result normal = run ("praxc", args, usual);
  ASSERT_EQ (normal.status, 0) << normal.err;
  const std::string new_text = read_whole_file (in_work ("out.i"));
  ASSERT_TRUE (contains (new_text, input)) << new_text;

  for (const auto &c : cases)
    {
      bool ends = !c.ignored && c.signal != SIGXFSZ;
      SCOPED_TRACE (std::string (strsignal (c.signal))
                    + (c.ignored ? " (ignored)" : ""));
      ASSERT_NO_FATAL_FAILURE (fresh_work ());
      std::ofstream (in_work ("out.i")) << "OLD\n";
      run_setup setup = usual;
      setup.signal_number = c.signal;
      setup.ignore_signal = c.ignored;
      // No core file but where one is looked for.
      setup.core_limit = c.signal == SIGQUIT && cores_seen ? core_limit : 0;
      started_run started = start ("praxc", args, setup);
      ASSERT_GT (started.pid, 0);
      // Until the temporary is there (or the run has ended).
      bool ended = false;
      while (hidden_names (work).find (".out.i.") == std::string::npos
             && !(ended = has_ended (started)))
        usleep (10000);
      EXPECT_FALSE (ended) << "praxc ended before the signal";
      kill (started.pid, c.signal);
      run_result r = finish (started);
      if (ends)
        {
          EXPECT_EQ (r.signal, c.signal) << r.status << " " << r.err;
          EXPECT_EQ (read_whole_file (in_work ("out.i")), "OLD\n");
          if (c.signal == SIGQUIT && cores_seen)
            EXPECT_TRUE (r.core_dumped);
        }
      else
        {
          EXPECT_EQ (r.signal, 0);
          EXPECT_EQ (r.status, 0) << r.err;
          EXPECT_EQ (read_whole_file (in_work ("out.i")), new_text);
        }
      EXPECT_EQ (hidden_names (work), "");
    }
}

// Whether one of the open files of the process PID is a file of DIRECTORY
// whose name starts with PREFIX and was removed.
bool
holds_removed_file (pid_t pid, const std::string &directory,
                    const std::string &prefix)
{
  std::string fds = "/proc/" + std::to_string (pid) + "/fd";
  DIR *d = opendir (fds.c_str ());
  if (!d)
    return false;
  bool found = false;
  const std::string start = directory + "/" + prefix, end = " (deleted)";
  while (dirent *e = readdir (d))
    {
      char target[4096];
      ssize_t n = readlink ((fds + "/" + e->d_name).c_str (), target,
                            sizeof target - 1);
      if (n <= 0)
        continue;
      std::string t (target, size_t (n));
      if (t.rfind (start, 0) == 0 && t.size () >= end.size ()
          && t.compare (t.size () - end.size (), end.size (), end) == 0)
        found = true;
    }
  closedir (d);
  return found;
}

// A text written in place (d/ of mode 0555, praxc run as an unprivileged
// user) is gathered in a file of the temporary directory that has no
// name, then copied over the file's old text as the run ends.  A signal
// that comes while the text is gathered (praxc reads its input from a
// pipe the test keeps open) ends the run with the old text kept.  One
// that comes as the file first changes, its old text cut off, waits until
// the new text is whole in the file, then ends the run (which may have
// ended by itself first, the copy being done).  Neither leaves anything in
// d/ or in the temporary directory.
TEST_F (UnwritableOutputsTest, SignalsWhileATextIsWrittenInPlace)
{
  ASSERT_NO_FATAL_FAILURE (fresh_work ());
  if (!can_run_unprivileged ())
    GTEST_SKIP () << "praxc cannot be run as an unprivileged user here";
  // About 16 MB of text, long enough to copy that the signal comes while
  // it is copied.
  write_large_source ("big.c", 6);
  const std::string path = in_work ("d/out.i");
  run_setup unprivileged;
  unprivileged.unprivileged = true;
  ASSERT_NO_FATAL_FAILURE (prepare_directory ("out.i", 0666, 0777));
  run_result usual
    = run ("praxc", {"-E", "big.c", "-o", "d/out.i"}, unprivileged);
  ASSERT_EQ (usual.status, 0) << usual.err;
  const std::string new_text = read_whole_file (path);
  ASSERT_GT (new_text.size (), 15000000u);

  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    for (bool gathering : {true, false})
      {
        SCOPED_TRACE (std::string (strsignal (sig))
                      + (gathering ? ", while the text is gathered"
                                   : ", as the file first changes"));
        ASSERT_NO_FATAL_FAILURE (prepare_directory ("out.i", 0666, 0555));
        run_setup setup = unprivileged;
        setup.signal_number = sig;
        setup.input_pipe = gathering;
        setup.input = "int x;\n";
        started_run started = start (
          "praxc", {"-E", gathering ? "-" : "big.c", "-o", "d/out.i"}, setup);
        ASSERT_GT (started.pid, 0);
        struct stat st;
        bool ended = false;
        // The text's file is looked for for a minute at most: it is
        // there within milliseconds, and a praxc that makes none would
        // wait for its input for ever.
        bool gathered = false;
        if (gathering)
          for (int tries = 0;
               !(gathered = holds_removed_file (started.pid, tmp, ".text."))
               && !(ended = has_ended (started)) && tries < 60000;
               tries++)
            usleep (1000);
        else
          while (stat (path.c_str (), &st) == 0 && st.st_size == 4
                 && !(ended = has_ended (started)))
            ;
        kill (started.pid, sig);
        run_result r = finish (started);
        if (gathering)
          {
            EXPECT_FALSE (ended) << "praxc ended before the signal";
            EXPECT_TRUE (gathered) << "no text gathered in " << tmp;
            EXPECT_EQ (r.signal, sig) << r.status << " " << r.err;
            EXPECT_EQ (read_whole_file (path), "OLD\n");
          }
        else
          {
            EXPECT_TRUE (r.signal == sig || (r.signal == 0 && r.status == 0))
              << r.signal << " " << r.status << " " << r.err;
            EXPECT_TRUE (read_whole_file (path) == new_text)
              << read_whole_file (path).size () << " bytes";
          }
        EXPECT_EQ (hidden_names (in_work ("d")), "");
        EXPECT_EQ (hidden_names (tmp), "");
      }
}

} // namespace
