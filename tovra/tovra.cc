// The driver object and its main sequence: from the command line to the
// children's exit statuses.  Also the input preparation, the per-input
// compilation loop and the final clean-up.
#include "tovra/tovra.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tovra-config.h"
#include "tovra/chunk-pool.h"
#include "tovra/diagnostic-url.h"
#include "tovra/diagnostic.h"
#include "tovra/opts/jobserver.h"
#include "tovra/opts/urls.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/diagnostic-notice.h"
#include "utility/file-names.h"
#include "utility/obstack.h"
#include "utility/strings.h"
#include "utility/temp-file.h"

const char *program_invocation_text = "";

// One output name per input, filled in as inputs are compiled; a null entry means the input
// produced nothing to link.
char **output_names;
// Index of the input being processed; it is set to input_file_count once the per-input loop is
// over.
int current_input_index;
bool inputs_combined;
compiler_row *current_compiler;
// Set only when argument-file expansion replaced the argv array.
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
  make_multilib_strings ();
  prepare_specs (option_count, options);
  put_as_options_env ();
  put_tovra_env (argv[0]);
  maybe_put_wporelay_env ();
  put_offload_env ();
  report_unknown_switches ();
  // A completion request prints its candidates and ends the run before any print option, input
  // check or compilation.
  if (completion_text)
    {
      suggester.print_completions (completion_text);
      return status_after_printing ();
    }
  // False from handle_print_options means the run ends after printing, with the status of what was
  // reported so far.
  if (!handle_print_options ())
    return status_after_printing ();
  // True means errors were already reported, so compiling and linking are skipped and only the
  // exit status is computed.
  if (!prepare_input_files ())
    {
      do_spec_on_infiles ();
      maybe_run_linker (argv[0]);
      finish_run ();
    }
  standard_output_written ();
  int status = exit_status ();
  // Messages that could not be written (a full device as standard error)
  // cannot say so, but the run does not end as a success.
  if (status == 0 && stream_write_failed (stderr))
    status = 1;
  return status;
}

void
driver::set_program_name (const char *argv0)
{
  // The basename is the text after the last '/': "/usr/bin/tovra" gives "tovra", and an argv0
  // without a slash is used whole.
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
  // Expansion is detected only by the array pointer changing; an unchanged pointer leaves
  // argument_files_used false.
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

// No temporary file can be made: the user's environment is at fault (no
// usable temporary directory, a full or read-only disk), never the driver.
static void
report_temp_file_failure (const char *directory, const char *tried,
                          bool last_resort, int errnum)
{
  // errno is restored so that %m describes the failure passed in, not whatever a later call left
  // behind.
  errno = errnum;
  // With last_resort, TRIED lists the directories tried before the current directory.
  if (last_resort)
    fatal_error (current_input_location,
                 "no writable temporary directory: tried %s and the current "
                 "directory (%m)",
                 tried);
  fatal_error (current_input_location,
               "cannot create a temporary file in %qs: %m", directory);
}

void
driver::global_setup ()
{
  prepare_standard_streams ();
  occupy_closed_standard_descriptors ();
  main_dc->setup (0);
  main_dc->configure_colors (-1);
  main_dc->configure_urls (-1);
  main_dc->install_urlifier (create_tovra_urlifier (0));

  // Temporary files are removed at exit through this registration, so failing to register ends the
  // run at once.
  if (atexit (delete_temp_files_at_exit) != 0)
    fatal_error (current_input_location, "atexit failed");
  temp_file_failure_hook = report_temp_file_failure;

  static const int signals[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};
  // A signal that was already ignored when the driver started stays ignored; only the others get
  // fatal_signal_handler.
  for (int sig : signals)
    if (signal (sig, SIG_IGN) != SIG_IGN)
      signal (sig, fatal_signal_handler);
  // An inherited SIG_IGN for SIGCHLD would make POSIX reap children automatically, so the driver
  // could not wait for their statuses.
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
  // The options -a and it's give BINDERIX_AS_OPTIONS='-a' 'it'\''s'.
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
  // The terminating NUL is appended by hand before the object is finished and handed to
  // driver_env.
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
  // With compile_only nothing is linked, so the relay program is neither searched for nor
  // exported.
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
  // The spec takes ownership of path (owned is true); the environment text is then built from the
  // spec.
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
  // An empty target list is treated as unset. The list is freed either way, so it is exported at
  // most once.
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
  // Every switch that no option accepted gets its own error. The error count then makes
  // prepare_input_files skip compilation.
  for (int i = 0; i < switch_count; i++)
    {
      if (switch_table[i].accepted)
        continue;
      const char *text = switch_table[i].text;
      const char *hint = suggester.suggest_option (text);
      if (hint)
        error_at_current ("unrecognized command-line option %<-%s%>;"
                          " did you mean %<-%s%>?",
                          text, hint);
      else
        error_at_current ("unrecognized command-line option %<-%s%>", text);
    }
}

// The options that only print something.  False means the run ends here
// with status 0; true means go on and compile.
// -print-search-dirs: the install directory and the program and library
// search paths.
static void
print_search_directories ()
{
  if (exec_prefix)
    printf ("install: %s%s\n", exec_prefix, "");
  else
    printf ("install: %s%s\n", TOVRA_LIBDIR, target_version_suffix);
  printf ("programs: %s\n", search_path_text (&exec_search, "", false, false));
  printf ("libraries: %s\n",
          search_path_text (&startfile_search, "", false, true));
}

// -print-prog-name=NAME: the program found for NAME (for "ld" with
// -fuse-ld=, the linker of that kind: the configured linker with the
// suffix when it exists, else "ld" with the suffix as searched), else NAME
// itself.  The suffix names a kind of linker, so no other program gets it:
// "as" stays "as".
static void
print_program_path (const char *name)
{
  char *owned = nullptr;
  if (linker_name_suffix && *linker_name_suffix && strcmp (name, "ld") == 0)
    {
      char *ld
        = concat_strings (TOVRA_LINKER_PATH, linker_name_suffix, nullptr);
      // The suffixed linker under the configured path is printed only when it is executable;
      // otherwise the suffixed name is searched for.
      if (access (ld, X_OK) == 0)
        {
          printf ("%s\n", ld);
          free (ld);
          return;
        }
      free (ld);
      owned = concat_strings (name, linker_name_suffix, nullptr);
      name = owned;
    }
  char *found = find_program (name);
  // When the search fails, the name is printed as given, including any linker suffix.
  printf ("%s\n", found ? found : name);
  free (found);
  free (owned);
}

bool
driver::handle_print_options ()
{
  // The first print option that is set is the only one handled, and it ends the run.
  if (print_search_dirs)
    {
      print_search_directories ();
      return false;
    }
  if (print_file_name)
    {
      char *found
        = find_file_in_path (&startfile_search, print_file_name, R_OK, true);
      printf ("%s\n", found ? found : print_file_name);
      free (found);
      return false;
    }
  if (print_prog_name)
    {
      print_program_path (print_prog_name);
      return false;
    }
  if (print_multi_lib)
    {
      print_multilib_table ();
      return false;
    }
  if (print_multi_directory)
    {
      printf ("%s\n", multilib_directory ? multilib_directory : ".");
      return false;
    }
  if (print_multiarch)
    {
      printf ("%s\n", multiarch_directory ? multiarch_directory : "");
      return false;
    }
  if (print_sysroot)
    {
      if (sysroot_path)
        printf ("%s%s\n", sysroot_path, sysroot_suffix ? sysroot_suffix : "");
      return false;
    }
  if (print_multi_os_directory)
    {
      printf ("%s\n", multilib_os_directory ? multilib_os_directory : ".");
      return false;
    }
  if (print_sysroot_headers_suffix)
    {
      // An empty sysroot headers suffix spec means the feature was not configured.
      if (!*sysroot_hdrs_suffix_spec)
        fatal_error (current_input_location,
                     "not configured with sysroot headers suffix");
      printf ("%s\n", sysroot_headers_suffix ? sysroot_headers_suffix : "");
      return false;
    }
  // Help and version end the run unless verbose_flag is set, in which case the checks below
  // continue.
  if (help_requested)
    {
      display_help ();
      if (!verbose_flag)
        {
          printf ("\nFor bug reporting instructions, please see:\n");
          printf ("<%s>.\n", TOVRA_BUGURL);
          return false;
        }
      putchar ('\n');
      fflush (stdout);
    }
  if (version_requested)
    {
      printf ("%s %s%s\n", program_basename, TOVRA_PKGVERSION " ",
              TOVRA_VERSION_FULL);
      printf ("%s\n%s\n\n", TOVRA_COPYRIGHT_LINE, TOVRA_LICENSE_NOTICE);
      if (!verbose_flag)
        return false;
      putchar ('\n');
      fflush (stdout);
    }
  // Without verbose_flag, the run goes on to compile.
  if (!verbose_flag)
    return true;
  print_configuration (stderr);
  // With verbose_flag, the configuration is printed, and compilation continues only if there are
  // inputs: "-v" alone stops here, and "-v foo.c" goes on.
  return input_file_count > 0;
}

bool
driver::prepare_input_files ()
{
  // Inputs that are all added libraries count as no input at all.
  if (input_file_count == added_library_count)
    fatal_error (current_input_location, "no input files");
  if (any_errors_reported ())
    return true;

  // calloc_or_die zeroes both arrays, so every output name starts null and every input starts as
  // not linker-only; each array has one slot beyond the inputs.
  output_names
    = (char **) calloc_or_die (input_file_count + 1, sizeof (char *));
  linker_only_inputs
    = (unsigned char *) calloc_or_die (input_file_count + 1, 1);
  // Inputs start as combined when -o or fwpa_given is set. Any input whose compiler does not
  // accept many inputs clears this.
  inputs_combined = output_given != 0 || fwpa_given;
  int count = 0;
  // Every input that finds a compiler is compiled on its own run, whatever
  // its language (the count above leaves out one whose explicit language
  // differs from the first one's), so all of them count against one -o.
  int compiled = 0;
  current_compiler = nullptr;
  for (int i = 0; i < input_file_count; i++)
    {
      input_file *in = &input_files[i];
      compiler_row *row
        = find_compiler (in->name, strlen (in->name), in->language);
      // An input is plain when it has no explicit language or its language begins with '*'.
      bool plain = !in->language || in->language[0] == '*';
      if (row)
        {
          compiled++;
          if (!row->accepts_many_inputs)
            inputs_combined = false;
          // The first compiled input starts the group. Later inputs join it if they use the same
          // compiler row or are plain, and joining moves current_compiler to their row.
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
  // -o with -c, -S or -E is rejected only when more than one input is compiled and the inputs are
  // not combined.
  if (!inputs_combined && compile_only && output_given && compiled > 1)
    fatal_error (current_input_location,
                 "cannot specify %<-o%> with %<-c%>, %<-S%> or %<-E%> "
                 "with multiple files");
  return false;
}

static void
forget_dump_names ()
{
  // Names are freed and nulled, so later checks see both dumps as absent.
  for (char *&name : compare_debug_dump_names)
    {
      free (name);
      name = nullptr;
    }
}

// Compares the two dump files of -fcompare-debug for input IN.
static bool
same_dumps (const input_file *in)
{
  struct stat st[2];
  // Each dump must exist and be a regular file, or the comparison fails with an error.
  for (int k = 0; k < 2; k++)
    if (stat (compare_debug_dump_names[k], &st[k]) < 0
        || !S_ISREG (st[k].st_mode))
      {
        error_at_current ("%s: could not determine length of compare-debug "
                          "file %s",
                          in->name, compare_debug_dump_names[k]);
        return false;
      }
  if (st[0].st_size != st[1].st_size)
    {
      error_at_current ("%s: %<-fcompare-debug%> failure (length)", in->name);
      return false;
    }
  // Both files mapped whole; buffered reads when a map cannot be made.
  void *map[2] = {MAP_FAILED, MAP_FAILED};
  size_t size = (size_t) st[0].st_size;
  for (int k = 0; k < 2; k++)
    {
      int fd = open (compare_debug_dump_names[k], O_RDONLY);
      if (fd < 0)
        {
          error_at_current ("%s: could not open compare-debug file %s",
                            in->name, compare_debug_dump_names[k]);
          if (k && map[0] != MAP_FAILED)
            munmap (map[0], size);
          return false;
        }
      // No map is made for an empty file, since mmap rejects a length of zero. Two empty dumps of
      // equal size are equal.
      if (size > 0)
        map[k] = mmap (nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      // Closing the descriptor leaves the mapping valid, so the descriptor is not kept.
      close (fd);
    }
  if (size == 0)
    return true;
  if (map[0] != MAP_FAILED && map[1] != MAP_FAILED)
    {
      bool same = memcmp (map[0], map[1], size) == 0;
      munmap (map[0], size);
      munmap (map[1], size);
      if (!same)
        error_at_current ("%s: %<-fcompare-debug%> failure", in->name);
      return same;
    }
  // If only one map succeeded, it is unmapped before both files are read through stdio.
  for (void *m : map)
    if (m != MAP_FAILED)
      munmap (m, size);

  FILE *f[2];
  for (int k = 0; k < 2; k++)
    {
      f[k] = fopen (compare_debug_dump_names[k], "rb");
      if (!f[k])
        {
          error_at_current ("%s: could not open compare-debug file %s",
                            in->name, compare_debug_dump_names[k]);
          if (k)
            fclose (f[0]);
          return false;
        }
    }
  bool same = true;
  for (;;)
    {
      // The sizes already match, so the loop ends on the first differing byte or when both files
      // reach EOF.
      int a = getc (f[0]), b = getc (f[1]);
      if (a != b)
        {
          same = false;
          break;
        }
      if (a == EOF)
        break;
    }
  fclose (f[0]);
  fclose (f[1]);
  if (!same)
    error_at_current ("%s: %<-fcompare-debug%> failure", in->name);
  return same;
}

// The second compilation of -fcompare-debug and the comparison of the two
// dumps; false when either failed.
static bool
compile_again_and_compare (const input_file *in)
{
  if (verbose_flag)
    inform_at_loc (UNKNOWN_LOCATION, "recompiling with %<-fcompare-debug%>");
  // Negating the mode marks the second compilation, and the sign is restored after the run.
  compare_debug_mode = -compare_debug_mode;
  // The first run's switch set is saved and the second one swapped in. The second set is then
  // stored back, so any change run_spec makes to its table stays with that set.
  switch_set first = {switch_table, switch_count, switch_capacity};
  switch_table = compare_debug_switch_sets[1].table;
  switch_count = compare_debug_switch_sets[1].count;
  switch_capacity = compare_debug_switch_sets[1].capacity;
  int result = run_spec (current_compiler->spec);
  compare_debug_switch_sets[1] = {switch_table, switch_count, switch_capacity};
  switch_table = first.table;
  switch_count = first.count;
  switch_capacity = first.capacity;
  compare_debug_mode = -compare_debug_mode;
  bool recompile_failed = false;
  if (result < 0)
    {
      error_at_current ("during %<-fcompare-debug%> recompilation");
      recompile_failed = true;
    }
  bool ok = false;
  // Both dumps must exist, under different names, for a comparison to be made. A missing dump is
  // expected only when the recompilation failed.
  if (compare_debug_dump_names[0] && compare_debug_dump_names[1])
    {
      tovra_check (
        strcmp (compare_debug_dump_names[0], compare_debug_dump_names[1]) != 0);
      if (verbose_flag)
        inform_at_loc (UNKNOWN_LOCATION, "comparing final insns dumps");
      ok = same_dumps (in);
    }
  else
    tovra_check (recompile_failed);
  forget_dump_names ();
  // Both names are freed before returning, whatever the result, so the next input starts with no
  // dumps.
  return ok && !recompile_failed;
}

void
driver::do_spec_on_infiles ()
{
  for (int i = 0; i < input_file_count; i++)
    {
      input_file *in = &input_files[i];
      current_input_index = i;
      set_current_input (in->name);
      // An input already marked compiled is skipped and keeps its earlier output name.
      if (in->compiled)
        continue;
      // An input's output name starts as its own name, so any input that reaches a compiler counts
      // as linkable.
      output_names[i] = const_cast<char *> (in->name);
      current_compiler
        = find_compiler (in->name, strlen (in->name), in->language);
      if (!current_compiler)
        {
          // An input with no compiler produces no failure files and is passed straight to the
          // linker.
          clear_failure_list ();
          linker_only_inputs[i] = 1;
          continue;
        }
      bool failed;
      // A spec that begins with '#' means the compiler is missing, and the rest of the spec names
      // the language.
      if (current_compiler->spec[0] == '#')
        {
          error_at_current ("%s: %s compiler not installed on this system",
                            in->name, current_compiler->spec + 1);
          failed = true;
        }
      else
        {
          // Dump names are cleared before each compilation so a previous input's dumps are never
          // compared.
          if (compare_debug_mode)
            forget_dump_names ();
          int result = run_spec (current_compiler->spec);
          in->compiled = 1;
          failed = result < 0;
          if (failed && compare_debug_mode)
            forget_dump_names ();
          else if (!failed && compare_debug_mode)
            {
              // A successful first run with no dump has nothing to compare.
              if (!compare_debug_dump_names[0])
                forget_dump_names ();
              else
                failed = !compile_again_and_compare (in);
            }
        }
      if (failed)
        {
          // After a failure, the files on the failure list are deleted and an error is counted.
          // The count stands even if the spec printed nothing, so the exit status is nonzero.
          delete_failure_list ();
          main_dc->kind_counts[KIND_ERROR]++;
        }
      else
        clear_failure_list ();
    }

  if (input_file_count > 0)
    {
      // The current input is reset to the first input that has a compiler or an explicit language
      // not starting with '*', so later messages refer to that input.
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
      // The index points past the last input while language-specific link preparation runs.
      current_input_index = input_file_count;
      if (lang_specific_link_prep ())
        main_dc->kind_counts[KIND_ERROR]++;
    }
}

// Puts MAKEFLAGS without the jobserver part for the link when the
// jobserver cannot be used.
static void
clean_jobserver_makeflags ()
{
  jobserver_client client;
  if (!client.active && !client.cleaned_makeflags.empty ())
    driver_env.xput (strdup_or_die (client.cleaned_makeflags.c_str ()));
}

// Puts a backslash before every blank and tab of PATH; PATH itself when
// there is none.
static char *
escape_blanks (char *path)
{
  size_t extra = 0;
  for (const char *p = path; *p; p++)
    extra += (*p == ' ' || *p == '\t');
  if (!extra)
    return path;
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
  return escaped;
}

static void
set_named_static_spec (const char *name, const char *value, bool owned)
{
  spec_entry *sp = lookup_spec (name, strlen (name));
  tovra_check (sp != nullptr);
  set_static_spec (sp->value_ref, value, owned);
}

// Runs the link when there is something to link, then reports linker
// inputs that no link used.
void
driver::maybe_run_linker (const char *argv0)
{
  // Inputs to link are the linker-only ones plus every input that was given an output name.
  int linker_inputs = 0;
  for (int i = 0; i < input_file_count; i++)
    if (linker_only_inputs[i] || output_names[i])
      linker_inputs++;

  // The output base and a '.' are appended to the dump directory, and the length is set to the
  // position of that '.'. "d/" with base "x" gives "d/x." with length 3.
  if (output_base && *output_base)
    {
      size_t old_length = dump_directory ? strlen (dump_directory) : 0;
      tovra_check (old_length == dump_directory_length);
      char *text = concat_strings (dump_directory ? dump_directory : "",
                                   output_base, ".", nullptr);
      free (dump_directory);
      dump_directory = text;
      dumpdir_dash_added = true;
      dump_directory_length = strlen (text) - 1;
      tovra_check (text[dump_directory_length] == '.');
    }
  else if (dumpdir_dash_added)
    {
      // Otherwise a trailing '-' that was added earlier becomes '.': "d/x-" with length 4 becomes
      // "d/x." with length 3.
      tovra_check (dump_directory && dump_directory_length > 0
                   && dump_directory[dump_directory_length - 1] == '-');
      dump_directory[dump_directory_length - 1] = '.';
      dump_directory_length--;
    }
  // The per-input base names are cleared so the link step is not named after the last input.
  free (output_base);
  output_base = nullptr;
  output_base_length = 0;
  input_base_name = nullptr;
  base_name_length = 0;
  suffixed_base_name_length = 0;

  if (linker_inputs > 0 && !any_errors_reported () && subprocess_help < 2)
    {
      // If the link ran any command, the unused-input warnings below are skipped.
      int executions_before = executions;
      clean_jobserver_makeflags ();
      if (!compile_only)
        {
          // A "binderix2" linker spec falls back to "ld" when no such program is found.
          if (strcmp (linker_spec, "binderix2") == 0)
            {
              char *found = find_program ("binderix2");
              if (!found)
                set_static_spec (&linker_spec, "ld", false);
              free (found);
            }
          // The plugin is used unless a live fno-use-linker-plugin switch is present. When it is
          // used, its file is required, and its path is escaped and owned by the spec.
          bool plugin_wanted = true;
          for (int i = 0; i < switch_count; i++)
            if (strcmp (switch_table[i].text, "fno-use-linker-plugin") == 0
                && switch_is_live (i, 0))
              plugin_wanted = false;
          if (plugin_wanted)
            {
              char *plugin = find_file_in_path (&exec_search, TOVRA_PLUGIN_NAME,
                                                R_OK, false);
              if (!plugin)
                fatal_error (current_input_location,
                             "%<-fuse-linker-plugin%>, but %s not found",
                             TOVRA_PLUGIN_NAME);
              set_named_static_spec ("linker_plugin_file",
                                     escape_blanks (plugin), true);
            }
          set_named_static_spec ("lto_tovra", argv0, false);
        }
      // Children find programs and libraries through these two variables, built from the driver's
      // own search paths.
      driver_env.xput (
        search_path_text (&exec_search, "COMPILER_PATH", true, false));
      driver_env.xput (
        search_path_text (&startfile_search, "LIBRARY_PATH", true, true));
      if (subprocess_help == 1)
        {
          printf ("\nLinker options\n==============\n\n");
          printf ("Use \"-Wl,OPTION\" to pass \"OPTION\" to the linker.\n"
                  "\n");
          fflush (stdout);
        }
      // The link's output is the output of this step: when the link fails
      // or its child is killed, it goes as a failed compilation's outputs
      // go (only a regular file, and only when the link created or changed
      // it: a link spec that fails before running anything leaves it).
      if (!compile_only)
        note_temp_file (output_name ? output_name : "a.out", false, true);
      if (run_spec (link_command_spec) < 0)
        main_dc->kind_counts[KIND_ERROR] = 1;
      if (executions != executions_before)
        return;
    }

  if (any_errors_reported ())
    return;
  // When no link ran, each linker-only input whose language does not start with '*' gets a
  // warning, plus an error if the file does not exist.
  for (int i = 0; i < input_file_count; i++)
    if (linker_only_inputs[i]
        && (!input_files[i].language || input_files[i].language[0] != '*'))
      {
        const char *name
          = output_names[i] ? output_names[i] : input_files[i].name;
        warning_at_current (0,
                            "%s: linker input file unused because "
                            "linking not done",
                            name);
        if (access (name, F_OK) < 0)
          error_at_current ("%s: linker input file not found: %m", name);
      }
}

void
driver::finish_run ()
{
  // Outputs of failed steps are removed only when errors were reported. Temporary files are
  // removed here as well as at exit.
  if (any_errors_reported ())
    delete_failure_list ();
  delete_temp_files_at_exit ();
  if (help_requested)
    {
      printf ("\nFor bug reporting instructions, please see:\n");
      printf ("<%s>\n", TOVRA_BUGURL);
    }
}

void
reset_driver_state ()
{
  // Driver globals are returned to their initial values: output_names is freed and nulled, and the
  // flags and pointers are cleared.
  reset_environment_state ();
  main_dc->shutdown ();
  reset_command_state ();
  reset_prefix_state ();
  reset_execution_state ();
  reset_spec_function_state ();
  reset_multilib_state ();
  reset_spec_file_state ();
  reset_spec_state ();
  free (output_names);
  output_names = nullptr;
  current_input_index = 0;
  inputs_combined = false;
  current_compiler = nullptr;
  argument_files_used = false;
  program_invocation_text = "";
}

void
reset_argument_state ()
{
  release_arg_obstack ();
  // The argument obstack is set up again over the block pool, and then both obstacks are released.
  obstack_setup (&arg_obstack, 0, 0, block_pool_alloc, block_pool_release);
  setup_option_obstack ();
  release_arg_obstack ();
  obstack_release_to (&option_obstack, nullptr);
  // Released: the next setup_option_obstack sets it up anew.
  option_obstack.chunk_size = 0;
  switch_count = 0;
}

int
driver::exit_status ()
{
  // Caught signals take priority and give 2. Otherwise errors give 1, or the highest child status
  // when pass_exit_codes is set.
  if (counted_signals)
    return 2;
  if (!any_errors_reported ())
    return 0;
  if (pass_exit_codes)
    return highest_child_status;
  return 1;
}
