// Declarations shared by the sources of the preprocessor library and not
// offered to its clients: input buffers and line notes, token memory, the
// built-in table, and the entry points one part of the library calls in
// another.
#ifndef LIBPREVEX_INTERNAL_H
#define LIBPREVEX_INTERNAL_H

#include "mkdeps.h"
#include "numbers.h"
#include "vexprep.h"

struct conditional_frame;

// ---------------------------------------------------------------------------
// Memory the library keeps for reuse (token buffers, scratch text) is
// marked unusable to AddressSanitizer while no one holds it, so that a
// read past what is in use is reported as it would be past a block of its
// own.  Without the sanitizer these do nothing.

#if defined(__SANITIZE_ADDRESS__)
#define PREVEX_MEMORY_POISONED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PREVEX_MEMORY_POISONED 1
#endif
#endif

#ifdef PREVEX_MEMORY_POISONED
#include <sanitizer/asan_interface.h>

inline void
poison_memory (const void *start, size_t bytes)
{
  __asan_poison_memory_region (start, bytes);
}

inline void
unpoison_memory (const void *start, size_t bytes)
{
  __asan_unpoison_memory_region (start, bytes);
}
#else
inline void
poison_memory (const void *, size_t)
{
}

inline void
unpoison_memory (const void *, size_t)
{
}
#endif

// ---------------------------------------------------------------------------
// Token memory.  A token_buffer is one heap block whose descriptor sits at
// its end; room is limit - scan_pos.

struct token_buffer
{
  token_buffer *next;
  unsigned char *base;
  unsigned char *scan_pos; // first byte not handed out or committed
  unsigned char *limit;    // end of the usable area (the descriptor)
  bool in_slab;            // cut from one of the instance's buffer slabs
};

// Smallest usable size of a fresh token_buffer.
const size_t TOKEN_BUFFER_MIN_SIZE = 8000;

inline size_t
token_buffer_room (const token_buffer *buffer)
{
  return (size_t) (buffer->limit - buffer->scan_pos);
}

token_buffer *get_buffer (cpp_instance *instance, size_t min_size);
void release_buffers (cpp_instance *instance, token_buffer *chain);
token_buffer *extend_buffer_for_append (cpp_instance *instance,
                                        token_buffer *buffer, size_t extra);
void extend_buffer_chain (cpp_instance *instance, token_buffer **chain,
                          size_t extra);
void free_buffer_chain (token_buffer *chain);
unsigned char *alloc_unaligned (cpp_instance *instance, size_t n);
char *copy_unaligned_text (cpp_instance *instance, const char *text, size_t n);
unsigned char *alloc_aligned (cpp_instance *instance, size_t n);
unsigned char *commit_aligned (cpp_instance *instance, size_t n);

// Token runs.
void init_token_run (token_run *run, unsigned count);
// The run after RUN, made and chained when missing.
token_run *next_token_run (token_run *run);
lexed_token *cpp_scratch_token (cpp_instance *instance);
size_t remaining_tokens_in_context (const expansion_context *context);
const lexed_token *token_from_context_at (const expansion_context *context,
                                          size_t index);
// Gives the last COUNT tokens lexed from the input back to the lexer.
void backup_lexer_tokens (cpp_instance *instance, unsigned count);
void _cpp_backup_tokens (cpp_instance *instance, unsigned count);

// ---------------------------------------------------------------------------
// Input buffers and line notes.

// A change made while cleaning a line, at its position in the cleaned text.
// Kinds: '\\' a spliced backslash-newline, ' ' the same with white space
// before the newline, the third character of a trigraph, '\n' the sentinel
// after each cleaned line, 0 a note already consumed.  The white space of a
// ' ' splice is kept as written, SPACE_LENGTH bytes at SPACE_OFFSET of the
// buffer's note_space, for a raw string to get it back.
struct line_note
{
  const unsigned char *position;
  int kind;
  size_t space_offset;
  size_t space_length;
};

struct input_buffer
{
  const unsigned char *scan_pos;      // lexer cursor
  const unsigned char *line_start;    // start of the current physical line
  const unsigned char *unclean_start; // text not cleaned yet
  const unsigned char *text_start;
  const unsigned char *text_end;    // a newline sentinel sits here
  const unsigned char *owned_block; // freed when the buffer is popped

  line_note *note_list;
  uint32_t next_note;
  uint32_t note_count;
  uint32_t note_capacity;
  // The white space of the current line's ' ' splices (see line_note).
  unsigned char *note_space;
  size_t note_space_used;
  size_t note_space_capacity;

  input_buffer *below;
  file_entry *file;
  const char *timestamp;           // cached modification time text
  conditional_frame *conditionals; // open conditionals when entered

  unsigned wants_new_line : 1; // the next token needs a fresh line
  unsigned warned_line_comment : 1;
  unsigned already_clean : 1; // no splices or trigraphs processed
  unsigned stop_at_end : 1;   // end of buffer gives EOF, no pop
  // Text made by the expander (a pasted spelling, a built-in macro's
  // value): newlines inside one of its tokens were counted where the
  // token was first read, so lexing it moves no line map.
  unsigned fixed_line : 1;

  unsigned char sysp; // system-header level
  search_dir dir;     // the buffer's directory
  charset_converter input_cset_desc;
};

// The process-wide trigraph map: the replacement of each third character.
extern const unsigned char trigraph_map[256];

// Finds the first newline, carriage return, backslash or '?' at or after S.
// The text must hold one of them at or before its end, and at least 16
// readable bytes must follow it.
typedef const unsigned char *(*line_search_fn) (const unsigned char *s);
const unsigned char *search_line_vector (const unsigned char *s);
const unsigned char *search_line_plain (const unsigned char *s);

line_note *clean_line (cpp_instance *instance);
line_note *clean_line_using (cpp_instance *instance, line_search_fn search);
void _cpp_process_line_notes (cpp_instance *instance, bool in_comment);
bool fetch_next_line (cpp_instance *instance);

input_buffer *push_input_buffer (cpp_instance *instance,
                                 const unsigned char *text, size_t length,
                                 bool preprocessed);
void pop_input_buffer (cpp_instance *instance);
void _cpp_do_file_change (cpp_instance *instance, map_reason reason,
                          const char *name, linenum_type line, unsigned sysp);

// The line the line maps are on.
linenum_type current_source_line (cpp_instance *instance);

// ---------------------------------------------------------------------------
// Identifier pools and built-ins.

void init_identifier_pools (cpp_instance *instance, string_pool *identifiers,
                            string_pool *extra_strings);
void destroy_identifier_pools (cpp_instance *instance);

// What a built-in macro expands to, stored in its node's value.
enum builtin_kind
{
  BUILTIN_LINE = 0,
  BUILTIN_DATE,
  BUILTIN_FILE,
  BUILTIN_FILE_NAME,
  BUILTIN_BASE_FILE,
  BUILTIN_INCLUDE_LEVEL,
  BUILTIN_TIME,
  BUILTIN_STDC,
  BUILTIN_PRAGMA,
  BUILTIN_TIMESTAMP,
  BUILTIN_COUNTER,
  BUILTIN_HAS_ATTRIBUTE,
  BUILTIN_HAS_STD_ATTRIBUTE,
  BUILTIN_HAS_BUILTIN,
  BUILTIN_HAS_INCLUDE,
  BUILTIN_HAS_INCLUDE_NEXT,
  BUILTIN_HAS_FEATURE,
  BUILTIN_HAS_EXTENSION
};

// One row of the built-in table: the eleven C++ operator names (value: the
// token kind they spell), then the built-in macros (value: builtin_kind).
struct builtin_row
{
  const char *name;
  unsigned short length;
  unsigned short value;
  unsigned char warn_if_redefined;
};

const unsigned OPERATOR_NAME_ROWS = 11;
const unsigned BUILTIN_ROWS = 30;
extern const builtin_row builtin_table[BUILTIN_ROWS];

// Calls DEFINE with each "NAME VALUE" line of the standard macros of the
// instance's language.
void for_each_standard_macro (cpp_instance *instance, int hosted,
                              void (*define) (cpp_instance *, const char *));

// A definition saved by #pragma push_macro.
struct pushed_macro
{
  pushed_macro *next;
  char *name;
  unsigned char *definition; // null when the name was no user macro
  location_t line;
  unsigned syshdr : 1;
  unsigned used : 1;
  unsigned was_undefined : 1;
  unsigned was_builtin : 1;
};

void restore_special_builtin (cpp_instance *instance, pushed_macro *saved);

// ---------------------------------------------------------------------------
// The #if evaluator's operand stack entries (40 bytes each).

struct expr_operator
{
  const lexed_token *token;
  expr_value value;
  location_t location;
  unsigned char kind;
};

const unsigned OPERATOR_STACK_INITIAL = 20;

// ---------------------------------------------------------------------------
// Entry points of the lexer, directives, files, macros and dependency
// output that this part of the library calls.

// The token lexer and token fetcher.
lexed_token *cpp_lex_one_token (cpp_instance *instance);
const lexed_token *_cpp_lex_token (cpp_instance *instance);

// Directives and pragmas.
void register_directive_names (cpp_instance *instance);
void register_builtin_pragmas (cpp_instance *instance);
int cpp_dispatch_directive (cpp_instance *instance, int indented);
void define_builtin_text (cpp_instance *instance, const char *text);

// Source files: the file layer's declarations.
#include "files.h"

// Macros.
int warn_unused_macro (cpp_instance *instance, ident_node *node);

#endif
