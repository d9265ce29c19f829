// The scratch directory and the runner of the praxc tests.
#include "praxc-fixture.h"
#include "tests/support/files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The test process's environment, walked by run to build the child's environment.
extern char **environ;

void
PraxcTest::SetUp ()
{
  // mkdtemp replaces the XXXXXX in place and creates a new directory, so the template must be a
  // writable array; if it fails, the assertion stops SetUp.
  char templ[] = "/tmp/praxc-test-XXXXXX";
  ASSERT_NE (mkdtemp (templ), nullptr);
  dir = templ;
  // TOVRA_BIN_DIR, when set, replaces the bin directory compiled into the test.
  const char *env_bin = getenv ("TOVRA_BIN_DIR");
  bin = env_bin ? env_bin : TOVRA_BINARY_DIR "/bin";
}

void
PraxcTest::TearDown ()
{
  // Removes the scratch directory along with whatever the test left in it.
  remove_tree (dir);
}

void
PraxcTest::write_file (const std::string &name, const std::string &text)
{
  std::string full = path (name);
  // Creates each parent directory of NAME below dir, starting the search past dir and its slash:
  // "a/b/c.h" makes dir/a, then dir/a/b; mkdir on an existing directory fails and its result is
  // not checked.
  for (size_t slash = full.find ('/', dir.size () + 1);
       slash != std::string::npos; slash = full.find ('/', slash + 1))
    mkdir (full.substr (0, slash).c_str (), 0777);
  // Binary mode writes the text byte for byte, with no newline translation.
  std::ofstream f (full, std::ios::binary);
  f << text;
}

std::string
PraxcTest::read_file (const std::string &name) const
{
  return read_whole_file (path (name));
}

bool
PraxcTest::exists (const std::string &name) const
{
  struct stat st;
  return stat (path (name).c_str (), &st) == 0;
}

namespace
{

void
list_names (const std::string &root, const std::string &prefix,
            std::vector<std::string> &out)
{
  // A directory that cannot be opened adds nothing.
  DIR *d = opendir ((root + prefix).c_str ());
  if (!d)
    return;
  while (struct dirent *e = readdir (d))
    {
      std::string name = e->d_name;
      if (name == "." || name == "..")
        continue;
      // PREFIX is "" at the top and "/sub/dir" below it, so an entry x.h under prefix "/inc" is
      // recorded as "inc/x.h".
      out.push_back (prefix.empty () ? name : prefix.substr (1) + "/" + name);
      if (e->d_type == DT_DIR)
        list_names (root, prefix + "/" + name, out);
    }
  closedir (d);
}

} // namespace

std::vector<std::string>
PraxcTest::files () const
{
  std::vector<std::string> out;
  list_names (dir, "", out);
  // readdir gives no particular order, so the names are sorted before being returned.
  std::sort (out.begin (), out.end ());
  return out;
}

praxc_result
PraxcTest::run (const std::string &prog, const std::vector<std::string> &args,
                const std::map<std::string, std::string> &env,
                const std::string &input)
{
  std::string in_path = dir + "/.stdin";
  std::string out_path = dir + "/.stdout";
  std::string err_path = dir + "/.stderr";
  // The standard input file is written even when INPUT is empty, so the child reads an empty file.
  std::ofstream (in_path, std::ios::binary) << input;
  // Under a stack limit the kernel refuses arguments and environment
  // taking more than a quarter of the stack, so the program gets only the
  // variables it may need there, whatever else the test's environment
  // holds.
  auto wanted = [this] (const char *var) {
    // COLUMNS is dropped in every case, with or without a stack limit.
    if (strncmp (var, "COLUMNS=", 8) == 0)
      return false;
    if (!stack_limit)
      return true;
    const char *eq = strchr (var, '=');
    std::string name (var, eq ? (size_t) (eq - var) : strlen (var));
    // The suffix test keeps ASAN_OPTIONS, UBSAN_OPTIONS and the like; requiring more than 11
    // characters excludes a variable named exactly SAN_OPTIONS.
    return name == "PATH" || name == "TMPDIR"
           || (name.size () > 11
               && name.compare (name.size () - 11, 11, "SAN_OPTIONS") == 0);
  };
  std::vector<std::string> env_strings;
  for (char **e = environ; *e; e++)
    if (wanted (*e))
      env_strings.push_back (*e);
  // ENV's entries come after the inherited ones, so a name present in both appears twice in the
  // child's environment.
  for (const auto &kv : env)
    env_strings.push_back (kv.first + "=" + kv.second);
  std::vector<char *> envp;
  // envp and argv point into the buffers of env_strings and words, which are not changed again
  // before execve uses them.
  for (std::string &s : env_strings)
    envp.push_back (&s[0]);
  envp.push_back (nullptr);
  std::vector<std::string> words = {prog};
  words.insert (words.end (), args.begin (), args.end ());
  std::vector<char *> argv;
  for (std::string &s : words)
    argv.push_back (&s[0]);
  argv.push_back (nullptr);

  praxc_result result;
  pid_t pid = fork ();
  if (pid == 0)
    {
      // Any failure while setting up the child exits with 127, which the parent sees as an
      // ordinary exit status.
      if (chdir (dir.c_str ()) != 0)
        _exit (127);
      int in = open (in_path.c_str (), O_RDONLY);
      int out = open (out_path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      int err = open (err_path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (in < 0 || out < 0 || err < 0)
        _exit (127);
      // Each descriptor is duplicated onto 0, 1 or 2 and the original closed, so the child keeps
      // only the standard descriptors from these opens.
      dup2 (in, 0);
      close (in);
      dup2 (out, 1);
      dup2 (err, 2);
      close (out);
      close (err);
      if (address_space_limit)
        {
          // Soft and hard limits are equal, so the child cannot raise its own address-space limit.
          struct rlimit limit
            = {(rlim_t) address_space_limit, (rlim_t) address_space_limit};
          if (setrlimit (RLIMIT_AS, &limit) != 0)
            _exit (127);
        }
      if (stack_limit)
        {
          // No more than the hard limit the test itself runs under.
          struct rlimit limit;
          if (getrlimit (RLIMIT_STACK, &limit) != 0)
            _exit (127);
          // With stack_limit at 64 MiB under a hard limit of 8 MiB both limits become 8 MiB, since
          // setrlimit would refuse to raise the hard limit.
          rlim_t wanted = (rlim_t) stack_limit;
          if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted)
            wanted = limit.rlim_max;
          limit = {wanted, wanted};
          if (setrlimit (RLIMIT_STACK, &limit) != 0)
            _exit (127);
        }
      execve (prog.c_str (), argv.data (), envp.data ());
      _exit (127);
    }
  int status = 0;
  struct rusage usage = {};
  // wait4 also returns the child's resource usage, the source of peak_kib and user_cpu.
  wait4 (pid, &status, 0, &usage);
  // A child ended by a signal gets status -1.
  result.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
  result.peak_kib = usage.ru_maxrss;
  result.user_cpu
    = (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec / 1e6;
  // Both captured files are read only after the child has exited, then removed.
  result.out = read_whole_file (out_path);
  result.err = read_whole_file (err_path);
  unlink (in_path.c_str ());
  unlink (out_path.c_str ());
  unlink (err_path.c_str ());
  return result;
}

void
PraxcTest::run_table (const praxc_case *cases, size_t count)
{
  for (size_t i = 0; i < count; i++)
    {
      const praxc_case &c = cases[i];
      SCOPED_TRACE (c.title);
      for (const praxc_input &f : c.inputs)
        write_file (f.name, f.text);
      praxc_result r = run (program (c.program), c.args);
      EXPECT_EQ (r.status, c.status) << r.err;
      // An unset expected output or error is not checked.
      if (c.out)
        {
          EXPECT_EQ (r.out, *c.out);
        }
      if (c.err)
        {
          EXPECT_EQ (r.err, *c.err);
        }
      // After each case its inputs are removed, and then each input's own directory when it has
      // become empty; only that one level is tried, so for "inc/a/x.h" dir/inc stays.
      for (const praxc_input &f : c.inputs)
        {
          std::string name = f.name;
          unlink (path (name).c_str ());
          size_t slash = name.rfind ('/');
          if (slash != std::string::npos)
            rmdir (path (name.substr (0, slash)).c_str ());
        }
    }
}

std::string
PraxcTest::children_dir ()
{
  // If the links already exist from an earlier call, symlink fails and the test gets a failure.
  std::string children = dir + "/children";
  mkdir (children.c_str (), 0777);
  for (const char *name : {"praxc", "praxcxx"})
    if (symlink (program (name).c_str (), (children + "/" + name).c_str ())
        != 0)
      ADD_FAILURE () << "cannot link " << name;
  // The driver wants the link-time plug-in when it may link (-M).
  std::ofstream (children + "/libwpohook.so").close ();
  // The stub assembler is a shell script exiting 0, made executable with mode 0755.
  std::string as = children + "/as";
  std::ofstream f (as);
  f << "#!/bin/sh\nexit 0\n";
  f.close ();
  chmod (as.c_str (), 0755);
  return children + "/";
}

std::string
collapse_space (const std::string &text)
{
  // Extraction with >> splits on any white space, tabs and newlines included, so "  a\t b "
  // becomes "a b".
  std::istringstream in (text);
  std::string word, out;
  while (in >> word)
    {
      if (!out.empty ())
        out += ' ';
      out += word;
    }
  return out;
}

bool
have_python ()
{
  // True when python3 runs and can import its json module.
  return system ("python3 -c 'import json' >/dev/null 2>&1") == 0;
}

std::string
eval_json (const std::string &dir, const std::string &file,
           const std::vector<std::string> &exprs, bool with_schema)
{
  std::string exprs_path = dir + "/.exprs";
  std::string text;
  for (const std::string &e : exprs)
    text += e + "\n";
  FILE *f = fopen (exprs_path.c_str (), "w");
  fputs (text.c_str (), f);
  fclose (f);
  // TOVRA_SOURCE_DIR is joined to the neighbouring literals at compile time; each path is
  // single-quoted for the shell.
  std::string cmd = "python3 '" TOVRA_SOURCE_DIR
                    "/tests/diagnostics-formats/check_json.py' eval '"
                    + file + "' '" + exprs_path + "'";
  if (with_schema)
    cmd += " '" TOVRA_SOURCE_DIR "/tests/data/sarif/sarif-schema-2.1.0.json'";
  // The script's standard output and standard error both go into the verdict file.
  cmd += " > '" + dir + "/.verdict' 2>&1";
  // On a nonzero exit a fixed message is returned, and the expressions and verdict files are left
  // in DIR.
  if (system (cmd.c_str ()) != 0)
    return "check_json.py failed";
  std::string verdict = read_whole_file (dir + "/.verdict");
  unlink ((dir + "/.verdict").c_str ());
  unlink (exprs_path.c_str ());
  return verdict;
}
