// Process execution: pipelines joined by pipes or files, statuses, failures.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/foundation/child.h"
#include "utility/pex.h"

namespace
{

// An argv array over string literals.
struct args
{
  std::vector<std::string> words;
  std::vector<char *> pointers;
  // pointers holds addresses inside the strings of words, so args must not be copied or moved;
  // words is filled before any pointer is taken, so it never reallocates under them.
  args (std::initializer_list<std::string> list) : words (list)
  {
    for (auto &w : words)
      pointers.push_back (&w[0]);
    // argv arrays end with a null pointer.
    pointers.push_back (nullptr);
  }
  char *const *
  argv ()
  {
    return pointers.data ();
  }
};

// Same test as child_result::exited_with, for raw statuses taken from pex_get_status.
bool
exited_with (int status, int code)
{
  return WIFEXITED (status) && WEXITSTATUS (status) == code;
}

TEST (Pex, SingleStageStatus)
{
  pex_pipeline *p = pex_create (0, "test", nullptr);
  args a{"sh", "-c", "exit 3"};
  int err = -1;
  // pex_run_stage returns null on success and otherwise a message naming what failed, with the
  // error number in *err.
  EXPECT_EQ (pex_run_stage (p, PEX_FINAL_STAGE | PEX_PATH_SEARCH, "sh",
                            a.argv (), nullptr, nullptr, &err),
             nullptr);
  int status = -1;
  // pex_get_status waits for the children and returns 1 on success.
  ASSERT_EQ (pex_get_status (p, 1, &status), 1);
  EXPECT_TRUE (exited_with (status, 3));
  // Nothing more can run once the final stage started.
  args b{"true"};
  EXPECT_STREQ (pex_run_stage (p, PEX_FINAL_STAGE | PEX_PATH_SEARCH, "true",
                               b.argv (), nullptr, nullptr, &err),
                "pipeline already complete");
  // The refusal is not a system error, so err is set to 0.
  EXPECT_EQ (err, 0);
  // Entries beyond the children are zero.
  int statuses[3] = {-1, -1, -1};
  // Three slots are asked for with one child: slot 0 gets its status and the rest are expected
  // zeroed.
  EXPECT_EQ (pex_get_status (p, 3, statuses), 1);
  EXPECT_TRUE (exited_with (statuses[0], 3));
  EXPECT_EQ (statuses[1], 0);
  EXPECT_EQ (statuses[2], 0);
  pex_child_time times[1];
  EXPECT_EQ (pex_get_child_times (p, 1, times), 0);
  pex_destroy (p);
}

// A producer piped (or joined by a file) into cat writing a file.
TEST (Pex, TwoStagePipeline)
{
  // The same pipeline runs once joined by a file and once by a pipe, each with a fresh scratch
  // directory.
  for (int joined_by_pipe = 0; joined_by_pipe < 2; ++joined_by_pipe)
    {
      scratch_dir dir;
      std::string out = dir.file ("out.txt");
      std::string base = dir.file ("stage");
      pex_pipeline *p = pex_create ((joined_by_pipe ? PEX_PIPE_STAGES : 0)
                                      | PEX_TIME_CHILDREN,
                                    "test", base.c_str ());
      args producer{"sh", "-c", "echo hi; exit 5"};
      args consumer{"cat"};
      int err;
      // A stage that is not final keeps its output for the next stage's input.
      EXPECT_EQ (pex_run_stage (p, PEX_PATH_SEARCH, "sh", producer.argv (),
                                nullptr, nullptr, &err),
                 nullptr);
      EXPECT_EQ (pex_run_stage (p, PEX_PATH_SEARCH | PEX_FINAL_STAGE, "cat",
                                consumer.argv (), out.c_str (), nullptr, &err),
                 nullptr);
      int statuses[2];
      ASSERT_EQ (pex_get_status (p, 2, statuses), 1);
      EXPECT_TRUE (exited_with (statuses[0], 5));
      EXPECT_TRUE (exited_with (statuses[1], 0));
      pex_child_time times[2];
      EXPECT_EQ (pex_get_child_times (p, 2, times), 1);
      EXPECT_EQ (read_file (out), "hi\n");
      // The file between the stages is named from the base and removed at the
      // end.
      size_t intermediates = 0;
      for (const auto &name : dir.list ())
        if (name.rfind ("stage", 0) == 0 && name.size () == 11)
          ++intermediates;
      EXPECT_EQ (intermediates, joined_by_pipe ? 0u : 1u);
      pex_destroy (p);
      // After pex_destroy only the final output remains, so any intermediate file has been
      // removed.
      EXPECT_EQ (dir.list (), std::vector<std::string>{"out.txt"});
    }
}

TEST (Pex, KeepTempsLeavesTheIntermediateFile)
{
  scratch_dir dir;
  std::string base = dir.file ("kept");
  // With PEX_KEEP_TEMPS the intermediate file is expected to survive pex_destroy, holding the
  // producer's output.
  pex_pipeline *p = pex_create (PEX_KEEP_TEMPS, "test", base.c_str ());
  args producer{"sh", "-c", "echo kept"};
  args consumer{"cat"};
  int err;
  ASSERT_EQ (pex_run_stage (p, PEX_PATH_SEARCH, "sh", producer.argv (), nullptr,
                            nullptr, &err),
             nullptr);
  std::string out = dir.file ("out");
  ASSERT_EQ (pex_run_stage (p, PEX_PATH_SEARCH | PEX_FINAL_STAGE, "cat",
                            consumer.argv (), out.c_str (), nullptr, &err),
             nullptr);
  int status[2];
  pex_get_status (p, 2, status);
  pex_destroy (p);
  auto names = dir.list ();
  ASSERT_EQ (names.size (), 2u);
  bool found = false;
  for (const auto &name : names)
    if (name.rfind ("kept", 0) == 0)
      {
        found = true;
        EXPECT_EQ (read_file (dir.file (name)), "kept\n");
      }
  EXPECT_TRUE (found);
}

TEST (Pex, IntermediateWithoutBaseUsesTheTemporaryDirectory)
{
  pex_pipeline *p = pex_create (0, "test", nullptr);
  args producer{"sh", "-c", "echo x"};
  int err;
  ASSERT_EQ (pex_run_stage (p, PEX_PATH_SEARCH, "sh", producer.argv (), nullptr,
                            nullptr, &err),
             nullptr);
  // temp_count and temp_names record the intermediate files; with no base the name is chosen by
  // the pipeline, so the test reads it from there.
  ASSERT_EQ (p->temp_count, 1);
  std::string name = p->temp_names[0];
  int status;
  pex_get_status (p, 1, &status);
  // The intermediate file outlives the wait and goes only with pex_destroy.
  EXPECT_EQ (read_file (name), "x\n");
  pex_destroy (p);
  EXPECT_FALSE (file_exists (name));
}

TEST (Pex, MissingProgram)
{
  struct
  {
    int flags;
    const char *program;
    // The message names the spawn call used: posix_spawn for a direct path, posix_spawnp when the
    // PATH is searched.
    const char *message;
  } cases[] = {
    {0, "/nonexistent/dir/program", "posix_spawn"},
    {PEX_PATH_SEARCH, "no-such-program-tovra-test", "posix_spawnp"},
  };
  for (const auto &c : cases)
    {
      // Counting descriptors before and after checks that the failed stage leaves nothing open,
      // such as pipe ends.
      int before = count_open_descriptors ();
      pex_pipeline *p = pex_create (PEX_PIPE_STAGES, "test", nullptr);
      args a{c.program};
      int err = 0;
      EXPECT_STREQ (pex_run_stage (p, c.flags, c.program, a.argv (), nullptr,
                                   nullptr, &err),
                    c.message);
      EXPECT_EQ (err, ENOENT);
      EXPECT_EQ (p->child_count, 0);
      int status = -1;
      EXPECT_EQ (pex_get_status (p, 1, &status), 1);
      // With no child started the requested status slot is expected zeroed.
      EXPECT_EQ (status, 0);
      pex_destroy (p);
      EXPECT_EQ (count_open_descriptors (), before) << c.program;
    }
}

TEST (Pex, ErrorNameWithStderrPipeIsRefused)
{
  scratch_dir dir;
  int before = count_open_descriptors ();
  pex_pipeline *p = pex_create (PEX_PIPE_STAGES, "test", nullptr);
  args a{"true"};
  int err = -1;
  std::string errors = dir.file ("errors");
  // An error file and a standard-error pipe together are refused before anything starts: no child,
  // err 0, no descriptor left open.
  EXPECT_STREQ (pex_run_stage (p, PEX_PATH_SEARCH | PEX_STDERR_TO_PIPE, "true",
                               a.argv (), nullptr, errors.c_str (), &err),
                "both ERRNAME and PEX_STDERR_TO_PIPE specified.");
  EXPECT_EQ (err, 0);
  EXPECT_EQ (p->child_count, 0);
  pex_destroy (p);
  EXPECT_EQ (count_open_descriptors (), before);
}

TEST (Pex, StandardErrorDestinations)
{
  scratch_dir dir;
  std::string out = dir.file ("out"), errors = dir.file ("errors");
  args a{"sh", "-c", "echo to-out; echo to-err >&2"};
  int err;

  // An error file, appended to.
  dir.write ("errors", "before\n");
  pex_pipeline *p = pex_create (0, "test", nullptr);
  ASSERT_EQ (
    pex_run_stage (p, PEX_PATH_SEARCH | PEX_FINAL_STAGE | PEX_ERROR_APPEND,
                   "sh", a.argv (), out.c_str (), errors.c_str (), &err),
    nullptr);
  int status;
  pex_get_status (p, 1, &status);
  pex_destroy (p);
  EXPECT_EQ (read_file (out), "to-out\n");
  EXPECT_EQ (read_file (errors), "before\nto-err\n");

  // Standard error joined to the output, even over an error file.
  p = pex_create (0, "test", nullptr);
  ASSERT_EQ (
    pex_run_stage (p, PEX_PATH_SEARCH | PEX_FINAL_STAGE | PEX_ERR_TO_OUT, "sh",
                   a.argv (), out.c_str (), errors.c_str (), &err),
    nullptr);
  pex_get_status (p, 1, &status);
  pex_destroy (p);
  EXPECT_EQ (read_file (out), "to-out\nto-err\n");
  // PEX_ERR_TO_OUT sends standard error to the output even though an error file is named, and the
  // error file is expected empty afterwards.
  EXPECT_EQ (read_file (errors), "");

  // Standard error to a pipe read through the error reader.
  p = pex_create (PEX_PIPE_STAGES, "test", nullptr);
  ASSERT_EQ (
    pex_run_stage (p, PEX_PATH_SEARCH | PEX_FINAL_STAGE | PEX_STDERR_TO_PIPE,
                   "sh", a.argv (), out.c_str (), nullptr, &err),
    nullptr);
  // The error pipe is read before pex_get_status waits for the child.
  FILE *reader = pex_open_error_reader (p, 0);
  ASSERT_NE (reader, nullptr);
  char line[64] = "";
  EXPECT_NE (fgets (line, sizeof line, reader), nullptr);
  EXPECT_STREQ (line, "to-err\n");
  pex_get_status (p, 1, &status);
  pex_destroy (p);
}

TEST (Pex, InputPipeAndOutputReader)
{
  pex_pipeline *p = pex_create (PEX_PIPE_STAGES, "test", nullptr);
  // The input pipe is opened before the first stage so that the stage reads from it.
  FILE *input = pex_open_input_pipe (p, 0);
  ASSERT_NE (input, nullptr);
  args a{"tr", "a-z", "A-Z"};
  int err;
  // Not final: its output stays in the pipeline for the reader.
  ASSERT_EQ (
    pex_run_stage (p, PEX_PATH_SEARCH, "tr", a.argv (), nullptr, nullptr, &err),
    nullptr);
  fputs ("shout\n", input);
  // tr may hold its output until its input ends, so closing the input first keeps fgets from
  // waiting forever.
  fclose (input);
  FILE *output = pex_open_output_reader (p, 0);
  ASSERT_NE (output, nullptr);
  char line[64] = "";
  EXPECT_NE (fgets (line, sizeof line, output), nullptr);
  EXPECT_STREQ (line, "SHOUT\n");
  int status;
  EXPECT_EQ (pex_get_status (p, 1, &status), 1);
  EXPECT_TRUE (exited_with (status, 0));
  pex_destroy (p);
}

TEST (Pex, InputStreamThroughAFile)
{
  scratch_dir dir;
  std::string base = dir.file ("in");
  pex_pipeline *p = pex_create (0, "test", base.c_str ());
  FILE *input = pex_open_input_stream (p, 0, nullptr);
  ASSERT_NE (input, nullptr);
  fputs ("from file\n", input);
  args a{"cat"};
  std::string out = dir.file ("out");
  int err;
  ASSERT_EQ (pex_run_stage (p, PEX_PATH_SEARCH | PEX_FINAL_STAGE, "cat",
                            a.argv (), out.c_str (), nullptr, &err),
             nullptr);
  int status;
  pex_get_status (p, 1, &status);
  pex_destroy (p);
  EXPECT_EQ (read_file (out), "from file\n");
  EXPECT_EQ (dir.list (), std::vector<std::string>{"out"});
}

// The producer must not hold the read end of its own output pipe: the only
// descriptor of that pipe in the producer is its standard output.
TEST (Pex, ProducerDoesNotInheritItsOwnReadEnd)
{
  scratch_dir dir;
  pex_pipeline *p = pex_create (PEX_PIPE_STAGES, "test", nullptr);
  // First its standard output, then every descriptor it holds.
  args producer{
    "sh", "-c",
    "readlink /proc/$$/fd/1; for f in /proc/$$/fd/*; do readlink $f; done"};
  args consumer{"cat"};
  std::string out = dir.file ("fds");
  int err;
  ASSERT_EQ (pex_run_stage (p, PEX_PATH_SEARCH, "sh", producer.argv (), nullptr,
                            nullptr, &err),
             nullptr);
  ASSERT_EQ (pex_run_stage (p, PEX_PATH_SEARCH | PEX_FINAL_STAGE, "cat",
                            consumer.argv (), out.c_str (), nullptr, &err),
             nullptr);
  int statuses[2];
  pex_get_status (p, 2, statuses);
  pex_destroy (p);
  std::string text = read_file (out);
  size_t first_end = text.find ('\n');
  ASSERT_NE (first_end, std::string::npos);
  std::string own_pipe = text.substr (0, first_end + 1);
  ASSERT_EQ (own_pipe.rfind ("pipe:[", 0), 0u) << text;
  size_t count = 0;
  // Counting starts after the first line, and both ends of one pipe read as the same "pipe:[...]"
  // name, so an inherited read end would give a count of 2.
  for (size_t at = text.find (own_pipe, first_end + 1); at != std::string::npos;
       at = text.find (own_pipe, at + 1))
    ++count;
  EXPECT_EQ (count, 1u) << text;
}

TEST (Pex, DestroyTerminatesUnwaitedChildren)
{
  pex_pipeline *p = pex_create (0, "test", nullptr);
  args a{"sleep", "30"};
  int err;
  ASSERT_EQ (pex_run_stage (p, PEX_PATH_SEARCH | PEX_FINAL_STAGE, "sleep",
                            a.argv (), nullptr, nullptr, &err),
             nullptr);
  // The pid is saved first because p is freed by pex_destroy.
  pid_t pid = p->children[0];
  pex_destroy (p);
  errno = 0;
  // Signal 0 only probes for the process; kill still succeeds on an unreaped zombie, so ESRCH
  // shows the child was both ended and reaped.
  EXPECT_EQ (kill (pid, 0), -1);
  EXPECT_EQ (errno, ESRCH);
}

TEST (Pex, TemporaryBaseIsNeverWrittenTo)
{
  scratch_dir dir;
  // A base that already ends in six X characters: the generated name must
  // be made in a copy, never in the caller's string.
  const std::string base_text = dir.file ("baseXXXXXX");
  const std::string saved = base_text;
  pex_pipeline *p = pex_create (0, "test", base_text.c_str ());
  args producer{"sh", "-c", "echo y"};
  int err;
  ASSERT_EQ (pex_run_stage (p, PEX_PATH_SEARCH, "sh", producer.argv (), nullptr,
                            nullptr, &err),
             nullptr);
  EXPECT_EQ (base_text, saved);
  ASSERT_EQ (p->temp_count, 1);
  // The generated name has the same length as the base but differs from it, so the six X
  // characters were replaced in a copy.
  EXPECT_NE (std::string (p->temp_names[0]), saved);
  EXPECT_EQ (std::string (p->temp_names[0]).size (), saved.size ());
  int status;
  pex_get_status (p, 1, &status);
  pex_destroy (p);
  EXPECT_TRUE (dir.list ().empty ());
}

TEST (Pex, NamedSuffixFileMustBeNew)
{
  scratch_dir dir;
  std::string base = dir.file ("job");
  // A file of the predictable name exists already (perhaps planted): the
  // stage refuses to write through it.
  dir.write ("job.s", "planted");
  int before = count_open_descriptors ();
  pex_pipeline *p = pex_create (0, "test", base.c_str ());
  args producer{"sh", "-c", "echo y"};
  int err = 0;
  // With PEX_OUTNAME_SUFFIX the output name is the base plus ".s"; an existing file there is
  // expected to fail with EEXIST and leave no descriptor open.
  EXPECT_STREQ (pex_run_stage (p, PEX_PATH_SEARCH | PEX_OUTNAME_SUFFIX, "sh",
                               producer.argv (), ".s", nullptr, &err),
                "open temporary output file");
  EXPECT_EQ (err, EEXIST);
  pex_destroy (p);
  EXPECT_EQ (count_open_descriptors (), before);

  // Without the planted file the name is created and removed at the end.
  scratch_dir dir2;
  std::string base2 = dir2.file ("job");
  p = pex_create (0, "test", base2.c_str ());
  ASSERT_EQ (pex_run_stage (p, PEX_PATH_SEARCH | PEX_OUTNAME_SUFFIX, "sh",
                            producer.argv (), ".s", nullptr, &err),
             nullptr);
  int status;
  pex_get_status (p, 1, &status);
  EXPECT_EQ (read_file (base2 + ".s"), "y\n");
  pex_destroy (p);
  EXPECT_FALSE (file_exists (base2 + ".s"));
}

TEST (Pex, UnreadableIntermediateFails)
{
  scratch_dir dir;
  std::string base = dir.file ("gone"); // the pipeline keeps the pointer
  pex_pipeline *p = pex_create (0, "test", base.c_str ());
  args producer{"true"};
  int err;
  ASSERT_EQ (pex_run_stage (p, PEX_PATH_SEARCH, "true", producer.argv (),
                            nullptr, nullptr, &err),
             nullptr);
  // next_input_name is the intermediate file the next stage will open; removing it makes that open
  // fail with ENOENT.
  unlink (p->next_input_name);
  EXPECT_STREQ (pex_run_stage (p, PEX_PATH_SEARCH | PEX_FINAL_STAGE, "true",
                               producer.argv (), nullptr, nullptr, &err),
                "open temporary file");
  EXPECT_EQ (err, ENOENT);
  pex_destroy (p);
}

} // namespace
