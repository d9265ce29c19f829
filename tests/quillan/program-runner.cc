// The sandbox and runner of the driver programs' end-to-end tests.
#include "program-runner.h"
#include "tests/support/files.h"

#include <algorithm>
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
program_result::exit_code () const
{
  // A normal exit yields its code, e.g. exit(3) gives 3; a run ended by a signal, or never waited
  // for (status still -1), gives -1.
  return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

// The stub truncates NAME.argv beside itself, writes one argument per line, creates an empty file
// for the word after each -o unless it is "-", and always exits 0.
static const char stub_script[] = R"(#!/bin/sh
d=${0%/*}
name=${0##*/}
: > "$d/$name.argv"
for a in "$@"; do printf '%s\n' "$a" >> "$d/$name.argv"; done
prev=
for a in "$@"; do
  if [ "$prev" = "-o" ] && [ "$a" != "-" ]; then : > "$a"; fi
  prev=$a
done
exit 0
)";

program_sandbox::program_sandbox ()
{
  // mkdtemp fills in the X's; on failure dir stays empty, so ok() is false and the destructor
  // removes nothing.
  char templ[] = "/tmp/quillan-test-XXXXXX";
  if (mkdtemp (templ))
    dir = templ;
}

program_sandbox::~program_sandbox ()
{
  if (!dir.empty ())
    remove_tree (dir);
}

void
program_sandbox::write_file (const std::string &name,
                             const std::string &text) const
{
  std::ofstream f (path (name), std::ios::binary);
  f << text;
}

void
program_sandbox::write_stub (const std::string &name) const
{
  write_file (name, stub_script);
  // The mode bits make the stub executable, so the driver can start it as a child.
  chmod (path (name).c_str (), 0755);
}

bool
program_sandbox::exists (const std::string &name) const
{
  return access (path (name).c_str (), F_OK) == 0;
}

std::vector<std::string>
program_sandbox::files () const
{
  std::vector<std::string> names;
  if (DIR *d = opendir (dir.c_str ()))
    {
      // "." and ".." are skipped and the names sorted, so two listings can be compared directly.
      while (dirent *e = readdir (d))
        if (strcmp (e->d_name, ".") != 0 && strcmp (e->d_name, "..") != 0)
          names.push_back (e->d_name);
      closedir (d);
    }
  std::sort (names.begin (), names.end ());
  return names;
}

std::vector<std::string>
program_sandbox::argv_of (const std::string &name) const
{
  // A missing file yields an empty vector; an argument containing a newline comes back as two
  // words.
  std::ifstream f (path (name + ".argv"));
  std::vector<std::string> words;
  std::string line;
  while (std::getline (f, line))
    words.push_back (line);
  return words;
}

program_result
program_sandbox::run (const std::string &program,
                      const std::vector<std::string> &args,
                      const std::map<std::string, std::string> &env) const
{
  // TOVRA_BIN_DIR, when set, replaces the configured build directory.
  const char *bin = getenv ("TOVRA_BIN_DIR");
  std::string exe
    = std::string (bin ? bin : TOVRA_BINARY_DIR "/bin") + "/" + program;
  std::vector<std::string> words{exe};
  words.insert (words.end (), args.begin (), args.end ());
  std::vector<char *> argv;
  for (auto &w : words)
    argv.push_back (const_cast<char *> (w.c_str ()));
  argv.push_back (nullptr);

  std::map<std::string, std::string> vars;
  // The inherited environment is split at its first '='; entries without '=' are dropped. The map
  // keeps one value per name, so the later assignments below override.
  for (char **e = environ; *e; e++)
    {
      const char *eq = strchr (*e, '=');
      if (eq)
        vars[std::string (*e, (size_t) (eq - *e))] = eq + 1;
    }
  // These variables are removed so the caller's shell cannot steer the driver; the entries of env
  // are applied afterwards and can set them again.
  vars.erase ("TOVRA_CPUINFO");
  vars.erase ("TOVRA_EXEC_PREFIX");
  vars.erase ("COMPILER_PATH");
  vars.erase ("LIBRARY_PATH");
  vars["TMPDIR"] = dir;
  // The drivers keep their process-wide records until exit on purpose.
  std::string asan = vars.count ("ASAN_OPTIONS") ? vars["ASAN_OPTIONS"] : "";
  // Existing sanitizer options are kept: "a=1" becomes "a=1:detect_leaks=0".
  vars["ASAN_OPTIONS"] = asan + (asan.empty () ? "" : ":") + "detect_leaks=0";
  for (auto &kv : env)
    vars[kv.first] = kv.second;
  std::vector<std::string> env_words;
  for (auto &kv : vars)
    env_words.push_back (kv.first + "=" + kv.second);
  std::vector<char *> envp;
  for (auto &w : env_words)
    envp.push_back (const_cast<char *> (w.c_str ()));
  envp.push_back (nullptr);

  std::string out_path = dir + "/.stdout", err_path = dir + "/.stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init (&actions);
  // The child's stdout and stderr go to files inside the sandbox, truncated on each run.
  posix_spawn_file_actions_addopen (&actions, 1, out_path.c_str (),
                                    O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen (&actions, 2, err_path.c_str (),
                                    O_WRONLY | O_CREAT | O_TRUNC, 0600);
  program_result r;
  std::string cwd_saved;
  char cwd[4096];
  if (getcwd (cwd, sizeof cwd))
    cwd_saved = cwd;
  // The child inherits the working directory, so the parent moves into the sandbox around the
  // spawn and moves back at once; if either chdir fails, r keeps status -1.
  if (chdir (dir.c_str ()) != 0)
    return r;
  pid_t pid;
  int rc = posix_spawn (&pid, exe.c_str (), &actions, nullptr, argv.data (),
                        envp.data ());
  posix_spawn_file_actions_destroy (&actions);
  if (!cwd_saved.empty () && chdir (cwd_saved.c_str ()) != 0)
    return r;
  if (rc != 0)
    return r;
  // Both capture files are read, then unlinked so they never show up in files().
  waitpid (pid, &r.status, 0);
  r.out = read_whole_file (out_path);
  r.err = read_whole_file (err_path);
  unlink (out_path.c_str ());
  unlink (err_path.c_str ());
  return r;
}

std::vector<std::string>
split_lines (const std::string &text)
{
  std::vector<std::string> lines;
  std::istringstream s (text);
  std::string line;
  // getline drops the final newline, so "a\n" gives one line and "a\n\nb" gives three.
  while (std::getline (s, line))
    lines.push_back (line);
  return lines;
}

std::string
line_starting (const std::string &text, const std::string &prefix)
{
  for (const std::string &line : split_lines (text))
    if (line.compare (0, prefix.size (), prefix) == 0)
      return line;
  return "";
}
