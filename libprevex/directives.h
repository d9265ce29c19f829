// The directive layer of the preprocessor library: the table of directives,
// the stack of open conditionals, and the helpers that the directive
// handlers (and the pragmas, the #if evaluator and the text directives
// run for the client) share.
#ifndef LIBPREVEX_DIRECTIVES_H
#define LIBPREVEX_DIRECTIVES_H

#include "internal.h"

// Where a directive comes from; the extension and traditional-C warnings
// depend on it.
enum directive_origin : unsigned char
{
  ORIGIN_CLASSIC = 0,
  ORIGIN_C89 = 1,
  ORIGIN_C23 = 2,
  ORIGIN_EXTENSION = 3
};

// Bits of directive_row::flags.
const unsigned char DF_CONDITIONAL = 0x01;     // obeyed in skipped groups
const unsigned char DF_OPENS_GROUP = 0x02;     // keeps the guard candidate
const unsigned char DF_HEADER_NAME = 0x04;     // '<' starts a header name
const unsigned char DF_PREPROCESSED_OK = 0x08; // obeyed in preprocessed input
const unsigned char DF_EXPANDS_OPERAND = 0x10; // traditional mode expands it
const unsigned char DF_DEPRECATED = 0x20;      // warns when used
const unsigned char DF_C23_ELIFDEF = 0x40;     // absent from strict modes

typedef void (*directive_handler) (cpp_instance *instance);

struct directive_row
{
  directive_handler handler;
  const char *name; // without the '#'
  uint16_t length;
  uint8_t origin; // directive_origin
  uint8_t flags;  // DF_* bits
};

// The row numbers of directive_table; the number is the directive's kind
// in conditional frames and in the "unterminated" report.
enum directive_kind
{
  DIR_DEFINE = 0,
  DIR_INCLUDE,
  DIR_ENDIF,
  DIR_IFDEF,
  DIR_IF,
  DIR_ELSE,
  DIR_IFNDEF,
  DIR_UNDEF,
  DIR_LINE,
  DIR_ELIF,
  DIR_ELIFDEF,
  DIR_ELIFNDEF,
  DIR_ERROR,
  DIR_PRAGMA,
  DIR_WARNING,
  DIR_INCLUDE_NEXT,
  DIR_IDENT,
  DIR_IMPORT,
  DIR_ASSERT,
  DIR_UNASSERT,
  DIR_SCCS,
  DIR_LINEMARKER,
  DIRECTIVE_COUNT
};

extern const directive_row directive_table[DIRECTIVE_COUNT];

inline bool
current_directive_is (const cpp_instance *instance, directive_kind kind)
{
  return instance->current_directive == &directive_table[kind];
}

// One open conditional of an input buffer, on the buffer obstack.
struct conditional_frame
{
  conditional_frame *next; // the enclosing conditional of the same buffer
  location_t line;         // of the directive that opened it
  ident_node *guard;       // include-guard candidate, or null
  unsigned char done;      // a group was taken, or all of it is skipped
  unsigned char was_skipping;
  unsigned char kind; // the directive that last acted on it
};

// ---------------------------------------------------------------------------
// Directive bookkeeping (directives.cc).

// Puts the lexer in directive mode for a directive starting on the
// current line.
void start_directive (cpp_instance *instance);
// Ends a directive: with SKIP_LINE the rest of its line is discarded.
void close_directive (cpp_instance *instance, bool skip_line);
// Pops every macro context and reads the rest of the line unexpanded.
void discard_directive_rest (cpp_instance *instance);
// Reads the token after a complete directive (expanded with EXPAND) and
// warns with REASON when it is not the end of the line.
void check_directive_end (cpp_instance *instance, bool expand,
                          cpp_warn_reason reason);
// Reads a macro name for #define (DEFINING), #undef and the #ifdef family;
// null after an error.  *LOCATION, when given, receives the name's place.
ident_node *read_macro_name (cpp_instance *instance, bool defining,
                             location_t *location = nullptr);
void open_conditional (cpp_instance *instance, bool skip, int kind,
                       ident_node *guard);
// Reports each conditional BUFFER leaves open, innermost first.
void report_unterminated_conditionals (cpp_instance *instance,
                                       const input_buffer *buffer);
// Whether the last token the lexer handed out was the end of the line.
bool last_token_was_eof (const cpp_instance *instance);
// The next macro-expanded token that is not padding.
const lexed_token *next_expanded_token (cpp_instance *instance);

// ---------------------------------------------------------------------------
// Include, line and linemarker directives (directives-include.cc).

void do_include (cpp_instance *instance);
void do_include_next (cpp_instance *instance);
void do_import (cpp_instance *instance);
void do_line (cpp_instance *instance);
void do_linemarker (cpp_instance *instance);

// Reads the operand of an include-like directive: a heap copy of the file
// name, or null after an error.  *ANGLE tells a <name> from a "name";
// with COMMENTS (and comments kept) the comments after the operand come
// back as a null-terminated heap array.
char *parse_header_operand (cpp_instance *instance, int *angle,
                            const lexed_token ***comments,
                            location_t *location);
// The text between a '<' already read and the next '>', on the heap; null
// after the error of a line that ends first.
char *glue_angle_header (cpp_instance *instance);
char *read_angle_header_operand (cpp_instance *instance);
// Parses a line number, digit separators allowed; true on failure.
// *WRAPPED tells that the value did not fit in 32 bits.
bool parse_line_number (const unsigned char *text, size_t length,
                        linenum_type *value, bool *wrapped);

// ---------------------------------------------------------------------------
// Text directives and assertions (text-directives.cc).

void do_assert (cpp_instance *instance);
void do_unassert (cpp_instance *instance);
// Runs the directive of row ROW over LENGTH bytes of TEXT, which must be
// followed by a newline and 16 readable bytes.
void obey_directive_text (cpp_instance *instance, int row, const char *text,
                          size_t length);
// The assertion test of #if: *VALUE is 1 when the predicate (and the
// answer, when one is given) is asserted.  True after a syntax error.
bool evaluate_assertion (cpp_instance *instance, int *value);

// ---------------------------------------------------------------------------
// Entries of other parts of the library that the directives call: the #if
// evaluator, the macro definitions and expander, the pragmas and the
// traditional mode.

bool evaluate_if_expression (cpp_instance *instance, bool is_if);
bool create_macro_definition (cpp_instance *instance, ident_node *node,
                              location_t name_location);
void drop_macro_definition (ident_node *node);
void _cpp_pop_context (cpp_instance *instance);
void run_pragma_directive (cpp_instance *instance);
void prepare_traditional_directive (cpp_instance *instance);
void remove_overlay (cpp_instance *instance);

#endif
