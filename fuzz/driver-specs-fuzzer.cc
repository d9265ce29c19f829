// The spec language through pellar's whole main sequence, in the process:
// the input is a spec file (its blocks may replace specs, add compilers-table
// rows for the inputs and hold self specs) and two bytes that pick the rest
// of the command line.  Children are pretended: starting one only hands out
// a made-up process id, and waiting for it gives the exit status the second
// byte chose, so no program ever runs, whatever the spec names.
//
// No input may reach an internal error (exit status 4) or a sanitizer's
// report.  The driver's exits come back here through the link's
// --wrap=exit; the driver is then put back to its start values for the
// next input.  An exit with status 4 aborts, with the driver's own output
// written to standard error first.
//
// A spec can name any file for the driver to write or remove (an output
// marked for deletion, a -save-temps name, a -time= report): while a run is
// on, writing and removing files outside the working directory the harness
// made fails as if not allowed.
//
// Byte 0: 0x01 -###, 0x02 -pipe, 0x04 -c, 0x08 -S, 0x10 -save-temps,
// 0x20 the options through an @ file, 0x40 -o out, 0x80 -v.
// Byte 1: bits 0-2 the inputs, bits 3-4 the children's status (exit 0,
// exit 1, killed by SIGPIPE, killed by SIGTERM), 0x20 -fcompare-debug,
// 0x40 -mcpu=native, 0x80 -x c before the inputs.
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tovra/tovra.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define REPORTS_TO_FD(fd) __sanitizer_set_report_fd ((void *) (intptr_t) (fd))
// The driver keeps its state for the whole process, and a run that ends
// through its exit leaves the frames it was in without their frees: the
// leak check at the end of the process reports that memory (a real run
// gives it back by ending), which libFuzzer then takes for a crash of an
// empty input.  The check is off unless ASAN_OPTIONS turns it on.
extern "C" const char *
__asan_default_options ()
{
  return "detect_leaks=0";
}
#endif
#endif
#ifndef REPORTS_TO_FD
#define REPORTS_TO_FD(fd) (void) (fd)
#endif

extern "C"
{
  [[noreturn]] void __real_exit (int status);
  int __real_open (const char *path, int flags, ...);
  FILE *__real_fopen (const char *path, const char *mode);
  int __real_unlink (const char *path);
  int __real_remove (const char *path);
  int __real_posix_spawn (pid_t *pid, const char *path,
                          const posix_spawn_file_actions_t *actions,
                          const posix_spawnattr_t *attributes,
                          char *const argv[], char *const envp[]);
  int __real_posix_spawnp (pid_t *pid, const char *file,
                           const posix_spawn_file_actions_t *actions,
                           const posix_spawnattr_t *attributes,
                           char *const argv[], char *const envp[]);
  int __real_atexit (void (*function) ());
  pid_t __real_wait4 (pid_t pid, int *status, int options,
                      struct rusage *usage);
  pid_t __real_waitpid (pid_t pid, int *status, int options);
}

namespace
{

// Made-up process ids lie above every real one (Linux's limit is 2^22).
const pid_t first_pretend_pid = 0x40000000;
pid_t next_pretend_pid = first_pretend_pid;
int pretend_status;

bool in_run;
// From the start of a run to the end of its clean-up: file writes and
// removals are kept inside the scratch directory.
bool sandboxed;
jmp_buf run_end;

std::string scratch;

void
write_scratch_file (const std::string &name, const std::string &text)
{
  FILE *f = fopen ((scratch + "/" + name).c_str (), "wb");
  if (!f)
    abort ();
  fwrite (text.data (), 1, text.size (), f);
  fclose (f);
}

// A directory with the files a run reads: the plug-in the link looks for,
// the inputs, a CPU description file.  Each run works in it.
void
make_scratch ()
{
  if (!scratch.empty ())
    return;
  char templ[] = "/tmp/driver-specs-fuzz-XXXXXX";
  if (!mkdtemp (templ))
    abort ();
  scratch = templ;
  mkdir ((scratch + "/tmp").c_str (), 0700);
  write_scratch_file ("libwpohook.so", "");
  for (const char *name : {"t.zz", "x.c", "y.c", "a.o", "m.f90"})
    write_scratch_file (name, "");
  write_scratch_file ("cpuinfo", "CPU implementer\t: 0x41\nCPU variant\t: 0x0\n"
                                 "CPU part\t: 0xd08\nFeatures\t: fp asimd "
                                 "crc32\n");
  setenv ("TMPDIR", (scratch + "/tmp").c_str (), 1);
  setenv ("TOVRA_CPUINFO", (scratch + "/cpuinfo").c_str (), 1);
  setenv ("PATH", scratch.c_str (), 1);
  setenv ("LC_ALL", "C", 1);
  for (const char *v :
       {"BINDERIX_AS_OPTIONS", "TOVRA_EXEC_PREFIX", "COMPILER_PATH",
        "LIBRARY_PATH", "LPATH", "TOVRA_COMPARE_DEBUG", "TOVRA_COLORS",
        "MAKEFLAGS", "SOURCE_DATE_EPOCH"})
    unsetenv (v);
}

// Whether PATH names something inside the scratch directory (the working
// directory of every run), without a ".." on the way.
bool
inside_scratch (const char *path)
{
  std::string p = path;
  if (p.empty ())
    return false;
  if (p[0] == '/')
    {
      if (p.compare (0, scratch.size () + 1, scratch + "/") != 0)
        return false;
      p = p.substr (scratch.size () + 1);
    }
  p = "/" + p + "/";
  return p.find ("/../") == std::string::npos;
}

// True, with errno set, when a run may not write or remove PATH.
bool
refused (const char *path)
{
  if (!sandboxed || inside_scratch (path))
    return false;
  errno = EACCES;
  return true;
}

// The driver's output of the run, kept in a file and shown only when the
// run ends in an internal error.
int saved_stdout = -1, saved_stderr = -1;

void
capture_output ()
{
  fflush (stdout);
  fflush (stderr);
  saved_stdout = dup (1);
  saved_stderr = dup (2);
  int fd
    = open ((scratch + "/output").c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2 (fd, 1);
  dup2 (fd, 2);
  close (fd);
  REPORTS_TO_FD (saved_stderr);
}

void
restore_output (bool show)
{
  fflush (stdout);
  fflush (stderr);
  dup2 (saved_stdout, 1);
  dup2 (saved_stderr, 2);
  close (saved_stdout);
  close (saved_stderr);
  REPORTS_TO_FD (2);
  if (!show)
    return;
  if (FILE *f = fopen ((scratch + "/output").c_str (), "rb"))
    {
      char buffer[4096];
      size_t n;
      while ((n = fread (buffer, 1, sizeof buffer, f)) > 0)
        fwrite (buffer, 1, n, stderr);
      fclose (f);
    }
}

} // namespace

// The options after the program name that bytes A and B pick, for a run
// in DIR, which holds the spec file "fuzz.specs" and the inputs (an @ file
// "args" is written there when A asks for one).  Also used by the replay
// test to run pellar itself.
std::vector<std::string>
spec_fuzz_command_line (uint8_t a, uint8_t b, const std::string &dir)
{
  std::vector<std::string> options = {"-B", dir + "/"};
  if (a & 0x01)
    options.push_back ("-###");
  if (a & 0x02)
    options.push_back ("-pipe");
  if (a & 0x04)
    options.push_back ("-c");
  if (a & 0x08)
    options.push_back ("-S");
  if (a & 0x10)
    options.push_back ("-save-temps");
  if (a & 0x40)
    options.insert (options.end (), {"-o", "out"});
  if (a & 0x80)
    options.push_back ("-v");
  if (b & 0x20)
    options.push_back ("-fcompare-debug");
  if (b & 0x40)
    options.push_back ("-mcpu=native");
  options.push_back ("-specs=fuzz.specs");
  if (b & 0x80)
    options.insert (options.end (), {"-x", "c"});
  static const char *const inputs[8][3] = {
    {"t.zz"},        {"x.c"},         {"t.zz", "x.c"}, {"x.c", "y.c"},
    {"a.o", "t.zz"}, {"t.zz", "-lm"}, {"m.f90"},       {"-", "t.zz"},
  };
  for (const char *input : inputs[b & 7])
    if (input)
      options.push_back (input);
  if (!(a & 0x20))
    return options;
  std::string text;
  for (const std::string &o : options)
    {
      for (char c : o)
        {
          if (c == ' ' || c == '\\' || c == '"' || c == '\'')
            text += '\\';
          text += c;
        }
      text += '\n';
    }
  FILE *f = fopen ((dir + "/args").c_str (), "wb");
  if (!f)
    abort ();
  fwrite (text.data (), 1, text.size (), f);
  fclose (f);
  return {"@args"};
}

extern "C"
{

  // The driver's exit: back to the input's run; status 4 is the finding.
  [[noreturn]] void
  __wrap_exit (int status)
  {
    if (!in_run)
      __real_exit (status);
    in_run = false;
    if (status == 4)
      {
        restore_output (true);
        fprintf (stderr, "the driver ended with an internal error\n");
        abort ();
      }
    longjmp (run_end, 1);
  }

  int
  __wrap_open (const char *path, int flags, ...)
  {
    int mode = 0;
    if (flags & O_CREAT)
      {
        va_list args;
        va_start (args, flags);
        mode = va_arg (args, int);
        va_end (args);
      }
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND))
        && refused (path))
      return -1;
    return __real_open (path, flags, mode);
  }

  FILE *
  __wrap_fopen (const char *path, const char *mode)
  {
    if (strpbrk (mode, "wa+") && refused (path))
      return nullptr;
    return __real_fopen (path, mode);
  }

  int
  __wrap_unlink (const char *path)
  {
    return refused (path) ? -1 : __real_unlink (path);
  }

  int
  __wrap_remove (const char *path)
  {
    return refused (path) ? -1 : __real_remove (path);
  }

  // The run's temporary files are removed after each input instead.
  int
  __wrap_atexit (void (*function) ())
  {
    if (in_run)
      return 0;
    return __real_atexit (function);
  }

  int
  __wrap_posix_spawn (pid_t *pid, const char *path,
                      const posix_spawn_file_actions_t *actions,
                      const posix_spawnattr_t *attributes, char *const argv[],
                      char *const envp[])
  {
    if (!in_run)
      return __real_posix_spawn (pid, path, actions, attributes, argv, envp);
    *pid = next_pretend_pid++;
    return 0;
  }

  int
  __wrap_posix_spawnp (pid_t *pid, const char *file,
                       const posix_spawn_file_actions_t *actions,
                       const posix_spawnattr_t *attributes, char *const argv[],
                       char *const envp[])
  {
    if (!in_run)
      return __real_posix_spawnp (pid, file, actions, attributes, argv, envp);
    *pid = next_pretend_pid++;
    return 0;
  }

  pid_t
  __wrap_wait4 (pid_t pid, int *status, int options, struct rusage *usage)
  {
    if (pid < first_pretend_pid)
      return __real_wait4 (pid, status, options, usage);
    if (status)
      *status = pretend_status;
    if (usage)
      memset (usage, 0, sizeof *usage);
    return pid;
  }

  pid_t
  __wrap_waitpid (pid_t pid, int *status, int options)
  {
    if (pid < first_pretend_pid)
      return __real_waitpid (pid, status, options);
    if (status)
      *status = pretend_status;
    return pid;
  }

  int
  LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
  {
    if (size < 2)
      return 0;
    make_scratch ();
    write_scratch_file ("fuzz.specs",
                        std::string ((const char *) data + 2, size - 2));
    static const int statuses[4] = {0, 1 << 8, SIGPIPE, SIGTERM};
    pretend_status = statuses[(data[1] >> 3) & 3];

    std::vector<std::string> words = {"pellar"};
    for (const std::string &w :
         spec_fuzz_command_line (data[0], data[1], scratch))
      words.push_back (w);
    std::vector<char *> argv;
    for (std::string &w : words)
      argv.push_back (&w[0]);
    argv.push_back (nullptr);

    static const int signals[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};
    struct sigaction old_actions[4];
    for (int i = 0; i < 4; i++)
      sigaction (signals[i], nullptr, &old_actions[i]);

    int caller_directory = open (".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (caller_directory < 0 || chdir (scratch.c_str ()) != 0)
      abort ();
    capture_output ();
    // The driver object lives outside the jump so that an exit through it
    // leaves nothing to unwind.
    static driver *d;
    sandboxed = true;
    in_run = true;
    if (setjmp (run_end) == 0)
      {
        d = new driver (true, false);
        d->main ((int) words.size (), argv.data ());
        in_run = false;
      }
    delete d;
    d = nullptr;
    restore_output (false);

    // What the run left: its temporary files, then the driver's state.
    delete_failure_list ();
    delete_temp_files_at_exit ();
    reset_driver_state ();
    reset_argument_state ();
    sandboxed = false;
    if (fchdir (caller_directory) != 0)
      abort ();
    close (caller_directory);
    for (int i = 0; i < 4; i++)
      sigaction (signals[i], &old_actions[i], nullptr);
    return 0;
  }

} // extern "C"
