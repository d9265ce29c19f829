// Running the commands that the spec interpreter collected: the -wrapper
// program, pipelines, -v and -### listings, -time reports, and turning each
// child's status into diagnostics and the driver's failure counters.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>

#include "tovra/diagnostic.h"
#include "tovra/tovra.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/pex.h"

unsigned counted_signals;
int highest_child_status = 1;
int executions;
volatile sig_atomic_t children_started;

struct pipeline_stage
{
  const char *program;
  const char **argv;
};

static bool
needs_quotes (const char *arg)
{
  for (const char *p = arg; *p; p++)
    {
      char c = *p;
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.'
            || c == '/'))
        return true;
    }
  return false;
}

// Inside double quotes a POSIX shell still gives meaning to '"', '$', '\'
// and '`'; each gets a backslash so that a pasted line runs nothing.
static void
append_escaped (std::string &out, const char *arg)
{
  // Runs of plain characters go in whole: an argument can be long.
  for (const char *p = arg;;)
    {
      size_t plain = strcspn (p, "\"$\\`");
      out.append (p, plain);
      p += plain;
      if (!*p)
        return;
      out += '\\';
      out += *p++;
    }
}

void
append_quoted_argument (std::string &out, const char *arg)
{
  if (!*arg)
    out += "\"\"";
  else if (needs_quotes (arg))
    {
      out += '"';
      append_escaped (out, arg);
      out += '"';
    }
  else
    out += arg;
}

static void
insert_wrapper (const char *wrapper)
{
  char *copy = strdup_or_die (wrapper);
  int count = 0;
  for (char *p = copy; *p;)
    {
      while (*p == ',')
        p++;
      if (!*p)
        break;
      count++;
      while (*p && *p != ',')
        p++;
    }
  int inserted = 0;
  char *p = copy;
  while (*p)
    {
      while (*p == ',')
        *p++ = '\0';
      if (!*p)
        break;
      arg_buffer.safe_insert (inserted++, p);
      while (*p && *p != ',')
        p++;
    }
  tovra_check (inserted == count);
}

static void
write_time_report (const char *const *argv, double u, double s)
{
  char times[64];
  snprintf (times, sizeof times, "%g %g", u, s);
  std::string line = times;
  for (const char *const *a = argv; *a; a++)
    {
      line += ' ';
      // A backquote, which a shell expands inside double quotes, quotes
      // the argument too and is escaped like '"', '$' and '\'.
      bool quote = false;
      for (const char *p = *a; *p; p++)
        if (*p == '"' || *p == '$' || *p == '\\' || *p == '`' || *p == ' '
            || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f'
            || *p == '\r')
          quote = true;
      if (quote)
        {
          line += '"';
          append_escaped (line, *a);
          line += '"';
        }
      else
        line += *a;
    }
  line += '\n';
  fwrite (line.data (), 1, line.size (), time_report_file);
  // A report that cannot be written (a full disk) is an error, said once:
  // the file is given up and no later command is timed into it.
  if (stream_write_failed (time_report_file))
    {
      error_at_current ("cannot write time report file %qs: %m",
                        time_report_name);
      fclose (time_report_file);
      time_report_file = nullptr;
    }
}

// Splits the argument buffer at each "|" into N_COMMANDS pipeline stages,
// each program resolved through the search prefixes (the first one only
// when no -wrapper program stands in front of it).
static pipeline_stage *
split_into_stages (int n_commands)
{
  pipeline_stage *stages
    = (pipeline_stage *) calloc_or_die (n_commands, sizeof (pipeline_stage));
  stages[0].program = arg_buffer[0];
  stages[0].argv = arg_buffer.address ();
  if (!wrapper_text)
    {
      char *found = find_program (stages[0].program);
      if (found)
        stages[0].argv[0] = found;
    }
  int k = 0;
  for (unsigned i = 0; arg_buffer[i]; i++)
    if (strcmp (arg_buffer[i], "|") == 0)
      {
        arg_buffer[i] = nullptr;
        k++;
        stages[k].program = arg_buffer[i + 1];
        stages[k].argv = &arg_buffer.address ()[i + 1];
        if (stages[k].program)
          {
            char *found = find_program (stages[k].program);
            if (found)
              stages[k].argv[0] = found;
          }
        else
          stages[k].argv = nullptr;
      }
  return stages;
}

// Frees the stages with the program paths that the search found.
static void
free_stages (pipeline_stage *stages, int n_commands)
{
  for (int c = 0; c < n_commands; c++)
    if (stages[c].argv && stages[c].argv[0] != stages[c].program)
      free (const_cast<char *> (stages[c].argv[0]));
  free (stages);
}

// The -v and -### listing of the commands, stages joined by " |".  The
// whole listing is made first and written at once: standard error is
// unbuffered, and an argument can be long.
static void
list_commands (const pipeline_stage *stages, int n_commands)
{
  // Room for every argument with a blank and its quotes, so that the text
  // seldom grows.
  size_t room = 2;
  for (int c = 0; c < n_commands; c++)
    if (stages[c].argv)
      for (const char **a = stages[c].argv; *a; a++)
        room += strlen (*a) + 4;
  std::string text;
  text.reserve (room + 3 * n_commands);
  if (help_requested)
    text += '\n';
  for (int c = 0; c < n_commands; c++)
    {
      if (stages[c].argv)
        for (const char **a = stages[c].argv; *a; a++)
          {
            text += ' ';
            if (dry_run_count)
              append_quoted_argument (text, *a);
            else if (!**a)
              text += "\"\"";
            else
              text += *a;
          }
      if (c + 1 < n_commands)
        text += " |\n";
    }
  text += '\n';
  fwrite (text.data (), 1, text.size (), stderr);
  fflush (stderr);
}

// Starts every stage as one pipeline; a stage that cannot be started is
// fatal.
static pex_pipeline *
start_stages (const pipeline_stage *stages, int n_commands, bool timing)
{
  pex_pipeline *pex
    = pex_create (PEX_PIPE_STAGES | (timing ? PEX_TIME_CHILDREN : 0),
                  program_basename, last_temp_name);
  for (int c = 0; c < n_commands; c++)
    {
      if (!stages[c].argv)
        continue;
      int err = 0;
      const char *exe = stages[c].argv[0];
      int flags = (exe == stages[c].program ? PEX_PATH_SEARCH : 0)
                  | (c + 1 == n_commands ? PEX_FINAL_STAGE : 0);
      const char *msg = pex_run_stage (
        pex, flags, exe, const_cast<char *const *> (stages[c].argv), nullptr,
        nullptr, &err);
      if (msg)
        {
          if (err)
            {
              errno = err;
              fatal_error (current_input_location, "cannot execute %qs: %s: %m",
                           exe, msg);
            }
          fatal_error (current_input_location, "cannot execute %qs: %s", exe,
                       msg);
        }
    }
  return pex;
}

// Turns the wait STATUS of stage C into diagnostics and counts: an exit
// status of 1 or more fails the command (and an internal error of the
// compiler proper may be reproduced for -freport-bug); death by a signal is
// fatal, counted or an internal error.  Gives -1 when the command failed.
static int
judge_stage_status (const pipeline_stage *stages, int c, int status)
{
  const char *prog = stages[c].program;
  if (WIFSTOPPED (status) || WIFCONTINUED (status))
    ;
  else if (WIFEXITED (status))
    {
      int code = WEXITSTATUS (status);
      if (code >= 1)
        {
          if (c == 0 && code == 4 && program_options.x_freport_bug
              && stages[0].argv)
            {
              const char *slash = strrchr (stages[0].argv[0], '/');
              if (slash
                  && (strncmp (slash + 1, "praxc", 5) == 0
                      || strncmp (slash + 1, "praxoc", 6) == 0))
                reproduce_internal_error (stages[0].argv);
            }
          if (code > highest_child_status)
            highest_child_status = code;
          return -1;
        }
    }
  else if (WIFSIGNALED (status))
    {
      int sig = WTERMSIG (status);
      if (sig == SIGPIPE && (counted_signals != 0 || highest_child_status >= 1))
        {
          counted_signals++;
          return -1;
        }
      // The run ends here, and what the killed child had begun to write
      // must not stay behind looking finished (a later make would take a
      // half-written object as up to date): the outputs of the compilation
      // go as for a failed one, that is the regular files among them that
      // it created or changed.
      delete_failure_list ();
      if (sig == SIGINT || sig == SIGQUIT || sig == SIGKILL || sig == SIGTERM)
        fatal_error (current_input_location, "%s signal terminated program %s",
                     strsignal (sig), prog);
      internal_error_no_backtrace ("%s signal terminated program %s",
                                   strsignal (sig), prog);
    }
  return 0;
}

// The -time and -ftime-report lines of a stage that used any time.
static void
report_stage_time (const pipeline_stage &stage, const pex_child_time &time)
{
  double u = time.user_seconds + time.user_microseconds / 1000000.0;
  double s = time.system_seconds + time.system_microseconds / 1000000.0;
  if (u + s != 0)
    {
      if (report_times)
        fprintf (stderr, "# %s %.2f %.2f\n", stage.program, u, s);
      if (time_report_file)
        write_time_report (stage.argv, u, s);
    }
}

int
execute ()
{
  tovra_check (spec_function_depth == 0);

  if (wrapper_text)
    {
      tovra_check (!arg_buffer.is_empty ());
      char *found = find_program (arg_buffer[0]);
      if (found)
        arg_buffer[0] = found;
      insert_wrapper (wrapper_text);
    }

  int n_commands = 1;
  for (unsigned i = 0; i < arg_buffer.length (); i++)
    if (strcmp (arg_buffer[i], "|") == 0)
      n_commands++;
  arg_buffer.safe_push (nullptr);
  pipeline_stage *stages = split_into_stages (n_commands);

  if (verbose_flag)
    {
      list_commands (stages, n_commands);
      if (dry_run_count)
        {
          executions++;
          free_stages (stages, n_commands);
          return 0;
        }
    }

  bool timing = report_times || time_report_file;
  children_started = 1;
  pex_pipeline *pex = start_stages (stages, n_commands, timing);
  executions++;

  int *statuses = (int *) calloc_or_die (n_commands, sizeof (int));
  if (!pex_get_status (pex, n_commands, statuses))
    fatal_error (current_input_location, "failed to get exit status: %m");
  pex_child_time *times = nullptr;
  if (timing)
    {
      times = (pex_child_time *) calloc_or_die (n_commands, sizeof *times);
      if (!pex_get_child_times (pex, n_commands, times))
        fatal_error (current_input_location, "failed to get process times: %m");
    }
  pex_destroy (pex);

  int result = 0;
  for (int c = 0; c < n_commands; c++)
    {
      if (judge_stage_status (stages, c, statuses[c]) < 0)
        result = -1;
      if (timing && stages[c].argv)
        report_stage_time (stages[c], times[c]);
    }
  free_stages (stages, n_commands);
  free (statuses);
  free (times);
  return result;
}

// Back to the start values (reset_driver_state).
void
reset_execution_state ()
{
  counted_signals = 0;
  highest_child_status = 1;
  executions = 0;
  children_started = 0;
}
