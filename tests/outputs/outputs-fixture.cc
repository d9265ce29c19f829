// Running the programs of the build for the tests of unwritable outputs.
#include "tests/outputs/outputs-fixture.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/files.h"

// start copies this environment into the child's, after removing and overriding some variables.
extern char **environ;

namespace
{

// The children of the drivers in the stub directory: the compilers proper
// preprocess (-E) with the real praxc of the build; every other step
// creates the file of -o, after burning a little processor time under
// STUB_BURN (so that -time= has something to report), or ends as an
// internal error under STUB_ICE.
const char stub_script[] = R"(#!/bin/sh
name=${0##*/}
case " $* " in
  *" -E "*) case $name in praxc|praxcxx) exec "$TEST_BIN/$name" "$@" ;; esac ;;
esac
if [ -n "$STUB_ICE" ]; then echo "internal compiler error" >&2; exit 4; fi
if [ -n "$STUB_BURN" ]; then
  i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done
fi
prev=
for a in "$@"; do
  if [ "$prev" = -o ] && [ "$a" != - ]; then : > "$a"; fi
  prev=$a
done
exit 0
)";

// Opens what the stream END of the child needs before anything is moved:
// -1 for a closed stream, else the descriptor to put in its place.
int
open_stream_end (stream_end end, int pipe_fds[2])
{
  // captured hands back the pipe's write end, and the read end stays in pipe_fds[0] for
  // started_run. full opens /dev/full with O_CLOEXEC, so exec closes the original once it is
  // dup2'd. closed, or a pipe that could not be made, yields -1, and the child then closes that
  // stream.
  switch (end)
    {
    case stream_end::captured:
      return pipe (pipe_fds) == 0 ? pipe_fds[1] : -1;
    case stream_end::full:
      return open ("/dev/full", O_WRONLY | O_CLOEXEC);
    case stream_end::closed:
      break;
    }
  return -1;
}

} // namespace

void
UnwritableOutputsTest::SetUp ()
{
  // mkdtemp replaces the six X's in place. When it fails, the ASSERT returns before dir is set, so
  // TearDown removes nothing.
  char templ[] = "/tmp/unwritable-outputs-XXXXXX";
  ASSERT_NE (mkdtemp (templ), nullptr);
  dir = templ;
  // TOVRA_BIN_DIR, when set, chooses the programs to run in place of the build's bin directory.
  const char *b = getenv ("TOVRA_BIN_DIR");
  bin = b ? b : TOVRA_BINARY_DIR "/bin";
  stubs = dir + "/stubs";
  work = dir + "/work";
  tmp = dir + "/tmp";
  ASSERT_EQ (mkdir (stubs.c_str (), 0777), 0);
  ASSERT_EQ (mkdir (tmp.c_str (), 0777), 0);
  for (const char *name : {"praxc", "praxcxx", "praxftn", "as", "binderix2",
                           "ld", "objcopy", "wporelay", "ar"})
    {
      std::string p = stubs + "/" + name;
      std::ofstream (p) << stub_script;
      chmod (p.c_str (), 0755);
    }
  // An empty file: only its presence in the stub directory is given.
  std::ofstream (stubs + "/libwpohook.so").close ();
}

void
UnwritableOutputsTest::TearDown ()
{
  if (!dir.empty ())
    remove_tree (dir);
}

void
UnwritableOutputsTest::fresh_work ()
{
  // Both directories are emptied on each call, so a later hidden_names (tmp) sees only what the
  // current run left there.
  remove_tree (work);
  remove_tree (tmp);
  ASSERT_EQ (mkdir (work.c_str (), 0777), 0);
  ASSERT_EQ (mkdir (tmp.c_str (), 0777), 0);
  // Open to every user, as the system's temporary directory is.
  ASSERT_EQ (chmod (tmp.c_str (), 01777), 0);
  const std::pair<const char *, const char *> files[] = {
    {"x.c", "int x;\n"},
    {"w.c", "#warning hi\nint x;\n"},
    {"hx.c", "#include \"x.c\"\n"},
    {"rsp", "-Iinc -c x.c\n"},
    {"arargs", "x.o\n"},
  };
  for (const auto &f : files)
    std::ofstream (work + "/" + f.first) << f.second;
}

bool
UnwritableOutputsTest::can_run_unprivileged () const
{
  // The user must reach the working directory.
  if (chmod (dir.c_str (), 0755) != 0)
    return false;
  run_setup unprivileged;
  unprivileged.unprivileged = true;
  run_result probe = run ("praxc", {"--version"}, unprivileged);
  // Any other status records a failure but still returns false, skipping the calling test.
  EXPECT_TRUE (probe.status == 0 || probe.status == cannot_drop_privileges
               || probe.status == cannot_execute)
    << probe.err;
  return probe.status == 0;
}

void
UnwritableOutputsTest::prepare_directory (const char *file, mode_t mode,
                                          mode_t dir_mode)
{
  const std::string d = in_work ("d");
  // The directory is first reopened to 0755, so remove_tree can enter a d/ that an earlier case
  // left at 0555.
  chmod (d.c_str (), 0755);
  remove_tree (d);
  ASSERT_EQ (mkdir (d.c_str (), 0755), 0);
  if (mode)
    {
      std::string path = d + "/" + file;
      std::ofstream (path) << "OLD\n";
      ASSERT_EQ (chmod (path.c_str (), mode), 0);
    }
  // The mode comes last, so the old file can be made before d/ is closed to the user.
  ASSERT_EQ (chmod (d.c_str (), dir_mode), 0);
}

started_run
UnwritableOutputsTest::start (const std::string &name,
                              const std::vector<std::string> &args,
                              const run_setup &setup) const
{
  std::string program = bin + "/" + name;
  std::vector<std::string> words = {program};
  for (std::string a : args)
    {
      // Only the first "{stubs}" of an argument is replaced; 7 is the length of "{stubs}".
      size_t at = a.find ("{stubs}");
      if (at != std::string::npos)
        a.replace (at, 7, stubs);
      words.push_back (a);
    }
  // argv points into the buffers of words, which stay alive in the child until execve replaces it.
  std::vector<char *> argv;
  for (std::string &w : words)
    argv.push_back (&w[0]);
  argv.push_back (nullptr);

  // A map collapses duplicate names, so each later assignment wins; setup.env is applied last and
  // overrides everything before it.
  std::map<std::string, std::string> vars;
  for (char **e = environ; *e; e++)
    if (const char *eq = strchr (*e, '='))
      vars[std::string (*e, eq - *e)] = eq + 1;
  // These are dropped so the test's own environment cannot set them; STUB_BURN and STUB_ICE reach
  // a run only through setup.env.
  for (const char *v :
       {"COLUMNS", "TOVRA_EXEC_PREFIX", "COMPILER_PATH", "TOVRA_COMPARE_DEBUG",
        "TOVRA_COLORS", "STUB_BURN", "STUB_ICE"})
    vars.erase (v);
  // TMPDIR is the scratch tmp, where hidden_names looks for temporaries left behind; TEST_BIN lets
  // the stub script exec the real praxc.
  vars["TMPDIR"] = tmp;
  vars["LANG"] = vars["LC_ALL"] = "C";
  vars["PATH"] = "/usr/bin:/bin";
  vars["TEST_BIN"] = bin;
  // The drivers keep their tables until they exit, by design: a sanitizer
  // build still checks every access, but not what is left at exit.
  std::string asan = vars["ASAN_OPTIONS"];
  // The ':' separator is added only when options were already present, so "a=1" becomes
  // "a=1:detect_leaks=0".
  vars["ASAN_OPTIONS"] = asan + (asan.empty () ? "" : ":") + "detect_leaks=0";
  if (setup.core_limit >= 0)
    vars["ASAN_OPTIONS"] += ":disable_coredump=0";
  for (const auto &kv : setup.env)
    vars[kv.first] = kv.second;
  std::vector<std::string> env_strings;
  for (const auto &kv : vars)
    env_strings.push_back (kv.first + "=" + kv.second);
  std::vector<char *> envp;
  for (std::string &s : env_strings)
    envp.push_back (&s[0]);
  envp.push_back (nullptr);

  // Unused ends stay -1, so every later close loop skips them.
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1}, in_pipe[2] = {-1, -1};
  int out_fd = open_stream_end (setup.out, out_pipe);
  int err_fd = open_stream_end (setup.err, err_pipe);
  // The input is in the pipe before the program starts, so that no write
  // can meet a program that has ended.
  if (setup.input_pipe
      && (pipe (in_pipe) != 0
          || write (in_pipe[1], setup.input.data (), setup.input.size ())
               != (ssize_t) setup.input.size ()))
    ADD_FAILURE () << "no pipe for the input";
  pid_t pid = fork ();
  if (pid == 0)
    {
      // Standard input is the pipe's read end or /dev/null. Any failure to set it up ends the
      // child with status 127 before exec.
      int in = setup.input_pipe ? in_pipe[0] : open ("/dev/null", O_RDONLY);
      if (chdir (work.c_str ()) != 0 || in < 0 || dup2 (in, 0) < 0)
        _exit (127);
      if ((out_fd >= 0 && dup2 (out_fd, 1) < 0)
          || (err_fd >= 0 && dup2 (err_fd, 2) < 0))
        _exit (127);
      // The originals above 2 are closed once they have been duplicated; a /dev/full descriptor
      // would close at exec anyway.
      for (int fd : {in, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1],
                     in_pipe[0], in_pipe[1]})
        if (fd > 2)
          close (fd);
      // A closed stream leaves descriptor 1 or 2 closed, so the program itself meets a closed
      // descriptor.
      if (out_fd < 0)
        close (1);
      if (err_fd < 0)
        close (2);
      // The disposition is set explicitly either way, since an ignored signal would otherwise pass
      // from the test through exec.
      signal (SIGXFSZ, setup.ignore_xfsz ? SIG_IGN : SIG_DFL);
      if (setup.signal_number)
        signal (setup.signal_number, setup.ignore_signal ? SIG_IGN : SIG_DFL);
      if (setup.file_size_limit >= 0)
        {
          // Soft and hard limits are both set, so the program cannot raise them again.
          struct rlimit limit
            = {(rlim_t) setup.file_size_limit, (rlim_t) setup.file_size_limit};
          if (setrlimit (RLIMIT_FSIZE, &limit) != 0)
            _exit (127);
        }
      if (setup.address_space_limit >= 0)
        {
          struct rlimit limit = {(rlim_t) setup.address_space_limit,
                                 (rlim_t) setup.address_space_limit};
          if (setrlimit (RLIMIT_AS, &limit) != 0)
            _exit (127);
        }
      if (setup.cpu_limit > 0)
        {
          struct rlimit limit
            = {(rlim_t) setup.cpu_limit, (rlim_t) setup.cpu_limit};
          if (setrlimit (RLIMIT_CPU, &limit) != 0)
            _exit (127);
        }
      if (setup.core_limit >= 0)
        {
          struct rlimit limit;
          // Only the soft core limit changes; a hard limit below the request ends the child with
          // 127.
          if (getrlimit (RLIMIT_CORE, &limit) != 0
              || limit.rlim_max < (rlim_t) setup.core_limit)
            _exit (127);
          limit.rlim_cur = (rlim_t) setup.core_limit;
          if (setrlimit (RLIMIT_CORE, &limit) != 0)
            _exit (127);
        }
      // Without a user change the program is run directly, and a failed exec gives 127.
      if (!setup.unprivileged || geteuid () != 0)
        {
          execve (program.c_str (), argv.data (), envp.data ());
          _exit (127);
        }
      // The program is opened before the user changes, so that the
      // directories above it need not be open to that user.
      int fd = open (program.c_str (), O_PATH | O_CLOEXEC);
      // Groups are dropped before the user ID, because once the user ID is 65534 the process may
      // no longer change its groups.
      if (fd < 0 || setgroups (0, nullptr) != 0
          || setresgid (65534, 65534, 65534) != 0
          || setresuid (65534, 65534, 65534) != 0)
        _exit (cannot_drop_privileges);
      fexecve (fd, argv.data (), envp.data ());
      _exit (cannot_execute);
    }
  // The parent closes its copies of the child's ends, so reading sees end of file once the program
  // and its children close theirs. in_pipe[1] stays open until finish.
  for (int fd : {out_pipe[1], err_pipe[1], in_pipe[0]})
    if (fd >= 0)
      close (fd);
  // For a captured stream, out_fd is out_pipe[1], already closed just above.
  if (setup.out == stream_end::full)
    close (out_fd);
  if (setup.err == stream_end::full)
    close (err_fd);
  // If fork failed, pid is -1; finish then skips wait4 and reports status -1.
  EXPECT_GT (pid, 0);
  started_run started;
  started.pid = pid;
  started.out = out_pipe[0];
  started.err = err_pipe[0];
  started.in = in_pipe[1];
  return started;
}

run_result
UnwritableOutputsTest::finish (started_run &started) const
{
  // Closing the write end gives the program end of file after the prepared input.
  if (started.in >= 0)
    close (started.in);
  started.in = -1;
  run_result result;
  pid_t pid = started.pid;
  // Both pipes are read as the program writes, so that neither fills.
  struct pollfd fds[2] = {{started.out, POLLIN, 0}, {started.err, POLLIN, 0}};
  std::string *texts[2] = {&result.out, &result.err};
  for (;;)
    {
      // poll ignores negative descriptors. The loop ends only when both ends are closed, that is,
      // after every writer, grandchildren included, has let go.
      int open_ends = 0;
      for (const pollfd &p : fds)
        open_ends += p.fd >= 0;
      if (!open_ends)
        break;
      // Any poll error other than EINTR stops the reading, and the child is still waited for.
      if (poll (fds, 2, -1) < 0)
        {
          if (errno == EINTR)
            continue;
          break;
        }
      for (int i = 0; i < 2; i++)
        if (fds[i].fd >= 0 && fds[i].revents)
          {
            char buffer[4096];
            // A hangup reads as 0 bytes, so that end is closed and dropped from the poll set.
            ssize_t n = read (fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
              texts[i]->append (buffer, n);
            else if (n == 0 || errno != EINTR)
              {
                close (fds[i].fd);
                fds[i].fd = -1;
              }
          }
    }
  int status = 0;
  struct rusage usage = {};
  while (pid > 0 && wait4 (pid, &status, 0, &usage) < 0 && errno == EINTR)
    ;
  // On Linux ru_maxrss is in KiB; it stays 0 when the wait fails.
  result.peak_kib = usage.ru_maxrss;
  // A child killed by a signal gets status -1, and one that exits gets signal 0.
  result.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
  result.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
  result.core_dumped = WIFSIGNALED (status) && WCOREDUMP (status);
  return result;
}

bool
contains (const std::string &text, const std::string &piece)
{
  // An empty piece is always found, so rows whose message is "" check nothing here.
  return text.find (piece) != std::string::npos;
}

// The names in DIRECTORY that start with a dot, as a temporary's does
// ("." and ".." aside), one after another.
std::string
hidden_names (const std::string &directory)
{
  std::string found;
  DIR *d = opendir (directory.c_str ());
  if (!d)
    return "(no directory " + directory + ")";
  while (dirent *e = readdir (d))
    {
      std::string name = e->d_name;
      // Each name is followed by a space; "" means none were found.
      if (name[0] == '.' && name != "." && name != "..")
        found += name + " ";
    }
  closedir (d);
  return found;
}

void
UnwritableOutputsTest::write_large_source (const std::string &name,
                                           int lines) const
{
  std::ofstream source (in_work (name));
  // A0 is 24 words of ten letters, about 264 bytes. Each level repeats the one below ten times, so
  // one A4 line is 10^4 × 264, about 2.6 MB, and 6 lines give about 16 MB.
  source << "#define A0";
  for (int i = 0; i < 24; i++)
    source << " abcdefghij";
  source << "\n";
  for (int level = 1; level <= 4; level++)
    {
      source << "#define A" << level;
      for (int i = 0; i < 10; i++)
        source << " A" << level - 1;
      source << "\n";
    }
  for (int i = 0; i < lines; i++)
    source << "A4\n";
}

void
UnwritableOutputsTest::write_declarations (const std::string &name) const
{
  std::ofstream source (in_work (name));
  // Lines such as "int v12345 = 12345;\n" average about 18 bytes, roughly 360 KB in all.
  for (int i = 0; i < 20000; i++)
    source << "int v" << i << " = " << i << ";\n";
}

bool
has_ended (const started_run &started)
{
  // WNOWAIT leaves the child to be waited for, so finish still gets its status. While it runs,
  // WNOHANG returns 0 with the zeroed si_pid unchanged. Any error counts as ended.
  siginfo_t info = {};
  return waitid (P_PID, (id_t) started.pid, &info, WEXITED | WNOHANG | WNOWAIT)
           != 0
         || info.si_pid == started.pid;
}
