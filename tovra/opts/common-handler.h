// Common option handling and the services around it: the generated
// implications and the preprocessor settings mirror, help listings, the
// finishing rules of the options record, and the recorded command line.
#ifndef TOVRA_COMMON_OPTIONS_H
#define TOVRA_COMMON_OPTIONS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tovra/opts.h"
#include "tovra/vec.h"

struct cpp_settings;
struct obstack;

// ---------------------------------------------------------------------
// Small accessors shared by the option files.

// Whether the user set the variable of option CODE (its twin field is not
// zero; for bit options, the option's bits are set in the twin).
bool option_user_set (size_t code, const options_struct *opts_set);
// The int variable of option CODE (the option must have one).
int &option_int (options_struct *opts, size_t code);
// The string variable of option CODE (the option must have one).
const char *&option_string (options_struct *opts, size_t code);

// ---------------------------------------------------------------------
// Implications and the preprocessor settings mirror.

bool common_handle_option_auto (options_struct *opts, options_struct *opts_set,
                                const decoded_option *decoded,
                                unsigned lang_mask, int kind, location_t loc,
                                const option_handler_set *handlers,
                                diagnostic_context *dc);

#define TOVRA_LANG_AUTO_HANDLER(NAME)                                          \
  bool NAME##_handle_option_auto (                                             \
    options_struct *opts, options_struct *opts_set, size_t code,               \
    const char *arg, int64_t value, unsigned lang_mask, int kind,              \
    location_t loc, const option_handler_set *handlers,                        \
    diagnostic_context *dc);
TOVRA_LANG_AUTO_HANDLER (Ada)
TOVRA_LANG_AUTO_HANDLER (AdaSCIL)
TOVRA_LANG_AUTO_HANDLER (AdaWhy)
TOVRA_LANG_AUTO_HANDLER (C)
TOVRA_LANG_AUTO_HANDLER (CXX)
TOVRA_LANG_AUTO_HANDLER (D)
TOVRA_LANG_AUTO_HANDLER (Fortran)
TOVRA_LANG_AUTO_HANDLER (Go)
TOVRA_LANG_AUTO_HANDLER (LTO)
TOVRA_LANG_AUTO_HANDLER (WpoDump)
TOVRA_LANG_AUTO_HANDLER (Modula2)
TOVRA_LANG_AUTO_HANDLER (ObjC)
TOVRA_LANG_AUTO_HANDLER (ObjCXX)
TOVRA_LANG_AUTO_HANDLER (Rust)
#undef TOVRA_LANG_AUTO_HANDLER

void copy_option_to_cpp_settings (const options_struct *opts, size_t code,
                                  cpp_settings *settings);
void copy_options_from_cpp_settings (options_struct *opts,
                                     const cpp_settings *settings);

// ---------------------------------------------------------------------
// Help output.

#define HELP_LEFT_COLUMN 27

void print_specific_help (unsigned include_flags, unsigned exclude_flags,
                          unsigned any_flags, options_struct *opts,
                          unsigned lang_mask);
void print_option_list (unsigned include_flags, unsigned exclude_flags,
                        unsigned any_flags, unsigned columns,
                        options_struct *opts, unsigned lang_mask);
void print_help_classes (options_struct *opts, unsigned lang_mask,
                         const char *arg);

// Where help listings are written; standard output when null.  Tests point
// it at a file.
extern FILE *help_output_stream;

// ---------------------------------------------------------------------
// Common option handling.

// One row of sanitizer_table; the table ends with a null name.
struct sanitizer_entry
{
  const char *name;
  uint32_t flag;
  uint64_t name_length;
  bool can_recover;
  bool can_trap;
};
extern const sanitizer_entry sanitizer_table[];
// The number of named rows (without the closing one): 33.
extern const unsigned sanitizer_table_size;

struct zero_call_used_regs_entry
{
  const char *name;
  uint32_t value;
};
extern const zero_call_used_regs_entry zero_call_used_regs_table[];
extern const unsigned zero_call_used_regs_table_size;

// Bits of write_symbols.
#define DEBUG_FORMAT_NONE 0x0
#define DEBUG_FORMAT_DWARF2 0x2
#define DEBUG_FORMAT_VMS 0x4
#define DEBUG_FORMAT_CTF 0x8
#define DEBUG_FORMAT_BTF 0x10
#define DEBUG_FORMAT_CODEVIEW 0x20
extern const char *const debug_format_names[];

// The arguments of "--help=" options, in command-line order.
extern vec<const char *> help_option_arguments;
// The process-wide prefix-map canonicalisation flag.
extern bool flag_canon_prefix_map;

// The hook that "-fdiagnostics-format=" calls (default:
// diagnostic_output_format_init); the structured formats may replace it.
extern void (*diagnostics_format_hook) (diagnostic_context *context,
                                        const char *base_file_name, int code,
                                        bool formatted);

bool common_handle_option (options_struct *opts, options_struct *opts_set,
                           const decoded_option *decoded, unsigned lang_mask,
                           int kind, location_t loc,
                           const option_handler_set *handlers,
                           diagnostic_context *dc, target_hook_fn target_hook);

void enable_profile_feedback_optimizations (options_struct *opts,
                                            options_struct *opts_set,
                                            int value);
// *HOLDER is a vec<const char *> * stored in a void * variable.
unsigned split_comma_list (void **holder, const char *text);
void set_debug_level (uint32_t format, const char *arg, options_struct *opts,
                      options_struct *opts_set, location_t loc);
int debug_set_to_format (uint32_t bits);
int debug_format_count (uint32_t bits);
const char *debug_format_names_text (uint32_t bits);
bool debug_format_has_btf ();
bool debug_format_has_codeview ();
bool debug_format_has_ctf ();
bool debug_format_has_ctf_or_btf ();
bool debug_format_has_dwarf (const options_struct *opts);
void parse_struct_debug_option (options_struct *opts, location_t loc,
                                const char *spec);
void strip_name_extension (char *name, int length);
int base_name_length (const char *path, const char **base);
uint32_t parse_sanitizer_list (const char *text, location_t loc, size_t code,
                               uint32_t flags, int value, bool complain);
const char *sanitizer_name_for (uint32_t flags, uint32_t flag);
void report_conflicting_sanitizer_options (const options_struct *opts,
                                           location_t loc, uint32_t a,
                                           uint32_t b);
uint32_t sanitizer_attribute_flags (const char *text);
uint32_t parse_zero_call_used_regs (const char *text);
bool parse_align_values (const char *text, const char *name,
                         vec<unsigned> *values, bool report, location_t loc);
void check_align_argument (location_t loc, const char *text, const char *name,
                           int *flag_var, const char **string_var);
void parse_patch_area (const char *text, bool report, uint64_t *size,
                       uint64_t *start);

// ---------------------------------------------------------------------
// Finishing the options record.

extern bool stack_protector_set_by_hardened;

void finalize_options (options_struct *opts, options_struct *opts_set,
                       location_t loc);
void check_partitioning_support (options_struct *opts, options_struct *opts_set,
                                 location_t loc);
bool fast_math_in_effect (const options_struct *opts);
bool saved_fast_math_in_effect (const options_struct *saved);

// ---------------------------------------------------------------------
// The recorded command line and the saved-options text.

char *gen_command_line_string (const decoded_option *options, unsigned count);
char *make_producer_string (const char *language, const decoded_option *options,
                            unsigned count);
// The words of TEXT, a null-terminated array finished on OB.
char **split_saved_options (const char *text, obstack *ob, int *count);
void append_assembler_options (const char *text, obstack *ob);
// Append WORD to OB in single quotes, an inner quote written as '\''.
void append_quoted_word (obstack *ob, const char *word);

#endif
