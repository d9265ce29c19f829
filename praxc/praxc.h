// The preprocess-only compiler proper praxc (praxcxx for C++): the record
// of one run and the pieces of the program that fill and use it.  The
// command line is decoded with the suite's option machinery; what it asks
// of the preprocessor is gathered in praxc_run and handed to one
// preprocessor instance, whose tokens are written as preprocessed text.
#ifndef PRAXC_PRAXC_H
#define PRAXC_PRAXC_H

#include <cstdio>

#include "include-search.h"
#include "tovra/opts.h"
#include "tovra/vec.h"
#include "vexprep.h"

// An option whose effect is kept until the instance is ready and the main
// file read: macro definitions and assertions, files included or read for
// their macros from the command line.  Kept in command-line order.
struct praxc_deferred_option
{
  size_t code; // OPT_D, OPT_U, OPT_A, OPT_include, OPT_imacros
  const char *arg;
};

// A dependency target named by -MT (QUOTE false) or -MQ (QUOTE true).
struct praxc_deps_target
{
  const char *name;
  bool quote;
};

// Everything a run collects from its command line, beside the options
// record of the option machinery.
struct praxc_run
{
  // The language: the option mask it decodes with (CL_C or CL_CXX) and the
  // preprocessor's language.  Taken from the program's name, then -std=,
  // then -x; -std= and -ansi met while handling the options set LANGUAGE.
  lang_mask lang;
  int language;
  bool assembler_input;    // -x assembler-with-cpp, -lang-asm
  bool preprocessed_input; // -x cpp-output, -x c++-cpp-output

  // What to do.
  bool preprocess_only; // -E
  bool compile_asked;   // -c or -S given to this program directly
  vec<const char *> inputs;
  const char *output_file; // -o
  bool line_markers;       // unless -P
  bool verbose;            // -v
  bool trace_includes;     // -H

  // Include search: the builder gets each directory option in order; the
  // standard directories are added last unless -nostdinc.
  include_chain_builder *chains;
  bool nostdinc;
  bool nostdinc_cxx;
  const char *iprefix; // -iprefix, the last one
  const char *sysroot; // -isysroot
  // -f[no-]canonical-system-headers: 1 or 0, -1 when not given.
  int canonical_system_headers;

  // Dependency output.
  int deps_style;           // 0 none, 1 user headers (-MM, -MMD), 2 all
  bool deps_alongside;      // -MD or -MMD: the text is written as well
  const char *deps_md_file; // the file of -MD or -MMD
  const char *deps_file;    // -MF
  bool deps_phony;          // -MP
  bool deps_missing;        // -MG
  vec<praxc_deps_target> deps_targets;
  // Module dependencies in the p1689r5 JSON format (-fdeps-format=,
  // -fdeps-file=, -fdeps-target=).
  const char *fdeps_format;
  const char *fdeps_file;
  const char *fdeps_target;
  deps_record *module_deps; // the record they are gathered in

  // Macros, assertions and comments.
  vec<praxc_deferred_option> deferred;
  bool undef;               // -undef
  bool keep_comments;       // -C
  bool keep_macro_comments; // -CC
  bool traditional;         // -traditional-cpp
  bool remap;               // -remap

  // What -d<letters> asks to be written: with -dM only the macros defined
  // at the end, in place of the text; -dD (or, names only, -dN) the
  // #define and #undef directives within the text; -dI the #include
  // directives; -dU the definition of each macro where it is first used
  // or tested, and #undef for a name tested while undefined.
  bool dump_macros;      // -dM
  char dump_definitions; // 'D', 'N' or 0
  bool dump_includes;    // -dI
  bool dump_used;        // -dU

  // Settings that only take effect once the language is final.
  int trigraphs; // -1 as the language says, else 0 or 1
  int extended_identifiers;
  int track_macro_expansion; // -1 unless -ftrack-macro-expansion[=N]
  const char *input_charset;
  const char *exec_charset;
  const char *wide_exec_charset;

  cpp_instance *cpp;
};

extern praxc_run praxc;

// Options (options.cc).
// Picks the language from the program's name and the -x and -std= words of
// ARGV.
void choose_language (const char *program_name, int argc, char **argv);
// Reports a -x word choose_language could not take (once diagnostics
// are set up).
void report_language_choice ();
// The handler set praxc decodes with, and its handler of the options of
// its languages.
extern const option_handler_set praxc_handlers;
// Puts the settings the options asked for into the instance: the language
// and the settings that depend on it, character sets, dependency output.
void apply_settings (cpp_instance *cpp);
// The name of LANGUAGE for messages ("C", "C++").
const char *language_display_name ();

// Predefined macros and the client's answers (macros.cc).
// Installs the hooks that answer __has_attribute and __has_builtin (before
// the built-in macros are marked) and read SOURCE_DATE_EPOCH.
void install_query_hooks (cpp_instance *cpp);
// With the main file stacked: the built-in, standard and target macros
// (the target's left out under -undef) from "<built-in>", then -D, -U and
// -A from "<command-line>", and back to the main file.
void define_predefined_macros (cpp_instance *cpp);

// Include search (search.cc).
// Adds the standard directories unless -nostdinc and installs the chains.
void install_include_chains (cpp_instance *cpp);
// Under -v: the directories searched, on standard error.
void print_include_chains (cpp_instance *cpp);

// Diagnostics (report.cc).
// Sets up the diagnostic context for the option mask LANG; ARGV (ARGC
// words) is the command line the SARIF log records.
void setup_diagnostics (lang_mask lang, int argc, char **argv);
// The preprocessor's diagnostic hook.
bool report_cpp_diagnostic (cpp_instance *instance, cpp_diag_level level,
                            cpp_warn_reason reason, rich_location *richloc,
                            const char *msgid, va_list *ap);
// The preprocessor's hook telling where a line a diagnostic will quote
// starts in its file: the quoting goes there at once.
void hint_quoted_line (cpp_instance *instance, location_t location,
                       size_t offset);
// Whether the run has failed: an error, or a warning turned into one by
// -Werror or -Werror=NAME, was reported.
bool run_has_errors ();
// The option behind a preprocessor warning of REASON, 0 for none.
int warning_option_for (cpp_warn_reason reason);

// Output files written whole or not at all (utility/whole-file.h), with
// errors that name the file (output-file.cc).
typedef struct whole_file output_file;
// Opens NAME for writing through a temporary file beside it; null (with an
// error reported) when that cannot be made.
output_file *output_file_open (const char *name);
FILE *output_file_stream (output_file *file);
// Whether everything written to FILE so far got there; a failure is kept
// for output_file_close to report.
bool output_file_written (output_file *file);
// Whether FILE reaches its file only when closed (written in place, for
// want of a temporary), so that a failure to write it shows only then.
bool output_file_written_at_close (output_file *file);
// Closes FILE; with KEEP and no write error it becomes NAME, otherwise the
// temporary file is removed.  False when the file could not be written
// (reported).
bool output_file_close (output_file *file, bool keep);

// The preprocessed text (print.cc).
// Installs the instance's line hooks for writing to OUT; DISCARD reads the
// input without writing it (-M, -MM).
void setup_printer (cpp_instance *cpp, FILE *out, bool discard);
// Reads the whole translation unit and writes it.
void print_translation_unit (cpp_instance *cpp);
// Reads the file of -imacros NAME to its end for its macros, writing
// nothing.
void scan_macros_file (cpp_instance *cpp, const char *name);
// Queues the files of -include, pushed one after another as each ends.
void queue_command_line_includes (cpp_instance *cpp);
// Under -dM: every macro defined at the end, sorted by name.
void print_macro_dump (cpp_instance *cpp);

#endif
