// Process execution over posix_spawn, pipes and wait4 (see pex.h).
#include "utility/pex.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "utility/checked-alloc.h"
#include "utility/strings.h"
#include "utility/temp-file.h"

// Runs a chain of child programs, each stage reading the previous stage's output. A table of
// back-end operations does the system work; posix_pex_operations fills it with posix_spawn, pipe,
// open and wait4. Stages are joined by pipes under PEX_PIPE_STAGES and otherwise by temporary
// files, and a stage reading a file first waits for every child started so far. The pipeline
// records the next stage's input as either a descriptor or a file name, along with child pids,
// statuses and temporary names to remove. Callers may open an input stream or pipe before the
// first stage, run stages ending with PEX_FINAL_STAGE, then open the readers, collect statuses and
// call pex_destroy, which terminates and reaps any child not yet waited for.
extern char **environ;

// ----- POSIX back end -----------------------------------------------------

static int
posix_open_for_reading (pex_pipeline *, const char *name, int)
{
  // The binary flag is unused: POSIX open makes no text and binary distinction.
  return open (name, O_RDONLY);
}

static int
posix_open_for_writing (pex_pipeline *, const char *name, int, int append)
{
  // Appending keeps the existing contents; otherwise the file is truncated. The 0666 mode is
  // reduced by the process umask.
  return open (name, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0666);
}

static pid_t
posix_spawn_child (pex_pipeline *, int flags, const char *executable,
                   char *const *argv, char *const *env, int in, int out,
                   int err, int close_in_child, const char **message,
                   int *error_number)
{
  *error_number = 0;
  pid_t pid = -1;
  posix_spawnattr_t attr;
  int ret = posix_spawnattr_init (&attr);
  if (ret != 0)
    {
      *message = "posix_spawnattr_init";
      *error_number = ret;
      return -1;
    }
  posix_spawn_file_actions_t actions;
  ret = posix_spawn_file_actions_init (&actions);
  if (ret != 0)
    {
      posix_spawnattr_destroy (&attr);
      *message = "posix_spawn_file_actions_init";
      *error_number = ret;
      return -1;
    }

  bool failed = false;
  // Once any step has failed, later calls do nothing, so message and error_number keep the first
  // failure.
  auto dup_onto = [&] (int from, int to, bool close_after) {
    if (failed)
      return;
    int r = posix_spawn_file_actions_adddup2 (&actions, from, to);
    if (r != 0)
      {
        failed = true;
        *message = "posix_spawn_file_actions_adddup2";
        *error_number = r;
        return;
      }
    if (close_after)
      {
        r = posix_spawn_file_actions_addclose (&actions, from);
        if (r != 0)
          {
            failed = true;
            *message = "posix_spawn_file_actions_addclose";
            *error_number = r;
          }
      }
  };
  // Only descriptors that differ from the standard ones are moved and closed; a stage using the
  // driver's own standard streams adds no such actions.
  if (in != 0)
    dup_onto (in, 0, true);
  if (out != 1)
    dup_onto (out, 1, true);
  if (err != 2)
    dup_onto (err, 2, true);
  // close_in_child keeps the next stage's read end of the pipe out of this child.
  if (!failed && close_in_child >= 0)
    {
      int r = posix_spawn_file_actions_addclose (&actions, close_in_child);
      if (r != 0)
        {
          failed = true;
          *message = "posix_spawn_file_actions_addclose";
          *error_number = r;
        }
    }
  // This follows the err dup so that it overrides it: standard error becomes a copy of the child's
  // new standard output.
  if (flags & PEX_ERR_TO_OUT)
    dup_onto (1, 2, false);

  if (!failed)
    {
      // A null env passes the driver's own environment.
      char *const *child_env = env != nullptr ? env : environ;
      if (flags & PEX_PATH_SEARCH)
        {
          ret
            = posix_spawnp (&pid, executable, &actions, &attr, argv, child_env);
          if (ret != 0)
            {
              failed = true;
              *message = "posix_spawnp";
            }
        }
      else
        {
          ret
            = posix_spawn (&pid, executable, &actions, &attr, argv, child_env);
          if (ret != 0)
            {
              failed = true;
              *message = "posix_spawn";
            }
        }
      // posix_spawn and posix_spawnp return the error number rather than setting errno.
      if (failed)
        {
          *error_number = ret;
          pid = -1;
        }
    }
  posix_spawn_file_actions_destroy (&actions);
  posix_spawnattr_destroy (&attr);
  if (failed)
    return -1;

  // The parent closes its copies only after a successful spawn. On failure they stay open for
  // close_stage_descriptors, and the standard descriptors are never closed.
  const int mine[3]
    = {in != 0 ? in : -1, out != 1 ? out : -1, err != 2 ? err : -1};
  for (int fd : mine)
    if (fd >= 0 && close (fd) < 0)
      {
        *message = "close";
        *error_number = errno;
        return -1;
      }
  return pid;
}

static int
posix_close_descriptor (pex_pipeline *, int fd)
{
  return close (fd);
}

static int
posix_wait_for_child (pex_pipeline *, pid_t pid, int *status,
                      pex_child_time *time, int done, const char **message,
                      int *error_number)
{
  // A nonzero done sends SIGTERM before waiting; pex_destroy uses this for children nobody waited
  // for.
  if (done)
    kill (pid, SIGTERM);
  pid_t r;
  if (time != nullptr)
    {
      struct rusage usage;
      // A wait interrupted by a signal is retried, so EINTR never reaches the caller.
      do
        r = wait4 (pid, status, 0, &usage);
      while (r < 0 && errno == EINTR);
      if (r >= 0)
        {
          time->user_seconds = usage.ru_utime.tv_sec;
          time->user_microseconds = usage.ru_utime.tv_usec;
          time->system_seconds = usage.ru_stime.tv_sec;
          time->system_microseconds = usage.ru_stime.tv_usec;
        }
    }
  else
    {
      do
        r = waitpid (pid, status, 0);
      while (r < 0 && errno == EINTR);
    }
  if (r < 0)
    {
      *message = "wait";
      *error_number = errno;
      return -1;
    }
  return 0;
}

static int
posix_make_pipe (pex_pipeline *, int *fds, int)
{
  return pipe (fds);
}

static FILE *
posix_stream_for_reading (pex_pipeline *, int fd, int)
{
  return fdopen (fd, "r");
}

static FILE *
posix_stream_for_writing (pex_pipeline *, int fd, int)
{
  // Close-on-exec keeps later children from inheriting the write end of the input pipe. Otherwise
  // a child holding it would keep the first stage from ever seeing end of input.
  if (fcntl (fd, F_SETFD, FD_CLOEXEC) < 0)
    return nullptr;
  return fdopen (fd, "w");
}

static void
posix_release_backend (pex_pipeline *)
{
}

// Aggregate initialization: the entries must follow the member order of pex_operations.
const pex_operations posix_pex_operations
  = {posix_open_for_reading,   posix_open_for_writing,   posix_spawn_child,
     posix_close_descriptor,   posix_wait_for_child,     posix_make_pipe,
     posix_stream_for_reading, posix_stream_for_writing, posix_release_backend};

// ----- The pipeline -------------------------------------------------------

pex_pipeline *
pex_create_with_operations (int flags, const char *program_name,
                            const char *temp_base, const pex_operations *ops)
{
  // calloc zeroes everything not set below: counts, arrays, names, streams and the owned flag.
  pex_pipeline *p
    = static_cast<pex_pipeline *> (calloc_or_die (1, sizeof (pex_pipeline)));
  p->flags = flags;
  p->program_name = program_name;
  p->temp_base = temp_base;
  // Descriptor 0 makes the first stage read the driver's standard input; -1 later marks a pipeline
  // whose final stage has run.
  p->next_input = 0;
  p->stderr_pipe = -1;
  p->ops = ops;
  return p;
}

pex_pipeline *
pex_create (int flags, const char *program_name, const char *temp_base)
{
  return pex_create_with_operations (flags, program_name, temp_base,
                                     &posix_pex_operations);
}

static void
add_temp_name (pex_pipeline *p, char *name)
{
  p->temp_names = static_cast<char **> (
    realloc_or_die (p->temp_names, (p->temp_count + 1) * sizeof (char *)));
  p->temp_names[p->temp_count++] = name;
}

// There are three cases. A null name gives a fresh temporary file, with temp_base "cc" becoming
// the pattern "ccXXXXXX". PEX_OUTNAME_SUFFIX gives temp_base followed by name, to be opened
// exclusively. Any other name is returned as given, with made 0 so the caller must not free it.
char *
pex_stage_output_name (pex_pipeline *p, int flags, const char *name, int *made,
                       int *exclusive)
{
  *made = 1;
  *exclusive = 0;
  if (name == nullptr)
    {
      if (p->temp_base == nullptr)
        return create_temp_file (nullptr);
      // mkstemps rewrites its argument: always give it our own copy.
      size_t len = strlen (p->temp_base);
      char *pattern = len >= 6 && strcmp (p->temp_base + len - 6, "XXXXXX") == 0
                        ? strdup_or_die (p->temp_base)
                        : concat_strings (p->temp_base, "XXXXXX", nullptr);
      int fd = mkstemps (pattern, 0);
      if (fd < 0)
        {
          free (pattern);
          return nullptr;
        }
      // Only the name is kept; the file is created empty and reopened by whoever uses the name.
      close (fd);
      return pattern;
    }
  if (flags & PEX_OUTNAME_SUFFIX)
    {
      if (p->temp_base == nullptr)
        return create_temp_file (name);
      // A predictable name in a shared directory: it must be a new file.
      *exclusive = 1;
      return concat_strings (p->temp_base, name, nullptr);
    }
  *made = 0;
  return const_cast<char *> (name);
}

static int
open_exclusive (const char *name)
{
  return open (name, O_WRONLY | O_CREAT | O_EXCL, 0666);
}

static int
wait_all (pex_pipeline *p, int done, const char **message, int *error_number)
{
  // When every child has been waited for and the status array exists, nothing is done.
  if (p->children_waited >= p->child_count && p->statuses != nullptr)
    return 1;
  // Sizing to at least one keeps statuses non-null even with no children, since children_pending
  // treats null as never waited.
  p->statuses = static_cast<int *> (realloc_or_die (
    p->statuses, (p->child_count ? p->child_count : 1) * sizeof (int)));
  if (p->flags & PEX_TIME_CHILDREN)
    p->times = static_cast<pex_child_time *> (
      realloc_or_die (p->times, (p->child_count ? p->child_count : 1)
                                  * sizeof (pex_child_time)));
  bool timed = (p->flags & PEX_TIME_CHILDREN) != 0;
  int ok = 1;
  // Starting at children_waited skips children reaped by an earlier call. A failure for one child
  // does not stop the others from being waited for, but makes the result 0.
  for (int i = p->children_waited; i < p->child_count; ++i)
    {
      pex_child_time *slot = timed ? &p->times[i] : nullptr;
      if (slot)
        memset (slot, 0, sizeof *slot);
      p->statuses[i] = 0;
      if (p->ops->wait_for_child (p, p->children[i], &p->statuses[i], slot,
                                  done, message, error_number)
          < 0)
        ok = 0;
    }
  // Every child counts as waited, even one whose wait failed, so it is not waited for twice.
  p->children_waited = p->child_count;
  return ok;
}

// The descriptors of one stage being started, and whether its input is the
// pipe the pipeline still records as its next input.
struct stage_descriptors
{
  int in = -1;
  int out = -1;
  int error = -1;
  bool in_from_pipeline = false;
};

// The stage's input: the previous stage's output file (after every child so
// far has ended) or the pipeline's next input descriptor.
static const char *
open_stage_input (pex_pipeline *p, int flags, stage_descriptors *d, int *err)
{
  // A file-joined stage reads its input only after all earlier children have ended, so the writer
  // has finished the file.
  if (p->next_input_name != nullptr)
    {
      const char *message = nullptr;
      if (!wait_all (p, 0, &message, err))
        return message;
      d->in = p->ops->open_for_reading (p, p->next_input_name,
                                        flags & PEX_INPUT_BINARY);
      if (d->in < 0)
        {
          *err = errno;
          return "open temporary file";
        }
      // The name is freed here only when temp_names does not hold that same pointer; otherwise
      // pex_destroy frees it after removing the file.
      if (p->next_input_name_owned)
        free (p->next_input_name);
      p->next_input_name = nullptr;
      p->next_input_name_owned = 0;
      return nullptr;
    }
  d->in = p->next_input;
  if (d->in < 0)
    {
      *err = 0;
      return "pipeline already complete";
    }
  // Marks d->in as the pipeline's own descriptor, so a failed stage also clears next_input after
  // closing it.
  d->in_from_pipeline = true;
  return nullptr;
}

// The stage's output: standard output or the named file for the final
// stage, else a temporary file the next stage reads or a pipe to it.
static const char *
open_stage_output (pex_pipeline *p, int flags, const char *output_name,
                   stage_descriptors *d, int *err)
{
  char *out_name = nullptr;
  bool out_name_made = false, out_exclusive = false;
  // The final stage writes to standard output, to temp_base followed by the name, or to the name
  // as given. Setting next_input to -1 makes any later stage fail with "pipeline already
  // complete".
  if (flags & PEX_FINAL_STAGE)
    {
      if (output_name == nullptr)
        {
          d->out = 1;
        }
      else if (flags & PEX_OUTNAME_SUFFIX)
        {
          out_name = concat_strings (p->temp_base ? p->temp_base : "",
                                     output_name, nullptr);
          out_name_made = true;
        }
      else
        {
          out_name = const_cast<char *> (output_name);
        }
      p->next_input = -1;
      d->in_from_pipeline = false; // `in` is no longer recorded in the pipeline
    }
  else if (!(p->flags & PEX_PIPE_STAGES))
    {
      int made, exclusive;
      out_name
        = pex_stage_output_name (p, flags, output_name, &made, &exclusive);
      if (out_name == nullptr)
        {
          *err = 0;
          return "could not create temporary file";
        }
      out_exclusive = exclusive != 0;
      // A name not made here is copied, because every entry of temp_names is freed in pex_destroy.
      if (!(p->flags & PEX_KEEP_TEMPS))
        add_temp_name (p, made ? out_name : strdup_or_die (out_name));
      p->next_input_name = out_name;
      // Only a name made here under PEX_KEEP_TEMPS is owned by next_input_name; otherwise
      // temp_names frees it or the caller owns it.
      p->next_input_name_owned = made && (p->flags & PEX_KEEP_TEMPS);
    }
  else
    {
      int fds[2];
      if (p->ops->make_pipe (p, fds, flags & PEX_OUTPUT_BINARY) < 0)
        {
          *err = errno;
          return "pipe";
        }
      d->out = fds[1];
      // The read end becomes the next stage's input and is also passed as close_in_child when this
      // stage is spawned.
      p->next_input = fds[0];
      d->in_from_pipeline = false;
    }

  if (d->out < 0)
    {
      // d->out is still -1 only when a name was chosen. Exclusive opening fails if the file
      // already exists.
      d->out
        = out_exclusive
            ? open_exclusive (out_name)
            : p->ops->open_for_writing (p, out_name, flags & PEX_OUTPUT_BINARY,
                                        flags & PEX_OUTPUT_APPEND);
      // errno is saved before free, which may change it.
      int saved = errno;
      if (out_name_made)
        free (out_name);
      if (d->out < 0)
        {
          *err = saved;
          return "open temporary output file";
        }
    }
  return nullptr;
}

// The stage's standard error: the named file, a pipe the caller reads, or
// the driver's own standard error.
static const char *
open_stage_error (pex_pipeline *p, int flags, const char *error_name,
                  stage_descriptors *d, int *err)
{
  if (error_name != nullptr)
    {
      if (flags & PEX_STDERR_TO_PIPE)
        {
          *err = 0;
          return "both ERRNAME and PEX_STDERR_TO_PIPE specified.";
        }
      if (p->stderr_pipe >= 0)
        {
          *err = 0;
          return "PEX_STDERR_TO_PIPE used in the middle of pipeline";
        }
      d->error = p->ops->open_for_writing (
        p, error_name, flags & PEX_ERROR_BINARY, flags & PEX_ERROR_APPEND);
      if (d->error < 0)
        {
          *err = errno;
          return "open error file";
        }
      return nullptr;
    }
  // After one stage has piped its standard error, every later stage fails, so PEX_STDERR_TO_PIPE
  // works only on the last stage run.
  if (p->stderr_pipe >= 0)
    {
      *err = 0;
      return "PEX_STDERR_TO_PIPE used in the middle of pipeline";
    }
  if (flags & PEX_STDERR_TO_PIPE)
    {
      int fds[2];
      if (p->ops->make_pipe (p, fds, flags & PEX_ERROR_BINARY) < 0)
        {
          *err = errno;
          return "pipe";
        }
      d->error = fds[1];
      p->stderr_pipe = fds[0];
    }
  else
    {
      // Descriptor 2 is the driver's own standard error, which needs no action in the child.
      d->error = 2;
    }
  return nullptr;
}

// Closes what a failed stage opened; never a negative descriptor, never the
// standard ones.
static void
close_stage_descriptors (pex_pipeline *p, const stage_descriptors &d)
{
  // The test d.in > 0 skips both -1 and the driver's standard input.
  if (d.in > 0)
    {
      p->ops->close_descriptor (p, d.in);
      if (d.in_from_pipeline && p->next_input == d.in)
        p->next_input = -1;
    }
  if (d.out >= 0 && d.out != 1)
    p->ops->close_descriptor (p, d.out);
  if (d.error >= 0 && d.error != 2)
    p->ops->close_descriptor (p, d.error);
}

const char *
pex_run_stage_with_environment (pex_pipeline *p, int flags,
                                const char *executable, char *const *argv,
                                char *const *env, const char *output_name,
                                const char *error_name, int *err)
{
  *err = 0;
  // A stream from pex_open_input_stream is closed before the first stage, so its data reaches the
  // file that stage reads.
  if (p->input_stream != nullptr)
    {
      FILE *stream = p->input_stream;
      p->input_stream = nullptr;
      if (fclose (stream) == EOF)
        {
          *err = errno;
          return "closing pipeline input file";
        }
    }

  stage_descriptors d;
  const char *message = open_stage_input (p, flags, &d, err);
  if (message != nullptr)
    return message;
  message = open_stage_output (p, flags, output_name, &d, err);
  if (message == nullptr)
    message = open_stage_error (p, flags, error_name, &d, err);
  if (message == nullptr)
    {
      // In pipe mode, next_input is the read end open_stage_output has just made, or -1 after the
      // final stage.
      int close_in_child = (p->flags & PEX_PIPE_STAGES) ? p->next_input : -1;
      pid_t pid
        = p->ops->spawn_child (p, flags, executable, argv, env, d.in, d.out,
                               d.error, close_in_child, &message, err);
      if (pid >= 0)
        {
          // The pid is recorded so that wait_all collects its status in stage order.
          p->children = static_cast<pid_t *> (realloc_or_die (
            p->children, (p->child_count + 1) * sizeof (pid_t)));
          p->children[p->child_count++] = pid;
          return nullptr;
        }
    }
  // Reached when output, error or spawn fails: everything this stage opened is closed.
  close_stage_descriptors (p, d);
  return message;
}

const char *
pex_run_stage (pex_pipeline *p, int flags, const char *executable,
               char *const *argv, const char *output_name,
               const char *error_name, int *err)
{
  return pex_run_stage_with_environment (p, flags, executable, argv, nullptr,
                                         output_name, error_name, err);
}

// Children started after an earlier wait (a file-joined stage waits for
// the stages before it) are waited for here too.
static bool
children_pending (const pex_pipeline *p)
{
  return p->statuses == nullptr || p->children_waited < p->child_count;
}

int
pex_get_status (pex_pipeline *p, int n, int *statuses)
{
  if (children_pending (p))
    {
      const char *message;
      int error_number;
      if (!wait_all (p, 0, &message, &error_number))
        return 0;
    }
  if (n > p->child_count)
    {
      // With 3 children and n 5, statuses[3] and statuses[4] become 0 and three statuses are
      // copied.
      for (int i = p->child_count; i < n; ++i)
        statuses[i] = 0;
      n = p->child_count;
    }
  if (n > 0)
    memcpy (statuses, p->statuses, n * sizeof (int));
  return 1;
}

int
pex_get_child_times (pex_pipeline *p, int n, pex_child_time *times)
{
  if (children_pending (p))
    {
      const char *message;
      int error_number;
      if (!wait_all (p, 0, &message, &error_number))
        return 0;
    }
  // Times exist only when the pipeline was created with PEX_TIME_CHILDREN.
  if (p->times == nullptr)
    return 0;
  if (n > p->child_count)
    {
      memset (times + p->child_count, 0,
              (n - p->child_count) * sizeof (pex_child_time));
      n = p->child_count;
    }
  if (n > 0)
    memcpy (times, p->times, n * sizeof (pex_child_time));
  return 1;
}

void
pex_destroy (pex_pipeline *p)
{
  // The tests > 0 keep descriptor 0, the driver's standard input, open.
  if (p->next_input > 0)
    p->ops->close_descriptor (p, p->next_input);
  if (p->stderr_pipe > 0)
    p->ops->close_descriptor (p, p->stderr_pipe);
  if (p->output_reader != nullptr)
    fclose (p->output_reader);
  if (p->error_reader != nullptr)
    fclose (p->error_reader);
  if (p->children_waited < p->child_count)
    {
      // Children nobody asked about are stopped and reaped.
      const char *message;
      int error_number;
      // Clearing the flag keeps the final wait from collecting times nobody will read.
      p->flags &= ~PEX_TIME_CHILDREN;
      wait_all (p, 1, &message, &error_number);
    }
  if (p->next_input_name_owned)
    free (p->next_input_name);
  free (p->children);
  free (p->statuses);
  free (p->times);
  for (int i = 0; i < p->temp_count; ++i)
    {
      remove (p->temp_names[i]);
      free (p->temp_names[i]);
    }
  free (p->temp_names);
  p->ops->release_backend (p);
  free (p);
}

FILE *
pex_open_input_stream (pex_pipeline *p, int flags, const char *name)
{
  // Allowed only before any stage runs and before any other input has been set.
  if (p->child_count > 0 || p->next_input > 0 || p->next_input_name != nullptr)
    {
      errno = EINVAL;
      return nullptr;
    }
  int made, exclusive;
  char *file_name = pex_stage_output_name (p, flags, name, &made, &exclusive);
  if (file_name == nullptr)
    return nullptr;
  FILE *f;
  if (exclusive)
    {
      int fd = open_exclusive (file_name);
      f = fd >= 0 ? fdopen (fd, (flags & PEX_OUTPUT_BINARY) ? "wb" : "w")
                  : nullptr;
      // If fdopen fails, the descriptor is closed here, since no stream owns it.
      if (fd >= 0 && f == nullptr)
        close (fd);
    }
  else
    {
      f = fopen (file_name, (flags & PEX_OUTPUT_BINARY) ? "wb" : "w");
    }
  if (f == nullptr)
    {
      int saved = errno;
      if (made)
        free (file_name);
      errno = saved;
      return nullptr;
    }
  // A file made here is ours to remove, like those between stages.
  if (made && !(p->flags & PEX_KEEP_TEMPS))
    add_temp_name (p, strdup_or_die (file_name));
  p->input_stream = f;
  // The first stage reads this file through the file-name branch of open_stage_input.
  p->next_input_name = file_name;
  p->next_input_name_owned = made;
  return f;
}

FILE *
pex_open_input_pipe (pex_pipeline *p, int binary)
{
  // Allowed only for piped pipelines, before any stage and before any other input has been set.
  if (p->child_count > 0 || !(p->flags & PEX_PIPE_STAGES) || p->next_input > 0
      || p->next_input_name != nullptr)
    {
      errno = EINVAL;
      return nullptr;
    }
  int fds[2];
  if (p->ops->make_pipe (p, fds, binary) < 0)
    return nullptr;
  FILE *f = p->ops->stream_for_writing (p, fds[1], binary);
  if (f == nullptr)
    {
      int saved = errno;
      p->ops->close_descriptor (p, fds[0]);
      p->ops->close_descriptor (p, fds[1]);
      errno = saved;
      return nullptr;
    }
  // The read end becomes the first stage's input; the caller writes through the returned stream.
  p->next_input = fds[0];
  return f;
}

FILE *
pex_open_output_reader (pex_pipeline *p, int binary)
{
  if (p->next_input_name != nullptr)
    {
      const char *message;
      int error_number;
      // When the last stage wrote to a file, every child must end before the file is opened for
      // reading.
      if (!wait_all (p, 0, &message, &error_number))
        {
          errno = error_number;
          return nullptr;
        }
      p->output_reader = fopen (p->next_input_name, binary ? "rb" : "r");
      if (p->next_input_name_owned)
        free (p->next_input_name);
      p->next_input_name = nullptr;
      p->next_input_name_owned = 0;
      return p->output_reader;
    }
  if (p->next_input > 0)
    {
      p->output_reader = p->ops->stream_for_reading (p, p->next_input, binary);
      // The stream now owns the descriptor; clearing next_input keeps pex_destroy from closing it
      // a second time.
      p->next_input = -1;
      return p->output_reader;
    }
  return nullptr;
}

FILE *
pex_open_error_reader (pex_pipeline *p, int binary)
{
  if (p->stderr_pipe > 0)
    {
      p->error_reader = p->ops->stream_for_reading (p, p->stderr_pipe, binary);
      // The stream now owns the descriptor, and pex_destroy closes it through error_reader.
      p->stderr_pipe = -1;
      return p->error_reader;
    }
  return nullptr;
}
