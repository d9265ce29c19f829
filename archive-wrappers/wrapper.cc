// tovra-ar, tovra-ranlib and tovra-nm: run the system's archive tool of the
// same name with the link-time-optimisation plug-in named on its command
// line, and exit with the tool's status.  The three programs are this file
// built with different WRAPPER_OWN_NAME / WRAPPER_TOOL_NAME settings.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/wait.h>
#include <unistd.h>

#include "archive-wrappers/prefix-list.h"
#include "tovra-config.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/pex.h"
#include "utility/strings.h"
#include "utility/temp-file.h"

#ifndef WRAPPER_OWN_NAME
#error WRAPPER_OWN_NAME must name the program ("tovra-ar")
#endif
#ifndef WRAPPER_TOOL_NAME
#error WRAPPER_TOOL_NAME must name the wrapped tool ("ar")
#endif
#ifndef WRAPPER_REWRITE_FIRST_ARGUMENT
#define WRAPPER_REWRITE_FIRST_ARGUMENT 0
#endif

static prefix_list target_prefixes;
static prefix_list path_prefixes;
static char *lib_directory;
static char *libexec_directory;

// The temporary @ file, removed on every way out once it exists.
static char *response_file_name;

static void
remove_response_file (void)
{
  if (response_file_name)
    {
      unlink (response_file_name);
      free (response_file_name);
      response_file_name = nullptr;
    }
}

[[noreturn]] static void
fail_exit (void)
{
  remove_response_file ();
  exit (1);
}

// A wrapper killed while the tool runs still removes its @ file, then dies
// of the same signal.
static void
remove_and_reraise (int sig)
{
  if (response_file_name)
    unlink (response_file_name);
  signal (sig, SIG_DFL);
  raise (sig);
}

static const char *
run_tool_once (int flags, const char *executable, char *const *argv,
               const char *program_name, const char *output_name,
               const char *error_name, int *status, int *err)
{
  pex_pipeline *pex = pex_create (0, program_name, nullptr);
  const char *message = pex_run_stage (pex, flags, executable, argv,
                                       output_name, error_name, err);
  if (!message && !pex_get_status (pex, 1, status))
    {
      *err = 0;
      message = "pex_get_status failed";
    }
  pex_destroy (pex);
  return message;
}

// Removes argument I from the vector, moving the rest and the final null.
static void
remove_argument (int *argc, char **argv, int i)
{
  memmove (&argv[i], &argv[i + 1], (size_t) (*argc - i) * sizeof (char *));
  --*argc;
}

// The search prefixes: the target's tool directory and libexec directory
// (relative to OWN_PATH, the wrapper's installed path), and PATH.
static void
set_up_prefixes (const char *own_path)
{
  lib_directory
    = relative_prefix_following_links (own_path, TOVRA_BINDIR, TOVRA_LIBDIR);
  if (!lib_directory)
    lib_directory = strdup_or_die (TOVRA_LIBDIR);
  libexec_directory = relative_prefix_following_links (own_path, TOVRA_BINDIR,
                                                       TOVRA_LIBEXECDIR);
  if (!libexec_directory)
    libexec_directory = strdup_or_die (TOVRA_LIBEXECDIR);

  char *tool_bin = concat_strings (
    lib_directory,
    TOVRA_TARGET "/" TOVRA_VERSION "/../../../../../" TOVRA_TARGET "/bin",
    (char *) nullptr);
  add_prefixes_from_string (tool_bin, &target_prefixes);
  free (tool_bin);
  libexec_directory
    = reconcat_strings (libexec_directory, libexec_directory,
                        TOVRA_TARGET "/" TOVRA_VERSION "/", (char *) nullptr);
  add_prefixes_from_string (libexec_directory, &target_prefixes);
  add_prefixes_from_env ("PATH", &path_prefixes);
}

// The first -B option (never the program name itself) names a prefix
// searched before every other one; it is taken out of the arguments.
static void
take_first_b_option (int *argc_ptr, char **argv)
{
  int &argc = *argc_ptr;
  // Later -B options go to the tool.
  for (int i = 1; i < argc; i++)
    {
      if (strncmp (argv[i], "-B", 2) != 0)
        continue;
      const char *prefix = argv[i] + 2;
      remove_argument (&argc, argv, i);
      if (*prefix == '\0')
        {
          if (i >= argc)
            {
              fputs ("Usage: tovra-ar [-B prefix] ar arguments ...\n", stderr);
              exit (1);
            }
          prefix = argv[i];
          remove_argument (&argc, argv, i);
        }
      size_t len = strlen (prefix);
      char *with_slash = (len >= 2 && prefix[len - 1] != '/')
                           ? concat_strings (prefix, "/", (char *) nullptr)
                           : strdup_or_die (prefix);
      prepend_prefix (&path_prefixes, with_slash);
      prepend_prefix (&target_prefixes, with_slash);
      free (with_slash);
      break;
    }
}

// Writes the tool's arguments after its name, TOOL_ARGV + 1, into the
// response file; a failure removes it and exits.
static void
write_response_file (char **tool_argv)
{
  FILE *stream = fopen (response_file_name, "w");
  if (!stream)
    {
      fprintf (stderr, "Cannot open temporary file %s\n", response_file_name);
      fail_exit ();
    }
  if (arg_vector_write (tool_argv + 1, stream) != 0)
    {
      fclose (stream);
      fprintf (stderr, "Cannot write to temporary file %s\n",
               response_file_name);
      fail_exit ();
    }
  if (fclose (stream) == EOF)
    {
      fprintf (stderr, "Cannot close temporary file %s\n", response_file_name);
      fail_exit ();
    }
}

// Runs TOOL with TOOL_ARGV and gives the wrapper's exit status: the tool's,
// or 1 (with a message) when it could not run or died of a signal.
static int
run_tool (char *tool, char **tool_argv)
{
  int status = 0;
  int err = 0;
  char *program_name = concat_strings ("tovra-", tool, (char *) nullptr);
  const char *message
    = run_tool_once (PEX_FINAL_STAGE | PEX_PATH_SEARCH, tool, tool_argv,
                     program_name, nullptr, nullptr, &status, &err);
  int exit_status;
  if (message)
    {
      fprintf (stderr, "Error running %s: %s\n", tool, message);
      exit_status = 1;
    }
  else if (WIFEXITED (status))
    {
      exit_status = WEXITSTATUS (status);
    }
  else if (WIFSIGNALED (status))
    {
      int sig = WTERMSIG (status);
      fprintf (stderr, "%s terminated with signal %d [%s]%s\n", tool, sig,
               strsignal (sig), WCOREDUMP (status) ? ", core dumped" : "");
      exit_status = 1;
    }
  else
    {
      // Stopped or continued: no message.
      exit_status = 1;
    }
  return exit_status;
}

int
main (int argc, char **argv)
{
  const char *own_path = argv[0];
  if (const char *exec_prefix = getenv ("TOVRA_EXEC_PREFIX"))
    own_path = concat_strings (exec_prefix, WRAPPER_OWN_NAME, (char *) nullptr);

  set_up_prefixes (own_path);

  take_first_b_option (&argc, argv);

  char *plugin
    = find_in_prefix_list (&target_prefixes, TOVRA_PLUGIN_NAME, R_OK);
  if (!plugin)
    {
      fprintf (stderr, "%s: Cannot find plugin '%s'\n", argv[0],
               TOVRA_PLUGIN_NAME);
      exit (1);
    }
  char *tool = find_in_prefix_list (&target_prefixes, WRAPPER_TOOL_NAME, X_OK);
  if (!tool)
    tool = find_in_prefix_list (&path_prefixes, WRAPPER_TOOL_NAME, X_OK);
  if (!tool)
    {
      fprintf (stderr, "%s: Cannot find binary '%s'\n", argv[0],
               WRAPPER_TOOL_NAME);
      exit (1);
    }

  char **original_argv = argv;
  expand_at_files (&argc, &argv);
  if (argv != original_argv)
    {
      response_file_name = create_temp_file ("");
      exit_cleanup_hook = remove_response_file;
      for (int sig : {SIGINT, SIGTERM, SIGHUP})
        if (signal (sig, remove_and_reraise) == SIG_IGN)
          signal (sig, SIG_IGN);
    }

  if (WRAPPER_REWRITE_FIRST_ARGUMENT && argc > 1 && argv[1][0] != '-')
    argv[1] = concat_strings ("-", argv[1], (char *) nullptr);

  char **tool_argv
    = (char **) calloc_or_die ((size_t) argc + 3, sizeof (char *));
  tool_argv[0] = tool;
  tool_argv[1] = (char *) "--plugin";
  tool_argv[2] = plugin;
  for (int i = 1; i < argc; i++)
    tool_argv[i + 2] = argv[i];
  tool_argv[argc + 2] = nullptr;

  char *response_argv[3];
  if (response_file_name)
    {
      write_response_file (tool_argv);
      response_argv[0] = tool;
      response_argv[1]
        = concat_strings ("@", response_file_name, (char *) nullptr);
      response_argv[2] = nullptr;
      tool_argv = response_argv;
    }

  int exit_status = run_tool (tool, tool_argv);
  remove_response_file ();
  return exit_status;
}
