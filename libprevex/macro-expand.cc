// The macro expander: the stack of expansion contexts, the function through
// which clients and directives read macro-expanded tokens, entering a macro
// (argument collection and pre-expansion, parameter replacement with #, ##,
// __VA_OPT__ and placemarkers), the padding tokens that keep spacing
// faithful, and the virtual locations recorded for expanded tokens.

#include "macro.h"
#include "utility/char-class.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/stack-room.h"

#include <cstring>

namespace
{

// A context record with room for the location cursor of an extended
// context, so that pushing one allocates nothing once the stack has been
// that deep before.
struct context_block
{
  expansion_context context;
  macro_location_cursor cursor;
};

macro_location_cursor *
cursor_room (expansion_context *context)
{
  return &reinterpret_cast<context_block *> (context)->cursor;
}

// Makes the next level the top, reusing the record left there by an
// earlier push.
expansion_context *
new_context_level (cpp_instance *pfile)
{
  expansion_context *current = pfile->context;
  expansion_context *next = current->next;
  if (!next)
    {
      context_block *block
        = (context_block *) calloc_or_die (1, sizeof (context_block));
      next = &block->context;
      next->prev = current;
      current->next = next;
    }
  pfile->context = next;
  return next;
}

bool
context_exhausted (const expansion_context *context)
{
  switch (context->kind)
    {
    case CONTEXT_DIRECT:
      return context->u.direct.first == context->u.direct.last;
    case CONTEXT_INDIRECT:
    case CONTEXT_EXTENDED:
      return context->u.indirect.first == context->u.indirect.last;
    default:
      assertion_failed (__FILE__, __LINE__, "reached_end_of_context");
    }
}

// Takes the next token of a context that is not exhausted; *LOCATION
// receives its virtual location in an extended context, else its own.
const lexed_token *
take_context_token (expansion_context *context, location_t *location)
{
  const lexed_token *token;
  switch (context->kind)
    {
    case CONTEXT_DIRECT:
      token = context->u.direct.first++;
      *location = token->location;
      return token;
    case CONTEXT_INDIRECT:
      token = *context->u.indirect.first++;
      *location = token->location;
      return token;
    case CONTEXT_EXTENDED:
      {
        token = *context->u.indirect.first++;
        macro_location_cursor *cursor = context->owner.cursor;
        *location = cursor->locations ? *cursor->cursor++ : token->location;
        return token;
      }
    default:
      assertion_failed (__FILE__, __LINE__, "consume_next_token_from_context");
    }
}

// A copy of TOKEN (in the token run) that is never expanded.
const lexed_token *
no_expand_copy (cpp_instance *pfile, const lexed_token *token)
{
  lexed_token *copy = cpp_scratch_token (pfile);
  *copy = *token;
  copy->flags |= TOKEN_NO_EXPAND;
  return copy;
}

bool
tracking_locations (const cpp_instance *pfile)
{
  return pfile->settings.track_macro_expansion != 0;
}

// ---------------------------------------------------------------------------
// Output arrays: token pointers and, when tracked, their locations, in one
// token buffer taken from the instance's free list.

struct token_output
{
  token_buffer *buffer;
  const lexed_token **tokens;
  location_t *locations; // null when untracked
  unsigned count;
  unsigned capacity;
};

void
output_open (cpp_instance *pfile, token_output *out, unsigned capacity,
             bool tracked)
{
  if (capacity == 0)
    capacity = 1;
  size_t bytes = (size_t) capacity * sizeof (const lexed_token *);
  if (tracked)
    bytes += (size_t) capacity * sizeof (location_t);
  out->buffer = get_buffer (pfile, bytes);
  out->tokens = (const lexed_token **) out->buffer->base;
  out->locations = tracked ? (location_t *) (out->tokens + capacity) : nullptr;
  out->count = 0;
  out->capacity = capacity;
}

// The counted lengths are upper bounds; growing is only a safety net.
void
output_grow (cpp_instance *pfile, token_output *out)
{
  token_output bigger;
  output_open (pfile, &bigger, out->capacity * 2, out->locations != nullptr);
  memcpy (bigger.tokens, out->tokens,
          out->count * sizeof (const lexed_token *));
  if (out->locations)
    memcpy (bigger.locations, out->locations, out->count * sizeof (location_t));
  bigger.count = out->count;
  release_buffers (pfile, out->buffer);
  *out = bigger;
}

inline void
output_add (cpp_instance *pfile, token_output *out, const lexed_token *token,
            location_t location)
{
  if (out->count == out->capacity)
    output_grow (pfile, out);
  out->tokens[out->count] = token;
  if (out->locations)
    out->locations[out->count] = location;
  out->count++;
}

// Adds TOKEN with a virtual location from MAP (index INDEX) when there is
// a map, else with SPELLING as its location.
inline void
output_add_mapped (cpp_instance *pfile, token_output *out,
                   const lexed_token *token, location_t spelling,
                   location_t definition, const macro_line_map *map,
                   unsigned index)
{
  location_t location = spelling;
  if (map && out->locations && index < map->num_tokens)
    location = linemap_add_macro_token (map, index, spelling, definition);
  output_add (pfile, out, token, location);
}

// Replaces the token at SLOT by a copy whose paste flag is that of SOURCE.
void
copy_paste_flag (cpp_instance *pfile, const lexed_token **slot,
                 const lexed_token *source)
{
  lexed_token *copy = cpp_scratch_token (pfile);
  *copy = **slot;
  if (source->flags & TOKEN_PASTE_LEFT)
    copy->flags |= TOKEN_PASTE_LEFT;
  else
    copy->flags &= (unsigned short) ~TOKEN_PASTE_LEFT;
  *slot = copy;
}

// ---------------------------------------------------------------------------
// Pasting.

// The spelling of TOKEN, a name or a number (its length in *LENGTH), as a
// paste writes it; null for other tokens.
const unsigned char *
name_or_number_spelling (const lexed_token *token, size_t *length)
{
  if (token->type == CPP_NAME)
    {
      const ident_node *spelling = token->val.node.spelling;
      *length = spelling->length;
      return (const unsigned char *) spelling->text;
    }
  if (token->type == CPP_NUMBER)
    {
      *length = token->val.str.len;
      return (const unsigned char *) token->val.str.text;
    }
  return nullptr;
}

// A byte string built in scratch bytes of the instance, which keep their
// room for the next one.  The room past the string is poisoned.
class growing_text
{
public:
  explicit growing_text (scratch_bytes &store) : m_store (store), m_length (0)
  {
  }
  ~growing_text () { truncate (0); }
  growing_text (const growing_text &) = delete;
  growing_text &operator= (const growing_text &) = delete;

  const unsigned char *
  data () const
  {
    return m_store.data;
  }
  size_t
  length () const
  {
    return m_length;
  }
  void
  truncate (size_t length)
  {
    if (m_store.data)
      poison_memory (m_store.data + length, m_store.size - length);
    m_length = length;
  }
  // Nothing to add leaves the store alone: it may have no block yet.
  void
  add (const unsigned char *text, size_t length)
  {
    if (length == 0)
      return;
    if (m_store.size - m_length < length)
      grow (length);
    unpoison_memory (m_store.data + m_length, length);
    memcpy (m_store.data + m_length, text, length);
    m_length += length;
  }

private:
  // A larger block, whose room past the string is poisoned (the old one
  // is unpoisoned first, for realloc to copy).
  void
  grow (size_t more)
  {
    size_t size = 2 * m_store.size + more;
    if (m_store.data)
      unpoison_memory (m_store.data, m_store.size);
    m_store.data = (unsigned char *) realloc_or_die (m_store.data, size);
    m_store.size = size;
    poison_memory (m_store.data + m_length, size - m_length);
  }

  scratch_bytes &m_store;
  size_t m_length;
};

// The text of a run of pastes, each appending a name or a number to a name
// or a number, where the text pasted at each step lexes as one token of
// the left one's kind: the lexer would take every character of the right
// side as going on with the left one.  The run's text is gathered here and
// lexed once, when the run ends, rather than lexed at every paste (which
// lexed the whole text so far again and kept every intermediate name in
// the identifier pool: time and memory in the square of the length of a
// chain).
//
// Lexing the gathered text once must say what lexing each intermediate
// text would have said, so a piece is gathered only when its characters
// draw no diagnostic from the lexer: letters, digits and underscores; '$'
// where the lexer takes it and has given its one pedantic warning, if any,
// already; and characters written in UTF-8 or as \u or \U names that the
// identifier rules allow at their place, unless the language wants a
// warning for every such name, while the text stays normalized as far as
// the settings ask (checked across pieces, as the lexer does across a
// name), and unless they are bidirectional controls or, for a name,
// bidirectional contexts are left open to report.  An intermediate name
// the pool already holds with a flag the lexer acts on (a diagnostic to
// give, a C++ operator name) is left to the ordinary paste, which lexes
// it.
//
// Most pieces are letters, digits and underscores alone: they are taken
// without the character-by-character checks, and a name's UTF-8 form, the
// form the pool is asked about, is kept apart from its spelling only once
// a universal character name makes the two differ.
class paste_run
{
public:
  explicit paste_run (cpp_instance *pfile)
      : m_pfile (pfile), m_text (pfile->paste_text),
        m_name_text (pfile->paste_name), m_hash (0), m_nst (), m_name (false),
        m_name_apart (false), m_flags (0)
  {
  }

  bool
  gathering () const
  {
    return m_text.length () != 0;
  }

  // Takes the paste of LEFT (ignored while gathering: the text gathered is
  // the left side) and RIGHT into the run; false when the paste is to be
  // made the ordinary way, by paste_two_tokens after finish.
  bool
  append (const lexed_token *left, const lexed_token *right)
  {
    size_t right_length;
    const unsigned char *right_text
      = name_or_number_spelling (right, &right_length);
    if (!right_text)
      return false;
    size_t old_length = m_text.length ();
    size_t old_name_length = m_name_text.length ();
    uint32_t old_hash = m_hash;
    normalization_state old_nst = m_nst;
    bool old_name_apart = m_name_apart;
    bool taken;
    if (!gathering ())
      {
        size_t left_length;
        const unsigned char *left_text
          = name_or_number_spelling (left, &left_length);
        if (!left_text)
          return false;
        m_name = left->type == CPP_NAME;
        m_name_apart = false;
        m_flags = left->flags & (TOKEN_SPACE_BEFORE | TOKEN_AFTER_FALLTHROUGH);
        m_nst = normalization_state ();
        taken = take (left_text, left_length, true);
      }
    else
      taken = true;
    taken = taken && take (right_text, right_length, false)
            && m_pfile->settings.normalization_check >= m_nst.level;
    if (taken && m_name)
      {
        const growing_text &name = m_name_apart ? m_name_text : m_text;
        const ident_node *node
          = static_cast<const ident_node *> (string_pool_lookup_hashed (
            m_pfile->identifiers, (const char *) name.data (), name.length (),
            m_hash + (uint32_t) name.length (), 0));
        taken = !node || !(node->flags & (IDENT_DIAGNOSTIC | IDENT_OPERATOR));
      }
    if (!taken)
      {
        m_text.truncate (old_length);
        m_name_text.truncate (old_name_length);
        m_hash = old_hash;
        m_nst = old_nst;
        m_name_apart = old_name_apart;
      }
    return taken;
  }

  // The token the gathered text lexes as, with the spacing of the run's
  // first token, as the last paste of the run would have given it; the
  // run is then empty.
  const lexed_token *
  finish ()
  {
    bool used_up;
    lexed_token *token = lex_one_pushed_token (m_pfile, m_text.data (),
                                               m_text.length (), &used_up);
    tovra_check_in ("paste_all_tokens", used_up);
    token->flags |= m_flags;
    m_text.truncate (0);
    m_name_text.truncate (0);
    m_hash = 0;
    return token;
  }

private:
  // Adds the LENGTH bytes of TEXT (a whole name or number, so at least
  // one) to the run, the first of them starting the token when FIRST;
  // false when a character is not one the run takes (some may have been
  // added: the caller restores the run).
  bool
  take (const unsigned char *text, size_t length, bool first)
  {
    size_t plain = 0;
    while (plain < length && char_is_idchar (text[plain]))
      plain++;
    if (plain != 0)
      {
        plain_character (text[plain - 1]);
        add_plain (text, plain);
      }
    return plain == length || take_others (text, length, plain, first);
  }

  // Takes the characters of TEXT from I on, as take does.
  __attribute__ ((noinline)) bool
  take_others (const unsigned char *text, size_t length, size_t i, bool first)
  {
    const cpp_settings &s = m_pfile->settings;
    while (i < length)
      {
        size_t plain = i;
        while (plain < length && char_is_idchar (text[plain]))
          plain++;
        if (plain > i)
          {
            plain_character (text[plain - 1]);
            add_plain (text + i, plain - i);
            i = plain;
            continue;
          }
        // A '$' or an extended character: the lexer reports bidirectional
        // contexts left open after a name that has one.
        if (m_name && bidi_warnings_on (m_pfile) && bidi_open_count () != 0)
          return false;
        if (text[i] == '$')
          {
            if (!dollar_taken ())
              return false;
            plain_character ('$');
            add_plain (text + i, 1);
            i++;
            continue;
          }
        if (!s.extended_identifiers)
          return false;
        int position = first && i == 0 ? 1 : 2;
        uint32_t c;
        size_t used;
        if (text[i] == '\\')
          {
            if (!s.is_cxx && (!s.c99_rules || s.warn_c90_c99_compat > 0))
              return false;
            if (!read_ucn (text + i, length - i, &c, &used))
              return false;
            if (c == 0x24)
              {
                if (!dollar_taken ())
                  return false;
                plain_character (c);
                unsigned char dollar = '$';
                add (text + i, used, &dollar, 1);
                i += used;
                continue;
              }
            if (c < 0xA0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
              return false;
          }
        else
          {
            const unsigned char *p = text + i;
            size_t left = length - i;
            if (text[i] < 0xC0 || utf8_decode_step (&p, &left, &c) != 0
                || c > 0x10FFFF)
              return false;
            used = (size_t) (p - (text + i));
          }
        // Bidirectional controls lie among U+2000 to U+2FFF.
        if (c >= 0x2000 && c <= 0x2FFF && bidi_warnings_on (m_pfile))
          return false;
        int kind = classify_identifier_codepoint (m_pfile, c, &m_nst);
        if (kind == 0 || (kind == 2 && position == 1))
          return false;
        if (text[i] == '\\')
          {
            // The pool holds a name in UTF-8, whatever its spelling.
            unsigned char utf8[4];
            unsigned char *out = utf8;
            size_t room = sizeof utf8;
            utf8_encode_step (c, &out, &room);
            add (text + i, used, utf8, (size_t) (out - utf8));
          }
        else
          add_plain (text + i, used);
        i += used;
      }
    return true;
  }

  // Whether a '$' goes into the run: the lexer takes it in names and has
  // no warning to give for it.
  bool
  dollar_taken () const
  {
    const cpp_settings &s = m_pfile->settings;
    return s.dollars_in_identifiers && !s.warn_dollar_signs;
  }

  // C, a character the normalization check passes over, ends the text so
  // far.
  void
  plain_character (uint32_t c)
  {
    m_nst.previous = c;
    m_nst.prev_class = 0;
  }

  // A \u name of four hex digits or a \U name of eight at TEXT (LENGTH
  // bytes from it): its value in *VALUE and its length in *USED.  Other
  // forms are left to the lexer.
  static bool
  read_ucn (const unsigned char *text, size_t length, uint32_t *value,
            size_t *used)
  {
    size_t digits = length >= 2 && text[1] == 'u'   ? 4
                    : length >= 2 && text[1] == 'U' ? 8
                                                    : 0;
    if (digits == 0 || length < 2 + digits)
      return false;
    uint32_t v = 0;
    for (size_t k = 2; k < 2 + digits; k++)
      {
        if (!char_is_xdigit (text[k]))
          return false;
        v = (v << 4) | hex_digit_value (text[k]);
      }
    *value = v;
    *used = 2 + digits;
    return true;
  }

  // Adds LENGTH bytes of TEXT spelled as a name holds them in UTF-8.
  void
  add_plain (const unsigned char *text, size_t length)
  {
    m_text.add (text, length);
    if (!m_name)
      return;
    if (m_name_apart)
      m_name_text.add (text, length);
    hash (text, length);
  }

  // Adds the spelling SPELLED (SPELLED_LENGTH bytes) of a universal
  // character name, and for a name its UTF-8 form (NAME_LENGTH bytes),
  // from which on the name's form is kept apart from the spelling.
  void
  add (const unsigned char *spelled, size_t spelled_length,
       const unsigned char *name, size_t name_length)
  {
    if (m_name && !m_name_apart)
      {
        m_name_text.truncate (0);
        m_name_text.add (m_text.data (), m_text.length ());
        m_name_apart = true;
      }
    m_text.add (spelled, spelled_length);
    if (!m_name)
      return;
    m_name_text.add (name, name_length);
    hash (name, name_length);
  }

  void
  hash (const unsigned char *name, size_t length)
  {
    for (size_t k = 0; k < length; k++)
      m_hash = string_pool_hash_step (m_hash, name[k]);
  }

  cpp_instance *m_pfile;
  growing_text m_text;      // the spelling gathered
  growing_text m_name_text; // for a name, its UTF-8 form when apart
  uint32_t m_hash;          // of the name's UTF-8 form
  normalization_state m_nst;
  bool m_name;
  bool m_name_apart;      // m_name_text holds the name's form
  unsigned short m_flags; // spacing of the run's first token
};

// Pastes the token LEFT (just taken from the current context) with the
// tokens after it while each carries the paste flag, and pushes the result
// as a context of its own.  Kept out of its caller, which reads every
// token.
__attribute__ ((noinline)) void
paste_all_tokens (cpp_instance *pfile, const lexed_token *left)
{
  expansion_context *context = pfile->context;
  ident_node *macro = macro_of_context (context);
  tovra_check_in ("paste_all_tokens",
                  macro != nullptr && (left->flags & TOKEN_PASTE_LEFT));

  location_t location;
  if (context->kind == CONTEXT_EXTENDED && context->owner.cursor->locations)
    location = context->owner.cursor->cursor[-1];
  else
    location = pfile->expansion_point;

  paste_run run (pfile);
  const lexed_token *right;
  do
    {
      tovra_check_in ("paste_all_tokens", !context_exhausted (context));
      location_t ignored;
      right = take_context_token (context, &ignored);
      tovra_check_in ("paste_all_tokens",
                      right->type != CPP_PADDING
                        || !(right->flags & TOKEN_PASTE_LEFT));
      if (run.append (left, right))
        continue;
      if (run.gathering ())
        left = run.finish ();
      if (!paste_two_tokens (pfile, location, &left, right))
        {
          _cpp_backup_tokens (pfile, 1);
          break;
        }
    }
  while (right->flags & TOKEN_PASTE_LEFT);
  if (run.gathering ())
    left = run.finish ();

  if (context->kind == CONTEXT_EXTENDED)
    {
      token_output out;
      output_open (pfile, &out, 1, true);
      output_add (pfile, &out, left, location);
      push_extended_context (pfile, macro, out.buffer, out.locations,
                             out.tokens, 1);
    }
  else
    push_token_context (pfile, macro, left, 1);
}

// ---------------------------------------------------------------------------
// Arguments.

const unsigned ARGUMENT_FIRST_TOKENS = 50;
const unsigned ARGUMENT_TOKEN_STEP = 1000;
const unsigned PRAGMA_BUFFER_FIRST = 32;

// How many of the COUNT tokens at TOKENS are not paddings.
uint32_t
unpadded_count (const lexed_token *const *tokens, uint32_t count)
{
  uint32_t real = 0;
  for (uint32_t i = 0; i < count; i++)
    real += tokens[i]->type != CPP_PADDING;
  return real;
}

void
free_arguments (cpp_instance *pfile, token_buffer *base, macro_argument *args,
                unsigned count)
{
  for (unsigned i = 0; i < count; i++)
    {
      release_buffers (pfile, args[i].locations_buffer);
      release_buffers (pfile, args[i].expanded_buffer);
    }
  release_buffers (pfile, base);
}

// Makes *HOLDER a buffer of the free list with at least BYTES of room,
// keeping the first KEEP bytes of the one it held (given back); returns
// the usable size.  Argument arrays live and die with one expansion, so
// recycled buffers spare the allocator a block per argument.
size_t
regrow_buffer (cpp_instance *pfile, token_buffer **holder, size_t bytes,
               size_t keep)
{
  token_buffer *fresh = get_buffer (pfile, bytes);
  if (*holder)
    {
      memcpy (fresh->base, (*holder)->base, keep);
      release_buffers (pfile, *holder);
    }
  *holder = fresh;
  return (size_t) (fresh->limit - fresh->base);
}

// Appends TOKEN to the newest pragma buffer of *LIST, starting a new one
// when it is full.
void
add_pragma_token (cpp_instance *pfile, token_buffer **list,
                  const lexed_token *token)
{
  token_buffer *head = *list;
  if (!head || token_buffer_room (head) < sizeof (const lexed_token *))
    {
      size_t size = head ? (size_t) (head->scan_pos - head->base) * 2
                         : PRAGMA_BUFFER_FIRST * sizeof (const lexed_token *);
      token_buffer *fresh = get_buffer (pfile, size);
      fresh->next = head;
      *list = head = fresh;
    }
  *(const lexed_token **) head->scan_pos = token;
  head->scan_pos += sizeof (const lexed_token *);
}

// Collects the arguments of function-like MACRO after its '('.  Returns
// the block holding them (the macro_argument array at its base) or null
// after an error; *ALLOCATED receives the number of argument records used.
token_buffer *
collect_arguments (cpp_instance *pfile, ident_node *node, macro_record *macro,
                   token_buffer **pragmas, unsigned *allocated)
{
  bool tracked = tracking_locations (pfile);
  unsigned slots = macro->param_count ? macro->param_count : 1;
  token_buffer *base = get_buffer (
    pfile, slots
             * (ARGUMENT_FIRST_TOKENS * sizeof (const lexed_token *)
                + sizeof (macro_argument)));
  macro_argument *args = (macro_argument *) base->base;
  memset (args, 0, slots * sizeof (macro_argument));
  token_buffer *buffer = base;
  buffer->scan_pos = (unsigned char *) &args[slots];

  macro_argument *arg = args;
  unsigned argc = 0;
  unsigned used = 0;
  const lexed_token *token;
  location_t location;
  do
    {
      unsigned depth = 0;
      unsigned ntokens = 0;
      unsigned location_capacity = ARGUMENT_FIRST_TOKENS;
      argc++;
      if (argc <= slots)
        used = argc;
      arg->tokens = (const lexed_token **) buffer->scan_pos;
      if (tracked)
        {
          // An argument beyond the parameters reuses the last one's room.
          if (!arg->locations_buffer)
            regrow_buffer (pfile, &arg->locations_buffer,
                           location_capacity * sizeof (location_t), 0);
          location_capacity
            = (unsigned) (token_buffer_room (arg->locations_buffer)
                          / sizeof (location_t));
          arg->locations = (location_t *) arg->locations_buffer->base;
        }

      for (;;)
        {
          // Room for this token and the end-of-argument token.
          if ((unsigned char *) &arg->tokens[ntokens + 2] > buffer->limit)
            {
              buffer = extend_buffer_for_append (
                pfile, buffer,
                ARGUMENT_TOKEN_STEP * sizeof (const lexed_token *));
              arg->tokens = (const lexed_token **) buffer->scan_pos;
            }
          if (tracked && ntokens + 2 > location_capacity)
            {
              // By a step at first, then doubling: the copying stays
              // linear in the argument's length, and the buffers left
              // behind (back on the free list) add up to less than the
              // last.
              size_t bytes
                = regrow_buffer (pfile, &arg->locations_buffer,
                                 ((size_t) location_capacity
                                  + (location_capacity > ARGUMENT_TOKEN_STEP
                                       ? location_capacity
                                       : ARGUMENT_TOKEN_STEP))
                                   * sizeof (location_t),
                                 ntokens * sizeof (location_t));
              location_capacity = (unsigned) (bytes / sizeof (location_t));
              arg->locations = (location_t *) arg->locations_buffer->base;
            }

          token = cpp_next_token_with_location (pfile, &location);
          if (token->type == CPP_PADDING)
            {
              if (ntokens == 0)
                continue;
            }
          else if (token->type == CPP_OPEN_PAREN)
            depth++;
          else if (token->type == CPP_CLOSE_PAREN)
            {
              if (depth-- == 0)
                break;
            }
          else if (token->type == CPP_COMMA)
            {
              // Inside parentheses, and in the variadic argument, a comma
              // belongs to the argument.
              if (depth == 0
                  && !(macro->variadic && argc == macro->param_count))
                break;
            }
          else if (token->type == CPP_EOF
                   || (token->type == CPP_HASH
                       && (token->flags & TOKEN_LINE_START)))
            break;
          else if (token->type == CPP_PRAGMA
                   && !(token->flags & TOKEN_PRAGMA_OP))
            {
              // A #pragma line among the arguments comes out before the
              // expansion.  Its first token lives in the directive token,
              // which the next directive overwrites.
              lexed_token *copy = cpp_scratch_token (pfile);
              *copy = *token;
              token = copy;
              do
                {
                  add_pragma_token (pfile, pragmas, token);
                  if (token->type == CPP_PRAGMA_EOL)
                    break;
                  token = cpp_next_token_with_location (pfile, &location);
                }
              while (token->type != CPP_EOF);
              pfile->lex.collecting_arguments = 2;
              pfile->lex.expansion_blocked = 1;
              if (token->type == CPP_EOF)
                break;
              continue;
            }
          arg->tokens[ntokens] = token;
          if (tracked)
            arg->locations[ntokens] = location;
          ntokens++;
        }

      while (ntokens > 0 && arg->tokens[ntokens - 1]->type == CPP_PADDING)
        ntokens--;
      arg->count = ntokens;
      arg->tokens[ntokens] = &pfile->end_arg_token;
      if (tracked)
        arg->locations[ntokens] = location;

      // Arguments beyond the parameters overwrite the last one; the count
      // check below refuses them.
      if (argc <= macro->param_count)
        {
          buffer->scan_pos = (unsigned char *) &arg->tokens[ntokens + 1];
          if (argc != macro->param_count)
            arg++;
        }
    }
  while (token->type != CPP_CLOSE_PAREN && token->type != CPP_EOF
         && !(token->type == CPP_HASH && (token->flags & TOKEN_LINE_START)));

  *allocated = used;
  // A '#' starting a line that is no directive (assembler input) cuts the
  // invocation short as the end of the input would: it is an error too,
  // and the '#' line is read again as text.
  bool cut_by_hash = token->type == CPP_HASH;
  if (token->type == CPP_EOF || cut_by_hash)
    {
      // The end of an argument being pre-expanded is read again by its
      // reader; the end of a file is not.
      if (token == &pfile->end_arg_token || cut_by_hash)
        _cpp_backup_tokens (pfile, 1);
      cpp_report (pfile, CPP_DIAG_ERROR,
                  "unterminated argument list invoking macro \"%s\"",
                  node->text);
    }
  else
    {
      if (argc == 1 && macro->param_count == 0 && args[0].count == 0)
        argc = 0;
      if (check_macro_arguments (pfile, macro, node, argc))
        {
          // A variadic argument left out entirely (or, outside strict
          // modes, the only argument left empty) has no tokens at all, so
          // that ", ## __VA_ARGS__" drops the comma.
          if (macro->variadic
              && (argc < macro->param_count
                  || (argc == 1 && args[0].count == 0
                      && !pfile->settings.strict_std)))
            args[macro->param_count - 1].tokens = nullptr;
          return base;
        }
    }
  free_arguments (pfile, base, args, used);
  return nullptr;
}

// Reads tokens after a function-like macro name: the arguments when a '('
// follows, else null with what was read given back.
token_buffer *
recognise_invocation (cpp_instance *pfile, ident_node *node,
                      macro_record *macro, token_buffer **pragmas,
                      unsigned *allocated)
{
  const lexed_token *token;
  const lexed_token *padding = nullptr;
  for (;;)
    {
      token = cpp_next_token (pfile);
      if (token->type != CPP_PADDING)
        break;
      tovra_check_in ("funlike_invocation_p",
                      !(token->flags & TOKEN_SPACE_BEFORE));
      if (!padding || !padding->val.source
          || (!(padding->val.source->flags & TOKEN_SPACE_BEFORE)
              && !token->val.source))
        padding = token;
    }

  if (token->type == CPP_OPEN_PAREN)
    {
      pfile->lex.collecting_arguments = 2;
      return collect_arguments (pfile, node, macro, pragmas, allocated);
    }

  // The end of a file is not given back; the end of an argument is.
  if (token->type != CPP_EOF || token == &pfile->end_arg_token)
    {
      _cpp_backup_tokens (pfile, 1);
      if (padding)
        push_token_context (pfile, nullptr, padding, 1);
    }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Parameter replacement.

void
warn_empty_argument (cpp_instance *pfile, const ident_node *node,
                     const macro_record *macro, unsigned index)
{
  const cpp_settings &s = pfile->settings;
  bool system
    = macro->from_system_header || (pfile->buffers && pfile->buffers->sysp);
  if (s.pedantic && !s.c99_rules && !system)
    {
      if (s.is_cxx)
        cpp_report_pedwarning (pfile, CPP_WARN_PEDANTIC,
                               "invoking macro %s argument %d: empty macro "
                               "arguments are undefined in ISO C++98",
                               node->text, (int) index);
      else if (s.warn_c90_c99_compat)
        cpp_report_pedwarning (pfile,
                               s.warn_c90_c99_compat > 0
                                 ? CPP_WARN_C90_C99_COMPAT
                                 : CPP_WARN_PEDANTIC,
                               "invoking macro %s argument %d: empty macro "
                               "arguments are undefined in ISO C90",
                               node->text, (int) index);
    }
  else if (s.warn_c90_c99_compat > 0 && !s.is_cxx && !system)
    cpp_report_warning (pfile, CPP_WARN_C90_C99_COMPAT,
                        "invoking macro %s argument %d: empty macro "
                        "arguments are undefined in ISO C90",
                        node->text, (int) index);
}

// Pastes, in place, the tokens of OUT from FIRST on that carry the paste
// flag with their successors; returns the new count.
unsigned
paste_in_place (cpp_instance *pfile, token_output *out, unsigned first)
{
  unsigned j = first;
  for (unsigned i = first; i < out->count; i++, j++)
    {
      const lexed_token *token = out->tokens[i];
      if (token->flags & TOKEN_PASTE_LEFT)
        {
          const lexed_token *right;
          do
            {
              if (i + 1 >= out->count)
                break;
              right = out->tokens[++i];
              if (!paste_two_tokens (pfile, pfile->expansion_point, &token,
                                     right))
                {
                  --i;
                  break;
                }
            }
          while (right->flags & TOKEN_PASTE_LEFT);
        }
      out->tokens[j] = token;
    }
  return j;
}

// Replaces the parameters of MACRO in its replacement list by ARGS and
// pushes the result.
void
replace_parameters (cpp_instance *pfile, ident_node *node, macro_record *macro,
                    macro_argument *args, location_t expansion_location)
{
  const lexed_token *tokens = macro->expansion.tokens;
  const lexed_token *limit = tokens + macro_real_token_count (macro);
  unsigned track = pfile->settings.track_macro_expansion;

  // Stringify and pre-expand the arguments, counting the output: one
  // entry per ordinary token, and per parameter use its tokens plus two
  // paddings.  The map numbers only the tokens that are not paddings
  // (PLACED; a padding's location is never asked for, whether it comes
  // from an argument or is made here), and only a use that places tokens
  // can need a run of definition locations.
  size_t total = 0, placed = 0, paddings = 0, runs = 0;
  for (const lexed_token *src = tokens; src < limit; src++)
    {
      if (src->type != CPP_MACRO_ARG)
        {
          total++;
          placed++;
          continue;
        }
      paddings += 2;
      macro_argument *arg = &args[src->val.macro_arg.index - 1];
      size_t count, real;
      if (src->flags & TOKEN_STRINGIFY)
        {
          if (!arg->stringified)
            arg->stringified
              = stringify_tokens (pfile, arg->tokens, arg->count);
          count = real = 1;
        }
      else if ((src->flags & TOKEN_PASTE_LEFT)
               || (src != tokens && (src[-1].flags & TOKEN_PASTE_LEFT)))
        {
          count = arg->count;
          real = unpadded_count (arg->tokens, arg->count);
        }
      else
        {
          expand_macro_argument (pfile, arg);
          count = arg->expanded_count;
          real = arg->expanded_placed;
        }
      total += count;
      placed += real;
      runs += real != 0;
    }

  // The expansion's map is found again by its slot at each use: padding
  // and arguments made while the replacement is built can add maps, and
  // the map array moves when it grows.
  const macro_line_map *entered = nullptr;
  if (track)
    {
      // With full tracking a token's index is its place among the output
      // tokens, otherwise its place in the replacement list.
      size_t size = track > 1 ? placed : (size_t) (limit - tokens);
      // With full tracking the tokens are added in order, and the tokens
      // of one parameter use (the only ones whose definition location is
      // not their spelling location) are consecutive.
      uint32_t layout = track > 1 ? (uint32_t) runs : MACRO_MAP_ALL_DEFINITIONS;
      if (size && size <= UINT32_MAX)
        entered = linemap_enter_macro_expansion (
          pfile->line_maps, node, expansion_location, (unsigned) size, layout);
      // Without locations left the expansion goes on untracked.
      if (!entered)
        track = 0;
    }
  line_map_set *line_maps = pfile->line_maps;
  size_t map_slot
    = entered ? (size_t) (entered - line_maps->macro_maps.maps) : 0;
  auto current_map = [&] () -> const macro_line_map * {
    return entered ? &line_maps->macro_maps.maps[map_slot] : nullptr;
  };

  token_output out;
  output_open (pfile, &out,
               (unsigned) (total + paddings < 1 ? 1 : total + paddings),
               track != 0);

  // The index of a token in the map: its position in the output (full
  // tracking) or in the replacement list.
  auto map_index = [&] (const lexed_token *src, unsigned position) {
    return track > 1 ? position : (unsigned) (src - tokens);
  };

  bool in_directive = pfile->lex.directive_mode != 0;
  unsigned position = 0;
  va_opt_tracker tracker (pfile, macro->variadic,
                          macro->variadic ? &args[macro->param_count - 1]
                                          : nullptr);
  // The output count when the current __VA_OPT__ began (the position of
  // the token before its contents), or -1 when not known.
  long va_opt_start = -1;
  auto at_va_opt_start
    = [&] () { return va_opt_start > 0 && (long) out.count == va_opt_start; };

  for (const lexed_token *src = tokens; src < limit; src++)
    {
      va_opt_tracker::update_result state = tracker.update (src);
      if (state != va_opt_tracker::VA_OPT_INCLUDE)
        {
          if (state == va_opt_tracker::VA_OPT_BEGIN)
            {
              if (src != tokens && !(src[-1].flags & TOKEN_PASTE_LEFT))
                {
                  const lexed_token *pad = new_padding_token (pfile, src);
                  output_add (pfile, &out, pad, pad->location);
                }
              va_opt_start = (long) out.count;
            }
          else if (state == va_opt_tracker::VA_OPT_END)
            {
              long start = va_opt_start;
              va_opt_start = -1;
              if (tracker.stringified ())
                {
                  unsigned first = start > 0 ? (unsigned) start : 0;
                  out.count = paste_in_place (pfile, &out, first);
                  const lexed_token *string = stringify_tokens (
                    pfile, out.tokens + first, out.count - first);
                  out.count = first;
                  if (src->flags & TOKEN_PASTE_LEFT)
                    {
                      lexed_token *copy = cpp_scratch_token (pfile);
                      *copy = *string;
                      copy->flags |= TOKEN_PASTE_LEFT;
                      string = copy;
                    }
                  output_add (pfile, &out, string, string->location);
                  continue;
                }
              // Nothing produced: the token before loses a paste flag.
              if (start > 0 && (long) out.count == start
                  && (out.tokens[start - 1]->flags & TOKEN_PASTE_LEFT))
                copy_paste_flag (pfile, &out.tokens[start - 1],
                                 &pfile->padding_token);
              if (src->flags & TOKEN_PASTE_LEFT)
                {
                  // __VA_OPT__(...) ## x: the last real token pastes.
                  long floor = start > 0 ? start : 0;
                  while ((long) out.count > floor
                         && out.tokens[out.count - 1] == &pfile->padding_token)
                    out.count--;
                  if (out.count
                      && out.tokens[out.count - 1]->type != CPP_PADDING)
                    copy_paste_flag (pfile, &out.tokens[out.count - 1], src);
                }
              else
                output_add (pfile, &out, &pfile->padding_token, 0);
            }
          continue;
        }

      if (src->type != CPP_MACRO_ARG)
        {
          output_add_mapped (pfile, &out, src, src->location, src->location,
                             current_map (), map_index (src, position));
          position++;
          continue;
        }

      // A parameter: its argument, stringified, as collected or expanded.
      macro_argument *arg = &args[src->val.macro_arg.index - 1];
      const lexed_token *const *from;
      const location_t *from_locations;
      unsigned count;
      long paste_flag = -1; // output slot whose paste flag is to be set
      if (src->flags & TOKEN_STRINGIFY)
        {
          from = &arg->stringified;
          from_locations = nullptr;
          count = 1;
        }
      else if (src->flags & TOKEN_PASTE_LEFT)
        {
          from = arg->tokens;
          from_locations = arg->locations;
          count = arg->count;
        }
      else if (src != tokens && (src[-1].flags & TOKEN_PASTE_LEFT))
        {
          from = arg->tokens;
          from_locations = arg->locations;
          count = arg->count;
          if (out.count)
            {
              unsigned last = out.count - 1;
              if (out.tokens[last]->type == CPP_COMMA && macro->variadic
                  && src->val.macro_arg.index == macro->param_count)
                {
                  // ", ## __VA_ARGS__": no argument at all drops the comma,
                  // any argument keeps it and cancels the paste.
                  if (from == nullptr)
                    out.count--;
                  else
                    paste_flag = last;
                }
              else if (count == 0 && !at_va_opt_start ())
                paste_flag = last; // pasting with a placemarker
            }
        }
      else
        {
          from = arg->expanded;
          from_locations = arg->expanded_locations;
          count = arg->expanded_count;
          if (at_va_opt_start ())
            while (count && (*from)->type == CPP_PADDING)
              {
                from++;
                if (from_locations)
                  from_locations++;
                count--;
              }
        }

      // Padding on the left of the argument, unless it is pasted to.
      if ((!in_directive || pfile->lex.keep_padding) && src != tokens
          && !(src[-1].flags & TOKEN_PASTE_LEFT) && !at_va_opt_start ())
        {
          const lexed_token *pad = new_padding_token (pfile, src);
          output_add (pfile, &out, pad, pad->location);
        }

      unsigned used = 0; // places taken in the map
      if (count)
        {
          for (unsigned j = 0; j < count; j++)
            {
              location_t spelling
                = from_locations ? from_locations[j] : from[j]->location;
              if (track > 1 && from[j]->type == CPP_PADDING)
                {
                  output_add (pfile, &out, from[j], spelling);
                  continue;
                }
              unsigned index
                = map_index (src, position + (track > 1 ? used : 0));
              output_add_mapped (pfile, &out, from[j], spelling, src->location,
                                 current_map (), index);
              used++;
            }
          if (src->flags & TOKEN_PASTE_LEFT)
            paste_flag = out.count - 1;
        }
      else
        warn_empty_argument (pfile, node, macro, src->val.macro_arg.index);

      // Padding on the right keeps the argument from pasting with what
      // follows.
      if (!in_directive && !(src->flags & TOKEN_PASTE_LEFT)
          && !at_va_opt_start ())
        output_add (pfile, &out, &pfile->padding_token, 0);

      if (paste_flag >= 0)
        copy_paste_flag (pfile, &out.tokens[paste_flag], src);
      position += used;
    }

  if (out.locations)
    push_extended_context (pfile, node, out.buffer, out.locations, out.tokens,
                           out.count);
  else
    push_pointer_context (pfile, node, out.buffer, out.tokens, out.count);
  macro_token_count += out.count;
}

// Pushes the replacement list of an object-like (or parameterless) macro.
void
push_replacement_list (cpp_instance *pfile, ident_node *node,
                       macro_record *macro, location_t location)
{
  unsigned count = macro_real_token_count (macro);
  const lexed_token *tokens = macro->expansion.tokens;
  const macro_line_map *map = nullptr;
  if (tracking_locations (pfile) && count)
    map = linemap_enter_macro_expansion (pfile->line_maps, node, location,
                                         count, MACRO_MAP_NO_DEFINITIONS);
  if (map)
    {
      token_output out;
      output_open (pfile, &out, count, true);
      for (unsigned i = 0; i < count; i++)
        output_add_mapped (pfile, &out, &tokens[i], tokens[i].location,
                           tokens[i].location, map, i);
      push_extended_context (pfile, node, out.buffer, out.locations, out.tokens,
                             count);
    }
  else
    push_token_context (pfile, node, tokens, count);
  macro_token_count += count;
}

// The body of enter_macro, within the nesting count.
int
enter_macro_1 (cpp_instance *pfile, ident_node *node, const lexed_token *token,
               location_t location)
{
  cpp_lex_state &lex = pfile->lex;
  pfile->guard_valid = false;
  lex.header_name_mode = 0;
  pfile->about_to_expand = true;

  if (node->node_type == IDENT_BUILTIN_MACRO)
    {
      const ident_node *outer = pfile->outermost_macro;
      location_t expansion_location
        = outer && macro_is_function_like (outer) && tracking_locations (pfile)
            ? location
            : pfile->expansion_point;
      int result = expand_builtin (pfile, node, location, expansion_location);
      pfile->about_to_expand = false;
      return result;
    }

  macro_record *macro = node->value.macro;
  token_buffer *pragmas = nullptr;
  if (macro->function_like)
    {
      lex.expansion_blocked++;
      pfile->token_hold_count++;
      lex.collecting_arguments = 1;
      unsigned allocated = 0;
      token_buffer *arguments
        = recognise_invocation (pfile, node, macro, &pragmas, &allocated);
      lex.collecting_arguments = 0;
      pfile->token_hold_count--;
      lex.expansion_blocked--;

      if (!arguments)
        {
          if (pfile->settings.warn_traditional && !macro->from_system_header)
            cpp_report_warning (pfile, CPP_WARN_TRADITIONAL,
                                "function-like macro \"%s\" must be used with "
                                "arguments in traditional C",
                                node->text);
          if (pragmas)
            release_buffers (pfile, pragmas);
          pfile->about_to_expand = false;
          return 0;
        }
      macro_argument *args = (macro_argument *) arguments->base;
      if (macro->param_count > 0)
        replace_parameters (pfile, node, macro, args, location);
      free_arguments (pfile, arguments, args, allocated);
    }

  node->flags |= IDENT_DISABLED;
  if (!(node->flags & IDENT_USED))
    _cpp_notify_macro_use (pfile, node, location);
  if (pfile->hooks.on_macro_use)
    pfile->hooks.on_macro_use (pfile, node, location);
  macro->used = 1;

  if (macro->param_count == 0)
    push_replacement_list (pfile, node, macro, location);

  if (pragmas)
    {
      if (!lex.directive_mode)
        push_token_context (pfile, nullptr, new_padding_token (pfile, token),
                            1);
      while (pragmas)
        {
          token_buffer *next = pragmas->next;
          pragmas->next = nullptr;
          unsigned count = (unsigned) ((pragmas->scan_pos - pragmas->base)
                                       / sizeof (const lexed_token *));
          push_pointer_context (pfile, nullptr, pragmas,
                                (const lexed_token **) pragmas->base, count);
          if (!tracking_locations (pfile))
            macro_token_count += count;
          pragmas = next;
        }
      pfile->about_to_expand = false;
      return 2;
    }
  pfile->about_to_expand = false;
  return 1;
}

// Set in macro_nesting once the limit was hit: nothing more is expanded
// until the outermost expansion in progress is over.
const uint32_t NESTING_EXCEEDED = 0x80000000u;

// The module header-name step of the token reader: when the countdown
// set by a module import line reaches the header operand, the operand
// becomes one HEADER_NAME token naming the header unit.
const lexed_token *
header_unit_token (cpp_instance *pfile, const lexed_token *token)
{
  cpp_lex_state &lex = pfile->lex;
  bool search = (lex.header_token_countdown >> 4) == 0;
  lex.header_token_countdown = 0;
  lex.header_name_mode = 0;

  char *name = nullptr;
  bool angle = token->type != CPP_STRING;
  if (token->type == CPP_HEADER_NAME
      || (token->type == CPP_STRING && token->val.str.text[0] != 'R'))
    name = strndup_or_die (token->val.str.text + 1, token->val.str.len - 2);
  else if (token->type == CPP_LESS)
    {
      name = read_angle_header_operand (pfile);
      // An operand cut short by the end of its import line ends the line
      // there: what the reader gets next is that end, not the '<' of a
      // line already over.
      if (!name)
        return lex.deferred_pragma_mode ? token : _cpp_lex_token (pfile);
    }
  else
    return token;

  const char *text = name;
  if (search)
    {
      text = find_header_unit (pfile, name, angle, token->location);
      if (!text)
        text = "";
    }
  size_t length = strlen (text);
  bool prefix = length && text[0] != '/' && strncmp (text, "./", 2) != 0;
  char *copy = (char *) alloc_unaligned (pfile, length + (prefix ? 2 : 0) + 1);
  if (prefix)
    memcpy (copy, "./", 2);
  memcpy (copy + (prefix ? 2 : 0), text, length + 1);
  free (name);

  lexed_token *result = cpp_scratch_token (pfile);
  *result = *token;
  result->type = CPP_HEADER_NAME;
  result->val.str.text = copy;
  result->val.str.len = (uint32_t) (length + (prefix ? 2 : 0));
  return result;
}

} // namespace

// ---------------------------------------------------------------------------
// Contexts.

void
push_token_context (cpp_instance *pfile, ident_node *macro,
                    const lexed_token *tokens, unsigned count)
{
  expansion_context *context = new_context_level (pfile);
  context->kind = CONTEXT_DIRECT;
  context->owner.macro = macro;
  context->buffer = nullptr;
  context->u.direct.first = const_cast<lexed_token *> (tokens);
  context->u.direct.last = const_cast<lexed_token *> (tokens) + count;
}

void
push_pointer_context (cpp_instance *pfile, ident_node *macro,
                      token_buffer *buffer, const lexed_token **tokens,
                      unsigned count)
{
  expansion_context *context = new_context_level (pfile);
  context->kind = CONTEXT_INDIRECT;
  context->owner.macro = macro;
  context->buffer = buffer;
  context->u.indirect.first = tokens;
  context->u.indirect.last = tokens + count;
}

void
push_extended_context (cpp_instance *pfile, ident_node *macro,
                       token_buffer *buffer, location_t *locations,
                       const lexed_token **tokens, unsigned count)
{
  expansion_context *context = new_context_level (pfile);
  macro_location_cursor *cursor = cursor_room (context);
  cursor->macro = macro;
  cursor->locations = cursor->cursor = locations;
  context->kind = CONTEXT_EXTENDED;
  context->owner.cursor = cursor;
  context->buffer = buffer;
  context->u.indirect.first = tokens;
  context->u.indirect.last = tokens + count;
}

void
push_text_context (cpp_instance *pfile, ident_node *macro,
                   const unsigned char *text, size_t length)
{
  expansion_context *context = new_context_level (pfile);
  context->kind = CONTEXT_DIRECT;
  context->owner.macro = macro;
  context->buffer = nullptr;
  context->u.text.first = text;
  context->u.text.last = text + length;
  macro->flags |= IDENT_DISABLED;
}

void
_cpp_pop_context (cpp_instance *pfile)
{
  expansion_context *context = pfile->context;
  tovra_check_in ("_cpp_pop_context", context->prev != nullptr);
  ident_node *macro = macro_of_context (context);
  // Several levels can belong to one expansion; the macro is enabled again
  // only when its last level goes.
  if (macro && macro_of_context (context->prev) != macro)
    macro->flags &= ~IDENT_DISABLED;
  if (context->buffer)
    {
      release_buffers (pfile, context->buffer);
      context->buffer = nullptr;
    }
  // The record stays linked above the new top for the next push.
  pfile->context = context->prev;
}

// ---------------------------------------------------------------------------
// Reading expanded tokens.

const lexed_token *
cpp_next_token_with_location (cpp_instance *pfile, location_t *location_out)
{
  cpp_lex_state &lex = pfile->lex;
  bool saved_about_to_expand = pfile->about_to_expand;
  const lexed_token *result;
  location_t location = 0;

  for (;;)
    {
      expansion_context *context = pfile->context;
      if (!context->prev)
        {
          result = _cpp_lex_token (pfile);
          location = result->location;
        }
      else if (!context_exhausted (context))
        {
          result = take_context_token (context, &location);
          if (result->flags & TOKEN_PASTE_LEFT)
            {
              paste_all_tokens (pfile, result);
              if (lex.directive_mode)
                continue;
              result = new_padding_token (pfile, result);
              break;
            }
        }
      else
        {
          if (macro_of_context (context))
            expanded_macro_count++;
          _cpp_pop_context (pfile);
          if (lex.directive_mode)
            continue;
          result = &pfile->padding_token;
          location = 0;
          break;
        }

      if (lex.directive_mode && result->type == CPP_COMMENT)
        continue;
      if (result->type != CPP_NAME)
        break;

      ident_node *node = result->val.node.node;
      if (node->node_type == IDENT_VOID || (result->flags & TOKEN_NO_EXPAND))
        break;
      if (node->node_type != IDENT_USER_MACRO
          && node->node_type != IDENT_BUILTIN_MACRO)
        break;
      if (node->node_type == IDENT_USER_MACRO && !node->value.macro
          && !(node->flags & IDENT_USED)
          && !cpp_get_deferred_macro (pfile, node, location))
        break;
      if (node->node_type == IDENT_USER_MACRO && !node->value.macro)
        break;
      // A definition kept as text belongs to the traditional scanner, which
      // has already replaced it where it could; tokens leave it alone.
      if (node->node_type == IDENT_USER_MACRO
          && node->value.macro->kind == MACRO_KIND_TRADITIONAL)
        break;

      if (node->flags & IDENT_DISABLED)
        {
          // A macro named in its own expansion stays a name for good.
          result = no_expand_copy (pfile, result);
          break;
        }

      if (!pfile->about_to_expand && !macro_of_context (pfile->context))
        {
          pfile->expansion_point = result->location;
          pfile->outermost_macro = node;
        }
      if (lex.expansion_blocked)
        break;

      int entered = 0;
      if (node->flags & IDENT_CONDITIONAL)
        {
          if (!pfile->hooks.select_macro)
            break;
          const lexed_token *peeked = cpp_peek_ahead (pfile, 0);
          bool space_after = peeked->type == CPP_PADDING
                             || (peeked->flags & TOKEN_SPACE_BEFORE);
          ident_node *chosen = pfile->hooks.select_macro (pfile, node);
          if (chosen)
            entered = enter_macro (pfile, chosen, result, location);
          else if (space_after)
            {
              peeked = cpp_peek_ahead (pfile, 0);
              if (peeked->type != CPP_PADDING
                  && !(peeked->flags & TOKEN_SPACE_BEFORE))
                push_token_context (pfile, nullptr,
                                    new_padding_token (pfile, peeked), 1);
            }
        }
      else
        entered = enter_macro (pfile, node, result, location);

      if (entered)
        {
          if (lex.directive_mode || entered == 2)
            continue;
          result = new_padding_token (pfile, result);
        }
      break;
    }

  if (location_out)
    {
      if (location == 0)
        location = result->location;
      if (pfile->settings.track_macro_expansion == 0
          && macro_of_context (pfile->context))
        location = pfile->expansion_point;
      if (pfile->settings.traditional && lex.directive_mode)
        location = pfile->directive_location;
      *location_out = location;
    }

  if (lex.header_token_countdown && !lex.collecting_arguments
      && result->type != CPP_PADDING && result->type != CPP_COMMENT)
    {
      lex.header_token_countdown--;
      if ((lex.header_token_countdown & 0xf) == 0)
        result = header_unit_token (pfile, result);
    }

  pfile->about_to_expand = saved_about_to_expand;
  return result;
}

const lexed_token *
cpp_next_token (cpp_instance *pfile)
{
  return cpp_next_token_with_location (pfile, nullptr);
}

// Reports why NODE is not expanded where the nesting stops, and expands
// nothing more until the outermost expansion in progress is over (for
// the rest of the input when there is none).  Kept out of enter_macro,
// whose frame each level of nesting takes.
static __attribute__ ((noinline)) void
stop_nesting (cpp_instance *pfile, const ident_node *node)
{
  if (pfile->macro_nesting == 0)
    cpp_report (pfile, CPP_DIAG_ERROR,
                "the stack is too small to expand macro \"%s\"; no macro is "
                "expanded from here on (raise the stack size limit)",
                node->text);
  else
    cpp_report (pfile, CPP_DIAG_ERROR,
                "macro invocations nested more than %u deep in arguments; "
                "\"%s\" and what follows it are not expanded",
                pfile->macro_nesting, node->text);
  pfile->macro_nesting |= NESTING_EXCEEDED;
}

// Whether the stack below the current frame has room for entering another
// macro, keeping MACRO_STACK_RESERVE (or on a small stack less) free.  The
// thread's stack does not move, so its floor is worked out once, by the
// thread's first check, which finds the floor still at the highest address.
static inline bool
stack_holds_another_macro ()
{
  static thread_local uintptr_t floor = UINTPTR_MAX;
  uintptr_t here = stack_room::frame_address ();
  if (__builtin_expect (here >= floor, 1))
    return true;
  if (floor == UINTPTR_MAX)
    floor = stack_room::floor_leaving (MACRO_STACK_RESERVE,
                                       MACRO_STACK_LEAST_RESERVE);
  return here >= floor;
}

int
enter_macro (cpp_instance *pfile, ident_node *node, const lexed_token *token,
             location_t location)
{
  if (pfile->macro_nesting & NESTING_EXCEEDED)
    return 0;
  // Each macro entered in the arguments of another takes a few frames of
  // stack: the nesting stops at the limit, or earlier where the stack left
  // would not hold it.  A stack that does not hold even the outermost
  // macro is too small for any expansion: none is done after it.
  if (pfile->macro_nesting >= MACRO_NESTING_LIMIT
      || !stack_holds_another_macro ())
    {
      stop_nesting (pfile, node);
      return 0;
    }
  pfile->macro_nesting++;
  int result = enter_macro_1 (pfile, node, token, location);
  pfile->macro_nesting--;
  if ((pfile->macro_nesting & ~NESTING_EXCEEDED) == 0)
    pfile->macro_nesting = 0;
  return result;
}

bool
check_macro_arguments (cpp_instance *pfile, const macro_record *macro,
                       const ident_node *node, unsigned argc)
{
  const cpp_settings &s = pfile->settings;
  if (argc == macro->param_count)
    return true;
  if (argc < macro->param_count)
    {
      if (argc + 1 == macro->param_count && macro->variadic)
        {
          if (s.pedantic && !macro->from_system_header && !s.va_opt_allowed)
            cpp_report_pedwarning (pfile, CPP_WARN_PEDANTIC,
                                   s.is_cxx ? "ISO C++11 requires at least one "
                                              "argument for the \"...\" in a "
                                              "variadic macro"
                                            : "ISO C99 requires at least one "
                                              "argument for the \"...\" in a "
                                              "variadic macro");
          return true;
        }
      cpp_report (pfile, CPP_DIAG_ERROR,
                  "macro \"%s\" requires %u arguments, but only %u given",
                  node->text, (unsigned) macro->param_count, argc);
    }
  else
    cpp_report (pfile, CPP_DIAG_ERROR,
                "macro \"%s\" passed %u arguments, but takes just %u",
                node->text, argc, (unsigned) macro->param_count);
  if (macro->line > RESERVED_LOCATION_COUNT)
    cpp_report_with_line (pfile, CPP_DIAG_NOTE, macro->line, 0,
                          "macro \"%s\" defined here", node->text);
  return false;
}

const lexed_token *
new_padding_token (cpp_instance *pfile, const lexed_token *source)
{
  lexed_token *padding = cpp_scratch_token (pfile);
  padding->type = CPP_PADDING;
  padding->flags = 0;
  padding->val.source = source;
  padding->location = source ? source->location : 0;
  return padding;
}

// Whether reading ARG's tokens through a context of their own would give
// them back as they are, with their locations: no name that could enter a
// macro, no token to paste to the next, no comment (dropped in
// directives), and no reader that counts or relocates tokens.
static bool
expands_to_itself (const cpp_instance *pfile, const macro_argument *arg)
{
  if (pfile->lex.header_token_countdown || pfile->settings.traditional)
    return false;
  for (uint32_t i = 0; i < arg->count; i++)
    {
      const lexed_token *token = arg->tokens[i];
      if ((token->flags & TOKEN_PASTE_LEFT) || token->type == CPP_COMMENT)
        return false;
      if (token->type == CPP_NAME && !(token->flags & TOKEN_NO_EXPAND)
          && ident_is_macro (token->val.node.node))
        return false;
    }
  return true;
}

void
expand_macro_argument (cpp_instance *pfile, macro_argument *arg)
{
  if (arg->count == 0 || arg->expanded)
    return;
  bool tracked = tracking_locations (pfile) && arg->locations;

  // Most arguments name no macro at all: their expansion is the argument
  // itself, shared rather than read again token by token.
  if (expands_to_itself (pfile, arg))
    {
      arg->expanded = arg->tokens;
      arg->expanded_locations = tracked ? arg->locations : nullptr;
      arg->expanded_count = arg->count;
      arg->expanded_placed = unpadded_count (arg->tokens, arg->count);
      return;
    }
  unsigned char saved_traditional = pfile->settings.warn_traditional;
  pfile->settings.warn_traditional = 0;

  // The expanded tokens and their locations share one buffer: CAPACITY
  // pointers, then CAPACITY locations.
  tovra_check_in ("alloc_expanded_arg_mem", !arg->expanded_locations);
  size_t entry = sizeof (const lexed_token *) + sizeof (location_t);
  unsigned capacity = 256;
  auto place_arrays = [&] () {
    capacity = (unsigned) (token_buffer_room (arg->expanded_buffer) / entry);
    arg->expanded = (const lexed_token **) arg->expanded_buffer->base;
    if (tracked)
      arg->expanded_locations = (location_t *) (arg->expanded + capacity);
  };
  regrow_buffer (pfile, &arg->expanded_buffer, capacity * entry, 0);
  place_arrays ();

  if (tracked)
    push_extended_context (pfile, nullptr, nullptr, arg->locations, arg->tokens,
                           arg->count + 1);
  else
    push_pointer_context (pfile, nullptr, nullptr, arg->tokens, arg->count + 1);
  unsigned char saved_ignore = pfile->lex.ignore_pragma_operator;
  pfile->lex.ignore_pragma_operator = 1;

  for (;;)
    {
      location_t location;
      const lexed_token *token
        = cpp_next_token_with_location (pfile, &location);
      if (token->type == CPP_EOF)
        break;
      if (arg->expanded_count + 1 > capacity)
        {
          token_buffer *old = arg->expanded_buffer;
          const location_t *old_locations = arg->expanded_locations;
          arg->expanded_buffer = nullptr;
          regrow_buffer (pfile, &arg->expanded_buffer,
                         2 * (size_t) (arg->expanded_count + 1) * entry, 0);
          memcpy (arg->expanded_buffer->base, old->base,
                  arg->expanded_count * sizeof (const lexed_token *));
          place_arrays ();
          if (tracked)
            memcpy (arg->expanded_locations, old_locations,
                    arg->expanded_count * sizeof (location_t));
          release_buffers (pfile, old);
        }
      arg->expanded[arg->expanded_count] = token;
      if (tracked)
        arg->expanded_locations[arg->expanded_count] = location;
      arg->expanded_count++;
      arg->expanded_placed += token->type != CPP_PADDING;
    }

  _cpp_pop_context (pfile);
  pfile->settings.warn_traditional = saved_traditional;
  pfile->lex.ignore_pragma_operator = saved_ignore;
}

// ---------------------------------------------------------------------------
// __VA_OPT__.

va_opt_tracker::va_opt_tracker (cpp_instance *pfile, bool variadic,
                                macro_argument *arg)
    : m_pfile (pfile), m_arg (arg), m_location (0), m_state (0),
      m_decision (-1), m_variadic (variadic), m_stringify (false),
      m_last_was_paste (false)
{
}

va_opt_tracker::update_result
va_opt_tracker::update (const lexed_token *token)
{
  if (!m_variadic)
    return VA_OPT_INCLUDE;

  static const char paste_at_end[]
    = "'##' cannot appear at either end of __VA_OPT__";
  if (token->type == CPP_NAME
      && token->val.node.node == m_pfile->special_names.n__VA_OPT__)
    {
      if (m_state > 0)
        {
          cpp_report_at (m_pfile, CPP_DIAG_ERROR, token->location,
                         "__VA_OPT__ may not appear in a __VA_OPT__");
          return VA_OPT_ERROR;
        }
      m_state = 1;
      m_location = token->location;
      m_stringify = (token->flags & TOKEN_STRINGIFY) != 0;
      return VA_OPT_BEGIN;
    }
  if (m_state == 1)
    {
      if (token->type != CPP_OPEN_PAREN)
        {
          cpp_report_at (m_pfile, CPP_DIAG_ERROR, m_location,
                         "__VA_OPT__ must be followed by an open parenthesis");
          return VA_OPT_ERROR;
        }
      m_state = 2;
      if (m_decision < 0)
        {
          if (!m_arg)
            m_decision = 1;
          else
            {
              m_decision = 0;
              expand_macro_argument (m_pfile, m_arg);
              for (unsigned i = 0; i < m_arg->expanded_count; i++)
                if (m_arg->expanded[i]->type != CPP_PADDING)
                  {
                    m_decision = 1;
                    break;
                  }
            }
        }
      return VA_OPT_DROP;
    }
  if (m_state >= 2)
    {
      if (m_state == 2 && token->type == CPP_PASTE)
        {
          cpp_report_at (m_pfile, CPP_DIAG_ERROR, token->location,
                         paste_at_end);
          return VA_OPT_ERROR;
        }
      if (m_state == 2)
        m_state = 3;
      bool was_paste = m_last_was_paste;
      m_last_was_paste = token->type == CPP_PASTE;
      if (token->type == CPP_OPEN_PAREN)
        m_state++;
      else if (token->type == CPP_CLOSE_PAREN && --m_state == 2)
        {
          m_state = 0;
          if (was_paste)
            {
              cpp_report_at (m_pfile, CPP_DIAG_ERROR, token->location,
                             paste_at_end);
              return VA_OPT_ERROR;
            }
          return VA_OPT_END;
        }
      return m_decision ? VA_OPT_INCLUDE : VA_OPT_DROP;
    }
  return VA_OPT_INCLUDE;
}

bool
va_opt_tracker::completed ()
{
  if (m_variadic && m_state != 0)
    cpp_report_at (m_pfile, CPP_DIAG_ERROR, m_location,
                   "unterminated __VA_OPT__");
  return m_state == 0;
}

// ---------------------------------------------------------------------------
// Stringifying and pasting.

unsigned char *
quote_for_string (unsigned char *dest, const unsigned char *text, size_t length)
{
  for (size_t i = 0; i < length; i++)
    {
      unsigned char c = text[i];
      if (c == '\n')
        {
          *dest++ = '\\';
          *dest++ = 'n';
          continue;
        }
      if (c == '\\' || c == '"')
        *dest++ = '\\';
      *dest++ = c;
    }
  return dest;
}

namespace
{

bool
is_quoted_literal (unsigned char type)
{
  switch (type)
    {
    case CPP_CHAR:
    case CPP_WCHAR:
    case CPP_CHAR16:
    case CPP_CHAR32:
    case CPP_UTF8CHAR:
    case CPP_STRING:
    case CPP_WSTRING:
    case CPP_STRING16:
    case CPP_STRING32:
    case CPP_UTF8STRING:
    case CPP_CHAR_USERDEF:
    case CPP_WCHAR_USERDEF:
    case CPP_CHAR16_USERDEF:
    case CPP_CHAR32_USERDEF:
    case CPP_UTF8CHAR_USERDEF:
    case CPP_STRING_USERDEF:
    case CPP_WSTRING_USERDEF:
    case CPP_STRING16_USERDEF:
    case CPP_STRING32_USERDEF:
    case CPP_UTF8STRING_USERDEF:
      return true;
    default:
      return false;
    }
}

// A scratch area for spelling tokens: a local array for the usual short
// spellings, a heap block for long ones.  The block goes back to the heap
// at once: a run of pastes spells ever longer texts, and instance buffers
// given back for them would pile up on the spare list, each too short for
// the next paste.
class spelling_area
{
public:
  explicit spelling_area (size_t size)
  {
    if (size <= sizeof m_local)
      {
        m_block = nullptr;
        m_data = m_local;
      }
    else
      m_data = m_block = (unsigned char *) malloc_or_die (size);
  }
  ~spelling_area () { free (m_block); }
  spelling_area (const spelling_area &) = delete;
  spelling_area &operator= (const spelling_area &) = delete;
  unsigned char *
  data ()
  {
    return m_data;
  }

private:
  unsigned char *m_block;
  unsigned char *m_data;
  unsigned char m_local[256];
};

} // namespace

const lexed_token *
stringify_tokens (cpp_instance *pfile, const lexed_token *const *tokens,
                  unsigned count)
{
  // An upper bound: every byte of a literal may double, each token may get
  // a blank, and the quotes and the NUL.
  size_t bound = 3;
  for (unsigned i = 0; i < count; i++)
    {
      const lexed_token *token = tokens[i];
      if (token->type == CPP_PADDING)
        continue;
      size_t length = token_spelling_bound (token);
      bound += (is_quoted_literal (token->type) ? 2 * length : length) + 1;
    }

  unsigned char *text = alloc_unaligned (pfile, bound);
  unsigned char *out = text;
  *out++ = '"';
  const lexed_token *source = nullptr;
  unsigned backslashes = 0;
  bool first = true;
  for (unsigned i = 0; i < count; i++)
    {
      const lexed_token *token = tokens[i];
      if (token->type == CPP_PADDING)
        {
          if (!source
              || (!(source->flags & TOKEN_SPACE_BEFORE) && !token->val.source))
            source = token->val.source;
          continue;
        }
      if (!first)
        {
          if (!source)
            source = token;
          if (source->flags & TOKEN_SPACE_BEFORE)
            *out++ = ' ';
        }
      source = nullptr;
      first = false;

      if (is_quoted_literal (token->type))
        {
          spelling_area area (token_spelling_bound (token));
          unsigned char *end
            = spell_token_into (pfile, token, area.data (), true);
          out = quote_for_string (out, area.data (),
                                  (size_t) (end - area.data ()));
        }
      else
        out = spell_token_into (pfile, token, out, true);

      if (token->type == CPP_OTHER && token->val.str.text[0] == '\\')
        backslashes++;
      else
        backslashes = 0;
    }

  if (backslashes & 1)
    {
      cpp_report (pfile, CPP_DIAG_WARNING,
                  "invalid string literal, ignoring final '\\'");
      out--;
    }
  *out++ = '"';
  *out = '\0';

  lexed_token *result = cpp_scratch_token (pfile);
  result->type = CPP_STRING;
  result->flags = 0;
  result->val.str.text = (const char *) text;
  result->val.str.len = (uint32_t) (out - text);
  return result;
}

lexed_token *
lex_one_pushed_token (cpp_instance *pfile, const unsigned char *text,
                      size_t length, bool *used_up)
{
  // The line cleaner wants a newline after the text and 16 readable bytes
  // after that.
  spelling_area area (length + 17);
  unsigned char *copy = area.data ();
  memcpy (copy, text, length);
  copy[length] = '\n';
  memset (copy + length + 1, 0, 16);

  // Its newlines, in a raw string or a comment, were counted when the
  // tokens it spells were read.
  push_input_buffer (pfile, copy, length, true)->fixed_line = 1;
  clean_line (pfile);
  // Lexed into a fresh slot of the token run, which moves any tokens
  // lexed ahead out of the way.
  lexed_token *slot = cpp_scratch_token (pfile);
  pfile->next_token_slot = slot;
  lexed_token *token = cpp_lex_one_token (pfile);
  *used_up = pfile->buffers->scan_pos == pfile->buffers->text_end;
  pop_input_buffer (pfile);
  return token;
}

bool
paste_two_tokens (cpp_instance *pfile, location_t location,
                  const lexed_token **left, const lexed_token *right)
{
  const lexed_token *lhs = *left;
  size_t size = token_spelling_bound (lhs) + token_spelling_bound (right) + 2;
  spelling_area area (size);
  unsigned char *buffer = area.data ();
  unsigned char *end = spell_token_into (pfile, lhs, buffer, true);
  unsigned char *left_end = end;
  // A blank keeps "/" and "/" or "*" from starting a comment.
  bool blank = lhs->type == CPP_DIV && right->type != CPP_EQ;
  if (blank)
    *end++ = ' ';
  if (right->type != CPP_PADDING)
    end = spell_token_into (pfile, right, end, true);
  size_t length = (size_t) (end - buffer);

  bool used_up;
  lexed_token *result = lex_one_pushed_token (pfile, buffer, length, &used_up);
  if (!used_up)
    {
      location_t new_location = result->location;
      *result = *lhs;
      result->location = new_location;
      result->flags &= (unsigned short) ~TOKEN_PASTE_LEFT;
      *left = result;
      if (pfile->settings.language != CPP_LANG_ASM)
        {
          const unsigned char *right_start = left_end + (blank ? 1 : 0);
          cpp_report_with_line (
            pfile, CPP_DIAG_ERROR, location, 0,
            "pasting \"%.*s\" and \"%.*s\" does not give a valid "
            "preprocessing token",
            (int) (left_end - buffer), (const char *) buffer,
            (int) (end - right_start), (const char *) right_start);
        }
      return false;
    }
  result->flags |= lhs->flags & (TOKEN_SPACE_BEFORE | TOKEN_AFTER_FALLTHROUGH);
  *left = result;
  return true;
}

// ---------------------------------------------------------------------------
// Scanning without output.

void
scan_without_output (cpp_instance *pfile)
{
  cpp_lex_state &lex = pfile->lex;
  pfile->buffers->stop_at_end = 1;
  lex.output_discarded++;
  lex.expansion_blocked++;
  if (pfile->settings.traditional)
    while (read_logical_line (pfile))
      ;
  else
    while (cpp_next_token (pfile)->type != CPP_EOF)
      ;
  lex.output_discarded--;
  lex.expansion_blocked--;
}

bool
in_system_macro (cpp_instance *pfile)
{
  const ident_node *macro = macro_of_context (pfile->context);
  if (!macro)
    return false;
  if (macro->node_type == IDENT_BUILTIN_MACRO)
    return true;
  return macro->node_type == IDENT_USER_MACRO && macro->value.macro
         && macro->value.macro->from_system_header;
}
