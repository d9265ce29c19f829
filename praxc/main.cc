// The program entry of praxc and praxcxx: decode the command line as a
// compiler proper does, answer help requests, then preprocess the one input
// file into standard output or the -o file, with the dependency rules of
// -M and its kin.  Anything but preprocessing is refused.

#include "praxc/praxc.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "mkdeps.h"
#include "tovra-config.h"
#include "tovra/diagnostic.h"
#include "tovra/input.h"
#include "tovra/opts/common-handler.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/strings.h"

namespace
{

void
print_version (FILE *stream)
{
  fprintf (stream, "%s %s %s\n", program_basename, TOVRA_PKGVERSION,
           TOVRA_VERSION_FULL);
}

// Whether everything written to standard output got there; the first time
// it did not (a full disk, a closed output), an error says so.
bool
standard_output_written ()
{
  static bool reported;
  if (!stream_write_failed (stdout))
    return true;
  if (!reported)
    error_at_loc (UNKNOWN_LOCATION, "cannot write the standard output");
  reported = true;
  return false;
}

// The line maps of the run: one set for the preprocessor and the
// diagnostics engine.
void
create_line_table ()
{
  line_table = (line_map_set *) calloc_or_die (1, sizeof (line_map_set));
  linemap_set_init (line_table, BUILTINS_LOCATION);
  line_table->default_range_bits = 5;
}

cpp_instance *
create_instance ()
{
  cpp_instance *cpp
    = cpp_create_instance (praxc.language, nullptr, line_table, nullptr);
  cpp_get_client_hooks (cpp)->diagnostic = report_cpp_diagnostic;
  cpp_get_client_hooks (cpp)->line_start_known = hint_quoted_line;
  install_query_hooks (cpp);
  return cpp;
}

// Where the dependency rules go: the -MF file, else the file of -MD or
// -MMD, else (for -M and -MM) the -o file or standard output.
const char *
deps_file_name ()
{
  if (praxc.deps_file)
    return praxc.deps_file;
  if (praxc.deps_alongside)
    return praxc.deps_md_file;
  return praxc.output_file;
}

// Reports what the command line asked for that this program does not do;
// false when the run cannot go on.
bool
check_request ()
{
  if (praxc.compile_asked || !praxc.preprocess_only)
    {
      error_at_loc (UNKNOWN_LOCATION,
                    "this compiler proper only preprocesses; use %<-E%> "
                    "(compiling, %<-S%> and %<-c%> are not supported)");
      return false;
    }
  if (praxc.inputs.is_empty ())
    {
      error_at_loc (UNKNOWN_LOCATION, "no input file");
      return false;
    }
  if (praxc.inputs.length () > 1)
    {
      error_at_loc (UNKNOWN_LOCATION,
                    "more than one input file given (%qs and %qs)",
                    praxc.inputs[0], praxc.inputs[1]);
      return false;
    }
  return true;
}

// The module dependencies of -fdeps-format= in their file; false when it
// could not be written.
bool
write_module_deps ()
{
  if (strcmp (praxc.fdeps_file, "-") == 0)
    {
      write_module_json (praxc.module_deps, stdout);
      return true;
    }
  output_file *file = output_file_open (praxc.fdeps_file);
  if (!file)
    return false;
  write_module_json (praxc.module_deps, output_file_stream (file));
  return output_file_close (file, true);
}

// Preprocesses the input; the result is the exit status.
int
preprocess (cpp_instance *cpp)
{
  // "-" is standard input, which the library reads under the empty name.
  const char *input = praxc.inputs[0];
  if (strcmp (input, "-") == 0)
    input = "";
  bool text_wanted = praxc.deps_style == 0 || praxc.deps_alongside;

  // The text goes to -o unless that is where -M puts the rules.
  output_file *text_file = nullptr;
  FILE *out = stdout;
  if (text_wanted && praxc.output_file && strcmp (praxc.output_file, "-") != 0)
    {
      text_file = output_file_open (praxc.output_file);
      if (!text_file)
        return 1;
      out = output_file_stream (text_file);
    }
  // Under -dM the macros are written in place of the text.
  setup_printer (cpp, out, !text_wanted || praxc.dump_macros);

  const char *main_name = cpp_read_main_source (cpp, input, false);
  if (main_name)
    {
      // -H lists the files entered from here on, the main file not.
      line_table->trace_includes = praxc.trace_includes;
      if (!cpp->settings.preprocessed)
        define_predefined_macros (cpp);
      for (const praxc_deferred_option &option : praxc.deferred)
        if (option.code == OPT_imacros)
          scan_macros_file (cpp, option.arg);
      queue_command_line_includes (cpp);
      print_translation_unit (cpp);
      if (praxc.dump_macros && text_wanted)
        print_macro_dump (cpp);
    }

  // The rules are written whole after the text, and only when the run
  // went well: a text that could not be written fails it as an error
  // would.
  bool text_written = !text_file || output_file_written (text_file);
  output_file *deps = nullptr;
  FILE *deps_stream = nullptr;
  if (praxc.deps_style && main_name && text_written && !run_has_errors ())
    {
      const char *name = deps_file_name ();
      if (name && strcmp (name, "-") != 0)
        {
          deps = output_file_open (name);
          if (deps)
            deps_stream = output_file_stream (deps);
        }
      else
        deps_stream = stdout;
    }
  cpp_finish_instance (cpp, deps_stream, nullptr);
  bool ok = text_written && !run_has_errors ();
  if (praxc.module_deps && main_name && ok)
    ok = write_module_deps ();
  // What went to standard output (the text, or the rules or module
  // dependencies written there) is checked before any file is kept.
  if (!standard_output_written ())
    ok = false;
  // A text written over its file as it is closed (its directory refused a
  // temporary) may fail only then: it goes first, so that the rules are
  // kept only when it got there.
  if (text_file && output_file_written_at_close (text_file))
    {
      ok = output_file_close (text_file, ok) && ok;
      text_file = nullptr;
    }
  if (deps)
    ok = output_file_close (deps, ok) && ok;
  if (text_file)
    ok = output_file_close (text_file, ok) && ok;
  return ok ? 0 : 1;
}

// The options that decide how diagnostics are written: the format and
// what the format's set-up reads.
bool
output_format_option_p (size_t code)
{
  return (code == OPT_fdiagnostics_format_
          || code == OPT_fdiagnostics_json_formatting || code == OPT_dumpbase);
}

// Applies the options of output_format_option_p before the others, in
// their order, up to the last -fdiagnostics-format=; gives the position
// after that one (1 when there is none, and nothing is applied).
unsigned
apply_output_format_options (decoded_option *decoded, unsigned count)
{
  unsigned end = 1;
  for (unsigned i = 1; i < count; i++)
    if (decoded[i].code == OPT_fdiagnostics_format_)
      end = i + 1;
  for (unsigned i = 1; i < end; i++)
    if (output_format_option_p (decoded[i].code))
      read_cmdline_option (&program_options, &program_options_set, &decoded[i],
                           UNKNOWN_LOCATION, praxc.lang, &praxc_handlers,
                           main_dc);
  return end;
}

// Counts of work that do not vary from run to run, for tests that bound
// how a run's work grows with its input: with PRAXC_WORK_COUNTS naming a
// file, they are appended to it when the run ends, however it ends, one
// "NAME COUNT" line each.  Nothing else is written for them.
const char *work_counts_file;

void
write_work_counts ()
{
  FILE *f = fopen (work_counts_file, "a");
  if (!f)
    return;
  fprintf (f, "file-cache-lines %lu\n", file_cache_lines_scanned);
  fclose (f);
}

} // namespace

int
main (int argc, char **argv)
{
  const char *base = strrchr (argv[0], '/');
  program_basename = base ? base + 1 : argv[0];
  set_oom_program_name (program_basename);
  work_counts_file = getenv ("PRAXC_WORK_COUNTS");
  if (work_counts_file && *work_counts_file)
    atexit (write_work_counts);
  prepare_standard_streams ();
  occupy_closed_standard_descriptors ();
  // A write beyond the file-size limit fails with EFBIG instead of ending
  // the process, so that it is reported and the temporary file of an
  // output is removed like after any other failed write.
  signal (SIGXFSZ, SIG_IGN);
  install_converted_source_reader ();
  expand_at_files (&argc, &argv);

  setup_option_obstack ();
  init_options_struct (&program_options, &program_options_set);
  choose_language (argv[0], argc, argv);
  setup_diagnostics (praxc.lang, argc, argv);
  create_line_table ();
  praxc.line_markers = true;
  praxc.trigraphs = -1;
  praxc.extended_identifiers = -1;
  praxc.track_macro_expansion = -1;
  praxc.canonical_system_headers = -1;
  praxc.chains = include_chains_create ();
  praxc.cpp = create_instance ();

  // Options are decoded for the run's language together with the common
  // and target options; the handlers see the language alone.
  decoded_option *decoded;
  unsigned count;
  decode_command_line ((unsigned) argc, const_cast<const char **> (argv),
                       praxc.lang | CL_COMMON | CL_TARGET, &decoded, &count);
  for (unsigned i = 1; i < count; i++)
    if (decoded[i].code == OPTCODE_INPUT_FILE)
      {
        praxc.inputs.safe_push (decoded[i].arg);
        if (!program_options.main_input_basename)
          program_options.main_input_basename = path_base_name (decoded[i].arg);
      }
  // The diagnostics about the command line itself come out in the format
  // the command line chose, so the options that set the format up are
  // applied first, in their order, up to the last format option.
  unsigned applied = apply_output_format_options (decoded, count);
  report_language_choice ();
  apply_optimization_level (&program_options, &program_options_set, decoded,
                            count, UNKNOWN_LOCATION, praxc.lang,
                            &praxc_handlers, main_dc);
  for (unsigned i = 1; i < count; i++)
    if (decoded[i].code != OPTCODE_INPUT_FILE
        && !(i < applied && output_format_option_p (decoded[i].code)))
      read_cmdline_option (&program_options, &program_options_set, &decoded[i],
                           UNKNOWN_LOCATION, praxc.lang, &praxc_handlers,
                           main_dc);
  // The option finishing rules settle code generation, which a run that
  // only preprocesses never reaches; they are not applied.

  for (const char *arg : help_option_arguments)
    print_help_classes (&program_options, praxc.lang, arg);
  if (option_int (&program_options, OPT__version))
    {
      print_version (stdout);
      printf ("%s\n%s\n", TOVRA_COPYRIGHT_LINE, TOVRA_LICENSE_NOTICE);
    }
  else if (option_int (&program_options, OPT_version) || praxc.verbose)
    print_version (stderr);

  int status = 1;
  if (program_options.exit_after_options)
    status = standard_output_written () && !run_has_errors () ? 0 : 1;
  else if (!run_has_errors () && check_request ())
    {
      apply_settings (praxc.cpp);
      install_include_chains (praxc.cpp);
      if (praxc.verbose)
        print_include_chains (praxc.cpp);
      cpp_setup_converters (praxc.cpp);
      check_settings (praxc.cpp);
      if (!run_has_errors ())
        status = preprocess (praxc.cpp);
    }

  // The structured logs are written while the file names they record,
  // which the instance owns, are still there.  A log that cannot be
  // written is an error of the run.
  main_dc->shutdown ();
  if (run_has_errors ())
    status = 1;
  // Messages that could not be written (a full device as standard error)
  // cannot say so, but the run does not end as a success.
  if (status == 0 && stream_write_failed (stderr))
    status = 1;
  if (praxc.module_deps && !praxc.deps_style)
    deps_free (praxc.module_deps);
  free (decoded);
  cpp_destroy_instance (praxc.cpp);
  include_chains_destroy (praxc.chains);
  return status;
}
