// Shared declarations of the preprocessor library: the instance, its
// settings and client hooks, identifier nodes and tokens, character-set
// conversion, display width and the diagnostic forwarders.
#ifndef LIBPREVEX_VEXPREP_H
#define LIBPREVEX_VEXPREP_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "line-map.h"
#include "rich-location.h"

struct cpp_instance;
struct string_pool;
struct input_buffer;
struct token_buffer;
struct expansion_context;
struct search_dir;
struct file_entry;
struct deps_record;
struct directive_row;
struct pragma_entry;

// ---------------------------------------------------------------------------
// String pool nodes.

// The head of every string-pool entry.
struct string_pool_entry {
  const char *text;   // NUL-terminated copy
  uint32_t length;    // bytes without the NUL
  uint32_t hash;
};

enum ident_node_type {
  IDENT_VOID = 0,
  IDENT_MACRO_ARG = 1,
  IDENT_USER_MACRO = 2,
  IDENT_BUILTIN_MACRO = 3
};

// An identifier of the instance's identifier pool.
struct ident_node {
  const char *text;
  uint32_t length;
  uint32_t hash;
  uint32_t is_directive : 1;
  uint32_t directive_index : 7;
  uint32_t rid_code : 8;
  uint32_t flags : 9;
  uint32_t node_type : 2;
  uint32_t deferred;
  union {
    struct macro_record *macro;
    int builtin;
    unsigned short arg_index;
    void *pointer;
  } value;
};

ident_node *string_pool_lookup(string_pool *pool, const char *text,
                               size_t length, int insert);

// ---------------------------------------------------------------------------
// Tokens.

enum cpp_token_type : unsigned char {
  CPP_EQ = 0, CPP_NOT, CPP_GREATER, CPP_LESS, CPP_PLUS, CPP_MINUS, CPP_MULT,
  CPP_DIV, CPP_MOD, CPP_AND, CPP_OR, CPP_XOR, CPP_RSHIFT, CPP_LSHIFT,
  CPP_COMPL, CPP_AND_AND, CPP_OR_OR, CPP_QUERY, CPP_COLON, CPP_COMMA,
  CPP_OPEN_PAREN, CPP_CLOSE_PAREN, CPP_EOF, CPP_EQ_EQ, CPP_NOT_EQ,
  CPP_GREATER_EQ, CPP_LESS_EQ, CPP_SPACESHIP, CPP_PLUS_EQ, CPP_MINUS_EQ,
  CPP_MULT_EQ, CPP_DIV_EQ, CPP_MOD_EQ, CPP_AND_EQ, CPP_OR_EQ, CPP_XOR_EQ,
  CPP_RSHIFT_EQ, CPP_LSHIFT_EQ, CPP_HASH, CPP_PASTE, CPP_OPEN_SQUARE,
  CPP_CLOSE_SQUARE, CPP_OPEN_BRACE, CPP_CLOSE_BRACE, CPP_SEMICOLON,
  CPP_ELLIPSIS, CPP_PLUS_PLUS, CPP_MINUS_MINUS, CPP_DEREF, CPP_DOT, CPP_SCOPE,
  CPP_DEREF_STAR, CPP_DOT_STAR, CPP_ATSIGN,
  CPP_NAME = 54, CPP_AT_NAME, CPP_NUMBER, CPP_CHAR, CPP_WCHAR, CPP_CHAR16,
  CPP_CHAR32, CPP_UTF8CHAR, CPP_OTHER, CPP_STRING, CPP_WSTRING, CPP_STRING16,
  CPP_STRING32, CPP_UTF8STRING, CPP_OBJC_STRING, CPP_HEADER_NAME,
  CPP_UNEVAL_STRING, CPP_CHAR_USERDEF, CPP_WCHAR_USERDEF, CPP_CHAR16_USERDEF,
  CPP_CHAR32_USERDEF, CPP_UTF8CHAR_USERDEF, CPP_STRING_USERDEF,
  CPP_WSTRING_USERDEF, CPP_STRING16_USERDEF, CPP_STRING32_USERDEF,
  CPP_UTF8STRING_USERDEF, CPP_COMMENT, CPP_MACRO_ARG, CPP_PRAGMA,
  CPP_PRAGMA_EOL, CPP_PADDING
};

struct lexed_token {
  location_t location;
  unsigned char type;
  unsigned short flags;
  union {
    struct {
      ident_node *node;
      ident_node *spelling;
    } node;
    struct {
      uint32_t len;
      const char *text;
    } str;
    struct {
      uint32_t index;
      ident_node *spelling;
    } macro_arg;
    uint32_t token_no;
    const lexed_token *source;
    uint32_t pragma;
  } val;
};

struct token_run {
  token_run *next;
  token_run *below;
  lexed_token *base;
  lexed_token *limit;
};

// ---------------------------------------------------------------------------
// Character-set conversion.

struct conversion_buffer {
  unsigned char *text;
  uint64_t asize;
  uint64_t len;
};

typedef bool (*charset_convert_fn)(int64_t cd, const unsigned char *input,
                                   size_t length, conversion_buffer *out);

struct charset_converter {
  charset_convert_fn convert;
  int64_t cd;
  int32_t width;
  const char *from;
  const char *to;
};

bool identity_converter(int64_t cd, const unsigned char *, size_t, conversion_buffer *);
bool iconv_converter(int64_t cd, const unsigned char *, size_t, conversion_buffer *);
bool utf8_to_utf32_converter(int64_t cd, const unsigned char *, size_t, conversion_buffer *);
bool utf8_to_utf16_converter(int64_t cd, const unsigned char *, size_t, conversion_buffer *);
bool utf32_to_utf8_converter(int64_t cd, const unsigned char *, size_t, conversion_buffer *);
bool utf16_to_utf8_converter(int64_t cd, const unsigned char *, size_t, conversion_buffer *);
bool char_counting_converter(int64_t cd, const unsigned char *, size_t, conversion_buffer *);

// One UTF-8 step: decodes the character at *INBUF (at most *INBYTESLEFT
// bytes), advancing both on success.  Returns 0, EILSEQ or EINVAL.
int utf8_decode_step(const unsigned char **inbuf, size_t *inbytesleft,
                     uint32_t *codepoint);
// Encodes C into *OUTBUF (room *OUTBYTESLEFT); returns 0 or E2BIG.
int utf8_encode_step(uint32_t c, unsigned char **outbuf, size_t *outbytesleft);

charset_converter open_charset_converter(cpp_instance *instance, const char *to,
                                         const char *from);
void cpp_setup_converters(cpp_instance *instance);
void cpp_close_converters(cpp_instance *instance);
charset_converter converter_for_token_type(cpp_instance *instance,
                                           unsigned char token_type);
const unsigned char *convert_input_to_utf8(cpp_instance *instance,
                                           const char *input_charset,
                                           unsigned char *buffer, size_t size,
                                           size_t length,
                                           unsigned char **buffer_start,
                                           size_t *out_length);
int utf8_bom_length(const unsigned char *text, size_t length);
const char *default_input_charset();
bool charset_is_utf8(const char *name);
unsigned char host_char_to_execution_char(cpp_instance *instance, unsigned c);
bool cpp_valid_utf8_p(const char *buffer, size_t num_bytes);

// ---------------------------------------------------------------------------
// Display width.

int cpp_wcwidth(uint32_t c);
bool cpp_is_combining_char(uint32_t c);
bool codepoint_printable_p(uint32_t c);

struct cpp_char_column_policy {
  cpp_char_column_policy(int tabstop, int (*width_fn)(uint32_t))
    : tabstop(tabstop), undecoded_byte_width(1), width_fn(width_fn)
  {
  }
  int tabstop;
  int undecoded_byte_width;
  int (*width_fn)(uint32_t);
};

struct decoded_codepoint {
  const unsigned char *start_byte;
  const unsigned char *next_byte;
  bool valid;
  uint32_t codepoint;
};

class cpp_display_width_computation {
public:
  cpp_display_width_computation(const char *data, int data_length,
                                const cpp_char_column_policy &policy);
  int step_codepoint(decoded_codepoint *out);
  int skip_display_columns(int n);
  bool done() const { return m_bytes_left == 0; }
  int bytes_processed() const { return (int)(m_next - m_begin); }
  int display_cols_processed() const { return m_display_cols; }

private:
  const unsigned char *m_begin;
  const unsigned char *m_next;
  size_t m_bytes_left;
  const cpp_char_column_policy *m_policy;
  int m_display_cols;
};

int cpp_byte_column_to_display_column(const char *data, int data_length,
                                      int column,
                                      const cpp_char_column_policy &policy);
int cpp_display_column_to_byte_column(const char *data, int data_length,
                                      int display_col,
                                      const cpp_char_column_policy &policy);
inline int
cpp_display_width(const char *data, int data_length,
                  const cpp_char_column_policy &policy)
{
  return cpp_byte_column_to_display_column(data, data_length, data_length,
                                           policy);
}

// ---------------------------------------------------------------------------
// Diagnostics.

enum cpp_diag_level {
  CPP_DIAG_WARNING = 0,
  CPP_DIAG_WARNING_SYSHDR = 1,
  CPP_DIAG_PEDWARN = 2,
  CPP_DIAG_ERROR = 3,
  CPP_DIAG_ICE = 4,
  CPP_DIAG_NOTE = 5,
  CPP_DIAG_FATAL = 6
};

// The warning option behind a preprocessor warning (0: none).
typedef int cpp_warn_reason;
const cpp_warn_reason CPP_W_NONE = 0;

typedef bool (*cpp_diagnostic_hook)(cpp_instance *instance, cpp_diag_level level,
                                    cpp_warn_reason reason,
                                    rich_location *richloc, const char *msgid,
                                    va_list *ap);

// ---------------------------------------------------------------------------
// The instance.

struct cpp_client_hooks {
  void (*on_line_change)(cpp_instance *, const lexed_token *, int);
  void (*on_file_change)(cpp_instance *, const ordinary_line_map *);
  void (*on_dir_change)(cpp_instance *, const char *);
  void (*on_include)(cpp_instance *, location_t, const unsigned char *,
                     const char *, int, const lexed_token **);
  void (*on_define)(cpp_instance *, location_t, ident_node *);
  void (*on_undef)(cpp_instance *, location_t, ident_node *);
  void (*on_ident)(cpp_instance *, location_t, const void *);
  void (*on_unknown_pragma)(cpp_instance *, const lexed_token *);
  int (*check_pch)(cpp_instance *, const char *, int);
  void (*read_pch)(cpp_instance *, const char *, int, const char *);
  const char *(*on_missing_header)(cpp_instance *, const char *, search_dir **);
  ident_node *(*select_macro)(cpp_instance *, ident_node *);
  cpp_diagnostic_hook diagnostic;
  void (*on_used_define)(cpp_instance *, location_t, ident_node *);
  void (*on_used_undef)(cpp_instance *, location_t, ident_node *);
  void (*on_before_define)(cpp_instance *);
  void (*on_macro_use)(cpp_instance *, ident_node *, location_t);
  int (*query_attribute)(cpp_instance *, bool);
  int (*query_builtin)(cpp_instance *);
  int (*query_feature)(cpp_instance *, int);
  void (*make_lazy_macro_real)(cpp_instance *, ident_node *, unsigned);
  void (*load_deferred_macro)(cpp_instance *, location_t, ident_node *);
  time_t (*source_date_epoch)(cpp_instance *);
  const char *(*suggest_directive)(cpp_instance *, const char *, size_t);
  void (*on_comment)(cpp_instance *, location_t, const unsigned char *, size_t);
  const char *(*remap_file_name)(const char *);
  char *(*translate_include)(cpp_instance *, line_map_set *, location_t,
                             const char *);
};

struct cpp_settings {
  int language;
  unsigned char is_cxx;
  unsigned char objc_input;
  unsigned char drop_comments;
  unsigned char drop_comments_in_expansions;
  unsigned char trigraphs;
  unsigned char digraphs_allowed;
  unsigned char p_exponents;
  unsigned char utf_literals;
  unsigned char u8_char_prefix;
  unsigned char raw_literals;
  unsigned char trace_includes;
  unsigned char warn_deprecated;
  unsigned char warn_comment_in_comment;
  unsigned char warn_date_time;
  unsigned char warn_trigraphs;
  unsigned char warn_multichar;
  unsigned char warn_traditional;
  unsigned char warn_long_long;
  unsigned char warn_endif_labels;
  unsigned char warn_sign_change_in_if;
  unsigned char warn_variadic_macros;
  unsigned char warn_builtin_redefined;
  unsigned char fallthrough_level;
  unsigned char remap;
  unsigned char dollars_in_identifiers;
  unsigned char extended_identifiers;
  unsigned char warn_dollar_signs;
  unsigned char warn_undef;
  unsigned char warn_expansion_to_defined;
  unsigned char warn_unused_macros;
  unsigned char c99_rules;
  unsigned char strict_std;
  unsigned char pedantic;
  unsigned char preprocessed;
  unsigned char traditional;
  unsigned char track_macro_expansion;
  unsigned char operator_names;
  unsigned char warn_named_operators;
  unsigned char literal_suffixes;
  unsigned char warn_literal_suffix;
  unsigned char ext_numeric_literals;
  unsigned char c11_identifier_chars;
  unsigned char xid_identifier_chars;
  unsigned char binary_literals;
  unsigned char digit_quotes;
  unsigned char decimal_float_suffixes;
  unsigned char va_opt_allowed;
  unsigned char scope_operator;
  unsigned char elifdef;
  unsigned char warning_directive_allowed;
  unsigned char module_directives;
  unsigned char size_t_suffixes;
  unsigned char braced_escapes;
  unsigned char true_false_in_if;
  const char *exec_charset_name;
  const char *wide_exec_charset_name;
  const char *input_charset_name;
  int normalization_check;
  bool warn_invalid_pch;
  signed char warn_c90_c99_compat;
  signed char warn_c11_c23_compat;
  bool warn_cxx11_compat;
  bool warn_cxx20_compat;
  unsigned char warn_bidi;
  unsigned char warn_invalid_utf8;
  bool warn_unicode;
  bool input_charset_explicit;
  int deps_style;
  int deps_json_format;
  bool deps_missing_files;
  bool deps_phony_targets;
  bool deps_modules;
  bool deps_ignore_main_file;
  bool deps_need_output;
  uint64_t intmax_bits;
  uint64_t char_bits;
  uint64_t int_bits;
  uint64_t wchar_bits;
  bool unsigned_char;
  bool wchar_unsigned;
  bool utf8char_unsigned;
  bool big_endian_bytes;
  unsigned char stdc_zero_in_system_headers;
  bool directives_only;
  bool canonical_system_headers;
  uint32_t include_depth_limit;
  unsigned char main_file_search;
  // C++23 literal rules (a multi-character wide constant is an error).
  unsigned char cxx23_literals;
  // Warn about include directories that do not exist.
  unsigned char warn_missing_include_dirs;
};

struct cpp_lex_state {
  unsigned char directive_mode;
  unsigned char keep_padding;
  unsigned char skipping_group;
  unsigned char header_name_mode;
  unsigned char expression_mode;
  unsigned char keep_comments;
  unsigned char va_names_allowed;
  unsigned char poison_allowed;
  unsigned char expansion_blocked;
  unsigned char collecting_arguments;
  unsigned char output_discarded;
  uint32_t skip_evaluation;
  unsigned char deferred_pragma_mode;
  unsigned char header_token_countdown;
  unsigned char pragma_expansion;
  unsigned char ignore_pragma_operator;
};

// The preprocessor instance.  The fields below are those the location,
// character-set and forwarding code reads; the lexer, directive and macro
// code keep the rest of their state here too, in this order.
struct cpp_instance {
  input_buffer *buffers;
  input_buffer *overlay_buffer;
  cpp_lex_state lex;
  line_map_set *line_maps;
  location_t directive_location;

  // Token runs: the next slot the lexer fills and the run it lies in.
  lexed_token *next_token_slot;
  token_run first_run;
  token_run *current_run;
  uint32_t lookahead_count;
  uint32_t token_hold_count;

  // Narrow execution, UTF-8, UTF-16, UTF-32 and wide execution.
  charset_converter narrow_cset_desc;
  charset_converter utf8_cset_desc;
  charset_converter char16_cset_desc;
  charset_converter char32_cset_desc;
  charset_converter wide_cset_desc;

  cpp_client_hooks hooks;
  string_pool *identifiers;
  string_pool *extra_strings;
  cpp_settings settings;
};

inline cpp_settings *cpp_get_settings(cpp_instance *instance)
{
  return &instance->settings;
}
inline cpp_client_hooks *cpp_get_client_hooks(cpp_instance *instance)
{
  return &instance->hooks;
}

// ---------------------------------------------------------------------------
// Diagnostic forwarders: each builds a rich_location on the instance's line
// maps when it needs one and calls the instance's diagnostic hook.

#define CPP_PRINTF(F, A) __attribute__((format(printf, F, A)))

location_t cpp_current_diagnostic_location(cpp_instance *instance);
bool cpp_report(cpp_instance *, cpp_diag_level, const char *msgid, ...)
  CPP_PRINTF(3, 4);
bool cpp_report_warning(cpp_instance *, cpp_warn_reason, const char *msgid, ...)
  CPP_PRINTF(3, 4);
bool cpp_report_pedwarning(cpp_instance *, cpp_warn_reason, const char *msgid, ...)
  CPP_PRINTF(3, 4);
bool cpp_report_warning_syshdr(cpp_instance *, cpp_warn_reason,
                               const char *msgid, ...) CPP_PRINTF(3, 4);
bool cpp_report_warning_at_richloc(cpp_instance *, cpp_warn_reason,
                                   rich_location *, const char *msgid, ...)
  CPP_PRINTF(4, 5);
bool cpp_report_pedwarning_at_richloc(cpp_instance *, cpp_warn_reason,
                                      rich_location *, const char *msgid, ...)
  CPP_PRINTF(4, 5);
bool cpp_report_at_richloc(cpp_instance *, cpp_diag_level, rich_location *,
                           const char *msgid, ...) CPP_PRINTF(4, 5);
bool cpp_report_at(cpp_instance *, cpp_diag_level, location_t,
                   const char *msgid, ...) CPP_PRINTF(4, 5);
bool cpp_report_with_line(cpp_instance *, cpp_diag_level, location_t, unsigned,
                          const char *msgid, ...) CPP_PRINTF(5, 6);
bool cpp_report_warning_with_line(cpp_instance *, cpp_warn_reason, location_t,
                                  unsigned, const char *msgid, ...)
  CPP_PRINTF(5, 6);
bool cpp_report_pedwarning_with_line(cpp_instance *, cpp_warn_reason, location_t,
                                     unsigned, const char *msgid, ...)
  CPP_PRINTF(5, 6);
bool cpp_report_warning_syshdr_with_line(cpp_instance *, cpp_warn_reason,
                                         location_t, unsigned,
                                         const char *msgid, ...)
  CPP_PRINTF(5, 6);
bool cpp_report_errno(cpp_instance *, cpp_diag_level, const char *msgid);
bool cpp_report_errno_filename(cpp_instance *, cpp_diag_level,
                               const char *filename, location_t loc);
bool cpp_diagnostic_with_line(cpp_instance *, cpp_diag_level, cpp_warn_reason,
                              location_t, unsigned column, const char *msgid,
                              va_list *ap) CPP_PRINTF(6, 0);

// ---------------------------------------------------------------------------
// Literal interpretation, universal character names and identifier
// characters.

// A literal as spelled (prefix and quotes included) or as interpreted
// (terminator included).
struct literal_string {
  unsigned len;
  const unsigned char *text;
};

// Hands out the source range of each successive byte of a literal.
class string_location_reader {
public:
  string_location_reader(location_t src_loc, line_map_set *line_maps);
  location_span next_span();
  location_t loc;
  int offset_per_column;
};

// The source range of each byte of an interpreted literal.
class substring_ranges {
public:
  substring_ranges();
  ~substring_ranges();
  substring_ranges(const substring_ranges &) = delete;
  substring_ranges &operator=(const substring_ranges &) = delete;
  int get_num_ranges() const { return m_num_ranges; }
  location_span get_range(int idx) const;
  void add_range(location_span range);
  void add_n_ranges(int num, string_location_reader &reader);

private:
  location_span *m_ranges;
  int m_num_ranges;
  int m_alloc_ranges;
};

// How far an identifier is from normalization form: level 0 NFKC, 1 NFC,
// 2 identifier NFC, 3 not normalized.
struct normalization_state {
  uint32_t previous;
  unsigned char prev_class;
  int level;
};

// Where the official name of a loosely matched character is written.
struct loose_name_match {
  char *canonical_name;
  char prev_char;
};

const cpp_warn_reason CPP_W_MULTICHAR = 5;
const cpp_warn_reason CPP_W_TRADITIONAL = 6;
const cpp_warn_reason CPP_W_UNICODE = 30;

bool cpp_interpret_string_1(cpp_instance *instance, const literal_string *from,
                            size_t count, literal_string *to,
                            unsigned char token_type,
                            string_location_reader *loc_readers,
                            substring_ranges *out);
bool cpp_interpret_strings(cpp_instance *instance, const literal_string *from,
                           size_t count, literal_string *to,
                           unsigned char token_type);
bool cpp_interpret_strings_untranslated(cpp_instance *instance,
                                        const literal_string *from,
                                        size_t count, literal_string *to,
                                        unsigned char token_type);
const char *cpp_interpret_string_ranges(cpp_instance *instance,
                                        const literal_string *from,
                                        string_location_reader *loc_readers,
                                        size_t count, substring_ranges *out,
                                        unsigned char token_type);
size_t count_source_chars(cpp_instance *instance, literal_string str,
                          unsigned char token_type);
uint32_t cpp_interpret_char_constant(cpp_instance *instance,
                                     const lexed_token *token,
                                     unsigned *pchars_seen, int *unsignedp);
void emit_numeric_value(cpp_instance *instance, uint64_t n,
                        conversion_buffer *tbuf, int width);

bool _cpp_valid_ucn(cpp_instance *instance, const unsigned char **pstr,
                    const unsigned char *limit, int identifier_pos,
                    normalization_state *nst, uint32_t *cp,
                    location_span *char_range,
                    string_location_reader *loc_reader);

int classify_identifier_codepoint(cpp_instance *instance, uint32_t c,
                                  normalization_state *nst);
unsigned codepoint_xid_property(uint32_t c);
bool check_utf8_identifier_char(cpp_instance *instance,
                                const unsigned char **pstr,
                                const unsigned char *limit, int identifier_pos,
                                normalization_state *nst, uint32_t *cp);
ident_node *cpp_lookup_ucn_identifier(cpp_instance *instance,
                                      const unsigned char *str, size_t len);
// The built-in trie of character names.
extern const unsigned char *const unicode_names;
int32_t unicode_name_lookup(const char *name, size_t len,
                            const unsigned char *trie, loose_name_match *lm);
// Looks NAME up with the loose matching rule; writes the official name to
// CANON (at least 256 bytes).  -1 when nothing matches.
int32_t unicode_name_lookup_loose(const char *name, size_t len, char *canon);

// Reads a whole file converted from INPUT_CHARSET to UTF-8.  All three
// fields are 0 when the file cannot be opened or read; the caller frees
// TO_FREE.
struct converted_source_text {
  char *to_free;
  const char *data;
  size_t len;
};
converted_source_text read_converted_source(const char *path,
                                            const char *input_charset);
// Makes the source-file cache read files in a named charset through
// read_converted_source.  Each program that needs it calls this at
// start-up; nothing installs it before main.
void install_converted_source_reader();

#endif
