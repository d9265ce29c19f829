// Shared declarations of the preprocessor library: the instance, its
// settings and client hooks, identifier nodes and tokens, character-set
// conversion, display width and the diagnostic forwarders.
#ifndef LIBPREVEX_VEXPREP_H
#define LIBPREVEX_VEXPREP_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "line-map.h"
#include "rich-location.h"
#include "utility/obstack.h"

struct cpp_instance;
struct string_pool;
struct input_buffer;
struct token_buffer;
struct file_entry;
struct file_hash_entry_pool;
struct generic_hash_table;
struct deps_record;
struct directive_row;
struct pragma_registration;
struct pushed_macro;
struct expr_operator;
struct macro_record;

// The source languages an instance can be created for; each selects one row
// of the language table.
enum cpp_language
{
  CPP_LANG_EXT_C89 = 0,
  CPP_LANG_EXT_C99,
  CPP_LANG_EXT_C11,
  CPP_LANG_EXT_C17,
  CPP_LANG_EXT_C23,
  CPP_LANG_C89,
  CPP_LANG_C94,
  CPP_LANG_C99,
  CPP_LANG_C11,
  CPP_LANG_C17,
  CPP_LANG_C23,
  CPP_LANG_EXT_CXX98,
  CPP_LANG_CXX98,
  CPP_LANG_EXT_CXX11,
  CPP_LANG_CXX11,
  CPP_LANG_EXT_CXX14,
  CPP_LANG_CXX14,
  CPP_LANG_EXT_CXX17,
  CPP_LANG_CXX17,
  CPP_LANG_EXT_CXX20,
  CPP_LANG_CXX20,
  CPP_LANG_EXT_CXX23,
  CPP_LANG_CXX23,
  CPP_LANG_EXT_CXX26,
  CPP_LANG_CXX26,
  CPP_LANG_ASM,
  CPP_LANG_COUNT
};

// ---------------------------------------------------------------------------
// String pool and identifier nodes.

// The head of every string-pool entry.
struct string_pool_entry
{
  const char *text; // NUL-terminated copy
  uint32_t length;  // bytes without the NUL
  uint32_t hash;
};

enum ident_node_type
{
  IDENT_VOID = 0,
  IDENT_MACRO_ARG = 1,
  IDENT_USER_MACRO = 2,
  IDENT_BUILTIN_MACRO = 3
};

// Bits of ident_node::flags.
enum ident_flag : unsigned
{
  IDENT_OPERATOR = 1u << 0, // a C++ operator name
  IDENT_POISONED = 1u << 1,
  IDENT_DIAGNOSTIC = 1u << 2,    // the lexer checks every use
  IDENT_WARN = 1u << 3,          // warn when redefined or undefined
  IDENT_DISABLED = 1u << 4,      // the macro is being expanded
  IDENT_USED = 1u << 5,          // its use was already reported
  IDENT_CONDITIONAL = 1u << 6,   // context-sensitive macro
  IDENT_WARN_OPERATOR = 1u << 7, // warn when an operator name is used
  IDENT_MODULE = 1u << 8         // module keyword
};

// An identifier of the instance's identifier pool (32 bytes, zero when made).
struct ident_node : string_pool_entry
{
  uint32_t is_directive : 1;
  uint32_t directive_index : 7; // directive number, or an operator's kind
  uint32_t rid_code : 8;        // kept for the client
  uint32_t flags : 9;           // ident_flag bits
  uint32_t node_type : 2;       // ident_node_type
  // Traditional mode: found recursive in the current logical line (the
  // instance lists the identifiers so marked, to clear them at its end).
  uint32_t traditional_recursive : 1;
  uint32_t deferred; // cookie of a macro loaded on demand
  union
  {
    macro_record *macro;
    int builtin;
    unsigned short arg_index;
    void *pointer;
  } value;
};

inline bool
ident_is_macro (const ident_node *node)
{
  return node->node_type == IDENT_USER_MACRO
         || node->node_type == IDENT_BUILTIN_MACRO;
}

// An open-addressing table of interned strings.  Slots hold entry pointers;
// null is an empty slot and STRING_POOL_DELETED a purged one.
struct string_pool
{
  obstack texts; // entry texts, packed
  string_pool_entry **entries;
  string_pool_entry *(*alloc_entry) (string_pool *); // a zeroed entry
  void *(*alloc_text) (size_t);                      // optional text storage
  uint32_t slots;                                    // a power of two
  uint32_t count;                                    // live entries
  cpp_instance *owner;
  uint32_t searches;
  uint32_t collisions;
  bool owns_entries;
};

#define STRING_POOL_DELETED ((string_pool_entry *) ~(uintptr_t) 0)

// The pool hash of LENGTH bytes at TEXT: string_pool_hash_step over each
// byte from 0, then the length added.
uint32_t string_pool_hash (const char *text, size_t length);
inline uint32_t
string_pool_hash_step (uint32_t hash, unsigned char c)
{
  return hash * 67 + c - 113;
}
string_pool *string_pool_create (unsigned order);
void string_pool_destroy (string_pool *pool);
string_pool_entry *string_pool_lookup (string_pool *pool, const char *text,
                                       size_t length, int insert);
string_pool_entry *string_pool_lookup_hashed (string_pool *pool,
                                              const char *text, size_t length,
                                              uint32_t hash, int insert);
typedef int (*string_pool_callback) (cpp_instance *owner,
                                     string_pool_entry *entry, void *arg);
void string_pool_for_each (string_pool *pool, string_pool_callback callback,
                           void *arg);
void string_pool_purge (string_pool *pool, string_pool_callback callback,
                        void *arg);
void string_pool_load (string_pool *pool, string_pool_entry **entries,
                       uint32_t slots, uint32_t count, bool owned);
void string_pool_dump_statistics (string_pool *pool);
// Newton's square root of a non-negative V (used by the statistics).
double approx_sqrt (double v);

// ---------------------------------------------------------------------------
// Tokens.

enum cpp_token_type : unsigned char
{
  CPP_EQ = 0,
  CPP_NOT,
  CPP_GREATER,
  CPP_LESS,
  CPP_PLUS,
  CPP_MINUS,
  CPP_MULT,
  CPP_DIV,
  CPP_MOD,
  CPP_AND,
  CPP_OR,
  CPP_XOR,
  CPP_RSHIFT,
  CPP_LSHIFT,
  CPP_COMPL,
  CPP_AND_AND,
  CPP_OR_OR,
  CPP_QUERY,
  CPP_COLON,
  CPP_COMMA,
  CPP_OPEN_PAREN,
  CPP_CLOSE_PAREN,
  CPP_EOF,
  CPP_EQ_EQ,
  CPP_NOT_EQ,
  CPP_GREATER_EQ,
  CPP_LESS_EQ,
  CPP_SPACESHIP,
  CPP_PLUS_EQ,
  CPP_MINUS_EQ,
  CPP_MULT_EQ,
  CPP_DIV_EQ,
  CPP_MOD_EQ,
  CPP_AND_EQ,
  CPP_OR_EQ,
  CPP_XOR_EQ,
  CPP_RSHIFT_EQ,
  CPP_LSHIFT_EQ,
  CPP_HASH,
  CPP_PASTE,
  CPP_OPEN_SQUARE,
  CPP_CLOSE_SQUARE,
  CPP_OPEN_BRACE,
  CPP_CLOSE_BRACE,
  CPP_SEMICOLON,
  CPP_ELLIPSIS,
  CPP_PLUS_PLUS,
  CPP_MINUS_MINUS,
  CPP_DEREF,
  CPP_DOT,
  CPP_SCOPE,
  CPP_DEREF_STAR,
  CPP_DOT_STAR,
  CPP_ATSIGN,
  CPP_NAME = 54,
  CPP_AT_NAME,
  CPP_NUMBER,
  CPP_CHAR,
  CPP_WCHAR,
  CPP_CHAR16,
  CPP_CHAR32,
  CPP_UTF8CHAR,
  CPP_OTHER,
  CPP_STRING,
  CPP_WSTRING,
  CPP_STRING16,
  CPP_STRING32,
  CPP_UTF8STRING,
  CPP_OBJC_STRING,
  CPP_HEADER_NAME,
  CPP_UNEVAL_STRING,
  CPP_CHAR_USERDEF,
  CPP_WCHAR_USERDEF,
  CPP_CHAR16_USERDEF,
  CPP_CHAR32_USERDEF,
  CPP_UTF8CHAR_USERDEF,
  CPP_STRING_USERDEF,
  CPP_WSTRING_USERDEF,
  CPP_STRING16_USERDEF,
  CPP_STRING32_USERDEF,
  CPP_UTF8STRING_USERDEF,
  CPP_COMMENT,
  CPP_MACRO_ARG,
  CPP_PRAGMA,
  CPP_PRAGMA_EOL,
  CPP_PADDING,
  CPP_TOKEN_TYPE_COUNT
};

// The last operator that can be followed by '=' to make another operator.
const unsigned char CPP_LAST_EQ = CPP_LSHIFT;

// How a kind is spelled: as an operator, an identifier, a literal's own
// bytes, or not at all.
enum token_spelling_category
{
  SPELL_OPERATOR = 0,
  SPELL_IDENT = 1,
  SPELL_LITERAL = 2,
  SPELL_NONE = 3
};

// Bits of lexed_token::flags.
enum token_flag : unsigned short
{
  TOKEN_SPACE_BEFORE = 0x0001, // white space or a comment precedes it
  TOKEN_DIGRAPH = 0x0002,
  TOKEN_STRINGIFY = 0x0004,         // a parameter to be stringified
  TOKEN_PASTE_LEFT = 0x0008,        // left operand of ##
  TOKEN_NAMED_OP = 0x0010,          // an operator spelled as its name
  TOKEN_AFTER_FALLTHROUGH = 0x0020, // a fall-through comment precedes it
  TOKEN_MACRO_EXPANSION_BIT = 0x0040,
  TOKEN_COLON_PAIR = 0x0080, // ':' followed by ':' without '::'
  TOKEN_SPELL_DIGRAPH = 0x0100,
  TOKEN_SPELL_SPACE = 0x0200,
  TOKEN_NO_EXPAND = 0x0400,
  TOKEN_PRAGMA_OP = 0x0800, // a pragma that came from _Pragma
  TOKEN_LINE_START = 0x1000 // first token of a logical line
};

struct lexed_token
{
  location_t location;
  unsigned char type;
  unsigned short flags;
  union
  {
    struct
    {
      ident_node *node;     // canonical identifier
      ident_node *spelling; // the identifier as written
    } node;
    struct
    {
      uint32_t len;
      const char *text; // NUL-terminated, in instance memory
    } str;
    struct
    {
      uint32_t index;
      ident_node *spelling;
    } macro_arg;
    uint32_t token_no;
    const lexed_token *source;
    uint32_t pragma;
  } val;
};

// Which member of lexed_token::val a token uses.
enum token_value_kind
{
  TOKEN_VALUE_NODE = 0,
  TOKEN_VALUE_SOURCE = 1,
  TOKEN_VALUE_STR = 2,
  TOKEN_VALUE_MACRO_ARG = 3,
  TOKEN_VALUE_TOKEN_NO = 4,
  TOKEN_VALUE_PRAGMA = 5,
  TOKEN_VALUE_NONE = 6
};

// A block of token slots; runs are chained and kept for reuse.
struct token_run
{
  token_run *next;
  token_run *below;
  lexed_token *base;
  lexed_token *limit;
};

// The number of slots of every token run.
const unsigned TOKEN_RUN_SIZE = 250;

// One level of the macro-expansion context stack.  The base level is
// embedded in the instance; the others are heap records linked through
// next/prev and reused.
enum expansion_context_kind
{
  CONTEXT_INDIRECT = 0, // pointers to tokens
  CONTEXT_DIRECT = 1,   // tokens
  CONTEXT_EXTENDED = 2  // pointers to tokens plus virtual locations
};

struct macro_location_cursor
{
  ident_node *macro;
  location_t *locations;
  location_t *cursor;
};

struct expansion_context
{
  expansion_context *next;
  expansion_context *prev;
  union
  {
    struct
    {
      lexed_token *first;
      lexed_token *last;
    } direct;
    struct
    {
      const lexed_token **first;
      const lexed_token **last;
    } indirect;
    struct
    {
      const unsigned char *first;
      const unsigned char *last;
    } text;
  } u;
  token_buffer *buffer; // owned, released when popped
  union
  {
    ident_node *macro;
    macro_location_cursor *cursor; // for an extended context
  } owner;
  unsigned char kind; // expansion_context_kind
};

// ---------------------------------------------------------------------------
// Include search directories.  The client builds the quote and angle chains.

struct search_dir
{
  search_dir *next;
  const char *name; // not owned
  uint32_t len;
  unsigned char sysp; // system-header level
  bool user_supplied;
  const char **name_map; // remap pairs, null-terminated; null until read
  char *(*construct) (const char *name, search_dir *dir);
  uint64_t ino;
  uint64_t dev;
};

// ---------------------------------------------------------------------------
// Character-set conversion.

struct conversion_buffer
{
  unsigned char *text;
  uint64_t asize;
  uint64_t len;
};

typedef bool (*charset_convert_fn) (int64_t cd, const unsigned char *input,
                                    size_t length, conversion_buffer *out);

struct charset_converter
{
  charset_convert_fn convert;
  int64_t cd;
  int32_t width;
  const char *from;
  const char *to;
};

bool identity_converter (int64_t cd, const unsigned char *, size_t,
                         conversion_buffer *);
bool iconv_converter (int64_t cd, const unsigned char *, size_t,
                      conversion_buffer *);
bool utf8_to_utf32_converter (int64_t cd, const unsigned char *, size_t,
                              conversion_buffer *);
bool utf8_to_utf16_converter (int64_t cd, const unsigned char *, size_t,
                              conversion_buffer *);
bool utf32_to_utf8_converter (int64_t cd, const unsigned char *, size_t,
                              conversion_buffer *);
bool utf16_to_utf8_converter (int64_t cd, const unsigned char *, size_t,
                              conversion_buffer *);
bool char_counting_converter (int64_t cd, const unsigned char *, size_t,
                              conversion_buffer *);

// One UTF-8 step: decodes the character at *INBUF (at most *INBYTESLEFT
// bytes), advancing both on success.  Returns 0, EILSEQ or EINVAL.
int utf8_decode_step (const unsigned char **inbuf, size_t *inbytesleft,
                      uint32_t *codepoint);
// Encodes C into *OUTBUF (room *OUTBYTESLEFT); returns 0 or E2BIG.
int utf8_encode_step (uint32_t c, unsigned char **outbuf, size_t *outbytesleft);

charset_converter open_charset_converter (cpp_instance *instance,
                                          const char *to, const char *from);
void cpp_setup_converters (cpp_instance *instance);
void cpp_close_converters (cpp_instance *instance);
charset_converter converter_for_token_type (cpp_instance *instance,
                                            unsigned char token_type);
const unsigned char *
convert_input_to_utf8 (cpp_instance *instance, const char *input_charset,
                       unsigned char *buffer, size_t size, size_t length,
                       unsigned char **buffer_start, size_t *out_length);
int utf8_bom_length (const unsigned char *text, size_t length);
const char *default_input_charset ();
bool charset_is_utf8 (const char *name);
unsigned char host_char_to_execution_char (cpp_instance *instance, unsigned c);
bool cpp_valid_utf8_p (const char *buffer, size_t num_bytes);

// ---------------------------------------------------------------------------
// Display width.

int cpp_wcwidth (uint32_t c);
bool cpp_is_combining_char (uint32_t c);
bool codepoint_printable_p (uint32_t c);

struct cpp_char_column_policy
{
  cpp_char_column_policy (int tabstop, int (*width_fn) (uint32_t))
      : tabstop (tabstop), undecoded_byte_width (1), width_fn (width_fn)
  {
  }
  int tabstop;
  int undecoded_byte_width;
  int (*width_fn) (uint32_t);
};

struct decoded_codepoint
{
  const unsigned char *start_byte;
  const unsigned char *next_byte;
  bool valid;
  uint32_t codepoint;
};

class cpp_display_width_computation
{
public:
  cpp_display_width_computation (const char *data, int data_length,
                                 const cpp_char_column_policy &policy);
  int step_codepoint (decoded_codepoint *out);
  int skip_display_columns (int n);
  bool
  done () const
  {
    return m_bytes_left == 0;
  }
  int
  bytes_processed () const
  {
    return (int) (m_next - m_begin);
  }
  int
  display_cols_processed () const
  {
    return m_display_cols;
  }

private:
  const unsigned char *m_begin;
  const unsigned char *m_next;
  size_t m_bytes_left;
  const cpp_char_column_policy *m_policy;
  int m_display_cols;
};

int cpp_byte_column_to_display_column (const char *data, int data_length,
                                       int column,
                                       const cpp_char_column_policy &policy);
int cpp_display_column_to_byte_column (const char *data, int data_length,
                                       int display_col,
                                       const cpp_char_column_policy &policy);
inline int
cpp_display_width (const char *data, int data_length,
                   const cpp_char_column_policy &policy)
{
  return cpp_byte_column_to_display_column (data, data_length, data_length,
                                            policy);
}

// ---------------------------------------------------------------------------
// Diagnostics.

enum cpp_diag_level
{
  CPP_DIAG_WARNING = 0,
  CPP_DIAG_WARNING_SYSHDR = 1,
  CPP_DIAG_PEDWARN = 2,
  CPP_DIAG_ERROR = 3,
  CPP_DIAG_ICE = 4,
  CPP_DIAG_NOTE = 5,
  CPP_DIAG_FATAL = 6
};

// The warning option behind a preprocessor warning; the client maps each
// reason to its own option.  The numbering is fixed: the character-set and
// literal code pass the values of MULTICHAR, TRADITIONAL and UNICODE.
enum cpp_warn_reason
{
  CPP_WARN_NONE = 0,
  CPP_WARN_DEPRECATED,
  CPP_WARN_COMMENTS,
  CPP_WARN_MISSING_INCLUDE_DIRS,
  CPP_WARN_TRIGRAPHS,
  CPP_WARN_MULTICHAR = 5,
  CPP_WARN_TRADITIONAL = 6,
  CPP_WARN_LONG_LONG,
  CPP_WARN_ENDIF_LABELS,
  CPP_WARN_NUM_SIGN_CHANGE,
  CPP_WARN_VARIADIC_MACROS,
  CPP_WARN_BUILTIN_REDEFINED,
  CPP_WARN_DOLLARS,
  CPP_WARN_UNDEF,
  CPP_WARN_UNUSED_MACROS,
  CPP_WARN_CXX_OPERATOR_NAMES,
  CPP_WARN_NORMALIZE,
  CPP_WARN_INVALID_PCH,
  CPP_WARN_WARNING_DIRECTIVE,
  CPP_WARN_LITERAL_SUFFIX,
  CPP_WARN_SIZE_T_LITERALS,
  CPP_WARN_DATE_TIME,
  CPP_WARN_CXX11_COMPAT,
  CPP_WARN_CXX20_COMPAT,
  CPP_WARN_C90_C99_COMPAT,
  CPP_WARN_C11_C23_COMPAT,
  CPP_WARN_EXPANSION_TO_DEFINED,
  CPP_WARN_BIDIRECTIONAL,
  CPP_WARN_INVALID_UTF8,
  CPP_WARN_PEDANTIC,
  CPP_WARN_UNICODE = 30
};

typedef bool (*cpp_diagnostic_hook) (cpp_instance *instance,
                                     cpp_diag_level level,
                                     cpp_warn_reason reason,
                                     rich_location *richloc, const char *msgid,
                                     va_list *ap);

// ---------------------------------------------------------------------------
// The instance.

// The client's callbacks.  Every slot is optional: the library never calls
// a slot the client left null.
struct cpp_client_hooks
{
  void (*on_line_change) (cpp_instance *, const lexed_token *, int);
  void (*on_file_change) (cpp_instance *, const ordinary_line_map *);
  void (*on_dir_change) (cpp_instance *, const char *);
  void (*on_include) (cpp_instance *, location_t, const unsigned char *,
                      const char *, int, const lexed_token **);
  void (*on_define) (cpp_instance *, location_t, ident_node *);
  void (*on_undef) (cpp_instance *, location_t, ident_node *);
  void (*on_ident) (cpp_instance *, location_t, const unsigned char *, size_t);
  void (*on_unknown_pragma) (cpp_instance *, location_t);
  int (*check_pch) (cpp_instance *, const char *, int);
  void (*read_pch) (cpp_instance *, const char *, int, const char *);
  const char *(*on_missing_header) (cpp_instance *, const char *,
                                    search_dir **);
  ident_node *(*select_macro) (cpp_instance *, ident_node *);
  cpp_diagnostic_hook diagnostic;
  void (*on_used_define) (cpp_instance *, location_t, ident_node *);
  void (*on_used_undef) (cpp_instance *, location_t, ident_node *);
  void (*on_before_define) (cpp_instance *);
  void (*on_macro_use) (cpp_instance *, ident_node *, location_t);
  int (*query_attribute) (cpp_instance *, bool);
  int (*query_builtin) (cpp_instance *);
  int (*query_feature) (cpp_instance *, int);
  void (*make_lazy_macro_real) (cpp_instance *, macro_record *, unsigned);
  macro_record *(*load_deferred_macro) (cpp_instance *, location_t,
                                        ident_node *);
  time_t (*source_date_epoch) (cpp_instance *);
  const char *(*suggest_directive) (cpp_instance *, const char *,
                                    const char *const *);
  void (*on_comment) (cpp_instance *, location_t, const unsigned char *,
                      size_t);
  const char *(*remap_file_name) (const char *);
  char *(*translate_include) (cpp_instance *, line_map_set *, location_t,
                              const char *);
  // Told, before a diagnostic quotes the source line of an ordinary
  // location, that the line starts at an offset into the text of its file
  // as the lexer read it (UTF-8, after any byte-order mark): a client
  // that reads the file again for the quote can go to the line at once.
  void (*line_start_known) (cpp_instance *, location_t, size_t);
};

// The instance's settings.  cpp_create_instance fills the defaults and the
// language's row; the client changes them before reading the main file.
struct cpp_settings
{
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

// Flags and counters of the lexer's state.
struct cpp_lex_state
{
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

// A comment kept for the client.
struct comment_entry
{
  char *text;
  location_t location;
};

struct comment_table
{
  comment_entry *entries;
  uint32_t count;
  uint32_t capacity;
};

// Identifiers the library looks at by pointer: five single names, then the
// module keywords as pairs {node the lexer recognises, node handed to the
// client} in the order export, module, import, __import.
struct cpp_special_names
{
  ident_node *n_defined;
  ident_node *n_true;
  ident_node *n_false;
  ident_node *n__VA_ARGS__;
  ident_node *n__VA_OPT__;
  ident_node *module_keywords[4][2];
};

enum module_keyword
{
  MODULE_KW_EXPORT = 0,
  MODULE_KW_MODULE = 1,
  MODULE_KW_IMPORT = 2,
  MODULE_KW__IMPORT = 3
};

// The output of traditional-mode preprocessing and the state of the buffer
// it rescans.
struct traditional_output
{
  unsigned char *base;
  unsigned char *limit;
  unsigned char *cursor;
  location_t first_line;
  // The line the text belongs on: FIRST_LINE, or the last line of macro
  // calls that began the line, spanned lines and expanded to nothing.
  location_t text_line;
  const unsigned char *saved_cursor;
  const unsigned char *saved_limit;
  const unsigned char *saved_line_start;
};

// Bytes an instance keeps for scratch text from one use to the next (SIZE
// of them at DATA, null while none), grown as a use needs.
struct scratch_bytes
{
  unsigned char *data;
  size_t size;
};

// The preprocessor instance: one zero-filled record owned by the client and
// released by cpp_destroy_instance.
struct cpp_instance
{
  input_buffer *buffers;        // top of the buffer stack
  input_buffer *overlay_buffer; // overlays the current buffer
  cpp_lex_state lex;
  line_map_set *line_maps;
  location_t directive_location; // the '#' of the directive in hand
  // The header name of the #include, #include_next or #import being run
  // (from its on_include hook until the file is entered); 0 otherwise.
  location_t include_operand_location;

  // Token texts and other instance memory (aligned, unaligned, free list).
  token_buffer *aligned_buffers;
  token_buffer *text_buffers;
  token_buffer *spare_buffers;
  // Large-page blocks the smaller buffers are cut from, linked through
  // their first word, and the room left in the newest.
  void *buffer_slabs;
  unsigned char *slab_free;
  size_t slab_room;

  // Macro-expansion contexts: the base level and the innermost level.
  expansion_context outermost_context;
  expansion_context *context;

  const directive_row *current_directive;
  lexed_token directive_token; // a token a directive leaves behind
  location_t expansion_point;  // of the outermost macro invocation
  ident_node *outermost_macro;
  bool about_to_expand;
  uint32_t macro_nesting; // macros being entered inside one another

  // Include search and the file tables.
  search_dir *quote_chain;
  search_dir *angle_chain;
  search_dir absolute_dir; // absolute names and the main file
  file_entry *file_list;
  file_entry *once_only_list; // the once-only entries of file_list
  file_entry *main_file;
  generic_hash_table *file_table;
  generic_hash_table *dir_table;
  file_hash_entry_pool *file_entry_pool;
  generic_hash_table *missing_paths;
  // Directories of system headers and their real paths, each entry the
  // name and its real path, one NUL-terminated text after the other.
  generic_hash_table *resolved_dirs;
  obstack missing_paths_text;
  bool skip_source_dir_for_quotes;
  bool once_only_seen;
  bool nested_too_deep_seen; // some file passed the include depth limit

  // Multiple-include optimisation.
  ident_node *guard_macro;
  ident_node *guard_candidate;
  bool guard_valid;

  // Token runs: the slot the lexer fills next and the run it lies in.
  lexed_token *next_token_slot;
  token_run first_run;
  token_run *current_run;
  uint32_t lookahead_count;  // tokens lexed ahead, to return again
  uint32_t token_hold_count; // non-zero: keep the run at a new line

  unsigned char *macro_text; // a definition turned into text
  uint32_t macro_text_length;
  // The text of a run of pastes and, for a name, its UTF-8 form where the
  // spelling differs (see paste_run): kept for the next run.
  scratch_bytes paste_text;
  scratch_bytes paste_name;

  // Narrow execution, UTF-8, UTF-16, UTF-32 and wide execution.
  charset_converter narrow_cset_desc;
  charset_converter utf8_cset_desc;
  charset_converter char16_cset_desc;
  charset_converter char32_cset_desc;
  charset_converter wide_cset_desc;

  const char *date_text;
  const char *time_text;
  int64_t timestamp;  // -1 until computed
  int timestamp_kind; // 0 until computed

  lexed_token padding_token; // PADDING with no source
  lexed_token end_arg_token; // EOF with no flags

  deps_record *deps; // created on first need

  obstack ident_ob;       // nodes of the pools the instance owns
  obstack buffer_obstack; // input_buffer records

  pragma_registration *pragma_table;

  cpp_client_hooks hooks;

  string_pool *identifiers;
  string_pool *extra_strings;

  expr_operator *operator_stack; // the #if evaluator's stack
  expr_operator *operator_stack_end;

  cpp_settings settings;

  cpp_special_names special_names;

  bool owns_identifiers;
  bool owns_extra_strings;

  traditional_output traditional;
  // Traditional mode: the macros found recursive in the current logical
  // line, each marked and listed once; their further nested invocations
  // there are not expanded (each would otherwise double the work of the
  // line, also when two such macros take turns).
  ident_node **traditional_recursive_macros;
  unsigned traditional_recursive_count;
  unsigned traditional_recursive_room;

  uint32_t counter; // the next __COUNTER__

  comment_table comments;

  pushed_macro *saved_macro_list; // newest first

  location_t pinned_token_location; // non-zero: every token gets it
  location_t main_location;         // start of the main file
};

// ---- Creating, running and destroying an instance ----
cpp_instance *cpp_create_instance (int language, string_pool *identifiers,
                                   line_map_set *line_maps,
                                   string_pool *extra_strings);
void cpp_set_line_maps (cpp_instance *instance, line_map_set *line_maps);
void cpp_set_language (cpp_instance *instance, int language);
// Checks and adjusts the settings once the client has set its options.
void check_settings (cpp_instance *instance);
void cpp_define_standard_macros (cpp_instance *instance, int hosted);
// Marks the built-in macros (__LINE__, __FILE__, __has_include, ...) alone,
// for a client that defines no standard macros.  Set the query hooks
// first: without query_attribute the attribute and built-in operators stay
// ordinary names.
void mark_builtin_macros (cpp_instance *instance);
// Moves the line maps to line LINE of NAME (a rename, or a pseudo file such
// as the one the client's own definitions are read from) and tells the
// on_file_change hook.
void cpp_change_file (cpp_instance *instance, map_reason reason,
                      const char *name, linenum_type line, unsigned sysp);
const char *cpp_read_main_source (cpp_instance *instance, const char *name,
                                  bool inject);
location_t cpp_main_location (cpp_instance *instance);
void cpp_finish_instance (cpp_instance *instance, FILE *deps_stream,
                          FILE *json_stream);
void cpp_destroy_instance (cpp_instance *instance);

inline cpp_settings *
cpp_get_settings (cpp_instance *instance)
{
  return &instance->settings;
}
inline cpp_client_hooks *
cpp_get_client_hooks (cpp_instance *instance)
{
  return &instance->hooks;
}
// The instance's dependency record, made on first request when the
// settings ask for dependency output; null otherwise.
deps_record *dependency_record_of (cpp_instance *instance);

// The operator name ("and", "bitor", ...) that spells KIND, or null.
const char *named_operator_spelling (int kind);

// ---- Directives run for the client ----
// NAME=VALUE defines NAME as VALUE, NAME alone as 1 (-D).
void define_macro_from_text (cpp_instance *instance, const char *text);
// The same without the unused-macro warning for this macro.
void define_macro_from_text_quiet (cpp_instance *instance, const char *text);
void define_macro_formatted (cpp_instance *instance, const char *format, ...)
  __attribute__ ((format (printf, 2, 3)));
void define_macro_formatted_quiet (cpp_instance *instance, const char *format,
                                   ...) __attribute__ ((format (printf, 2, 3)));
// "NAME VALUE" as a #define line (the built-in macros).
void define_builtin_text (cpp_instance *instance, const char *text);
void undefine_macro_by_name (cpp_instance *instance, const char *name);
// PREDICATE=ANSWER asserts ANSWER (-A); unassert_from_text with a predicate
// alone removes all its answers.
void assert_from_text (cpp_instance *instance, const char *text);
void unassert_from_text (cpp_instance *instance, const char *text);
// Makes every identifier an undefined name again.
void cpp_clear_all_macros (cpp_instance *instance);
// The directive names offered to the suggest_directive hook, in table
// order, null-terminated.
extern const char *const directive_name_list[];

void cpp_set_client_hooks (cpp_instance *instance,
                           const cpp_client_hooks *hooks);
// The target character sets of narrow and wide literals.
const char *narrow_charset_name (cpp_instance *instance);
const char *wide_charset_name (cpp_instance *instance);

// Directives-only processing: the directives are obeyed, every other text
// goes to CALLBACK untouched, with KIND
//   DIRECTIVES_ONLY_TEXT: (unsigned line ends inside, const unsigned char
//     *start, size_t length), a run of text to copy to the output;
//   DIRECTIVES_ONLY_LOCATION: (location_t), the current line after a
//     directive or module line when text follows;
//   DIRECTIVES_ONLY_TOKEN: (const lexed_token *, location_t), each token of
//     a module control line.
enum directives_only_kind
{
  DIRECTIVES_ONLY_TEXT = 0,
  DIRECTIVES_ONLY_LOCATION = 1,
  DIRECTIVES_ONLY_TOKEN = 2
};
typedef void (*directives_only_callback) (cpp_instance *instance, int kind,
                                          void *data, ...);
void cpp_directive_only_process (cpp_instance *instance, void *data,
                                 directives_only_callback callback);

// Traditional preprocessing: reads the next logical line that is not a
// directive into instance->traditional (base to cursor, starting at
// first_line); false at the end of the input.
bool read_logical_line (cpp_instance *instance);

// ---- Identifiers ----
ident_node *cpp_lookup_identifier (cpp_instance *instance, const char *text,
                                   size_t length);
bool cpp_name_is_macro (cpp_instance *instance, const char *text,
                        size_t length);
void cpp_for_each_identifier (cpp_instance *instance,
                              string_pool_callback callback, void *arg);

// ---- Macros ----
// The definition of user macro NODE as text ("NAME(PARAMS) BODY"), valid
// until the next call; null when a deferred macro turns out to have none.
const unsigned char *cpp_macro_definition (cpp_instance *instance,
                                           ident_node *node);
// Marks the macro of NODE for completion by the make_lazy_macro_real hook
// on first use, with INDEX (below 255) handed back.
void cpp_define_lazily (cpp_instance *instance, ident_node *node,
                        unsigned index);
// Asks the load_deferred_macro hook for the definition of NODE.
macro_record *cpp_get_deferred_macro (cpp_instance *instance, ident_node *node,
                                      location_t location);

// ---- Tokens ----
// The next token after macro expansion (CPP_EOF at the end).
const lexed_token *cpp_next_token (cpp_instance *instance);
const lexed_token *cpp_next_token_with_location (cpp_instance *instance,
                                                 location_t *location);
// The token INDEX places ahead, consuming nothing.
const lexed_token *cpp_peek_ahead (cpp_instance *instance, int index);
void cpp_force_token_location (cpp_instance *instance, location_t location);
void cpp_release_token_location (cpp_instance *instance);
comment_table *cpp_get_comment_table (cpp_instance *instance);

// The kind's text: the spelling of an operator, the name of another kind.
const char *token_type_name (int kind);
int token_spelling_category_of (int kind);
token_value_kind token_value_kind_of (const lexed_token *token);
// The spelling of an operator kind with its flags (digraph, operator name).
const char *operator_spelling (int kind, unsigned flags);
size_t token_spelling_bound (const lexed_token *token);
unsigned char *spell_token_into (cpp_instance *instance,
                                 const lexed_token *token,
                                 unsigned char *buffer, bool verbatim);
// The spelling as a NUL-terminated text in instance memory.
const char *cpp_token_text (cpp_instance *instance, const lexed_token *token);
int utf8_to_ucn (unsigned char *buffer, const unsigned char *text);
unsigned char *identifier_spelling_to_ucn (unsigned char *buffer,
                                           const ident_node *node);
void write_token_spelling (const lexed_token *token, FILE *stream);
void print_line_tokens (cpp_instance *instance, FILE *stream);
char *line_tokens_as_text (cpp_instance *instance, const char *directive);
bool tokens_need_space (cpp_instance *instance, const lexed_token *first,
                        const lexed_token *second);
bool tokens_equal (const lexed_token *a, const lexed_token *b);
bool token_is_identifier (const lexed_token *token, const char *text);

// ---------------------------------------------------------------------------
// Diagnostic forwarders: each builds a rich_location on the instance's line
// maps when it needs one and calls the instance's diagnostic hook.

#define CPP_PRINTF(F, A) __attribute__ ((format (printf, F, A)))

location_t cpp_current_diagnostic_location (cpp_instance *instance);
bool cpp_report (cpp_instance *, cpp_diag_level, const char *msgid, ...)
  CPP_PRINTF (3, 4);
bool cpp_report_warning (cpp_instance *, cpp_warn_reason, const char *msgid,
                         ...) CPP_PRINTF (3, 4);
bool cpp_report_pedwarning (cpp_instance *, cpp_warn_reason, const char *msgid,
                            ...) CPP_PRINTF (3, 4);
bool cpp_report_warning_syshdr (cpp_instance *, cpp_warn_reason,
                                const char *msgid, ...) CPP_PRINTF (3, 4);
bool cpp_report_warning_at_richloc (cpp_instance *, cpp_warn_reason,
                                    rich_location *, const char *msgid, ...)
  CPP_PRINTF (4, 5);
bool cpp_report_pedwarning_at_richloc (cpp_instance *, cpp_warn_reason,
                                       rich_location *, const char *msgid, ...)
  CPP_PRINTF (4, 5);
bool cpp_report_at_richloc (cpp_instance *, cpp_diag_level, rich_location *,
                            const char *msgid, ...) CPP_PRINTF (4, 5);
bool cpp_report_at (cpp_instance *, cpp_diag_level, location_t,
                    const char *msgid, ...) CPP_PRINTF (4, 5);
bool cpp_report_with_line (cpp_instance *, cpp_diag_level, location_t, unsigned,
                           const char *msgid, ...) CPP_PRINTF (5, 6);
bool cpp_report_warning_with_line (cpp_instance *, cpp_warn_reason, location_t,
                                   unsigned, const char *msgid, ...)
  CPP_PRINTF (5, 6);
bool cpp_report_pedwarning_with_line (cpp_instance *, cpp_warn_reason,
                                      location_t, unsigned, const char *msgid,
                                      ...) CPP_PRINTF (5, 6);
bool cpp_report_warning_syshdr_with_line (cpp_instance *, cpp_warn_reason,
                                          location_t, unsigned,
                                          const char *msgid, ...)
  CPP_PRINTF (5, 6);
bool cpp_report_errno (cpp_instance *, cpp_diag_level, const char *msgid);
bool cpp_report_errno_filename (cpp_instance *, cpp_diag_level,
                                const char *filename, location_t loc);
bool cpp_diagnostic_with_line (cpp_instance *, cpp_diag_level, cpp_warn_reason,
                               location_t, unsigned column, const char *msgid,
                               va_list *ap) CPP_PRINTF (6, 0);

// ---------------------------------------------------------------------------
// Literal interpretation, universal character names and identifier
// characters.

// A literal as spelled (prefix and quotes included) or as interpreted
// (terminator included).
struct literal_string
{
  unsigned len;
  const unsigned char *text;
};

// Hands out the source range of each successive byte of a literal.
class string_location_reader
{
public:
  string_location_reader (location_t src_loc, line_map_set *line_maps);
  location_span next_span ();
  location_t loc;
  int offset_per_column;
};

// The source range of each byte of an interpreted literal.
class substring_ranges
{
public:
  substring_ranges ();
  ~substring_ranges ();
  substring_ranges (const substring_ranges &) = delete;
  substring_ranges &operator= (const substring_ranges &) = delete;
  int
  get_num_ranges () const
  {
    return m_num_ranges;
  }
  location_span get_range (int idx) const;
  void add_range (location_span range);
  void add_n_ranges (int num, string_location_reader &reader);

private:
  location_span *m_ranges;
  int m_num_ranges;
  int m_alloc_ranges;
};

// How far an identifier is from normalization form: level 0 NFKC, 1 NFC,
// 2 identifier NFC, 3 not normalized.
struct normalization_state
{
  uint32_t previous;
  unsigned char prev_class;
  int level;
};

// Where the official name of a loosely matched character is written.
struct loose_name_match
{
  char *canonical_name;
  char prev_char;
};

bool cpp_interpret_string_1 (cpp_instance *instance, const literal_string *from,
                             size_t count, literal_string *to,
                             unsigned char token_type,
                             string_location_reader *loc_readers,
                             substring_ranges *out);
bool cpp_interpret_strings (cpp_instance *instance, const literal_string *from,
                            size_t count, literal_string *to,
                            unsigned char token_type);
bool cpp_interpret_strings_untranslated (cpp_instance *instance,
                                         const literal_string *from,
                                         size_t count, literal_string *to,
                                         unsigned char token_type);
const char *cpp_interpret_string_ranges (cpp_instance *instance,
                                         const literal_string *from,
                                         string_location_reader *loc_readers,
                                         size_t count, substring_ranges *out,
                                         unsigned char token_type);
size_t count_source_chars (cpp_instance *instance, literal_string str,
                           unsigned char token_type);
uint32_t cpp_interpret_char_constant (cpp_instance *instance,
                                      const lexed_token *token,
                                      unsigned *pchars_seen, int *unsignedp);
void emit_numeric_value (cpp_instance *instance, uint64_t n,
                         conversion_buffer *tbuf, int width);

bool _cpp_valid_ucn (cpp_instance *instance, const unsigned char **pstr,
                     const unsigned char *limit, int identifier_pos,
                     normalization_state *nst, uint32_t *cp,
                     location_span *char_range,
                     string_location_reader *loc_reader);

int classify_identifier_codepoint (cpp_instance *instance, uint32_t c,
                                   normalization_state *nst);
unsigned codepoint_xid_property (uint32_t c);
bool check_utf8_identifier_char (cpp_instance *instance,
                                 const unsigned char **pstr,
                                 const unsigned char *limit, int identifier_pos,
                                 normalization_state *nst, uint32_t *cp);
ident_node *cpp_lookup_ucn_identifier (cpp_instance *instance,
                                       const unsigned char *str, size_t len);
// The built-in trie of character names.
extern const unsigned char *const unicode_names;
int32_t unicode_name_lookup (const char *name, size_t len,
                             const unsigned char *trie, loose_name_match *lm);
// Looks NAME up with the loose matching rule; writes the official name to
// CANON (at least 256 bytes).  -1 when nothing matches.
int32_t unicode_name_lookup_loose (const char *name, size_t len, char *canon);

// Reads a whole file converted from INPUT_CHARSET to UTF-8.  All three
// fields are 0 when the file cannot be opened or read; the caller frees
// TO_FREE.
struct converted_source_text
{
  char *to_free;
  const char *data;
  size_t len;
};
converted_source_text read_converted_source (const char *path,
                                             const char *input_charset);
// Makes the source-file cache read files in a named charset through
// read_converted_source.  Each program that needs it calls this at
// start-up; nothing installs it before main.
void install_converted_source_reader ();

#endif
