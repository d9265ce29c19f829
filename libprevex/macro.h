// Macros inside the preprocessor library: the record of a definition, the
// parsing and comparison of #define lines, the expansion engine with its
// context stack, and the built-in macros that compute their text.
#ifndef LIBPREVEX_MACRO_H
#define LIBPREVEX_MACRO_H

#include <cstddef>

#include "lex-internal.h"

// ---------------------------------------------------------------------------
// Macro records.

enum macro_kind
{
  MACRO_KIND_ISO = 0,
  MACRO_KIND_ASSERTION = 1,
  MACRO_KIND_TRADITIONAL = 2
};

// One definition, built in the instance's reserve area and committed; it
// is never freed on its own.  The replacement tokens follow the header in
// the same block.
struct macro_record
{
  union
  {
    ident_node **params;       // spelling of each parameter, in order
    macro_record *next_answer; // assertions: the next answer
  } parm;
  location_t line; // the name's location, else the directive's
  uint32_t count;  // replacement tokens, or bytes of text
  uint16_t param_count;
  uint8_t lazy;      // 0, or 1 + the client's index
  unsigned kind : 2; // macro_kind
  unsigned function_like : 1;
  unsigned variadic : 1;
  unsigned from_system_header : 1;
  unsigned used : 1;
  unsigned extra_paste_tokens : 1; // redundant ## kept at the end
  unsigned imported : 1;
  // 1 + the offset of LINE's source line in the text of its file as the
  // lexer read it, or 0 when not known (see line_start_of_name).
  uint32_t line_start;
  union
  {
    lexed_token tokens[1];     // ISO and assertions: count tokens
    const unsigned char *text; // traditional
  } expansion;
};

// Bytes of a record holding COUNT tokens.
inline size_t
macro_record_size (uint32_t count)
{
  size_t size
    = offsetof (macro_record, expansion) + count * sizeof (lexed_token);
  return size < sizeof (macro_record) ? sizeof (macro_record) : size;
}

// The replacement tokens that take part in expansion: all of them except
// the redundant ## tokens moved to the end.
unsigned macro_real_token_count (const macro_record *macro);

// ---------------------------------------------------------------------------
// Definitions.

// Parses the rest of the directive line as the definition of NODE and
// installs it; NAME_LOCATION (when non-zero) becomes its line.
bool create_macro_definition (cpp_instance *pfile, ident_node *node,
                              location_t name_location);
// Zero-fills and initialises the record at PLACE.
macro_record *new_macro_record (cpp_instance *pfile, macro_kind kind,
                                void *place);
// Turns NODE into parameter INDEX (0-based) while a definition is parsed,
// remembering what it was; SPELLING goes to the reserve area.
bool save_macro_parameter (cpp_instance *pfile, unsigned index,
                           ident_node *node, ident_node *spelling);
void restore_macro_parameters (cpp_instance *pfile, unsigned count);
// Room for HAVE bytes already written plus EXTRA more at the front of the
// reserve area (the uncommitted part of the aligned buffers).
unsigned char *reserve_room (cpp_instance *pfile, size_t have, size_t extra);
// Makes NODE undefined.
void drop_macro_definition (ident_node *node);
// The definition of NODE completed by the client when it is lazy or
// deferred; null when a deferred macro has none.
macro_record *get_deferred_or_lazy_macro (cpp_instance *pfile, ident_node *node,
                                          location_t location);
// The definition text of NODE with MACRO (see cpp_macro_definition).
const unsigned char *macro_definition_text (cpp_instance *pfile,
                                            ident_node *node,
                                            const macro_record *macro);
bool macros_differ (const macro_record *a, const macro_record *b);

// ---------------------------------------------------------------------------
// Expansion.

// One argument while a function-like macro is entered.
struct macro_argument
{
  const lexed_token **tokens;   // as collected, ended by end_arg_token
  const lexed_token **expanded; // fully expanded, null until needed
  const lexed_token *stringified;
  uint32_t count;
  uint32_t expanded_count;
  uint32_t expanded_placed;       // tokens of EXPANDED that are not paddings
  location_t *locations;          // parallel to tokens (tracking only)
  location_t *expanded_locations; // parallel to expanded (tracking only)
  // The token buffers (of the instance's free list) holding LOCATIONS and
  // EXPANDED with EXPANDED_LOCATIONS, given back when the macro has been
  // entered.
  token_buffer *locations_buffer;
  token_buffer *expanded_buffer;
};

// The macro a context belongs to, or null.
inline ident_node *
macro_of_context (const expansion_context *context)
{
  if (context->kind == CONTEXT_EXTENDED)
    return context->owner.cursor ? context->owner.cursor->macro : nullptr;
  return context->owner.macro;
}

void push_token_context (cpp_instance *pfile, ident_node *macro,
                         const lexed_token *tokens, unsigned count);
void push_pointer_context (cpp_instance *pfile, ident_node *macro,
                           token_buffer *buffer, const lexed_token **tokens,
                           unsigned count);
// LOCATIONS lives in BUFFER when BUFFER is non-null (it goes with it);
// otherwise it belongs to the caller.
void push_extended_context (cpp_instance *pfile, ident_node *macro,
                            token_buffer *buffer, location_t *locations,
                            const lexed_token **tokens, unsigned count);
void push_text_context (cpp_instance *pfile, ident_node *macro,
                        const unsigned char *text, size_t length);
void _cpp_pop_context (cpp_instance *pfile);
// Reads the rest of the current file without producing output.
void scan_without_output (cpp_instance *pfile);
// Whether the macro of the current context is built in or comes from a
// system header.
bool in_system_macro (cpp_instance *pfile);
// Expands NODE named by TOKEN at LOCATION: 0 when it was not expanded, 1
// when it was, 2 when pragma tokens were pushed as well.
int enter_macro (cpp_instance *pfile, ident_node *node,
                 const lexed_token *token, location_t location);
bool check_macro_arguments (cpp_instance *pfile, const macro_record *macro,
                            const ident_node *node, unsigned argc);
// A STRING token spelling the COUNT tokens at TOKENS, as # does.
const lexed_token *stringify_tokens (cpp_instance *pfile,
                                     const lexed_token *const *tokens,
                                     unsigned count);
// Pastes *LEFT and RIGHT into one token stored in *LEFT; on failure *LEFT
// loses its paste flag and the error is reported at LOCATION.
bool paste_two_tokens (cpp_instance *pfile, location_t location,
                       const lexed_token **left, const lexed_token *right);
// Copies LENGTH bytes of TEXT to DEST as the inside of a string literal
// (backslashes and double quotes escaped, newlines as \n); returns the end.
unsigned char *quote_for_string (unsigned char *dest, const unsigned char *text,
                                 size_t length);
// A PADDING token whose spacing is that of SOURCE.
const lexed_token *new_padding_token (cpp_instance *pfile,
                                      const lexed_token *source);
// Expands an argument once, for __VA_OPT__ and parameter replacement.
void expand_macro_argument (cpp_instance *pfile, macro_argument *arg);
// Lexes one token from a copy of LENGTH bytes of TEXT pushed as an
// already-preprocessed buffer, without moving the line map at newlines
// inside the token; *USED_UP tells whether the token took the whole text.
// The buffer is popped.
lexed_token *lex_one_pushed_token (cpp_instance *pfile,
                                   const unsigned char *text, size_t length,
                                   bool *used_up);

// How deeply macro expansions may nest inside the arguments of others (and
// inside the operands of the built-in operators) before the expander gives
// up on the inner ones.
const unsigned MACRO_NESTING_LIMIT = 1000;
// Bytes of stack (times stack_room::frame_scale) kept free below the
// deepest macro entered, for the work that follows the last check of the
// nesting: reporting the error, a directive inside the arguments (about
// 8 KiB of it in an optimised build).  On a small stack the nesting stops
// short of MACRO_NESTING_LIMIT where the stack left would not hold more.
// A stack too small to spare that much keeps a quarter of itself free,
// but no less than MACRO_STACK_LEAST_RESERVE, so that a stack of 64 KiB
// still expands macros nested some 50 deep.
const size_t MACRO_STACK_RESERVE = 64 * 1024;
const size_t MACRO_STACK_LEAST_RESERVE = 16 * 1024;

// The state of __VA_OPT__ in a replacement list, fed one token at a time.
// While a definition is checked there is no argument and every token is
// kept; during an expansion the variadic argument decides, once, whether
// the contents of each __VA_OPT__ are kept.
class va_opt_tracker
{
public:
  enum update_result
  {
    VA_OPT_ERROR,
    VA_OPT_DROP,
    VA_OPT_INCLUDE,
    VA_OPT_BEGIN,
    VA_OPT_END
  };

  va_opt_tracker (cpp_instance *pfile, bool variadic, macro_argument *arg);
  update_result update (const lexed_token *token);
  // Reports an unfinished __VA_OPT__; true when there is none.
  bool completed ();
  bool
  stringified () const
  {
    return m_stringify;
  }

private:
  cpp_instance *m_pfile;
  macro_argument *m_arg;
  location_t m_location;
  // 0 outside, 1 after the name, 2 right after the '(', then 2 + depth.
  unsigned m_state;
  signed char m_decision; // -1 not yet decided
  bool m_variadic;
  bool m_stringify;
  bool m_last_was_paste;
};

// ---------------------------------------------------------------------------
// Built-in macros.

// Pushes the token of built-in NODE; 0 when nothing was expanded.
int expand_builtin (cpp_instance *pfile, ident_node *node, location_t location,
                    location_t expansion_location);
const unsigned char *_cpp_builtin_macro_text (cpp_instance *pfile,
                                              ident_node *node,
                                              location_t expansion_location);
// The time stamp: -1 fixed by the client, -2 from the clock, -3 unknown
// (errno then holds the reason).
int get_source_date (cpp_instance *pfile, time_t *result);

// ---------------------------------------------------------------------------
// Entries of other parts of the library that the macro code calls (pragmas,
// the header operand of the include directives, traditional mode).

int run_pragma_operator (cpp_instance *pfile, location_t expansion_location);
// The text between a '<' token already read and the next '>' (allocated).
char *read_angle_header_operand (cpp_instance *pfile);
macro_record *create_traditional_definition (cpp_instance *pfile);
size_t traditional_text_length (const macro_record *macro);
unsigned char *copy_traditional_text (const macro_record *macro,
                                      unsigned char *dest);
bool traditional_expansions_differ (const macro_record *a,
                                    const macro_record *b);
bool read_logical_line (cpp_instance *pfile);

#endif
