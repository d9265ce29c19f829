// The stub programs and the runner of the driver's end-to-end tests.
#include "driver-fixture.h"
#include "tests/support/files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

int
run_result::exit_code () const
{
  // Returns -1 when the process did not exit normally, for example when it was killed by a signal.
  return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

int
run_result::signal () const
{
  // Returns 0 when the process was not ended by a signal.
  return WIFSIGNALED (status) ? WTERMSIG (status) : 0;
}

// The stub: records its argv (NUL-separated) and a few variables, then
// behaves as STUB_<NAME>_ACTION says: exit=N, signal=NAME, sleep, burn.
// It creates the file named by -o unless that is "-" or a FIFO (a linker
// without -o creates a.out), or the action is exit-first=N, which exits
// with N before writing anything.
static const char stub_script[] = R"(#!/bin/sh
name=${0##*/}
d=${0%/*}
printf '%s\0' "$0" "$@" > "$d/$name.argv"
for v in BINDERIX_TOVRA_OPTIONS BINDERIX_AS_OPTIONS BINDERIX_TOVRA \
         TOVRA_EXEC_PREFIX COMPILER_PATH LIBRARY_PATH BINDERIX_WPORELAY \
         MAKEFLAGS; do
  eval "isset=\${$v+x}"
  if [ -n "$isset" ]; then
    eval "printf '%s' \"\$$v\"" > "$d/$name.env.$v"
  else
    printf '<unset>' > "$d/$name.env.$v"
  fi
done
: > "$d/$name.rsp"
for a in "$@"; do
  case "$a" in
    @*) if [ -f "${a#@}" ]; then cat "${a#@}" >> "$d/$name.rsp"; fi ;;
  esac
done
printf '%s\n' "$name" >> "$d/.order"
second=
for a in "$@"; do
  if [ "$a" = "-fcompare-debug-second" ]; then second=1; fi
done
action=$(eval "printf '%s' \"\${STUB_$(printf '%s' "$name" | tr -c 'A-Za-z0-9\n' '_')_ACTION}\"")
case "$action" in
  exit-first=*) exit "${action#exit-first=}" ;;
esac
prev=
output=
case "$name" in binderix2|ld) output=a.out ;; esac
for a in "$@"; do
  if [ "$prev" = "-o" ]; then output=$a; fi
  case "$a" in
    -fdump-final-insns=*)
      if [ -n "$second" ]; then dump=${STUB_DUMP2:-same}; else dump=same; fi
      printf '%s' "$dump" > "${a#-fdump-final-insns=}" ;;
  esac
  prev=$a
done
if [ -n "$output" ] && [ "$output" != "-" ] && [ ! -p "$output" ]; then
  : > "$output"
fi
case "$action" in
  exit=*) exit "${action#exit=}" ;;
  signal=*) kill -s "${action#signal=}" $$; sleep 1; exit 99 ;;
  sleep) echo $$ > "$d/$name.pid"; while :; do sleep 1; done ;;
  burn) i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done ;;
  wrapper) shift 1; exec "$@" ;;
  ice) for a in "$@"; do
         if [ "$a" = "-E" ]; then echo "int x;"; exit 0; fi
       done
       echo "internal compiler error" >&2; exit 4 ;;
  ice-once) if [ -f "$d/ice.count" ]; then exit 0; fi
            : > "$d/ice.count"; exit 4 ;;
esac
exit 0
)";

void
DriverTest::SetUp ()
{
  // Every test gets its own directory holding the stubs and outputs, and tmp is passed to the
  // driver as TMPDIR.
  char templ[] = "/tmp/pellar-test-XXXXXX";
  ASSERT_NE (mkdtemp (templ), nullptr);
  dir = templ;
  tmp = dir + "/tmp";
  ASSERT_EQ (mkdir (tmp.c_str (), 0700), 0);
  const char *bin = getenv ("TOVRA_BIN_DIR");
  // TOVRA_BIN_DIR, when set, overrides the built-in binary directory.
  pellar = std::string (bin ? bin : TOVRA_BINARY_DIR "/bin") + "/pellar";
  err_path = dir + "/.stderr";
  out_path = dir + "/.stdout";
  // Every tool gets the same script; the stub chooses its files and action from its own name.
  for (const char *name : {"praxcxx", "praxc", "praxoc", "praxftn", "as",
                           "objcopy", "wrap", "binderix2", "ld", "wporelay"})
    write_stub (name);
  // The file is empty; the tests need only that it exists.
  write_file ("libwpohook.so", "");
}

void
DriverTest::TearDown ()
{
  // Stubs left sleeping by a test are ended here.
  for (const char *name : {"praxcxx", "as"})
    {
      // Only these two names are read: a stub in the sleep action writes its pid to <name>.pid.
      std::ifstream f (path (std::string (name) + ".pid"));
      int pid;
      if (f >> pid)
        kill (pid, SIGKILL);
    }
  if (!dir.empty ())
    remove_tree (dir);
}

void
DriverTest::write_file (const std::string &name, const std::string &text)
{
  std::ofstream f (path (name), std::ios::binary);
  f << text;
}

void
DriverTest::write_stub (const std::string &name)
{
  write_file (name, stub_script);
  // Mode 0755 makes the stub executable.
  chmod (path (name).c_str (), 0755);
}

bool
DriverTest::exists (const std::string &name) const
{
  return access (path (name).c_str (), F_OK) == 0;
}

std::string
DriverTest::read_file (const std::string &p) const
{
  return read_whole_file (p);
}

int
DriverTest::start (const std::vector<std::string> &args,
                   const std::map<std::string, std::string> &env,
                   int ignore_signal)
{
  // argv[0] is used as a path by posix_spawn, not searched in PATH, so launcher's first word, or
  // pellar when launcher is empty, must be a path.
  std::vector<std::string> words = launcher;
  words.push_back (pellar);
  words.insert (words.end (), args.begin (), args.end ());
  std::vector<char *> argv;
  for (auto &w : words)
    argv.push_back (const_cast<char *> (w.c_str ()));
  argv.push_back (nullptr);

  std::map<std::string, std::string> vars;
  for (char **e = environ; *e; e++)
    {
      const char *eq = strchr (*e, '=');
      if (eq)
        vars[std::string (*e, eq - *e)] = eq + 1;
    }
  // The run starts from the parent's environment minus these five variables, then gets fixed
  // TMPDIR, locale and PATH values; the caller's env overrides any of them.
  vars.erase ("BINDERIX_AS_OPTIONS");
  vars.erase ("TOVRA_EXEC_PREFIX");
  vars.erase ("COMPILER_PATH");
  vars.erase ("TOVRA_COMPARE_DEBUG");
  vars.erase ("TOVRA_COLORS");
  vars["TMPDIR"] = tmp;
  vars["LANG"] = "C";
  vars["LC_ALL"] = "C";
  vars["PATH"] = "/usr/bin:/bin";
  for (auto &kv : env)
    vars[kv.first] = kv.second;
  // The driver keeps its tables until it exits, by design; a sanitizer
  // build still checks every access, but not what is left at exit.
  std::string asan = vars.count ("ASAN_OPTIONS") ? vars["ASAN_OPTIONS"] : "";
  // An existing value is extended, so "halt_on_error=1" becomes "halt_on_error=1:detect_leaks=0".
  vars["ASAN_OPTIONS"] = asan + (asan.empty () ? "" : ":") + "detect_leaks=0";
  std::vector<std::string> envs;
  for (auto &kv : vars)
    envs.push_back (kv.first + "=" + kv.second);
  std::vector<char *> envp;
  for (auto &e : envs)
    envp.push_back (const_cast<char *> (e.c_str ()));
  envp.push_back (nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init (&actions);
  // Each run truncates the files that capture stdout and stderr.
  posix_spawn_file_actions_addopen (&actions, 1, out_path.c_str (),
                                    O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen (&actions, 2, err_path.c_str (),
                                    O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Run in D so that outputs land there.
  std::string cwd_save;
  char buf[4096];
  if (getcwd (buf, sizeof buf))
    cwd_save = buf;
  // The child inherits the working directory, so the fixture changes into dir around the spawn and
  // returns to the saved directory afterwards.
  if (chdir (dir.c_str ()) != 0)
    return -1;
  struct sigaction old_action;
  if (ignore_signal)
    {
      struct sigaction ign = {};
      ign.sa_handler = SIG_IGN;
      // A signal ignored in the parent stays ignored in the spawned child, and the parent's old
      // disposition is put back right after the spawn.
      sigaction (ignore_signal, &ign, &old_action);
    }
  pid_t pid;
  int rc = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data (),
                        envp.data ());
  if (ignore_signal)
    sigaction (ignore_signal, &old_action, nullptr);
  if (chdir (cwd_save.c_str ()) != 0)
    return -1;
  posix_spawn_file_actions_destroy (&actions);
  return rc == 0 ? pid : -1;
}

run_result
DriverTest::finish (int pid)
{
  run_result r;
  // waitpid is retried when a signal interrupts it, then the captured output is read.
  while (waitpid (pid, &r.status, 0) < 0 && errno == EINTR)
    ;
  r.out = read_file (out_path);
  r.err = read_file (err_path);
  return r;
}

run_result
DriverTest::finish_within (int pid, int seconds)
{
  run_result r;
  // The loop polls every 10 ms, so seconds * 100 polls is about that many seconds, 500 polls for 5
  // s. After that the child is killed, reaped and given status -1.
  for (int waited = 0;; waited++)
    {
      pid_t done = waitpid (pid, &r.status, WNOHANG);
      if (done == pid)
        break;
      if (done < 0 && errno != EINTR)
        {
          ADD_FAILURE () << "waitpid: " << strerror (errno);
          return r;
        }
      if (waited >= seconds * 100)
        {
          kill (pid, SIGKILL);
          waitpid (pid, &r.status, 0);
          ADD_FAILURE () << "the driver was still running after " << seconds
                         << " s";
          r.status = -1;
          break;
        }
      usleep (10000);
    }
  r.out = read_file (out_path);
  r.err = read_file (err_path);
  return r;
}

run_result
DriverTest::run_within (int seconds, const std::vector<std::string> &args,
                        const std::map<std::string, std::string> &env)
{
  // Unlike run, this always prepends -B with the test directory.
  std::vector<std::string> all = {"-B", dir + "/"};
  all.insert (all.end (), args.begin (), args.end ());
  int pid = start (all, env);
  EXPECT_GT (pid, 0);
  if (pid <= 0)
    return run_result ();
  return finish_within (pid, seconds);
}

run_result
DriverTest::run (const std::vector<std::string> &args,
                 const std::map<std::string, std::string> &env, bool no_b)
{
  std::vector<std::string> all;
  if (!no_b)
    {
      all.push_back ("-B");
      all.push_back (dir + "/");
    }
  all.insert (all.end (), args.begin (), args.end ());
  int pid = start (all, env);
  EXPECT_GT (pid, 0);
  if (pid <= 0)
    return run_result ();
  return finish (pid);
}

std::vector<std::string>
DriverTest::argv_of (const std::string &name) const
{
  std::vector<std::string> words;
  // The stub ends every word with a NUL, so the last word is kept; the first word is the stub's
  // own $0.
  std::string text = read_file (path (name + ".argv"));
  size_t start = 0;
  for (size_t i = 0; i < text.size (); i++)
    if (text[i] == '\0')
      {
        words.push_back (text.substr (start, i - start));
        start = i + 1;
      }
  return words;
}

std::string
DriverTest::env_of (const std::string &name, const std::string &variable) const
{
  // The file holds "<unset>" when the variable was not set in the stub's environment.
  return read_file (path (name + ".env." + variable));
}

std::vector<std::string>
DriverTest::temp_files () const
{
  // Returns the entries in readdir order, without "." and "..", or an empty list when tmp cannot
  // be opened.
  std::vector<std::string> names;
  DIR *d = opendir (tmp.c_str ());
  if (!d)
    return names;
  while (dirent *e = readdir (d))
    {
      std::string n = e->d_name;
      if (n != "." && n != "..")
        names.push_back (n);
    }
  closedir (d);
  return names;
}

std::vector<std::string>
DriverTest::shell_words (const std::string &text)
{
  // A POSIX shell reads the text back: eval "set -- TEXT".
  char templ[] = "/tmp/pellar-words-XXXXXX";
  int fd = mkstemp (templ);
  if (fd < 0)
    return {};
  close (fd);
  // $1 is the text and $2 the output file. Each word is written with a trailing NUL and split the
  // same way as in argv_of.
  std::string script
    = "f=$2; eval \"set -- $1\"; printf '%s\\0' \"$@\" > \"$f\"";
  pid_t pid;
  const char *argv[]
    = {"/bin/sh", "-c", script.c_str (), "sh", text.c_str (), templ, nullptr};
  std::vector<std::string> words;
  if (posix_spawn (&pid, "/bin/sh", nullptr, nullptr,
                   const_cast<char **> (argv), environ)
      == 0)
    {
      int status;
      waitpid (pid, &status, 0);
      std::ifstream f (templ, std::ios::binary);
      std::stringstream s;
      s << f.rdbuf ();
      std::string all = s.str ();
      size_t start = 0;
      for (size_t i = 0; i < all.size (); i++)
        if (all[i] == '\0')
          {
            words.push_back (all.substr (start, i - start));
            start = i + 1;
          }
    }
  // The temporary file is removed whether or not the spawn succeeded; a failed spawn returns no
  // words.
  unlink (templ);
  return words;
}
