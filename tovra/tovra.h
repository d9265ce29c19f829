// The driver core shared by pellar and quillan: the driver object and its
// main sequence, the switch and input-file tables, search prefixes, child
// execution, the children's environment, temporary files and the spec language.
#ifndef TOVRA_TOVRA_H
#define TOVRA_TOVRA_H

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tovra/opt-suggestions.h"
#include "tovra/opts.h"
#include "tovra/vec.h"

struct obstack;

// ---------------------------------------------------------------------
// Switches and input files (command processing).

#define SWITCH_STATE_LIVE 0x1
#define SWITCH_STATE_DEAD 0x2
#define SWITCH_STATE_DROPPED 0x4
#define SWITCH_STATE_DROPPED_FOR_GOOD 0x8
#define SWITCH_STATE_KEEP_FOR_DRIVER 0x10

struct switch_record
{
  const char *text;  // without its leading "-"; null ends the table
  const char **args; // null-terminated, or null
  int liveness;
  unsigned char recognised;
  unsigned char accepted;
  unsigned char order_mark;
};

struct compiler_row;

struct input_file
{
  const char *name;
  const char *language;
  compiler_row *compiler;
  unsigned char compiled;
  unsigned char preprocessed;
};

extern switch_record *switch_table;
extern int switch_count;
extern int switch_capacity;
extern input_file *input_files;
extern int input_file_count;
extern int input_file_capacity;

extern vec<const char *> assembler_option_list;
extern vec<const char *> preprocessor_option_list;
extern vec<const char *> linker_option_list;

extern int compile_only;
extern int preprocess_only;
extern int output_given;
extern const char *output_name;
extern const char *forced_language;
extern int last_language_input_count;
extern int help_requested;
extern int version_requested;
extern int subprocess_help;
extern int dry_run_count;
extern const char *sysroot_path;
extern int sysroot_given;
extern int save_temps_mode;
extern bool save_temps_overrides_dumpdir;
extern char *dump_directory;
extern char *dump_base;
extern char *dump_base_ext;
extern char *output_base;
extern size_t output_base_length;
extern size_t dump_directory_length;
extern bool dumpdir_dash_added;
extern const char *linker_name_suffix;
extern bool other_link_options;
extern bool static_given;
extern char *offload_targets;
extern FILE *time_report_file;
// The name -time= gave that file.
extern const char *time_report_name;
extern int compare_debug_mode;
extern const char *compare_debug_option;
extern int compare_debug_second;
// The dump files of the first and second compilation of -fcompare-debug.
extern char *compare_debug_dump_names[2];
// The switch sets of the two compilations of -fcompare-debug.
struct switch_set
{
  switch_record *table;
  int count;
  int capacity;
};
extern switch_set compare_debug_switch_sets[2];
extern const char *exec_prefix;
extern const char *libexec_prefix;
extern int added_library_count;
extern bool undefined_env_allowed;
extern const char *completion_text;

// Driver settings of options whose values the driver keeps itself.
extern int pipe_mode;
extern int verbose_flag;
extern int report_times;
extern const char *wrapper_text;
extern int pass_exit_codes;
extern int no_canonical_prefixes;
extern int no_sysroot_suffix;
extern bool fwpa_given;
// The first argument as given (argv[0]).
extern const char *program_invocation_text;

void process_command (unsigned count, decoded_option *options);
// Works the dump names out again when a self spec gave -dumpdir, -dumpbase,
// -dumpbase-ext or -save-temps after command processing (apply_self_spec).
void settle_late_dump_names ();
bool driver_handle_option (options_struct *opts, options_struct *opts_set,
                           const decoded_option *decoded, unsigned lang_mask,
                           int kind, location_t loc,
                           const option_handler_set *handlers,
                           diagnostic_context *dc, target_hook_fn target_hook);
bool keep_unknown_option (const decoded_option *decoded);
void keep_wrong_language_option (const decoded_option *decoded,
                                 unsigned lang_mask);
void keep_switch (const char *text, int argc, const char *const *args,
                  bool validated, bool known);
void add_input_file (const char *name, const char *language);
void terminate_switches ();
extern option_handler_set driver_handlers;
// The option machinery's common_handle_option (kept apart: its header and
// the spec interpreter both use the name base_name_length).
option_handler_fn driver_common_option_handler ();

// ---------------------------------------------------------------------
// Search prefixes and relocation.

struct search_prefix
{
  char *prefix;
  search_prefix *next;
  int suffix_rule;
  int priority;
  int uses_os_multilib;
};

struct search_path
{
  search_prefix *head;
  int longest_prefix;
  const char *name;
};

extern search_path exec_search;
extern search_path startfile_search;
extern search_path include_search;
extern const char *target_version_suffix;
extern const char *target_suffix;
extern const char *multilib_directory;
extern const char *multilib_os_directory;
extern const char *multiarch_directory;

// Multilib selection.
void make_multilib_strings ();
void select_multilib_directory ();
bool multilib_switch_used (const char *text, size_t length);
void print_multilib_table ();

// The print-and-exit options seen on the command line.
extern int print_search_dirs;
extern const char *print_file_name;
extern const char *print_prog_name;
extern int print_multi_lib;
extern int print_multi_directory;
extern int print_multi_os_directory;
extern int print_multiarch;
extern int print_sysroot;
extern int print_sysroot_headers_suffix;
// The configuration report of -v.
void print_configuration (FILE *stream);
// The usage text of --help.
void display_help ();

void insert_search_prefix (search_path *list, const char *prefix,
                           const char *key, int priority, int suffix_rule,
                           int uses_os_multilib);
void insert_system_prefix (const char *path, const char *key);
typedef void *(*search_callback) (char *candidate, void *data);
void *walk_search_path (search_path *list, bool multilib, size_t extra,
                        search_callback callback, void *data);
char *find_file_in_path (search_path *list, const char *name, int mode,
                         bool multilib);
char *find_program (const char *name);
char *search_path_text (search_path *list, const char *variable,
                        bool check_directories, bool multilib);
bool names_directory (const char *path, bool linker);

void set_standard_prefix (const char *text, size_t length);
char *relocate_path (const char *path, const char *key);
char *expand_prefix_keys (char *text);

// ---------------------------------------------------------------------
// Environment manager.

struct env_saved_value
{
  char *name;
  char *value;
};

struct env_manager
{
  unsigned char can_restore;
  unsigned char debug;
  vec<env_saved_value> saved;

  void init (bool can_restore, bool debug);
  const char *getenv (const char *name);
  void xput (const char *text);
  void restore ();
};

extern env_manager driver_env;
extern obstack env_obstack;
void start_env_text ();
void put_tovra_options_env ();

// ---------------------------------------------------------------------
// Temporary files.

// What a registered name was when it was registered: whether a file was
// there and, when one was, which file and how it looked.  A failed step
// removes a name's file only when the file differs from this.
struct file_snapshot
{
  bool exists;
  unsigned long long device;
  unsigned long long inode;
  long long size;
  long long modified_seconds;
  long modified_nanoseconds;
  long long changed_seconds; // of the inode (status change)
  long changed_nanoseconds;
};

struct temp_file_node
{
  char *name;
  temp_file_node *next;
  bool made_here; // the driver created the file itself (a temporary file)
  file_snapshot before;
};

extern temp_file_node *always_delete_list;
extern temp_file_node *failure_delete_list;

// MADE_HERE: the driver created NAME itself, so it goes whatever happened
// to it.  Any other name goes at the end of the run only when a command was
// started, and on failure only when the file was created or changed after
// the name was registered.
void note_temp_file (const char *name, bool always, bool on_failure,
                     bool made_here = false);
void remove_if_regular_file (const char *name);
void delete_temp_files_at_exit ();
void fatal_signal_handler (int signum);
void clear_failure_list ();
void delete_failure_list ();

// ---------------------------------------------------------------------
// Child execution.

extern unsigned counted_signals;
extern int highest_child_status;
extern int executions;
// Set before the first command of the run is started (never under -###).
extern volatile sig_atomic_t children_started;
int execute ();
// The -freport-bug follow-up of a compiler proper's internal error.
void reproduce_internal_error (const char *const *command);
int run_repro_attempt (char **argv, const char *out_name, const char *err_name,
                       bool write_configuration, bool append);
bool same_file_contents (const char *a, const char *b);
// Under -###, appends ARG to OUT as a POSIX shell reads it back inside a
// command line.
void append_quoted_argument (std::string &out, const char *arg);

// ---------------------------------------------------------------------
// Compilers table.

struct compiler_row
{
  const char *suffix;
  const char *spec;
  const char *preprocessor_spec;
  int accepts_many_inputs;
  int preprocess_first;
};

extern compiler_row *compiler_rows;
extern int compiler_count;
extern const compiler_row builtin_compiler_rows[];
extern const int builtin_compiler_count;
void copy_builtin_compilers ();
compiler_row *find_compiler (const char *name, size_t length,
                             const char *language);
// The "-x" languages already reported as not recognized (once each).
extern vec<const char *> unrecognized_languages;

// ---------------------------------------------------------------------
// Specs.

struct spec_entry
{
  const char *name;
  const char *value_holder;
  const char **value_ref;
  spec_entry *next;
  int name_length;
  bool from_user_file;
  bool owned_value;
  const char *default_value;
};

extern spec_entry *spec_chain;
extern const char *link_command_spec;
extern const char *builtin_link_command_spec;

// The static spec variables that the interpreter reads directly.
extern const char *asm_spec;
extern const char *asm_final_spec;
extern const char *cpp_spec;
extern const char *praxc_spec;
extern const char *praxcxx_spec;
extern const char *link_spec;
extern const char *lib_spec;
extern const char *libtovra_spec;
extern const char *startfile_spec;
extern const char *endfile_spec;
extern const char *cross_compile_spec;
extern const char *version_spec;
extern const char *wporelay_spec;
extern const char *md_exec_prefix_spec;
extern const char *md_startfile_prefix_spec;
extern const char *md_startfile_prefix_1_spec;
extern const char *startfile_prefix_spec;
extern const char *sysroot_suffix_spec;
extern const char *sysroot_hdrs_suffix_spec;
extern const char *linker_spec;
extern const char *multilib_spec;
extern const char *multilib_defaults_spec;
extern const char *multilib_matches_spec;
extern const char *multilib_exclusions_spec;
extern const char *multilib_reuse_spec;

extern const char *sysroot_suffix;
extern const char *sysroot_headers_suffix;

void define_spec (const char *name, const char *value, bool from_user_file);
void set_static_spec (const char **address, const char *value, bool owned);
void init_builtin_specs ();
void read_spec_file (const char *path, bool main_file, bool from_user_file);
void prepare_specs (unsigned count, decoded_option *options);
const char *mark_switches_validated (const char *p, bool from_user_file,
                                     bool braced);
spec_entry *lookup_spec (const char *name, size_t length);
void print_all_specs ();
// Whether what the driver printed on its standard output got there; an
// error is reported when it did not (a full disk, a closed output).
bool standard_output_written ();
// The exit status of a run that ends once it has printed: 0, or 1 when what
// it printed did not reach standard output (reported as an error) or a
// message could not be written to standard error (which cannot be shown).
int status_after_printing ();
void note_user_spec_file (const char *name);

// ---------------------------------------------------------------------
// Spec interpreter.

extern vec<const char *> arg_buffer;
extern vec<const char *> response_arg_buffer;
extern obstack arg_obstack;
extern int spec_function_depth;
extern char **output_names;
extern int current_input_index;
extern bool inputs_combined;
extern compiler_row *current_compiler;
extern bool argument_files_used;
extern const char *input_file_name;
extern const char *input_name_suffix;
extern const char *input_base_name;
extern size_t base_name_length;
extern size_t suffixed_base_name_length;
extern const char *last_temp_name;

int do_spec_1 (const char *spec, int in_switch, const char *matched_part);
int expand_spec_anew (const char *spec, const char *matched_part);
int run_spec (const char *spec);
void append_argument (const char *text, int delete_always,
                      int delete_on_failure);
void finish_argument ();
void finish_pending_argument ();
void set_current_input (const char *name);
char *save_string (const char *text, size_t length);
void apply_self_spec (const char *spec);
const char *expand_braces (const char *p);
int switch_is_live (int index, int prefix_length);
void emit_switch (int index, int omit_first_word);
void setup_arg_buffers ();
extern char *spec_suffix_override;
// A spec-function call inside a condition; P is after "%:".
const char *expand_braces_function_call (const char *p, bool *returned_nonnull);

// ---------------------------------------------------------------------
// Spec functions.

typedef const char *(*spec_function_fn) (int argc, const char **argv);
struct spec_function
{
  const char *name;
  spec_function_fn function;
};
extern const spec_function spec_function_table[];
const spec_function *lookup_spec_function (const char *name);
// A fatal error naming the calling spec and the function NAME unless
// LEAST <= ARGC <= MOST (MOST -1: no upper limit).
void check_spec_function_arguments (const char *name, int argc, int least,
                                    int most);
int compare_version_strings (const char *a, const char *b);

// ---------------------------------------------------------------------
// Target part (AArch64).

const char *aarch64_rewrite_mcpu (int argc, const char **argv);
char *rewrite_cpu_name (const char *text);
int parse_extension_suffix (const char *text, uint64_t *mask, char **invalid);
char *extension_string_for_flags (uint64_t isa, uint64_t current);
void list_extension_names (vec<const char *> *names);
// Native CPU detection from the CPU description file; null when the
// processor cannot be identified (the "native" option then disappears).
const char *host_detect_local_cpu (int argc, const char **argv);

// ---------------------------------------------------------------------
// Language part (pellar: the C++ part; quillan: the Fortran part).

void lang_specific_driver (decoded_option **options, unsigned *count,
                           int *added_libraries);
int lang_specific_link_prep ();

// ---------------------------------------------------------------------
// Back to the start values: reset_driver_state puts every piece of the
// driver's process-wide state back (the environment too, which needs a
// driver made with can_restore_env); reset_argument_state releases the
// argument and option obstacks.  Then the main sequence can run again in
// the same process.  Each part of the driver has its own step.

void reset_driver_state ();
void reset_argument_state ();
void reset_command_state ();
void reset_prefix_state ();
void reset_environment_state ();
void reset_execution_state ();
void reset_spec_state ();
void reset_spec_file_state ();
void reset_spec_function_state ();
void reset_multilib_state ();
void release_arg_obstack ();

// ---------------------------------------------------------------------
// The driver object and its main sequence.

class driver
{
public:
  driver (bool can_restore_env, bool debug_env);
  ~driver ();
  int main (int argc, char **argv);

private:
  void set_program_name (const char *argv0);
  void expand_argument_files (int *argc, char ***argv);
  void decode_arguments (int argc, char **argv);
  void global_setup ();
  void put_as_options_env ();
  void put_tovra_env (const char *argv0);
  void maybe_put_wporelay_env ();
  void put_offload_env ();
  void report_unknown_switches ();
  bool handle_print_options ();
  bool prepare_input_files ();
  void do_spec_on_infiles ();
  void maybe_run_linker (const char *argv0);
  void finish_run ();
  int exit_status ();

  unsigned char *linker_only_inputs;
  decoded_option *options;
  unsigned option_count;
  option_suggester suggester;
};

#endif
