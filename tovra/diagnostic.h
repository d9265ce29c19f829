// The diagnostics engine: the process-wide diagnostic context, the record of
// one diagnostic being reported, the option classifier, the output formats
// and the printf-style entry points through which everything reports.
#ifndef TOVRA_DIAGNOSTIC_H
#define TOVRA_DIAGNOSTIC_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "rich-location.h"
#include "tovra/hash-set.h"
#include "tovra/input.h"
#include "tovra/pretty-print.h"
#include "tovra/vec.h"

// Only pointers and references to these classes appear in this header, so forward declarations are
// enough and their headers need not be included here.
class urlifier;
class edit_context;
class diagnostic_path;
class json_value;
namespace text_art
{
class theme;
class canvas;
}

// Set by the driver to the base name of its invocation name; the location
// text of diagnostics without a file.  Null prints as the empty name.
extern const char *program_basename;

// The location of the entry points that take none; the driver never sets
// it.
extern location_t current_input_location;

// Each kind has an explicit value, and the values below KIND_COUNT index kind_counts in
// diagnostic_context, so inserting or reordering a kind before KIND_COUNT shifts the counter slots
// and changes the size of that array.
enum diagnostic_kind
{
  KIND_UNSPECIFIED = 0,
  KIND_IGNORED = 1,
  KIND_FATAL = 2,
  KIND_INTERNAL_ERROR = 3,
  KIND_ERROR = 4,
  KIND_SORRY = 5,
  KIND_WARNING = 6,
  KIND_ANACHRONISM = 7,
  KIND_NOTE = 8,
  KIND_DEBUG = 9,
  KIND_PATH = 10,
  KIND_PEDWARN = 11,
  KIND_PERMERROR = 12,
  KIND_WERROR = 13,
  KIND_INTERNAL_ERROR_NO_BACKTRACE = 14,
  // Sizes kind_counts, so KIND_POP and KIND_AS_REPORTED, which come after it, have no counter slot
  // and must not be used as an index into that array.
  KIND_COUNT = 15,
  KIND_POP = 16,
  KIND_AS_REPORTED = 17
};

// The prefix printed before a message of KIND (kinds 0 to 15).
const char *diagnostic_kind_text (int kind);

// Values for diagnostic_context::extra_output_kind; the enum is unnamed, so the field is a plain
// int and nothing in its type limits it to these three values.
enum
{
  EXTRA_OUTPUT_NONE = 0,
  EXTRA_OUTPUT_FIXITS_V1 = 1,
  EXTRA_OUTPUT_FIXITS_V2 = 2
};

// Values for diagnostic_context::column_unit, which print_parseable_fixits also receives as its
// int column_unit argument.
enum
{
  COLUMN_UNIT_DISPLAY = 0,
  COLUMN_UNIT_BYTE = 1
};

// Values for diagnostic_context::escape_format, stored as a plain int like the two enums above.
enum
{
  ESCAPE_FORMAT_UNICODE = 0,
  ESCAPE_FORMAT_BYTES = 1
};

// The locations of a message: 0 is the primary one.
location_t get_location (const text_message &message, unsigned index);
void set_location (text_message &message, unsigned index, location_t loc,
                   range_show_kind kind);

// A rule a diagnostic refers to (for its suffix and for SARIF).
class diagnostic_rule
{
public:
  // A virtual destructor lets a rule be deleted through a diagnostic_rule pointer without losing
  // the subclass part.
  virtual ~diagnostic_rule () {}
  // New text (caller frees) or null.
  virtual char *make_description () const = 0;
  virtual char *make_url () const = 0;
};

// A rule with a fixed description and URL (either may be null).
class precanned_rule : public diagnostic_rule
{
public:
  // Keeps both pointers as given without copying the text, so the strings must outlive the rule;
  // string literals meet this.
  precanned_rule (const char *description, const char *url)
      : m_description (description), m_url (url)
  {
  }
  char *make_description () const override;
  char *make_url () const override;

private:
  const char *m_description;
  const char *m_url;
};

// Needed only as the reference parameter of add_result_properties, so no definition is required
// here.
class sarif_result;

// Optional extra data of a diagnostic: a CWE number (0 for none) and rules.
// A subclass may add members to the SARIF result made for the diagnostic.
class diagnostic_metadata
{
public:
  // A fresh metadata carries no CWE and an empty rule list, so get_num_rules returns 0 until
  // add_rule is called.
  diagnostic_metadata () : m_cwe (0) {}
  // Releases only the vector of pointers; no rule is deleted here, because the vector holds
  // borrowed addresses.
  virtual ~diagnostic_metadata () { m_rules.release (); }
  // Copying is deleted so that exactly one object runs the release of its m_rules in the
  // destructor.
  diagnostic_metadata (const diagnostic_metadata &) = delete;
  diagnostic_metadata &operator= (const diagnostic_metadata &) = delete;

  // Called with the SARIF result of the diagnostic, after its "taxa";
  // adds nothing by default.
  virtual void
  add_result_properties (sarif_result &) const
  {
  }

  // Overwrites rather than accumulates: after add_cwe (79) and then add_cwe (89), get_cwe returns
  // 89.
  void
  add_cwe (int cwe)
  {
    m_cwe = cwe;
  }
  int
  get_cwe () const
  {
    return m_cwe;
  }
  // Stores the rule's address, so passing a temporary leaves a dangling pointer; rules keep their
  // insertion order, and the same rule added twice appears twice.
  void
  add_rule (const diagnostic_rule &rule)
  {
    m_rules.safe_push (&rule);
  }
  unsigned
  get_num_rules () const
  {
    return m_rules.length ();
  }
  // No bounds check is made here; callers keep i below get_num_rules ().
  const diagnostic_rule &
  get_rule (unsigned i) const
  {
    return *m_rules[i];
  }

private:
  int m_cwe;
  // Borrowed pointers; the rules belong to whoever passed them to add_rule and must stay alive as
  // long as this metadata.
  vec<const diagnostic_rule *> m_rules;
};

// One diagnostic being reported; lives on the reporter's stack.
struct diagnostic_info
{
  // Starts with no rich location, metadata or client data, kind KIND_UNSPECIFIED, option 0 and no
  // system-header flag, so the reporter must fill in each field it relies on before the record is
  // reported.
  diagnostic_info ()
      : message (), richloc (nullptr), metadata (nullptr),
        client_data (nullptr), kind (KIND_UNSPECIFIED), option (0),
        origin (nullptr), all_in_system_header (false)
  {
  }
  // Copying is deleted; accordingly every function in this header that takes the record takes a
  // pointer to it rather than a value.
  diagnostic_info (const diagnostic_info &) = delete;
  diagnostic_info &operator= (const diagnostic_info &) = delete;

  text_message message;
  rich_location *richloc;
  const diagnostic_metadata *metadata;
  void *client_data;
  diagnostic_kind kind;
  int option;
  inline_vec<location_t, 8> inlining_locations;
  void *origin;
  bool all_in_system_header;
};

// Both setters take the argument list by pointer, as each va_list parameter in this header does,
// so the callee works on the caller's own list instead of a copy, which also sidesteps targets
// where va_list is an array type.
void diagnostic_set_info_translated (diagnostic_info *info, const char *format,
                                     va_list *args, rich_location *richloc,
                                     diagnostic_kind kind);
void diagnostic_set_info (diagnostic_info *info, const char *format,
                          va_list *args, rich_location *richloc,
                          diagnostic_kind kind);

// Declared early because diagnostic_output_format and the hook typedefs below take a context
// pointer before the full struct appears.
struct diagnostic_context;

// A text-art diagram accompanying a diagnostic.
class diagram
{
public:
  // Holds a reference to the canvas and the alt-text pointer without copying either, so a diagram
  // must not outlive the canvas or the text it was built from; emit_diagram takes it by const
  // reference.
  diagram (const text_art::canvas &canvas, const char *alt_text)
      : m_canvas (canvas), m_alt_text (alt_text)
  {
  }
  const text_art::canvas &
  get_canvas () const
  {
    return m_canvas;
  }
  const char *
  get_alt_text () const
  {
    return m_alt_text;
  }

private:
  const text_art::canvas &m_canvas;
  const char *m_alt_text;
};

// The sink of the diagnostics of a context (exactly one per context).
class diagnostic_output_format
{
public:
  // The base class only stores the context pointer, and its destructor does not free it.
  explicit diagnostic_output_format (diagnostic_context *context)
      : m_context (context)
  {
  }
  virtual ~diagnostic_output_format () {}
  virtual void on_begin_group () = 0;
  virtual void on_end_group () = 0;
  virtual void on_begin_diagnostic (diagnostic_info *info) = 0;
  // Receives entry_kind besides info->kind, the same pair that the finalizer hook and
  // print_option_suffix take, so a format can use both values when it finishes a diagnostic.
  virtual void on_end_diagnostic (diagnostic_info *info,
                                  diagnostic_kind entry_kind)
    = 0;
  virtual void on_diagram (const diagram &d) = 0;
  virtual bool is_machine_readable_on_stderr () const = 0;

protected:
  diagnostic_context *m_context;
};

// Plain text on the printer's stream (the default).
class text_output_format : public diagnostic_output_format
{
public:
  explicit text_output_format (diagnostic_context *context)
      : diagnostic_output_format (context)
  {
  }
  ~text_output_format () override;
  // Both group overrides are empty, so begin and end of a group add no output in the text format.
  void
  on_begin_group () override
  {
  }
  void
  on_end_group () override
  {
  }
  void on_begin_diagnostic (diagnostic_info *info) override;
  void on_end_diagnostic (diagnostic_info *info,
                          diagnostic_kind entry_kind) override;
  void on_diagram (const diagram &d) override;
  // Plain text on stderr counts as not machine readable.
  bool
  is_machine_readable_on_stderr () const override
  {
    return false;
  }
};

// Per-option kinds from the command line and the history of pragmas.
struct classifier_history_entry
{
  location_t location;
  int option;
  int kind;
};

// A plain aggregate of raw arrays with separate counts and no constructor or destructor: init must
// run before use and fini after, and copying the struct copies only the pointers, so two copies
// would share one set of arrays.
struct option_classifier
{
  int option_count;
  int *kinds;
  classifier_history_entry *history;
  int history_count;
  int *push_stack;
  int push_count;

  void init (int n);
  void fini ();
  diagnostic_kind set_option_diagnostic_kind (diagnostic_context *context,
                                              int option,
                                              diagnostic_kind new_kind,
                                              location_t location);
  void push ();
  void pop (location_t location);
  diagnostic_kind update_from_pragmas (diagnostic_info *info) const;
};

// The three text hook types have the shapes of text_start_diagnostic, text_print_span_start (and
// test_start_span) and text_end_diagnostic below, so those functions can be stored in
// text_starter, text_start_span and text_finalizer.
typedef void (*diagnostic_starter_fn) (diagnostic_context *, diagnostic_info *);
typedef void (*diagnostic_start_span_fn) (diagnostic_context *,
                                          expanded_location);
typedef void (*diagnostic_finalizer_fn) (diagnostic_context *,
                                         diagnostic_info *, diagnostic_kind);
typedef void (*internal_error_fn) (diagnostic_context *, const char *,
                                   va_list *);
// Unlike the other hook types, this one has a void pointer parameter of its own; set_option_hooks
// receives enabled_data beside it, and the context keeps that in option_enabled_data.
typedef int (*option_enabled_fn) (int, unsigned, void *);
typedef char *(*make_option_name_fn) (diagnostic_context *, int,
                                      diagnostic_kind, diagnostic_kind);
typedef char *(*make_option_url_fn) (diagnostic_context *, int, unsigned);
typedef void (*print_path_fn) (diagnostic_context *, const diagnostic_path *);
typedef json_value *(*make_json_for_path_fn) (diagnostic_context *,
                                              const diagnostic_path *);
typedef void (*set_locations_fn) (diagnostic_context *, diagnostic_info *);
typedef void (*ice_handler_fn) (diagnostic_context *);

// Front-end data for structured output; owned by the context
// (tovra/diagnostic-client-data-hooks.h).
class diagnostic_client_data_hooks;

// The set type of includes_seen, keyed directly by location_t values.
typedef hash_set<location_t,
                 int_hash_traits<location_t, 0xffffffffu, 0xfffffffeu>>
  location_hash_set;

// The process-wide diagnostic state.  A plain record: main_dc points at a
// zero-filled one until setup.
struct diagnostic_context
{
  pretty_printer *printer;
  file_cache *source_file_cache;
  // One counter per kind below KIND_COUNT; all of them are zero while main_dc is still the
  // zero-filled context.
  int kind_counts[KIND_COUNT];
  bool werror_requested;
  // setup receives the option count as n_opts; the classifier keeps its own option_count beside
  // this one.
  int option_count;
  option_classifier classifier;
  bool show_cwe;
  bool show_rules;
  int path_format;
  bool show_path_depths;
  bool show_option_requested;
  bool abort_on_error;
  bool show_column;
  bool pedantic_errors;
  bool permissive;
  int permissive_option;
  bool fatal_errors;
  bool inhibit_warnings;
  bool warn_system_headers;
  // check_max_errors takes only a flag, so the limit it works with comes from this field of the
  // context.
  int max_errors;
  diagnostic_starter_fn text_starter;
  diagnostic_start_span_fn text_start_span;
  diagnostic_finalizer_fn text_finalizer;
  internal_error_fn internal_error_hook;
  option_enabled_fn option_enabled_hook;
  void *option_enabled_data;
  make_option_name_fn make_option_name_hook;
  make_option_url_fn make_option_url_hook;
  unsigned option_lang_mask;
  class urlifier *urlifier;
  print_path_fn print_path_hook;
  make_json_for_path_fn make_json_for_path_hook;
  location_t last_location;
  const ordinary_line_map *last_module;
  int lock;
  bool inhibit_notes;
  bool show_source;
  int caret_width_limit;
  char caret_chars[3];
  bool colorize_source;
  bool show_labels;
  bool show_line_numbers;
  int min_margin_width;
  bool show_ruler;
  bool report_bug;
  int extra_output_kind;
  int column_unit;
  int column_origin;
  int tabstop;
  int escape_format;
  class edit_context *edit_context;
  int group_depth;
  int group_emissions;
  diagnostic_output_format *output_format;
  set_locations_fn set_locations_hook;
  ice_handler_fn ice_handler;
  // A pointer rather than an embedded set, so a zero-filled context has no set at all until one is
  // attached.
  location_hash_set *includes_seen;
  diagnostic_client_data_hooks *client_data_hooks;
  text_art::theme *theme;

  // Being a plain record with no constructor, a context has only zeros until setup runs with the
  // option count; shutdown is its counterpart.
  void setup (int n_opts);
  void shutdown ();
  void set_output_format (diagnostic_output_format *format);
  void configure_colors (int rule);
  void configure_urls (int rule);
  void install_urlifier (class urlifier *u);
  void set_client_data_hooks (diagnostic_client_data_hooks *hooks);
  void set_option_hooks (option_enabled_fn enabled, void *enabled_data,
                         make_option_name_fn name_hook,
                         make_option_url_fn url_hook, unsigned lang_mask);
  void set_input_charset (input_charset_callback callback, bool skip_bom);
  void set_caret_width_limit (int value);
  int converted_column (expanded_location s);
  void check_max_errors (bool shutdown_flag);
  bool is_enabled (diagnostic_info *info);
  void fill_inlining_locations (diagnostic_info *info);
  bool warning_enabled_at (location_t loc, int option);
  [[noreturn]] void report_reentry ();
  void begin_group ();
  void end_group ();
  // In a member function the implicit this counts as argument 1 of the format attribute, so the
  // format string is argument 3 and the checked arguments start at 4.
  void append_note (location_t loc, const char *format, ...)
    __attribute__ ((format (printf, 3, 4)));
};

// None of the entry points below takes a context argument; this pointer is the process-wide
// context described above.
extern diagnostic_context *main_dc;

// The factory hooks of the structured formats and the edit context; they
// are filled in by the libraries that provide them.  While a hook is null
// the matching request fails an internal check.
extern diagnostic_output_format *(*make_json_output_format_hook) (
  diagnostic_context *context, const char *base_file_name, bool to_file,
  bool formatted);
// Same signature as the JSON hook, so a caller can pick either format through one call shape.
extern diagnostic_output_format *(*make_sarif_output_format_hook) (
  diagnostic_context *context, const char *base_file_name, bool to_file,
  bool formatted);
// Building, deleting and adding fix-its to an edit context all go through these hooks, which
// create_edit_context and its users depend on.
extern edit_context *(*make_edit_context_hook) (file_cache *cache);
extern void (*delete_edit_context_hook) (edit_context *ec);
extern void (*edit_context_add_fixits_hook) (edit_context *ec,
                                             rich_location *richloc);

void diagnostic_output_format_init (diagnostic_context *context,
                                    const char *base_file_name, int code,
                                    bool formatted);
void set_text_art_charset (diagnostic_context *context, int charset);
void create_edit_context (diagnostic_context *context);
void emit_diagram (diagnostic_context *context, const diagram &d);
bool report_diagnostic (diagnostic_context *context, diagnostic_info *info);
void action_after_output (diagnostic_context *context, diagnostic_kind kind);

// The text output format: its replaceable hooks and their helpers.
void text_start_diagnostic (diagnostic_context *context, diagnostic_info *info);
void text_end_diagnostic (diagnostic_context *context, diagnostic_info *info,
                          diagnostic_kind entry_kind);
void text_print_span_start (diagnostic_context *context, expanded_location s);
char *diagnostic_build_prefix (diagnostic_context *context,
                               const diagnostic_info *info);
char *location_text (diagnostic_context *context, expanded_location s);
char *location_prefix_for_name (diagnostic_context *context, const char *name);
const char *maybe_line_and_column (int line, int column);
void print_include_chain (diagnostic_context *context, location_t loc);
bool include_already_reported (diagnostic_context *context,
                               const ordinary_line_map *map);
void print_cwe_suffix (diagnostic_context *context,
                       const diagnostic_info *info);
void print_rules_suffix (diagnostic_context *context,
                         const diagnostic_info *info);
void print_option_suffix (diagnostic_context *context,
                          const diagnostic_info *info,
                          diagnostic_kind entry_kind);
char *get_cwe_url (int cwe);
int num_digits (int value);

// Parseable fix-it lines and C-style escaped strings.
void print_parseable_fixits (file_cache &cache, pretty_printer *pp,
                             rich_location *richloc, int column_unit,
                             int tabstop);
void print_escaped_string (pretty_printer *pp, const char *text);

// Quoting of source lines.
void diagnostic_show_locus (diagnostic_context *context,
                            const rich_location &richloc, diagnostic_kind kind,
                            pretty_printer *pp = nullptr);
bool add_location_if_nearby (rich_location &richloc, location_t loc,
                             bool restrict_to_current_line_spans,
                             const location_label *label);

// Internal errors.
const char *strip_build_prefix (const char *path);

// Entry points.
struct diagnostic_group_guard
{
  diagnostic_group_guard ();
  ~diagnostic_group_guard ();
  diagnostic_group_guard (const diagnostic_group_guard &) = delete;
  diagnostic_group_guard &operator= (const diagnostic_group_guard &) = delete;
};

// The two numbers are the positions of the format string and of the first checked argument;
// TOVRA_PRINTF (1, 2) fits a free function whose first parameter is the format.
#define TOVRA_PRINTF(F, A) __attribute__ ((format (printf, F, A)))

// These three are [[noreturn]]: control never comes back to the caller, so code after such a call
// is unreachable.
[[noreturn]] void fatal_error (location_t loc, const char *format, ...);
[[noreturn]] void internal_error (const char *format, ...);
[[noreturn]] void internal_error_no_backtrace (const char *format, ...);
void error_at (rich_location *richloc, const char *format, ...);
void error_meta (rich_location *richloc, const diagnostic_metadata &metadata,
                 const char *format, ...);
void error_at_loc (location_t loc, const char *format, ...);
void error_at_current (const char *format, ...);
// n is uint64_t here and in choose_plural_form, so a count reaches the choice of form without
// narrowing.
void error_n_at_loc (location_t loc, uint64_t n, const char *singular,
                     const char *plural, ...);
void sorry_at_loc (location_t loc, const char *format, ...);
void sorry_at_current (const char *format, ...);
// The warning, pedwarn and permerror forms return bool, while the error, sorry and inform forms
// return nothing.
bool warning_at (rich_location *richloc, int option, const char *format, ...);
bool warning_meta (rich_location *richloc, const diagnostic_metadata &metadata,
                   int option, const char *format, ...);
bool warning_at_loc (location_t loc, int option, const char *format, ...);
bool warning_at_current (int option, const char *format, ...);
bool warning_n (rich_location *richloc, int option, uint64_t n,
                const char *singular, const char *plural, ...);
bool warning_n_at_loc (location_t loc, int option, uint64_t n,
                       const char *singular, const char *plural, ...);
bool pedwarn (rich_location *richloc, int option, const char *format, ...);
bool pedwarn_at_loc (location_t loc, int option, const char *format, ...);
bool permerror (rich_location *richloc, const char *format, ...);
bool permerror_opt (rich_location *richloc, int option, const char *format,
                    ...);
bool permerror_at_loc (location_t loc, const char *format, ...);
bool permerror_opt_at_loc (location_t loc, int option, const char *format, ...);
void inform (rich_location *richloc, const char *format, ...);
void inform_at_loc (location_t loc, const char *format, ...);
void inform_n_at_loc (location_t loc, uint64_t n, const char *singular,
                      const char *plural, ...);
bool emit_at_loc (diagnostic_kind kind, location_t loc, int option,
                  const char *format, ...);
bool emit_at_richloc (diagnostic_kind kind, rich_location *richloc, int option,
                      const char *format, ...);
// The _va forms take a va_list pointer so that a variadic wrapper can forward its own list after
// va_start.
bool emit_at_loc_va (diagnostic_kind kind, location_t loc, int option,
                     const char *format, va_list *args);
bool emit_at_richloc_meta_va (diagnostic_kind kind, rich_location *richloc,
                              const diagnostic_metadata *metadata, int option,
                              const char *format, va_list *args);
void debug_print_path (const diagnostic_path *path);

// Both take the kind last and the argument list by pointer, the shape that a variadic entry point
// can forward to after va_start.
bool report_with_kind (rich_location *richloc,
                       const diagnostic_metadata *metadata, int option,
                       const char *format, va_list *args, diagnostic_kind kind);
bool report_plural_with_kind (rich_location *richloc, int option, uint64_t n,
                              const char *singular, const char *plural,
                              va_list *args, diagnostic_kind kind);
const char *choose_plural_form (const char *singular, const char *plural,
                                uint64_t n);
void print_verbatim (const char *format, ...);
bool any_errors_reported ();
char *blank_copy (const char *text);

// A context set up for tests of quoted output: columns and source shown,
// caret width limit 80, labels on, margin width 6, and span headings that
// name the file "FILENAME".  Destruction runs shutdown.
class test_diagnostic_context : public diagnostic_context
{
public:
  test_diagnostic_context ();
  ~test_diagnostic_context ();
  test_diagnostic_context (const test_diagnostic_context &) = delete;
  test_diagnostic_context &operator= (const test_diagnostic_context &) = delete;
};
// Has the diagnostic_start_span_fn shape, so it can be stored in text_start_span of a test
// context.
void test_start_span (diagnostic_context *context, expanded_location s);

#endif
