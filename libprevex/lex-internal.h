// Declarations shared by the sources of the token lexer: the lexer's own
// helpers, the literal lexer, the tracking of bidirectional control
// characters, and the entries of later stages that the token fetcher calls.
#ifndef LIBPREVEX_LEX_INTERNAL_H
#define LIBPREVEX_LEX_INTERNAL_H

#include "internal.h"

// ---------------------------------------------------------------------------
// The token lexer (lex.cc).

// Scans the identifier that starts at START (its first character already
// consumed, or, with STARTS_EXTENDED, an extended first character already
// consumed) and returns its canonical node; *SPELLING receives the node of
// the text as written.
ident_node *scan_identifier (cpp_instance *pfile, const unsigned char *start,
                             bool starts_extended, normalization_state *nst,
                             ident_node **spelling);
// Whether the text at the cursor continues (or, with FIRST, starts) an
// identifier with '$', a universal character name or a UTF-8 character;
// the character is consumed when it does.
bool identifier_char_follows (cpp_instance *pfile, bool first,
                              normalization_state *nst);
// The same for the first character of a literal's suffix, which is lexed
// again when it is not taken.
bool suffix_char_follows (cpp_instance *pfile, normalization_state *nst);
// Scans a preprocessing number whose first character was consumed into
// the text of TOKEN.
void scan_number (cpp_instance *pfile, lexed_token *token,
                  normalization_state *nst);
// Skips a block comment with the cursor on its '*'; true when the buffer
// ends first.
bool skip_block_comment (cpp_instance *pfile);
void check_identifier_use (cpp_instance *pfile, ident_node *node);
void warn_not_normalized (cpp_instance *pfile, const lexed_token *token,
                          const normalization_state *nst, bool identifier);
// Reports the invalid UTF-8 sequence at the cursor; returns the position
// after the bytes the report covers.
const unsigned char *report_invalid_utf8 (cpp_instance *pfile);
location_t get_location_for_byte_range_in_cur_line (cpp_instance *pfile,
                                                    const unsigned char *start,
                                                    size_t count);
ident_node *lookup_identifier_at (cpp_instance *pfile,
                                  const unsigned char *text);
// Checks the character from 0x80 at P inside a comment or literal: tracks
// a bidirectional control and, when asked to, validates the UTF-8.
// Returns the position after what was examined.
const unsigned char *check_text_char (cpp_instance *pfile,
                                      const unsigned char *p);
// Ends the line of a deferred pragma or module control line.
void end_deferred_line (cpp_instance *pfile);
// Whether the comment text [FROM, END) is a fall-through mark at LEVEL.
bool fallthrough_comment_p (int level, const unsigned char *from,
                            const unsigned char *end);

// ---------------------------------------------------------------------------
// Character, string and raw string literals (lex-literals.cc).

// Lexes the literal (or header name) that starts at BASE, its prefix
// included; the cursor is just after BASE's first byte.
void lex_literal (cpp_instance *pfile, lexed_token *token,
                  const unsigned char *base);
void lex_raw_string (cpp_instance *pfile, lexed_token *token,
                     const unsigned char *base);
// The identifier that starts right at the cursor, consumed, or null.
ident_node *scan_suffix_identifier (cpp_instance *pfile,
                                    normalization_state *nst);

// The pieces of a raw string read so far, in a chain of token buffers.
struct literal_accumulator
{
  token_buffer *first;
  token_buffer *last;
  uint64_t total;
};

void append (literal_accumulator *acc, cpp_instance *pfile,
             const unsigned char *text, size_t length);
void finish_literal (literal_accumulator *acc, cpp_instance *pfile,
                     lexed_token *token, const unsigned char *text,
                     size_t length, const unsigned char *suffix,
                     size_t suffix_length, unsigned char kind);

// ---------------------------------------------------------------------------
// Bidirectional control characters (bidi.cc).

enum bidi_kind : unsigned char
{
  BIDI_NONE = 0,
  BIDI_LRE,
  BIDI_RLE,
  BIDI_LRO,
  BIDI_RLO,
  BIDI_LRI,
  BIDI_RLI,
  BIDI_FSI,
  BIDI_PDF,
  BIDI_PDI,
  BIDI_LRM,
  BIDI_RLM
};

// One open embedding, override or isolate.
struct bidi_context
{
  location_t location;
  unsigned char kind;
  unsigned char flags; // BIDI_CLOSED_BY_PDF, BIDI_FROM_UCN
};

const unsigned char BIDI_CLOSED_BY_PDF = 1;
const unsigned char BIDI_FROM_UCN = 2;

// The contexts open on the line being lexed: 16 entries inline, the rest in
// a heap block of 16 entries and then doubling.
class bidi_context_stack
{
public:
  bidi_context_stack ();
  ~bidi_context_stack ();
  bidi_context_stack (const bidi_context_stack &) = delete;
  bidi_context_stack &operator= (const bidi_context_stack &) = delete;

  uint32_t
  count () const
  {
    return m_count;
  }
  bidi_context &operator[] (uint32_t index);
  void push (const bidi_context &context);
  void truncate (uint32_t length);

  static const uint32_t INLINE_ENTRIES = 16;

private:
  uint32_t m_count;
  uint32_t m_capacity; // of the heap block
  bidi_context m_inline[INLINE_ENTRIES];
  bidi_context *m_heap;
};

namespace bidi
{
const char *to_str (int kind);
void on_char (int kind, bool from_ucn, location_t location);
void pop ();
}
void bidi_reset ();
int bidi_current_closer ();
int bidi_closer_at (uint32_t index);
bool current_ctx_ucn_p ();
location_t current_ctx_loc ();
uint32_t bidi_open_count ();

// Whether bidirectional controls are tracked at all.
inline bool
bidi_warnings_on (const cpp_instance *pfile)
{
  return (pfile->settings.warn_bidi & 3) != 0;
}

int get_bidi_utf8_1 (cpp_instance *pfile, const unsigned char *p,
                     location_t *out);
// P follows "\u" or "\U" (LONG_FORM); *END receives the end of what was
// examined.
int ucn_bidi_kind (const unsigned char *p, bool long_form,
                   const unsigned char **end);
// P is the '{' of "\N{"; *OUT spans the escape from its backslash.
int named_bidi_kind (cpp_instance *pfile, const unsigned char *p,
                     location_t *out);
void check_bidi_char (cpp_instance *pfile, int kind, bool from_ucn,
                      location_t location);
// Classifies the escape at BACKSLASH (\u, \U or \N{...}) and reports a
// control character it spells.
void check_bidi_escape (cpp_instance *pfile, const unsigned char *backslash);
void warn_unclosed_bidi (cpp_instance *pfile, const unsigned char *position);

// ---------------------------------------------------------------------------
// Entries of other parts of the library that the token fetcher calls (the
// macro definitions and the pragmas).

// Reports the use of macro NODE at LOCATION; 0 when a deferred macro turns
// out to have no definition.
int _cpp_notify_macro_use (cpp_instance *pfile, ident_node *node,
                           location_t location);
// Whether the user macro of NODE takes arguments.
bool macro_is_function_like (const ident_node *node);
// Where NODE was poisoned, or 0 when that is not recorded.
location_t poisoned_location_of (cpp_instance *pfile, const ident_node *node);

// The token fetcher's module-line step (token-fetch.cc).
void cpp_maybe_module_directive (cpp_instance *pfile, lexed_token *token);

#endif
