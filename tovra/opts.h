// The option table, the records of option variables and of one decoded
// option, and the enumerations of option arguments.  The tables themselves
// are generated at build time from tovra/options/*.txt (options-generated.cc).
#ifndef TOVRA_OPTS_H
#define TOVRA_OPTS_H

#include <cstddef>
#include <cstdint>

// Option codes (OPT_*), the OPTCODE_* values and struct options_struct.
#include "options-generated.h"

// The CL_ bits of option_entry::flags.  Bits 0-13 are the languages, in the
// order of option_language_names; a lang_mask is a set of these bits.
typedef unsigned int lang_mask;

#define CL_Ada 0x1u
#define CL_AdaSCIL 0x2u
#define CL_AdaWhy 0x4u
#define CL_C 0x8u
#define CL_CXX 0x10u
#define CL_D 0x20u
#define CL_Fortran 0x40u
#define CL_Go 0x80u
#define CL_LTO 0x100u
#define CL_WpoDump 0x200u
#define CL_Modula2 0x400u
#define CL_ObjC 0x800u
#define CL_ObjCXX 0x1000u
#define CL_Rust 0x2000u
#define CL_ALL_LANGUAGES 0x3fffu
#define CL_PARAMS 0x10000u
#define CL_WARNINGS 0x20000u
#define CL_OPTIMIZERS 0x40000u
#define CL_DRIVER 0x80000u
#define CL_TARGET 0x100000u
#define CL_COMMON 0x200000u
#define CL_JOINED 0x400000u
#define CL_SEPARATE 0x800000u
#define CL_UNDOCUMENTED 0x1000000u
#define CL_NOT_RECORDED 0x2000000u

// The OPTBIT_ bits of option_entry::bits.
#define OPTBIT_DISABLED 0x1u
#define OPTBIT_SEPARATE_NARGS 0x6u // number of separate words minus one
#define OPTBIT_SEPARATE_NARGS_SHIFT 1
#define OPTBIT_SEPARATE_ALIAS 0x8u
#define OPTBIT_NEGATIVE_ALIAS 0x10u
#define OPTBIT_NO_DRIVER_ARG 0x20u
#define OPTBIT_REJECT_DRIVER 0x40u
#define OPTBIT_REJECT_NEGATIVE 0x80u
#define OPTBIT_MISSING_OK 0x100u
#define OPTBIT_UINTEGER 0x200u
#define OPTBIT_WIDE_INT 0x400u
#define OPTBIT_TOLOWER 0x800u
#define OPTBIT_SIZE_SUFFIX 0x1000u

// How an option's variable is stored (option_entry::var_kind).
enum option_var_kind
{
  OPTVAR_INTEGER = 0,
  OPTVAR_EQUAL = 1,
  OPTVAR_BIT_CLEAR = 2,
  OPTVAR_BIT_SET = 3,
  OPTVAR_SIZE = 4,
  OPTVAR_STRING = 5,
  OPTVAR_ENUM = 6,
  OPTVAR_DEFERRED = 7
};

// List modes of OPTVAR_ENUM rows (kept in option_entry::kind_value).
#define OPTENUM_SINGLE 0
#define OPTENUM_SET_LIST 1
#define OPTENUM_BIT_LIST 2

// option_entry::var_offset of an option without a variable.
#define OPTION_NO_VARIABLE 0xffffu

// One row of option_table.
struct option_entry
{
  const char *text;                // with its leading '-'
  const char *help;                // "synopsis\tdescription" or null
  const char *missing_arg_message; // %qs is the option as written
  const char *use_warning;
  const char *alias_argument;
  const char *negative_alias_argument;
  uint16_t alias_of;     // OPTCODE_NONE when not an alias
  uint16_t prefix_chain; // OPTCODE_NONE when none
  uint8_t text_length;   // strlen (text) - 1
  int32_t negation;      // -1 when nothing cancels it
  uint32_t flags;        // CL_ bits
  uint16_t bits;         // OPTBIT_ bits
  uint16_t var_offset;   // OPTION_NO_VARIABLE when none
  uint16_t enum_index;   // row of option_enum_table
  int32_t var_kind;      // option_var_kind
  int64_t kind_value;
  int32_t lowest;
  int32_t highest; // -1: no range
};

extern const option_entry option_table[];
extern const unsigned int option_table_size;     // 2160
extern const unsigned int option_language_count; // 14
extern const char *const option_language_names[];

// One word of an enumeration's value list; a list ends with a null arg and
// is sorted by strcmp of arg.
struct option_enum_arg
{
  const char *arg;
  int32_t value;
  uint32_t flags; // ENUM_ARG_ bits and the set number
};

#define ENUM_ARG_CANONICAL 0x1u
#define ENUM_ARG_DRIVER_ONLY 0x2u
#define ENUM_ARG_SET_SHIFT 2

// One row of option_enum_table, with its accessor pair.
struct option_enum
{
  const char *help;            // heading of the valid-argument list, or null
  const char *unknown_message; // %qs is the argument, or null
  const option_enum_arg *values;
  uint64_t variable_size;
  void (*set) (void *var, int value);
  int (*get) (const void *var);
};

extern const option_enum option_enum_table[];
extern const unsigned int option_enum_table_size; // 67

// The record of one decoded command-line option.
struct decoded_option
{
  uint64_t code;
  const char *use_warning;
  const char *arg;
  const char *original_text;
  const char *canonical[4];
  uint64_t canonical_count;
  int64_t value;
  int64_t mask;
  int errors;
};

#define DECODE_ERR_DISABLED 0x1
#define DECODE_ERR_MISSING_ARG 0x2
#define DECODE_ERR_WRONG_LANG 0x4
#define DECODE_ERR_BAD_UINT 0x8
#define DECODE_ERR_RANGE 0x10
#define DECODE_ERR_BAD_ENUM 0x20
#define DECODE_ERR_NEGATIVE 0x40
#define DECODE_ERR_BAD_ENUM_SET 0x80

// One entry appended by an OPTVAR_DEFERRED option.
struct deferred_option_entry
{
  uint64_t code;
  const char *arg;
  int value;
};

// Alternative spellings of option prefixes, tried in order by the decoder.
struct option_prefix_remap
{
  const char *prefix;
  const char *second_word; // null: no second word is looked at
  const char *new_prefix;
  bool needs_character; // at least one character must follow
  bool negated;
};

extern const option_prefix_remap option_prefix_map[];
extern const unsigned int option_prefix_map_size; // 18

// The fixed fields of options_struct by name and byte position.
struct options_struct_field
{
  const char *name;
  size_t position;
};
extern const options_struct_field options_struct_field_names[];
extern const unsigned int options_struct_field_count; // 51

// The built-in initial contents of an options record.
extern const options_struct options_default_image;

// The live option values of the program and the twin that records which
// variables the user set.
extern options_struct program_options;
extern options_struct program_options_set;

// The address of the option's variable inside OPTS, or null when the option
// has none.
void *option_variable (size_t code, options_struct *opts);
const void *option_variable (size_t code, const options_struct *opts);
// The value of an integer-like option variable at VAR: 64 bits for
// OPTBIT_WIDE_INT rows (WIDE), else an int.
int64_t read_int_var (const void *var, bool wide);

// Turn ARG into the value of the OPTVAR_ENUM option CODE.
bool opt_enum_arg_to_value (size_t code, const char *arg, int *value,
                            lang_mask lang_mask);

// Index of the first entry of VALUES acceptable for LANG_MASK that matches
// TEXT (the whole of it when LEN is 0, its first LEN characters otherwise),
// or -1; the value is stored sign-extended.
long enum_arg_lookup (const option_enum_arg *values, const char *text,
                      size_t len, int64_t *value, lang_mask lang_mask);

// The spelling of VALUE in VALUES; true only when it is a canonical one.
bool enum_value_spelling (const option_enum_arg *values, const char **spelling,
                          int value, lang_mask lang_mask);

// Documentation suffixes of one option: the default one, the one used when
// the mask has CL_D and the one used when it has CL_Fortran; each may be
// null.  Indexed by option code.
struct option_doc_url
{
  const char *default_suffix;
  const char *d_suffix;
  const char *fortran_suffix;
};
extern const option_doc_url option_doc_urls[];

// Implications among options: when TRIGGER is handled, IMPLIED receives a
// value computed from the trigger's by RULE.
enum option_implication_rule
{
  IMPLY_VALUE = 0, // the trigger's value
  IMPLY_ONE = 1,   // 1 when the value is non-zero
  IMPLY_TWO = 2,
  IMPLY_THREE = 3,
  IMPLY_FORMAT_ABOVE_0 = 4,  // and the live -Wformat= level is above 0
  IMPLY_FORMAT_ABOVE_1 = 5,  // and that level is above 1
  IMPLY_UNUSED_AND_EXTRA = 6 // -Wunused and -Wextra are both set
};

struct option_implication
{
  uint16_t trigger;
  uint16_t implied;
  uint8_t rule; // option_implication_rule
};

struct option_implication_list
{
  const option_implication *rows;
  unsigned int count;
};

// The language-independent implications, and those of each language
// (indexed by language bit).
extern const option_implication_list common_option_implications;
extern const option_implication_list language_option_implications[];

// The warning settings mirrored in the preprocessor's settings record.
enum cpp_mirror_field
{
  CPP_MIRROR_UBYTE = 0,
  CPP_MIRROR_SBYTE = 1,
  CPP_MIRROR_INT32 = 2
};
enum cpp_mirror_store
{
  CPP_MIRROR_TRUNCATE = 0, // the variable truncated to the field
  CPP_MIRROR_BOOLEAN = 1,  // 1 when the variable is non-zero
  CPP_MIRROR_COPY = 2      // the whole 32-bit value
};
struct cpp_mirror_entry
{
  uint16_t code;
  uint8_t field; // cpp_mirror_field
  uint8_t store; // cpp_mirror_store
};
extern const cpp_mirror_entry cpp_settings_mirror[];
extern const unsigned int cpp_settings_mirror_size; // 25

// ---------------------------------------------------------------------
// Decoding of command-line words into decoded_option records.

#include "tovra/vec.h"

struct obstack;
struct diagnostic_context;
typedef unsigned int location_t;

// Texts made while decoding (canonical words, lower-cased arguments, the
// as-written text of each option); they live until the process ends.
extern obstack option_obstack;

// The code of the option whose text (without its leading '-') INPUT is,
// OPTCODE_UNKNOWN when there is none.
size_t lookup_option (const char *input, lang_mask mask);

// The warning that -Werror=NAME (or -Wno-error=NAME) names, NAME being
// ARG: the code of "-WNAME", an alias given as its target, under MASK as
// lookup_option finds it; OPTCODE_UNKNOWN when ARG names no warning or is
// a list ("a,b").
size_t werror_named_warning (const char *arg, lang_mask mask);

// The value of a decimal (or, without size suffixes, C-style) number,
// optionally followed by a size unit; all ones with *ERR (errno when ERR
// is null) set on a malformed text.
uint64_t parse_integer_argument (const char *arg, int *err, bool size_suffixes);

// The first prefix of option_prefix_map that TEXT (LENGTH bytes) starts
// with, its replacement in *NEW_PREFIX; null when none.
const char *remap_option_prefix (const char *text, size_t length,
                                 const char **new_prefix);

// Decode the option at ARGV[0] (ARGV null-terminated); returns the number
// of words used, 1 to 4.
unsigned decode_cmdline_option (const char *const *argv, lang_mask mask,
                                decoded_option *decoded);

void generate_canonical_option (size_t code, const char *arg, int64_t value,
                                decoded_option *decoded);
void generate_option (size_t code, const char *arg, int64_t value,
                      lang_mask mask, decoded_option *decoded);
void make_input_file_option (const char *word, decoded_option *decoded);

// The strings up to a null pointer joined, on option_obstack.
char *option_concat (const char *first, ...) __attribute__ ((sentinel));

// Decode and prune a whole command line.  *DECODED_OPTIONS is allocated
// with malloc_or_die; the caller frees it.  Words of ARGV may be replaced.
// ARGV[ARGC] need not be null.
void decode_command_line (unsigned argc, const char **argv, lang_mask mask,
                          decoded_option **decoded_options,
                          unsigned *decoded_count);

// Append the spellings under which OPTION (written TEXT) is accepted, each
// without its first '-', as new strings owned by the vector.
void add_misspelling_candidates (vec<const char *> *candidates,
                                 const option_entry *option, const char *text);

// ---------------------------------------------------------------------
// Handling of decoded options.

struct option_handler_set;

typedef void (*target_hook_fn) ();

typedef bool (*option_handler_fn) (options_struct *opts,
                                   options_struct *opts_set,
                                   const decoded_option *decoded,
                                   unsigned lang_mask, int kind, location_t loc,
                                   const option_handler_set *handlers,
                                   diagnostic_context *dc,
                                   target_hook_fn target_hook);

struct option_handler
{
  option_handler_fn handler;
  unsigned mask; // runs when it shares a bit with flags
};

#define OPTION_HANDLERS_MAX 3

struct option_handler_set
{
  // True asks for an OPTCODE_UNKNOWN option to be reported at once.
  bool (*unknown_option_callback) (const decoded_option *decoded);
  // An option whose only error is DECODE_ERR_WRONG_LANG.
  void (*wrong_lang_callback) (const decoded_option *decoded,
                               unsigned lang_mask);
  target_hook_fn target_hook;
  uint64_t handler_count;
  option_handler handlers[OPTION_HANDLERS_MAX];
};

// The variable of an OPTVAR_DEFERRED option points to one of these,
// created zeroed on first use.
struct deferred_option_holder
{
  vec<deferred_option_entry> entries;
};

struct option_value_view
{
  const void *data;
  size_t size;
  char flag;
};

void read_cmdline_option (options_struct *opts, options_struct *opts_set,
                          const decoded_option *decoded, location_t loc,
                          unsigned lang_mask,
                          const option_handler_set *handlers,
                          diagnostic_context *dc);
bool run_option_handlers (options_struct *opts, options_struct *opts_set,
                          const decoded_option *decoded, unsigned lang_mask,
                          int kind, location_t loc,
                          const option_handler_set *handlers, bool generated,
                          diagnostic_context *dc);
bool apply_generated_option (options_struct *opts, options_struct *opts_set,
                             size_t code, const char *arg, int64_t value,
                             unsigned lang_mask, int kind, location_t loc,
                             const option_handler_set *handlers, bool generated,
                             diagnostic_context *dc);
void store_option_value (options_struct *opts, options_struct *opts_set,
                         size_t code, int64_t value, const char *arg, int kind,
                         location_t loc, diagnostic_context *dc, int64_t mask);
bool cmdline_handle_error (location_t loc, const option_entry *option,
                           const char *opt, const char *arg, int errors,
                           unsigned lang_mask);
// *JOINED receives the candidates joined by blanks (caller frees).
const char *candidates_list_and_hint (const char *arg, char **joined,
                                      const vec<const char *> *candidates);
void control_warning_option (unsigned code, int kind, const char *arg,
                             bool imply, location_t loc, unsigned lang_mask,
                             const option_handler_set *handlers,
                             options_struct *opts, options_struct *opts_set,
                             diagnostic_context *dc);
// 1 on, 0 off, -1 not a flag.
int option_state (size_t code, unsigned lang_mask, const options_struct *opts);
bool option_value_view_fill (const options_struct *opts, size_t code,
                             option_value_view *view);
bool target_handle_option (options_struct *opts, options_struct *opts_set,
                           const decoded_option *decoded, unsigned lang_mask,
                           int kind, location_t loc,
                           const option_handler_set *handlers,
                           diagnostic_context *dc, target_hook_fn target_hook);

// ---------------------------------------------------------------------
// The options record's defaults and the optimisation levels.

enum level_class
{
  LEVEL_NONE = 0, // ends a table
  LEVEL_ANY = 1,
  LEVEL_ZERO_ONLY = 2,
  LEVEL_ONE_UP = 3,
  LEVEL_ONE_UP_SPEED = 4,
  LEVEL_ONE_UP_NO_DEBUG = 5,
  LEVEL_TWO_UP = 6,
  LEVEL_TWO_UP_SPEED = 7,
  LEVEL_THREE_UP = 8,
  LEVEL_THREE_UP_OR_SIZE = 9,
  LEVEL_SIZE_ONLY = 10,
  LEVEL_FAST_ONLY = 11
};

struct level_default
{
  int32_t level_class;
  uint64_t code;
  const char *arg;
  int32_t value;
};

extern const level_default level_defaults_table[];
extern const level_default aarch64_level_defaults_table[];

void setup_option_obstack ();
void init_options_struct (options_struct *opts, options_struct *opts_set);
void maybe_default_option (options_struct *opts, options_struct *opts_set,
                           const level_default *row, int level, bool size,
                           bool fast, bool debug, unsigned lang_mask,
                           const option_handler_set *handlers, location_t loc,
                           diagnostic_context *dc);
void apply_optimization_level (options_struct *opts, options_struct *opts_set,
                               const decoded_option *decoded, unsigned count,
                               location_t loc, unsigned lang_mask,
                               const option_handler_set *handlers,
                               diagnostic_context *dc);

#endif
