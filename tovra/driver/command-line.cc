// Command processing: the decoded command line becomes the switch table,
// the input files, the assembler, preprocessor and linker option lists, the
// search prefixes, the driver's flags and the names of dump files.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include "tovra-config.h"
#include "tovra/diagnostic.h"
#include "tovra/tovra.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/file-names.h"
#include "utility/strings.h"

switch_record *switch_table;
switch_set compare_debug_switch_sets[2];
int switch_count;
int switch_capacity;
input_file *input_files;
int input_file_count;
int input_file_capacity;

vec<const char *> assembler_option_list;
vec<const char *> preprocessor_option_list;
vec<const char *> linker_option_list;

int compile_only;
int preprocess_only;
int output_given;
const char *output_name;
const char *forced_language;
int last_language_input_count;
int help_requested;
int version_requested;
int subprocess_help;
int dry_run_count;
const char *sysroot_path;
int sysroot_given;
int save_temps_mode;
bool save_temps_overrides_dumpdir;
char *dump_directory;
char *dump_base;
char *dump_base_ext;
char *output_base;
size_t output_base_length;
size_t dump_directory_length;
bool dumpdir_dash_added;
const char *linker_name_suffix;
bool other_link_options;
bool static_given;
char *offload_targets;
FILE *time_report_file;
const char *time_report_name;
int compare_debug_mode;
const char *compare_debug_option;
int compare_debug_second;
const char *exec_prefix;
const char *libexec_prefix;
int added_library_count;
bool undefined_env_allowed;
const char *completion_text;

int pipe_mode;
int verbose_flag;
int print_search_dirs;
const char *print_file_name;
const char *print_prog_name;
int print_multi_lib;
int print_multi_directory;
int print_multi_os_directory;
int print_multiarch;
int print_sysroot;
int print_sysroot_headers_suffix;
int report_times;
const char *wrapper_text;
int pass_exit_codes;
int no_canonical_prefixes;
int no_sysroot_suffix;
bool fwpa_given;
static bool hardened_given;
static bool gtoggle_given;

option_handler_set driver_handlers;

static const char full_version[] = TOVRA_VERSION_FULL;

// ---------------------------------------------------------------------
// Tables.

void
keep_switch (const char *text, int argc, const char *const *args,
             bool validated, bool known)
{
  if (switch_count + 1 >= switch_capacity)
    {
      switch_capacity = switch_capacity ? switch_capacity * 2 : 16;
      switch_table = (switch_record *) realloc_or_die (
        switch_table, switch_capacity * sizeof (switch_record));
    }
  switch_record *sw = &switch_table[switch_count++];
  sw->text = text + 1;
  sw->args = nullptr;
  if (argc)
    {
      sw->args = (const char **) malloc_or_die ((argc + 1) * sizeof (char *));
      for (int i = 0; i < argc; i++)
        sw->args[i] = args[i];
      sw->args[argc] = nullptr;
    }
  sw->liveness = 0;
  sw->recognised = known;
  sw->accepted = validated;
  sw->order_mark = 0;
  switch_table[switch_count].text = nullptr;
}

void
terminate_switches ()
{
  if (switch_count + 1 >= switch_capacity)
    {
      switch_capacity = switch_capacity ? switch_capacity * 2 : 16;
      switch_table = (switch_record *) realloc_or_die (
        switch_table, switch_capacity * sizeof (switch_record));
    }
  memset (&switch_table[switch_count], 0, sizeof (switch_record));
}

// Makes room for COUNT more input files at once (a link can name a great
// many), so that the array is not copied as it grows.
static void
reserve_input_files (unsigned count)
{
  size_t needed = (size_t) input_file_count + count + 8;
  if (needed <= (size_t) input_file_capacity)
    return;
  input_file_capacity = (int) needed;
  input_files = (input_file *) realloc_or_die (
    input_files, input_file_capacity * sizeof (input_file));
}

void
add_input_file (const char *name, const char *language)
{
  if (input_file_count + 1 >= input_file_capacity)
    {
      input_file_capacity = input_file_capacity ? input_file_capacity * 2 : 16;
      input_files = (input_file *) realloc_or_die (
        input_files, input_file_capacity * sizeof (input_file));
    }
  input_file *in = &input_files[input_file_count++];
  memset (in, 0, sizeof *in);
  in->name = name;
  in->language = language;
  memset (&input_files[input_file_count], 0, sizeof (input_file));
}

static void
append_option (vec<const char *> *list, const char *text, size_t length)
{
  list->safe_push (save_string (text, length));
}

// Split TEXT at every comma into LIST (empty pieces too).
static void
append_split (vec<const char *> *list, const char *text)
{
  for (;;)
    {
      const char *comma = strchr (text, ',');
      size_t n = comma ? (size_t) (comma - text) : strlen (text);
      append_option (list, text, n);
      if (!comma)
        break;
      text = comma + 1;
    }
}

static void
save_decoded_switch (const decoded_option *decoded, bool validated, bool known)
{
  const char *const *words = decoded->canonical;
  int count = (int) decoded->canonical_count;
  if (count == 0)
    {
      const char *text = decoded->original_text;
      keep_switch (text, 0, nullptr, validated, known);
      return;
    }
  keep_switch (words[0], count - 1, words + 1, validated, known);
}

bool
keep_unknown_option (const decoded_option *decoded)
{
  if (decoded->code != OPTCODE_UNKNOWN)
    return true;
  const char *text = decoded->arg ? decoded->arg : decoded->original_text;
  if (strncmp (text, "-Wno-", 5) == 0
      && !(decoded->errors & DECODE_ERR_NEGATIVE))
    keep_switch (text, 0, nullptr, false, true);
  else
    keep_switch (text, 0, nullptr, false, false);
  return false;
}

// Options of the compilers proper that the driver reads too: -Whardened
// and -w decide whether it says that -fhardened added no link options.
// Their values are kept in the driver's options record before they are
// passed on like every other option of another class.
static bool
driver_reads_option_p (size_t code)
{
  return code == OPT_Whardened || code == OPT_w;
}

void
keep_wrong_language_option (const decoded_option *decoded, unsigned)
{
  if (decoded->code < option_table_size
      && (option_table[decoded->code].bits & OPTBIT_REJECT_DRIVER))
    {
      error_at_current ("unrecognized command-line option %qs",
                        decoded->original_text);
      return;
    }
  if (driver_reads_option_p (decoded->code))
    store_option_value (&program_options, &program_options_set, decoded->code,
                        decoded->value, decoded->arg, KIND_UNSPECIFIED,
                        UNKNOWN_LOCATION, nullptr, decoded->mask);
  save_decoded_switch (decoded, false, true);
}

static bool
check_offload_target (const char *name, size_t length)
{
  if (length == 0)
    return true;
  char *text = save_string (name, length);
  error_at_current ("TOVRA is not configured to support %qs as "
                    "%<-foffload=%> argument",
                    text);
  vec<const char *> candidates = vec<const char *> ();
  candidates.safe_push ("default");
  candidates.safe_push ("disable");
  char *joined = nullptr;
  const char *hint = candidates_list_and_hint (text, &joined, &candidates);
  if (hint)
    inform_at_loc (UNKNOWN_LOCATION,
                   "valid %<-foffload=%> arguments are: %s;"
                   " did you mean %qs?",
                   joined, hint);
  else
    inform_at_loc (UNKNOWN_LOCATION, "valid %<-foffload=%> arguments are: %s",
                   joined);
  free (joined);
  candidates.release ();
  return false;
}

static void
handle_foffload (const char *arg)
{
  if (arg[0] == '-')
    return;
  const char *end = strchr (arg, '=');
  if (!end)
    end = arg + strlen (arg);
  const char *p = arg;
  while (p <= end)
    {
      const char *comma = (const char *) memchr (p, ',', end - p);
      const char *stop = comma ? comma : end;
      size_t n = stop - p;
      if (n == 7 && strncmp (p, "default", 7) == 0)
        {
          free (offload_targets);
          offload_targets = nullptr;
        }
      else if (n == 7 && strncmp (p, "disable", 7) == 0)
        {
          free (offload_targets);
          offload_targets = strdup_or_die ("");
          break;
        }
      else if (!check_offload_target (p, n))
        {
          free (offload_targets);
          offload_targets = strdup_or_die ("");
          break;
        }
      else if (n)
        {
          char *name = save_string (p, n);
          bool present = false;
          if (offload_targets)
            {
              size_t len = strlen (name);
              for (const char *q = offload_targets; *q;)
                {
                  const char *colon = strchr (q, ':');
                  size_t m = colon ? (size_t) (colon - q) : strlen (q);
                  if (m == len && strncmp (q, name, m) == 0)
                    present = true;
                  q += m + (colon ? 1 : 0);
                }
            }
          if (!present)
            offload_targets
              = offload_targets ? reconcat_strings (
                  offload_targets, offload_targets, ":", name, nullptr)
                                : strdup_or_die (name);
        }
      if (!comma)
        break;
      p = comma + 1;
    }
}

static void
set_source_date_epoch ()
{
  char text[32];
  time_t now = time (nullptr);
  if (now == (time_t) -1)
    strcpy (text, "0");
  else
    snprintf (text, sizeof text, "%lu", (unsigned long) now);
  setenv ("SOURCE_DATE_EPOCH", text, 0);
}

// -B DIR: a prefix for programs, start files and include directories (a
// directory named without its final '/' gets one).
static void
add_b_prefix (const char *arg)
{
  size_t len = strlen (arg);
  const char *dir = arg;
  if (len && arg[len - 1] != '/' && names_directory (arg, false))
    dir = concat_strings (arg, "/", nullptr);
  insert_search_prefix (&exec_search, dir, nullptr, 0, 0, 0);
  insert_search_prefix (&startfile_search, dir, nullptr, 0, 0, 0);
  insert_search_prefix (&include_search, dir, nullptr, 0, 0, 0);
}

// -Wl,A,B: each comma-separated word goes to the linker as an input.
static void
add_linker_words (const char *arg)
{
  const char *p = arg;
  for (;;)
    {
      const char *comma = strchr (p, ',');
      size_t n = comma ? (size_t) (comma - p) : strlen (p);
      add_input_file (save_string (p, n), "*");
      if (!comma)
        break;
      p = comma + 1;
    }
}

// -fcompare-debug and -fcompare-debug=OPTS: the mode and option of the
// second compilation, kept as a switch in its "=" form.
static void
handle_compare_debug (const decoded_option *decoded)
{
  tovra_check_in ("driver_handle_option", decoded->canonical_count == 1);
  const char *text;
  if (decoded->code == OPT_fcompare_debug)
    {
      if (decoded->value)
        {
          compare_debug_mode = 1;
          compare_debug_option = "-gtoggle";
          text = "-fcompare-debug=-gtoggle";
        }
      else
        {
          compare_debug_mode = -1;
          compare_debug_option = nullptr;
          text = "-fcompare-debug=";
        }
    }
  else
    {
      if (*decoded->arg)
        {
          compare_debug_mode = 1;
          compare_debug_option = decoded->arg;
        }
      else
        {
          compare_debug_mode = -1;
          compare_debug_option = nullptr;
        }
      text = decoded->canonical[0];
    }
  keep_switch (text, 0, nullptr, false, true);
  set_source_date_epoch ();
}

// -foffload-options=TARGETS=OPTIONS: every named target must be known, and
// the options part must be there.
static void
check_offload_option_targets (const char *arg)
{
  const char *eq = strchr (arg, '=');
  if (!eq)
    {
      error_at_current ("%<=%>options missing after "
                        "%<-foffload-options=%>target");
      return;
    }
  const char *p = arg;
  while (p < eq)
    {
      const char *comma = (const char *) memchr (p, ',', eq - p);
      const char *stop = comma ? comma : eq;
      check_offload_target (p, stop - p);
      if (!comma)
        break;
      p = comma + 1;
    }
}

// -save-temps=cwd or =obj (=object): where the intermediate files stay.
// The dump names and the -save-temps setting as the options gave them,
// kept when command processing works the dump names out.  A self spec
// applied afterwards may give -dumpdir, -dumpbase, -dumpbase-ext or
// -save-temps too: the names are then worked out again from these values
// with the self spec's ones in place (settle_late_dump_names), as if the
// self spec's options had ended the command line, so that the lengths and
// the separator the driver added always match the names.
struct given_dump_names
{
  char *directory, *base, *base_ext;
  int save_temps_mode;
  bool overrides_dumpdir, explicit_dumpdir;
};
static given_dump_names given_names;
static bool dump_names_settled;
static bool dump_names_stale;

static void
replace_copy (char **slot, const char *text)
{
  free (*slot);
  *slot = text ? strdup_or_die (text) : nullptr;
}

// After option CODE was handled: when the dump names were already worked
// out, its value joins the given ones and the names must be redone.
static void
note_late_dump_option (int code)
{
  if (!dump_names_settled)
    return;
  switch (code)
    {
    case OPT_dumpdir:
      replace_copy (&given_names.directory, dump_directory);
      given_names.explicit_dumpdir = true;
      given_names.overrides_dumpdir = false;
      break;
    case OPT_dumpbase:
      replace_copy (&given_names.base, dump_base);
      break;
    case OPT_dumpbase_ext:
      replace_copy (&given_names.base_ext, dump_base_ext);
      break;
    case OPT_save_temps:
      if (!given_names.save_temps_mode)
        given_names.save_temps_mode = 2;
      break;
    case OPT_save_temps_:
      given_names.save_temps_mode = save_temps_mode;
      given_names.overrides_dumpdir = true;
      break;
    default:
      return;
    }
  dump_names_stale = true;
}

static void
set_save_temps (const decoded_option *decoded)
{
  const char *arg = decoded->arg;
  if (strcmp (arg, "cwd") == 0)
    save_temps_mode = 1;
  else if (strcmp (arg, "obj") == 0 || strcmp (arg, "object") == 0)
    save_temps_mode = 3;
  else
    fatal_error (current_input_location,
                 "%qs is an unknown %<-save-temps%> option",
                 decoded->original_text);
  save_temps_overrides_dumpdir = true;
}

bool
driver_handle_option (options_struct *opts, options_struct *opts_set,
                      const decoded_option *decoded, unsigned, int kind,
                      location_t loc, const option_handler_set *,
                      diagnostic_context *dc, target_hook_fn)
{
  tovra_check (opts == &program_options);
  tovra_check (opts_set == &program_options_set);
  tovra_check (loc == 0);
  tovra_check (kind == 0);
  tovra_check (dc == main_dc);

  const char *arg = decoded->arg;
  bool do_save = true;
  bool validated = false;

  // The cases, by group: listing, help and version; print-and-exit options;
  // search prefixes and the system root; options for the assembler,
  // preprocessor and linker; stages, outputs and dump names; debug
  // comparison and offloading; the driver's own diagnostics.  Every option
  // is then saved as a switch for the children unless its case says not.
  switch (decoded->code)
    {
      // -----------------------------------------------------------------
      // Listing, help and version requests.

    case OPT____:
      program_options.x_v = 1;
      verbose_flag = 1;
      dry_run_count++;
      do_save = false;
      break;
    case OPT_v:
      verbose_flag = 1;
      break;
    case OPT__completion_:
      completion_text = arg;
      validated = true;
      break;
    case OPT__help:
      help_requested = 1;
      assembler_option_list.safe_push (save_string ("--help", 6));
      linker_option_list.safe_push (save_string ("--help", 6));
      break;
    case OPT__help_:
      subprocess_help = 2;
      break;
    case OPT__target_help:
      subprocess_help = 1;
      assembler_option_list.safe_push (save_string ("--target-help", 13));
      linker_option_list.safe_push (save_string ("--target-help", 13));
      break;
    case OPT__version:
      version_requested = 1;
      assembler_option_list.safe_push (save_string ("--version", 9));
      linker_option_list.safe_push (save_string ("--version", 9));
      break;

      // -----------------------------------------------------------------
      // Print-and-exit options and print requests.

    case OPT_dumpmachine:
      printf ("%s\n", TOVRA_TARGET);
      exit (status_after_printing ());
    case OPT_dumpversion:
      printf ("%s\n", TOVRA_VERSION);
      exit (status_after_printing ());
    case OPT_dumpspecs:
      print_all_specs ();
      exit (status_after_printing ());
    case OPT_print_libtovra_file_name:
      print_file_name = "libtovra.a";
      do_save = false;
      break;
    case OPT_print_file_name_:
      print_file_name = arg;
      do_save = false;
      break;
    case OPT_print_prog_name_:
      print_prog_name = arg;
      do_save = false;
      break;
    case OPT_print_multi_directory:
      print_multi_directory = 1;
      do_save = false;
      break;
    case OPT_print_multi_lib:
      print_multi_lib = 1;
      do_save = false;
      break;
    case OPT_print_multi_os_directory:
      print_multi_os_directory = 1;
      do_save = false;
      break;
    case OPT_print_multiarch:
      print_multiarch = 1;
      do_save = false;
      break;
    case OPT_print_search_dirs:
      print_search_dirs = 1;
      do_save = false;
      break;
    case OPT_print_sysroot:
      print_sysroot = 1;
      do_save = false;
      break;
    case OPT_print_sysroot_headers_suffix:
      print_sysroot_headers_suffix = 1;
      do_save = false;
      break;

      // -----------------------------------------------------------------
      // Search prefixes, the system root and spec files.

    case OPT__no_sysroot_suffix:
      no_sysroot_suffix = 1;
      do_save = false;
      break;
    case OPT__sysroot_:
      sysroot_path = arg;
      sysroot_given = 1;
      validated = true;
      break;
    case OPT_B:
      add_b_prefix (arg);
      validated = true;
      break;
    case OPT_no_canonical_prefixes:
      no_canonical_prefixes = 1;
      do_save = false;
      break;
    case OPT_specs_:
      note_user_spec_file (arg);
      validated = true;
      break;

      // -----------------------------------------------------------------
      // Options for the assembler, the preprocessor and the linker.

    case OPT_F:
    case OPT_L:
      {
        char *text
          = concat_strings (decoded->code == OPT_F ? "-F" : "-L", arg, nullptr);
        keep_switch (text, 0, nullptr, false, true);
        return true;
      }
    case OPT_Wa_:
      append_split (&assembler_option_list, arg);
      do_save = false;
      break;
    case OPT_Wp_:
      append_split (&preprocessor_option_list, arg);
      do_save = false;
      break;
    case OPT_Wl_:
      add_linker_words (arg);
      do_save = false;
      break;
    case OPT_Xassembler:
      assembler_option_list.safe_push (save_string (arg, strlen (arg)));
      do_save = false;
      break;
    case OPT_Xpreprocessor:
      preprocessor_option_list.safe_push (save_string (arg, strlen (arg)));
      do_save = false;
      break;
    case OPT_Xlinker:
      add_input_file (arg, "*");
      do_save = false;
      break;
    case OPT_l:
      add_input_file (concat_strings ("-l", arg, nullptr), "*");
      do_save = false;
      break;
    case OPT_gcodeview:
      add_input_file ("--pdb=", "*");
      break;
    case OPT_fuse_ld_ruvel:
      linker_name_suffix = ".ruvel";
      break;
    case OPT_fuse_ld_orvane:
      linker_name_suffix = ".orvane";
      break;
    case OPT_fuse_ld_mold:
      linker_name_suffix = ".mold";
      break;
    case OPT_no_pie:
    case OPT_pie:
    case OPT_r:
    case OPT_shared:
      other_link_options = true;
      break;
    case OPT_static:
      static_given = true;
      break;
    case OPT_shared_libtovra:
    case OPT_static_libtovra:
    case OPT_static_libquillan:
    case OPT_static_libkelrix:
    case OPT_static_libphobos:
    case OPT_static_libvosper:
    case OPT_static_libstroba:
      validated = true;
      break;
    case OPT_fhardened:
      hardened_given = decoded->value != 0;
      break;

      // -----------------------------------------------------------------
      // Stages, outputs, dump names and how children run.

    case OPT_E:
      preprocess_only = 1;
      break;
    case OPT_o:
      output_given = 1;
      output_name = arg;
      keep_switch ("-o", 1, &arg, false, true);
      return true;
    case OPT_x:
      if (strcmp (arg, "none") == 0)
        forced_language = nullptr;
      else
        {
          forced_language = arg;
          last_language_input_count = input_file_count;
        }
      do_save = false;
      break;
    case OPT_pipe:
      pipe_mode = 1;
      validated = true;
      break;
    case OPT_save_temps:
      if (!save_temps_mode)
        save_temps_mode = 2;
      validated = true;
      break;
    case OPT_save_temps_:
      set_save_temps (decoded);
      break;
    case OPT_dumpbase:
      free (dump_base);
      dump_base = strdup_or_die (arg);
      break;
    case OPT_dumpbase_ext:
      free (dump_base_ext);
      dump_base_ext = strdup_or_die (arg);
      break;
    case OPT_dumpdir:
      free (dump_directory);
      dump_directory = strdup_or_die (arg);
      save_temps_overrides_dumpdir = false;
      break;
    case OPT_wrapper:
      wrapper_text = arg;
      do_save = false;
      break;
    case OPT_pass_exit_codes:
      pass_exit_codes = 1;
      do_save = false;
      break;
    case OPT_time:
      report_times = 1;
      do_save = false;
      break;
    case OPT_time_:
      if (time_report_file)
        fclose (time_report_file);
      // Opened as for fopen "a", but a FIFO without a reader is an error
      // rather than a wait; a file that cannot be opened is an error too, not
      // a report silently lost.
      time_report_file = stream_open_without_waiting (
        arg, O_WRONLY | O_CREAT | O_APPEND, 0666, "a");
      time_report_name = arg;
      if (!time_report_file)
        error_at_current ("cannot open time report file %qs: %m", arg);
      do_save = false;
      break;

      // -----------------------------------------------------------------
      // Debug comparison and offloading.

    case OPT_fcompare_debug:
    case OPT_fcompare_debug_:
      handle_compare_debug (decoded);
      return true;
    case OPT_fcompare_debug_second:
      compare_debug_second = 1;
      break;
    case OPT_gtoggle:
      gtoggle_given = true;
      break;
    case OPT_foffload_options_:
      if (arg[0] != '-')
        check_offload_option_targets (arg);
      break;
    case OPT_foffload_:
      handle_foffload (arg);
      if (arg[0] == '-' || strchr (arg, '='))
        {
          char *text = concat_strings ("-foffload-options=", arg, nullptr);
          keep_switch (text, 0, nullptr, false, true);
        }
      return true;
    case OPT_fwpa:
      fwpa_given = true;
      break;

      // -----------------------------------------------------------------
      // The driver's own diagnostics.

    case OPT_fdiagnostics_color_:
      main_dc->configure_colors ((int) decoded->value);
      break;
    case OPT_fdiagnostics_urls_:
      main_dc->configure_urls ((int) decoded->value);
      break;
    case OPT_fdiagnostics_text_art_charset_:
      set_text_art_charset (main_dc, (int) decoded->value);
      break;

    default:
      break;
    }

  note_late_dump_option (decoded->code);
  if (do_save)
    save_decoded_switch (decoded, validated, true);
  return true;
}

// ---------------------------------------------------------------------
// Names of dump and auxiliary files.

static bool
usable_output ()
{
  return output_name && strcmp (output_name, "-") != 0
         && strcmp (output_name, "/dev/null") != 0;
}

static int
compilable_input_count ()
{
  int n = 0;
  for (int i = 0; i < input_file_count; i++)
    {
      const char *lang = input_files[i].language;
      if (!lang
          || (lang[0] != '*' && !(fwpa_given && strcmp (lang, "lto") == 0)))
        n++;
    }
  return n;
}

static const input_file *
first_compilable_input ()
{
  for (int i = 0; i < input_file_count; i++)
    {
      const char *lang = input_files[i].language;
      if (!lang
          || (lang[0] != '*' && !(fwpa_given && strcmp (lang, "lto") == 0)))
        return &input_files[i];
    }
  return nullptr;
}

static void
set_dump_directory_with_dash (const char *base, size_t length)
{
  char *piece = save_string (base, length);
  char *text = concat_strings (dump_directory ? dump_directory : "", piece, "-",
                               nullptr);
  free (piece);
  free (dump_directory);
  dump_directory = text;
  dumpdir_dash_added = true;
}

// Steps 1 to 3 of the dump names: the dump directory from -o or
// -save-temps, dropped when -dumpbase has a directory part, and a
// -dumpbase-ext that does not end -dumpbase dropped.
static void
settle_dump_directory (bool explicit_dumpdir)
{
  // 1. The dump directory.
  if (output_name && explicit_dumpdir && !save_temps_overrides_dumpdir)
    ;
  else if (usable_output ())
    {
      free (dump_directory);
      dump_directory = nullptr;
      if (save_temps_mode != 1)
        {
          const char *slash = strrchr (output_name, '/');
          if (slash)
            dump_directory = save_string (output_name, slash + 1 - output_name);
        }
    }
  else if (output_name)
    ;
  else if (save_temps_overrides_dumpdir)
    {
      free (dump_directory);
      dump_directory = nullptr;
    }
  if (save_temps_mode)
    save_temps_mode = 2;

  // 2.
  if (dump_base && strcmp (path_base_name (dump_base), dump_base) != 0
      && dump_directory)
    {
      free (dump_directory);
      dump_directory = nullptr;
    }

  // 3.
  if (dump_base_ext)
    {
      size_t lb = dump_base ? strlen (dump_base) : 0;
      size_t le = strlen (dump_base_ext);
      if (!(lb > le && strcmp (dump_base + lb - le, dump_base_ext) == 0))
        {
          free (dump_base_ext);
          dump_base_ext = nullptr;
        }
    }
}

// The base name of a link's output: "a" without a usable -o, else the -o
// name without its directory and without ".exe" (or the ".out" of
// "a.out"); with STRIP_EXT, a -dumpbase-ext ending the name is taken off
// instead.
static char *
link_output_base (bool strip_ext)
{
  if (!usable_output ())
    return strdup_or_die ("a");
  const char *b = path_base_name (output_name);
  if (strip_ext && dump_base_ext)
    {
      size_t lb = strlen (b);
      size_t le = strlen (dump_base_ext);
      if (le < lb && strcmp (b + lb - le, dump_base_ext) == 0)
        return save_string (b, lb - le);
      return strdup_or_die (b);
    }
  const char *dot = strrchr (b + (*b ? 1 : 0), '.');
  if (dot && (strcmp (dot, ".exe") == 0 || strcmp (b, "a.out") == 0))
    return save_string (b, dot - b);
  return strdup_or_die (b);
}

// A non-empty -dumpbase: the output base for a single compilation, else a
// dump-directory prefix (and the -o name's base under -c).
static void
use_given_dump_base (int compilable, bool explicit_dumpdir)
{
  size_t len
    = strlen (dump_base) - (dump_base_ext ? strlen (dump_base_ext) : 0);
  if (compilable <= 1 && (compile_only || explicit_dumpdir))
    output_base = save_string (dump_base, len);
  else
    {
      set_dump_directory_with_dash (dump_base, len);
      free (dump_base);
      dump_base = nullptr;
      free (dump_base_ext);
      dump_base_ext = nullptr;
      if (compile_only && usable_output ())
        {
          const char *b = path_base_name (output_name);
          const char *dot = strrchr (b + (*b ? 1 : 0), '.');
          output_base = save_string (b, dot ? (size_t) (dot - b) : strlen (b));
        }
    }
}

// A link without -dumpbase or -dumpdir: the output's base serves as the
// output base when it names the single input, else as a dump-directory
// prefix.
static void
link_dump_names (int compilable)
{
  char *base = link_output_base (true);
  const input_file *in = first_compilable_input ();
  bool single_match = false;
  if (compilable == 1 && in)
    {
      const char *ib = path_base_name (in->name);
      size_t lbase = strlen (base);
      if (strncmp (ib, base, lbase) == 0 && ib[lbase] == '.' && ib[lbase + 1]
          && !strchr (ib + lbase + 1, '.'))
        single_match = true;
    }
  if (single_match)
    output_base = base;
  else
    {
      set_dump_directory_with_dash (base, strlen (base));
      free (base);
    }
}

static void
compute_dump_names (bool explicit_dumpdir)
{
  settle_dump_directory (explicit_dumpdir);

  int compilable = compilable_input_count ();
  if (dump_base && *dump_base)
    use_given_dump_base (compilable, explicit_dumpdir);
  else if (dump_base)
    {
      // An empty -dumpbase.
      if (!compile_only)
        {
          output_base = link_output_base (false);
          free (dump_base_ext);
          dump_base_ext = nullptr;
        }
    }
  else if (!compile_only)
    {
      if (!explicit_dumpdir)
        link_dump_names (compilable);
    }
  else if (usable_output ())
    {
      const char *b = path_base_name (output_name);
      const char *dot = *b ? strrchr (b + 1, '.') : nullptr;
      output_base = save_string (b, dot ? (size_t) (dot - b) : strlen (b));
    }

  output_base_length = output_base ? strlen (output_base) : 0;
  dump_directory_length = dump_directory ? strlen (dump_directory) : 0;
  if (dump_base_ext && (!dump_base || !*dump_base))
    {
      free (dump_base_ext);
      dump_base_ext = nullptr;
    }
}

void
settle_late_dump_names ()
{
  if (!dump_names_stale)
    return;
  dump_names_stale = false;
  replace_copy (&dump_directory, given_names.directory);
  replace_copy (&dump_base, given_names.base);
  replace_copy (&dump_base_ext, given_names.base_ext);
  free (output_base);
  output_base = nullptr;
  dumpdir_dash_added = false;
  save_temps_mode = given_names.save_temps_mode;
  save_temps_overrides_dumpdir = given_names.overrides_dumpdir;
  compute_dump_names (given_names.explicit_dumpdir);
}

// ---------------------------------------------------------------------

static bool
any_option (unsigned count, const decoded_option *options, size_t code)
{
  for (unsigned i = 1; i < count; i++)
    if (options[i].code == code)
      return true;
  return false;
}

static void
add_path_variable (const char *name, bool startfile)
{
  const char *value = driver_env.getenv (name);
  if (!value)
    return;
  const char *p = value;
  for (;;)
    {
      const char *colon = strchr (p, ':');
      size_t n = colon ? (size_t) (colon - p) : strlen (p);
      char *piece;
      if (n == 0)
        piece = strdup_or_die ("./");
      else if (p[n - 1] == '/')
        piece = save_string (p, n);
      else
        {
          char *t = save_string (p, n);
          piece = concat_strings (t, "/", nullptr);
          free (t);
        }
      if (startfile)
        insert_search_prefix (&startfile_search, piece, nullptr, 1, 0, 1);
      else
        {
          insert_search_prefix (&exec_search, piece, nullptr, 1, 0, 0);
          insert_search_prefix (&include_search, piece, nullptr, 1, 0, 0);
        }
      free (piece);
      if (!colon)
        break;
      p = colon + 1;
    }
}

// The version spec, the install prefixes relative to the invocation name
// (or to TOVRA_EXEC_PREFIX), and TOVRA_EXEC_PREFIX for the children.
static void
locate_install_prefixes (unsigned count, decoded_option *options)
{
  exec_prefix = driver_env.getenv ("TOVRA_EXEC_PREFIX");
  input_file_count = 0;
  switch_count = 0;
  added_library_count = 0;

  const char *blank = strchr (full_version, ' ');
  set_static_spec (
    &version_spec,
    save_string (full_version, blank ? (size_t) (blank - full_version)
                                     : strlen (full_version)),
    true);

  char *(*relative) (const char *, const char *, const char *)
    = any_option (count, options, OPT_no_canonical_prefixes)
        ? relative_prefix_ignoring_links
        : relative_prefix_following_links;

  libexec_prefix = TOVRA_LIBEXECDIR;
  if (exec_prefix)
    {
      char *from = concat_strings (exec_prefix, "tovra", nullptr);
      char *r = relative (from, TOVRA_LIBDIR, TOVRA_LIBEXECDIR);
      free (from);
      if (r)
        libexec_prefix = r;
    }
  else
    {
      exec_prefix
        = relative (program_invocation_text, TOVRA_BINDIR, TOVRA_LIBDIR);
      char *r
        = relative (program_invocation_text, TOVRA_BINDIR, TOVRA_LIBEXECDIR);
      libexec_prefix = r;
      if (exec_prefix)
        {
          start_env_text ();
          char *text
            = concat_strings ("TOVRA_EXEC_PREFIX=", exec_prefix, nullptr);
          driver_env.xput (text);
        }
    }
}

// The search prefixes under the exec prefix and from COMPILER_PATH,
// LIBRARY_PATH and LPATH.
static void
add_exec_prefix_searches ()
{
  if (exec_prefix)
    {
      size_t len = strlen (exec_prefix);
      static const char tail[] = "/lib/tovra/";
      size_t lt = sizeof tail - 1;
      if (len >= lt && strcmp (exec_prefix + len - lt, tail) == 0)
        len -= lt;
      set_standard_prefix (exec_prefix, len);
      if (libexec_prefix)
        insert_search_prefix (&exec_search, libexec_prefix, "TOVRA", 1, 0, 0);
      insert_search_prefix (&startfile_search, exec_prefix, "TOVRA", 1, 0, 0);
    }

  add_path_variable ("COMPILER_PATH", false);
  if (cross_compile_spec[0] == '0')
    {
      add_path_variable ("LIBRARY_PATH", true);
      add_path_variable ("LPATH", true);
    }
}

// The three handler sets that command processing walks the options
// through: the driver's own, the common one and the target's.
static void
set_up_driver_handlers ()
{
  last_language_input_count = -1;
  driver_handlers.unknown_option_callback = keep_unknown_option;
  driver_handlers.wrong_lang_callback = keep_wrong_language_option;
  driver_handlers.target_hook = nullptr;
  driver_handlers.handler_count = 3;
  driver_handlers.handlers[0].handler = driver_handle_option;
  driver_handlers.handlers[0].mask = CL_DRIVER;
  driver_handlers.handlers[1].handler = driver_common_option_handler ();
  driver_handlers.handlers[1].mask = CL_COMMON;
  driver_handlers.handlers[2].handler = target_handle_option;
  driver_handlers.handlers[2].mask = CL_TARGET;
}

// The linker options that -fhardened adds, unless other link options make
// them unsafe to add.  -Whardened (the last of -Whardened and
// -Wno-hardened) and -w only decide whether that is said: with
// -Wno-hardened or -w, -static or -shared still keep the link free of -pie
// and of "-z now -z relro" (a static link with the start files of a
// position-independent one does not run).
static void
add_hardening_link_options ()
{
  if (hardened_given)
    {
      if (other_link_options || static_given)
        {
          if (program_options.x_Whardened && !program_options.x_w)
            warning_at_loc (UNKNOWN_LOCATION, 0,
                            "linker hardening options not enabled by "
                            "%<-fhardened%> because other link options were "
                            "specified on the command line");
        }
      else
        {
          keep_switch ("-pie", 0, nullptr, true, false);
          add_input_file ("-z", "*");
          add_input_file ("now", "*");
          add_input_file ("-z", "*");
          add_input_file ("relro", "*");
        }
    }
}

// The output file, resolved once for the comparison with every input (a
// link can have a great many inputs).
struct resolved_output
{
  const char *name;
  char *real;  // its real path, or the name when it cannot be resolved
  bool exists; // whether it names an existing file (device and inode)
  dev_t device;
  ino_t inode;
};

static void
resolve_output (resolved_output *out, const char *name)
{
  struct stat st;
  out->name = name;
  out->exists = stat (name, &st) == 0;
  out->device = out->exists ? st.st_dev : 0;
  out->inode = out->exists ? st.st_ino : 0;
  out->real = nullptr;
}

// Whether INPUT resolves to the same path as the output.  Equal real paths
// name one file, so only an input that is the output's file (its device and
// inode) needs its own real path; when the output does not exist, only an
// input of the same name (which does not exist either) can resolve to it.
static bool
input_is_output (resolved_output *out, const char *input)
{
  if (!out->exists)
    return file_name_equal (input, out->name);
  struct stat st;
  if (stat (input, &st) != 0 || st.st_dev != out->device
      || st.st_ino != out->inode)
    return false;
  if (!out->real)
    out->real = resolved_path_dup (out->name);
  char *real = resolved_path_dup (input);
  bool same = real && out->real && file_name_equal (real, out->real);
  free (real);
  return same;
}

// The output file must not be empty nor one of the inputs.
static void
check_output_name ()
{
  if (output_name)
    {
      if (strcmp (output_name, "-") != 0
          && strcmp (output_name, "/dev/null") != 0)
        {
          resolved_output out;
          resolve_output (&out, output_name);
          for (int i = 0; i < input_file_count; i++)
            {
              const char *lang = input_files[i].language;
              if ((!lang || lang[0] != '*')
                  && input_is_output (&out, input_files[i].name))
                fatal_error (current_input_location,
                             "input file %qs is the same as output file",
                             output_name);
            }
          free (out.real);
        }
      if (!*output_name)
        fatal_error (current_input_location,
                     "output filename may not be empty");
    }
}

// -fcompare-debug from TOVRA_COMPARE_DEBUG when the command line gave none.
static void
settle_compare_debug ()
{
  if (compare_debug_mode == 0)
    {
      const char *env = driver_env.getenv ("TOVRA_COMPARE_DEBUG");
      if (env && env[0] == '-')
        {
          compare_debug_mode = 2;
          compare_debug_option = env;
        }
      else if (env && *env && strcmp (env, "0") != 0)
        {
          compare_debug_mode = 3;
          compare_debug_option = "-gtoggle";
        }
    }
  if (compare_debug_mode < 0)
    {
      compare_debug_mode = 0;
      tovra_check_in ("process_command", compare_debug_option == nullptr);
    }
}

// The standard search prefixes of the installation and of the tool
// directory.
static void
add_standard_search_prefixes ()
{
  if (!exec_prefix)
    {
      insert_search_prefix (&exec_search, TOVRA_LIBEXECDIR, "TOVRA", 1, 1, 0);
      insert_search_prefix (&exec_search, TOVRA_LIBEXECDIR, "TOOLVEX", 1, 2, 0);
      insert_search_prefix (&exec_search, TOVRA_LIBDIR, "TOOLVEX", 1, 2, 0);
      insert_search_prefix (&startfile_search, TOVRA_LIBDIR, "TOOLVEX", 1, 1,
                            0);
    }

  char *tooldir = concat_strings (
    exec_prefix ? exec_prefix : TOVRA_LIBDIR, TOVRA_TARGET, "/", TOVRA_VERSION,
    "/", "../../../../../", TOVRA_TARGET, "/", nullptr);
  char *bin = concat_strings (tooldir, "bin/", nullptr);
  char *lib = concat_strings (tooldir, "lib/", nullptr);
  insert_search_prefix (&exec_search, bin, "TOOLVEX", 1, 0, 0);
  insert_search_prefix (&startfile_search, lib, "TOOLVEX", 1, 0, 1);
  free (bin);
  free (lib);
  free (tooldir);
}

void
process_command (unsigned count, decoded_option *options)
{
  locate_install_prefixes (count, options);

  lang_specific_driver (&options, &count, &added_library_count);

  add_exec_prefix_searches ();

  set_up_driver_handlers ();

  compile_only = any_option (count, options, OPT_E)
                 || any_option (count, options, OPT_S)
                 || any_option (count, options, OPT_c);

  bool explicit_dumpdir = any_option (count, options, OPT_dumpdir);

  unsigned inputs = 0;
  for (unsigned i = 1; i < count; i++)
    inputs += options[i].code == OPTCODE_INPUT_FILE;
  reserve_input_files (inputs);

  for (unsigned i = 1; i < count; i++)
    {
      if (options[i].code == OPTCODE_INPUT_FILE)
        add_input_file (options[i].arg, forced_language);
      else
        read_cmdline_option (&program_options, &program_options_set,
                             &options[i], 0, CL_DRIVER, &driver_handlers,
                             main_dc);
    }

  add_hardening_link_options ();

  if (gtoggle_given)
    program_options.debug_info_level
      = program_options.debug_info_level == 0 ? 2 : 0;

  check_output_name ();

  replace_copy (&given_names.directory, dump_directory);
  replace_copy (&given_names.base, dump_base);
  replace_copy (&given_names.base_ext, dump_base_ext);
  given_names.save_temps_mode = save_temps_mode;
  given_names.overrides_dumpdir = save_temps_overrides_dumpdir;
  given_names.explicit_dumpdir = explicit_dumpdir;
  compute_dump_names (explicit_dumpdir);
  dump_names_settled = true;

  if (pipe_mode && save_temps_mode)
    {
      warning_at_current (0, "%<-pipe%> ignored because %<-save-temps%> "
                             "specified");
      pipe_mode = 0;
    }

  settle_compare_debug ();

  add_standard_search_prefixes ();

  if (input_file_count > 0 && input_file_count == last_language_input_count
      && forced_language)
    warning_at_current (0, "%<-x %s%> after last input file has no effect",
                        forced_language);

  if (compare_debug_mode == 2 || compare_debug_mode == 3)
    {
      char *text
        = concat_strings ("-fcompare-debug=", compare_debug_option, nullptr);
      keep_switch (text, 0, nullptr, false, true);
      compare_debug_mode = 1;
    }

  if (input_file_count == 0
      && (help_requested || version_requested || subprocess_help))
    add_input_file ("help-dummy", "c");

  int flags = 0;
  if (input_file_count > 0)
    flags = help_requested + version_requested;
  undefined_env_allowed
    = (verbose_flag && count == 2) || count == (unsigned) (1 + flags);

  terminate_switches ();
}

// ---------------------------------------------------------------------
// Back to the start values (reset_driver_state).

static void
free_option_list (vec<const char *> *list)
{
  for (const char *text : *list)
    free (const_cast<char *> (text));
  list->release ();
}

void
reset_command_state ()
{
  // The second compilation's switch set shares the argument arrays of the
  // first; only its table is its own.
  for (switch_set &set : compare_debug_switch_sets)
    {
      if (set.table && set.table != switch_table)
        free (set.table);
      set = {nullptr, 0, 0};
    }
  for (int i = 0; i < switch_count; i++)
    free (switch_table[i].args);
  free (switch_table);
  switch_table = nullptr;
  switch_count = switch_capacity = 0;
  free (input_files);
  input_files = nullptr;
  input_file_count = input_file_capacity = 0;
  free_option_list (&assembler_option_list);
  free_option_list (&preprocessor_option_list);
  free_option_list (&linker_option_list);

  compile_only = preprocess_only = output_given = 0;
  output_name = forced_language = nullptr;
  last_language_input_count = 0;
  help_requested = version_requested = subprocess_help = dry_run_count = 0;
  sysroot_path = nullptr;
  sysroot_given = save_temps_mode = 0;
  save_temps_overrides_dumpdir = false;
  free (dump_directory);
  free (dump_base);
  free (dump_base_ext);
  free (output_base);
  dump_directory = dump_base = dump_base_ext = output_base = nullptr;
  output_base_length = dump_directory_length = 0;
  dumpdir_dash_added = false;
  free (given_names.directory);
  free (given_names.base);
  free (given_names.base_ext);
  given_names = given_dump_names ();
  dump_names_settled = dump_names_stale = false;
  linker_name_suffix = nullptr;
  other_link_options = static_given = false;
  free (offload_targets);
  offload_targets = nullptr;
  if (time_report_file)
    fclose (time_report_file);
  time_report_file = nullptr;
  time_report_name = nullptr;
  compare_debug_mode = compare_debug_second = 0;
  compare_debug_option = nullptr;
  exec_prefix = libexec_prefix = nullptr;
  added_library_count = 0;
  undefined_env_allowed = false;
  completion_text = nullptr;
  pipe_mode = verbose_flag = report_times = pass_exit_codes = 0;
  no_canonical_prefixes = no_sysroot_suffix = 0;
  print_search_dirs = print_multi_lib = print_multi_directory = 0;
  print_multi_os_directory = print_multiarch = print_sysroot = 0;
  print_sysroot_headers_suffix = 0;
  print_file_name = print_prog_name = wrapper_text = nullptr;
  fwpa_given = hardened_given = gtoggle_given = false;
}
