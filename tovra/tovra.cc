// The driver object and its main sequence: from the command line to the
// children's exit statuses.  Also the input preparation, the per-input
// compilation loop and the final clean-up.
#include "tovra/tovra.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "tovra-config.h"
#include "tovra/chunk-pool.h"
#include "tovra/diagnostic.h"
#include "tovra/diagnostic-url.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/diagnostic-notice.h"
#include "utility/file-names.h"
#include "utility/obstack.h"
#include "utility/strings.h"

const char *program_basename = "";
const char *program_invocation_text = "";

char **output_names;
int current_input_index;
bool inputs_combined;
compiler_row *current_compiler;
bool argument_files_used;

driver::driver (bool can_restore_env, bool debug_env)
  : linker_only_inputs (nullptr), options (nullptr), option_count (0)
{
  driver_env.init (can_restore_env, debug_env);
}

driver::~driver ()
{
  free (linker_only_inputs);
  free (options);
}

int
driver::main (int argc, char **argv)
{
  set_program_name (argv[0]);
  expand_argument_files (&argc, &argv);
  decode_arguments (argc, argv);
  global_setup ();
  // Multilib strings are built by the multilib selection; this build has
  // only the default directory, whose texts are the built-in values.
  prepare_specs (option_count, options);
  put_as_options_env ();
  put_tovra_env (argv[0]);
  maybe_put_wporelay_env ();
  put_offload_env ();
  report_unknown_switches ();
  if (completion_text)
    {
      driver_print_completions (completion_text);
      return 0;
    }
  if (!handle_print_options ())
    return 0;
  if (!prepare_input_files ())
    {
      do_spec_on_infiles ();
      maybe_run_linker (argv[0]);
      finish_run ();
    }
  return exit_status ();
}

void
driver::set_program_name (const char *argv0)
{
  const char *base = strrchr (argv0, '/');
  program_invocation_text = argv0;
  program_basename = base ? base + 1 : argv0;
  set_oom_program_name (program_basename);
}

void
driver::expand_argument_files (int *argc, char ***argv)
{
  char **before = *argv;
  expand_at_files (argc, argv);
  if (*argv != before)
    argument_files_used = true;
}

void
driver::decode_arguments (int argc, char **argv)
{
  setup_option_obstack ();
  init_options_struct (&program_options, &program_options_set);
  decode_command_line (argc, const_cast<const char **> (argv), CL_DRIVER,
                       &options, &option_count);
}

void
driver::global_setup ()
{
  prepare_standard_streams ();
  main_dc->setup (0);
  main_dc->configure_colors (-1);
  main_dc->configure_urls (-1);
  main_dc->install_urlifier (driver_make_urlifier ());

  if (atexit (delete_temp_files_at_exit) != 0)
    fatal_error (current_input_location, "atexit failed");

  static const int signals[] = { SIGINT, SIGHUP, SIGTERM, SIGPIPE };
  for (int sig : signals)
    if (signal (sig, SIG_IGN) != SIG_IGN)
      signal (sig, fatal_signal_handler);
  signal (SIGCHLD, SIG_DFL);

  raise_stack_limit (67108864);
  setup_arg_buffers ();
}

void
driver::put_as_options_env ()
{
  // Every option is quoted for a POSIX shell, an inner quote written as
  // '\'' so that the assembler can read each option back whole.
  if (assembler_option_list.is_empty ())
    return;
  start_env_text ();
  obstack_append_string (&env_obstack, "BINDERIX_AS_OPTIONS=");
  for (unsigned i = 0; i < assembler_option_list.length (); i++)
    {
      if (i)
        obstack_append_byte (&env_obstack, ' ');
      obstack_append_byte (&env_obstack, '\'');
      for (const char *p = assembler_option_list[i]; *p; p++)
        if (*p == '\'')
          obstack_append_string (&env_obstack, "'\\''");
        else
          obstack_append_byte (&env_obstack, *p);
      obstack_append_byte (&env_obstack, '\'');
    }
  obstack_append_byte (&env_obstack, '\0');
  driver_env.xput ((const char *) obstack_finish_object (&env_obstack));
}

void
driver::put_tovra_env (const char *argv0)
{
  start_env_text ();
  obstack_append_string (&env_obstack, "BINDERIX_TOVRA=");
  obstack_append_string (&env_obstack, argv0);
  obstack_append_byte (&env_obstack, '\0');
  driver_env.xput ((const char *) obstack_finish_object (&env_obstack));
}

void
driver::maybe_put_wporelay_env ()
{
  if (compile_only)
    return;
  char *path = find_program ("wporelay");
  if (!path)
    return;
  size_t extra = 0;
  for (const char *p = path; *p; p++)
    extra += (*p == ' ' || *p == '\t');
  if (extra)
    {
      char *escaped = (char *) malloc_or_die (strlen (path) + extra + 1);
      char *q = escaped;
      for (const char *p = path; *p; p++)
        {
          if (*p == ' ' || *p == '\t')
            *q++ = '\\';
          *q++ = *p;
        }
      *q = '\0';
      free (path);
      path = escaped;
    }
  set_static_spec (&wporelay_spec, path, true);
  start_env_text ();
  obstack_append_string (&env_obstack, "BINDERIX_WPORELAY=");
  obstack_append_string (&env_obstack, wporelay_spec);
  obstack_append_byte (&env_obstack, '\0');
  driver_env.xput ((const char *) obstack_finish_object (&env_obstack));
}

void
driver::put_offload_env ()
{
  if (offload_targets && *offload_targets)
    {
      start_env_text ();
      obstack_append_string (&env_obstack, "OFFLOAD_TARGET_NAMES=");
      obstack_append_string (&env_obstack, offload_targets);
      obstack_append_byte (&env_obstack, '\0');
      driver_env.xput ((const char *) obstack_finish_object (&env_obstack));
    }
  free (offload_targets);
  offload_targets = nullptr;
}

void
driver::report_unknown_switches ()
{
  for (int i = 0; i < switch_count; i++)
    {
      if (switch_table[i].accepted)
        continue;
      const char *text = switch_table[i].text;
      const char *hint = driver_suggest_option (text);
      if (hint)
        error_at_current ("unrecognized command-line option %<-%s%>;"
                          " did you mean %<-%s%>?", text, hint);
      else
        error_at_current ("unrecognized command-line option %<-%s%>", text);
    }
}

// The print-and-exit options belong to a later step of the driver's
// growth; only the hook is here.  True means "go on".
bool
driver::handle_print_options ()
{
  return true;
}

bool
driver::prepare_input_files ()
{
  if (input_file_count == added_library_count)
    fatal_error (current_input_location, "no input files");
  if (any_errors_reported ())
    return true;

  output_names = (char **) calloc_or_die (input_file_count + 1,
                                          sizeof (char *));
  linker_only_inputs = (unsigned char *) calloc_or_die (input_file_count + 1,
                                                        1);
  inputs_combined = output_given != 0 || fwpa_given;
  int count = 0;
  current_compiler = nullptr;
  for (int i = 0; i < input_file_count; i++)
    {
      input_file *in = &input_files[i];
      compiler_row *row = find_compiler (in->name, strlen (in->name),
                                         in->language);
      bool plain = !in->language || in->language[0] == '*';
      if (row)
        {
          if (!row->accepts_many_inputs)
            inputs_combined = false;
          if (count == 0 || row == current_compiler || plain)
            {
              count++;
              current_compiler = row;
            }
        }
      else if (count == 0 || !current_compiler || plain)
        linker_only_inputs[i] = 1;
      in->compiler = row;
      in->compiled = 0;
      in->preprocessed = 0;
    }
  if (!inputs_combined && compile_only && output_given && count > 1)
    fatal_error (current_input_location,
                 "cannot specify %<-o%> with %<-c%>, %<-S%> or %<-E%> "
                 "with multiple files");
  return false;
}

void
driver::do_spec_on_infiles ()
{
  for (int i = 0; i < input_file_count; i++)
    {
      input_file *in = &input_files[i];
      current_input_index = i;
      set_current_input (in->name);
      if (in->compiled)
        continue;
      output_names[i] = const_cast<char *> (in->name);
      current_compiler = find_compiler (in->name, strlen (in->name),
                                        in->language);
      if (!current_compiler)
        {
          clear_failure_list ();
          linker_only_inputs[i] = 1;
          continue;
        }
      bool failed;
      if (current_compiler->spec[0] == '#')
        {
          error_at_current ("%s: %s compiler not installed on this system",
                            in->name, current_compiler->spec + 1);
          failed = true;
        }
      else
        {
          int result = run_spec (current_compiler->spec);
          in->compiled = 1;
          failed = result < 0;
        }
      if (failed)
        {
          delete_failure_list ();
          main_dc->kind_counts[KIND_ERROR]++;
        }
      else
        clear_failure_list ();
    }

  if (input_file_count > 0)
    {
      for (int i = 0; i < input_file_count; i++)
        if (input_files[i].compiler
            || (input_files[i].language && input_files[i].language[0] != '*'))
          {
            set_current_input (input_files[i].name);
            break;
          }
    }
  if (!any_errors_reported ())
    {
      current_input_index = input_file_count;
      if (lang_specific_link_prep ())
        main_dc->kind_counts[KIND_ERROR]++;
    }
}

// The link itself is a later step of the driver's growth; what is here is
// the report of linker inputs that no link used.
void
driver::maybe_run_linker (const char *)
{
  if (any_errors_reported ())
    return;
  for (int i = 0; i < input_file_count; i++)
    if (linker_only_inputs[i]
        && (!input_files[i].language || input_files[i].language[0] != '*'))
      {
        const char *name = output_names[i] ? output_names[i]
                                           : input_files[i].name;
        if (!compile_only)
          continue;
        warning_at_current (0, "%s: linker input file unused because "
                               "linking not done", name);
        if (access (name, F_OK) < 0)
          error_at_current ("%s: linker input file not found: %m", name);
      }
}

void
driver::finish_run ()
{
  if (any_errors_reported ())
    delete_failure_list ();
  delete_temp_files_at_exit ();
  if (help_requested)
    {
      printf ("\nFor bug reporting instructions, please see:\n");
      printf ("<%s>\n", TOVRA_BUGURL);
    }
}

int
driver::exit_status ()
{
  if (counted_signals)
    return 2;
  if (!any_errors_reported ())
    return 0;
  if (pass_exit_codes)
    return highest_child_status;
  return 1;
}
