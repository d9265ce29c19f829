// Token memory of an instance: the heap blocks that hold token texts and
// other instance data, the runs of token slots the lexer fills, scratch
// tokens, backing up and peeking ahead in the token stream.

#include "internal.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

#include <cstring>

namespace
{

// Under AddressSanitizer the room of a slab not yet handed out, a gap
// after each block cut from it, and the usable area of every buffer on the
// free list are poisoned, so that running past a buffer or using one after
// giving it back is reported as it would be for a block of its own.
#ifdef PREVEX_MEMORY_POISONED
const size_t SLAB_GAP = 16;
#else
const size_t SLAB_GAP = 0;
#endif

size_t
round_up (size_t n, size_t to)
{
  return (n + to - 1) & ~(to - 1);
}

// Buffers hold the tokens of definitions, arguments and expansions, read
// all over as macros are expanded: those of up to an eighth of a large
// page are cut from large-page slabs, which keeps them on few pages.
// Buffers are never freed one by one (they go back to the spare list), so
// the slabs are freed with the instance.
const size_t SLAB_BYTES = LARGE_PAGE_BYTES;
const size_t SLAB_HEADER = 16; // the link, keeping blocks 16-byte aligned

// A fresh block of SIZE usable bytes (a multiple of 8) with its descriptor
// at the end.
token_buffer *
new_buffer (cpp_instance *instance, size_t size)
{
  size_t bytes = round_up (size + sizeof (token_buffer), 16) + SLAB_GAP;
  unsigned char *block;
  bool in_slab = bytes <= SLAB_BYTES / 8;
  if (in_slab)
    {
      if (instance->slab_room < bytes)
        {
          void **slab = (void **) malloc_large_or_die (SLAB_BYTES);
          *slab = instance->buffer_slabs;
          instance->buffer_slabs = slab;
          instance->slab_free = (unsigned char *) slab + SLAB_HEADER;
          instance->slab_room = SLAB_BYTES - SLAB_HEADER;
          poison_memory (instance->slab_free, instance->slab_room);
        }
      block = instance->slab_free;
      instance->slab_free += bytes;
      instance->slab_room -= bytes;
      unpoison_memory (block, size + sizeof (token_buffer));
    }
  else
    block = (unsigned char *) malloc_or_die (size + sizeof (token_buffer));
  token_buffer *buffer = (token_buffer *) (block + size);
  buffer->in_slab = in_slab;
  buffer->next = nullptr;
  buffer->base = buffer->scan_pos = block;
  buffer->limit = block + size;
  return buffer;
}

// The size of a buffer that extends BUFFER by EXTRA bytes.
size_t
extension_size (const token_buffer *buffer, size_t extra)
{
  return extra + 2 * token_buffer_room (buffer);
}

} // namespace

token_buffer *
get_buffer (cpp_instance *instance, size_t min_size)
{
  size_t most = min_size + min_size / 2 + TOKEN_BUFFER_MIN_SIZE;
  for (token_buffer **link = &instance->spare_buffers; *link;
       link = &(*link)->next)
    {
      token_buffer *buffer = *link;
      size_t size = (size_t) (buffer->limit - buffer->base);
      if (size >= min_size && size <= most)
        {
          *link = buffer->next;
          buffer->next = nullptr;
          buffer->scan_pos = buffer->base;
          unpoison_memory (buffer->base, size);
          return buffer;
        }
    }
  size_t size = round_up (min_size, 8);
  if (size < TOKEN_BUFFER_MIN_SIZE)
    size = TOKEN_BUFFER_MIN_SIZE;
  return new_buffer (instance, size);
}

void
release_buffers (cpp_instance *instance, token_buffer *chain)
{
  if (!chain)
    return;
  token_buffer *end = chain;
  for (;;)
    {
      poison_memory (end->base, (size_t) (end->limit - end->base));
      if (!end->next)
        break;
      end = end->next;
    }
  end->next = instance->spare_buffers;
  instance->spare_buffers = chain;
}

token_buffer *
extend_buffer_for_append (cpp_instance *instance, token_buffer *buffer,
                          size_t extra)
{
  size_t pending = token_buffer_room (buffer);
  token_buffer *fresh = get_buffer (instance, extension_size (buffer, extra));
  buffer->next = fresh;
  memcpy (fresh->base, buffer->scan_pos, pending);
  return fresh;
}

void
extend_buffer_chain (cpp_instance *instance, token_buffer **chain, size_t extra)
{
  token_buffer *old = *chain;
  size_t pending = token_buffer_room (old);
  token_buffer *fresh = get_buffer (instance, extension_size (old, extra));
  memcpy (fresh->base, old->scan_pos, pending);
  fresh->next = old;
  *chain = fresh;
}

void
free_buffer_chain (token_buffer *chain)
{
  while (chain)
    {
      token_buffer *next = chain->next;
      if (!chain->in_slab)
        free (chain->base);
      chain = next;
    }
}

namespace
{

// N bytes from the head of CHAIN; when the head has less room, a fresh
// buffer of at least N bytes becomes the head.
unsigned char *
alloc_from_chain (cpp_instance *instance, token_buffer **chain, size_t n)
{
  token_buffer *buffer = *chain;
  if (token_buffer_room (buffer) < n)
    {
      buffer = get_buffer (instance, n);
      buffer->next = *chain;
      *chain = buffer;
    }
  unsigned char *result = buffer->scan_pos;
  buffer->scan_pos += n;
  return result;
}

} // namespace

unsigned char *
alloc_unaligned (cpp_instance *instance, size_t n)
{
  return alloc_from_chain (instance, &instance->text_buffers, n);
}

char *
copy_unaligned_text (cpp_instance *instance, const char *text, size_t n)
{
  char *copy = (char *) alloc_unaligned (instance, n + 1);
  memcpy (copy, text, n);
  copy[n] = '\0';
  return copy;
}

// Aligned storage is handed out in multiples of the largest fundamental
// alignment, so every result stays aligned.
unsigned char *
alloc_aligned (cpp_instance *instance, size_t n)
{
  return alloc_from_chain (instance, &instance->aligned_buffers,
                           round_up (n, alignof (max_align_t)));
}

unsigned char *
commit_aligned (cpp_instance *instance, size_t n)
{
  token_buffer *buffer = instance->aligned_buffers;
  unsigned char *start = buffer->scan_pos;
  if (instance->identifiers && instance->identifiers->alloc_text)
    {
      unsigned char *copy
        = (unsigned char *) instance->identifiers->alloc_text (n);
      memcpy (copy, start, n);
      return copy;
    }
  // Rounded so that what follows stays aligned, as far as the buffer goes.
  size_t step = round_up (n, alignof (max_align_t));
  if (step > token_buffer_room (buffer))
    step = n;
  buffer->scan_pos += step;
  return start;
}

// ---------------------------------------------------------------------------
// Token runs.

void
init_token_run (token_run *run, unsigned count)
{
  run->base
    = (lexed_token *) malloc_large_or_die (count * sizeof (lexed_token));
  run->limit = run->base + count;
  run->next = nullptr;
}

token_run *
next_token_run (token_run *run)
{
  if (!run->next)
    {
      token_run *fresh = (token_run *) malloc_or_die (sizeof (token_run));
      fresh->below = run;
      // A line whose expansions keep many tokens alive (the padding and
      // copies macros make) needs ever more runs: each is twice the one
      // before, up to a large page.
      size_t count = 2 * (size_t) (run->limit - run->base);
      if (count > LARGE_PAGE_BYTES / sizeof (lexed_token))
        count = LARGE_PAGE_BYTES / sizeof (lexed_token);
      init_token_run (fresh, (unsigned) count);
      run->next = fresh;
    }
  return run->next;
}

namespace
{

// The location of the token just before the next slot, or 0 when the slot
// is the very first one.
location_t
previous_token_location (const cpp_instance *instance)
{
  const token_run *run = instance->current_run;
  if (instance->next_token_slot > run->base)
    return instance->next_token_slot[-1].location;
  if (run->below)
    return run->below->limit[-1].location;
  return 0;
}

} // namespace

lexed_token *
cpp_scratch_token (cpp_instance *instance)
{
  if (instance->next_token_slot == instance->current_run->limit)
    {
      instance->current_run = next_token_run (instance->current_run);
      instance->next_token_slot = instance->current_run->base;
    }
  location_t location = previous_token_location (instance);
  lexed_token *slot = instance->next_token_slot;
  uint32_t pending = instance->lookahead_count;

  if (pending)
    {
      token_run *run = instance->current_run;
      size_t room = (size_t) (run->limit - slot);
      if (pending >= room)
        {
          // The last pending token of this run moves to the next run, whose
          // own pending tokens move up by one.
          token_run *next = next_token_run (run);
          size_t overflow = pending - room;
          if (overflow)
            memmove (next->base + 1, next->base,
                     overflow * sizeof (lexed_token));
          next->base[0] = run->limit[-1];
        }
      size_t moved = pending < room - 1 ? pending : room - 1;
      if (moved)
        memmove (slot + 1, slot, moved * sizeof (lexed_token));
    }

  instance->next_token_slot = slot + 1;
  slot->location = location;
  return slot;
}

size_t
remaining_tokens_in_context (const expansion_context *context)
{
  switch (context->kind)
    {
    case CONTEXT_DIRECT:
      return (size_t) (context->u.direct.last - context->u.direct.first);
    case CONTEXT_INDIRECT:
    case CONTEXT_EXTENDED:
      return (size_t) (context->u.indirect.last - context->u.indirect.first);
    default:
      assertion_failed (__FILE__, __LINE__,
                        "_cpp_remaining_tokens_num_in_context");
    }
}

const lexed_token *
token_from_context_at (const expansion_context *context, size_t index)
{
  switch (context->kind)
    {
    case CONTEXT_DIRECT:
      return &context->u.direct.first[index];
    case CONTEXT_INDIRECT:
    case CONTEXT_EXTENDED:
      return context->u.indirect.first[index];
    default:
      assertion_failed (__FILE__, __LINE__, "_cpp_token_from_context_at");
    }
}

void
backup_lexer_tokens (cpp_instance *instance, unsigned count)
{
  instance->lookahead_count += count;
  while (count--)
    {
      if (instance->next_token_slot == instance->current_run->base
          && instance->current_run->below)
        {
          instance->current_run = instance->current_run->below;
          instance->next_token_slot = instance->current_run->limit;
        }
      instance->next_token_slot--;
    }
}

void
_cpp_backup_tokens (cpp_instance *instance, unsigned count)
{
  expansion_context *context = instance->context;
  if (context->prev == nullptr)
    {
      backup_lexer_tokens (instance, count);
      return;
    }
  tovra_check (count == 1);
  switch (context->kind)
    {
    case CONTEXT_DIRECT:
      context->u.direct.first--;
      break;
    case CONTEXT_INDIRECT:
      context->u.indirect.first--;
      break;
    case CONTEXT_EXTENDED:
      {
        context->u.indirect.first--;
        // Argument pre-expansion reads an extended context that belongs
        // to no macro; the cursor record is what must be there.
        macro_location_cursor *cursor = context->owner.cursor;
        tovra_check (cursor);
        tovra_check (cursor->cursor > cursor->locations);
        cursor->cursor--;
        break;
      }
    default:
      tovra_unreachable ();
    }
}

const lexed_token *
cpp_peek_ahead (cpp_instance *instance, int index)
{
  tovra_check (index >= 0);
  size_t wanted = (size_t) index;
  for (expansion_context *context = instance->context; context->prev;
       context = context->prev)
    {
      size_t available = remaining_tokens_in_context (context);
      if (wanted < available)
        return token_from_context_at (context, wanted);
      wanted -= available;
    }

  // Read from the input; the tokens read are given back as lookaheads.
  void (*line_change) (cpp_instance *, const lexed_token *, int)
    = instance->hooks.on_line_change;
  instance->hooks.on_line_change = nullptr;
  instance->token_hold_count++;

  const lexed_token *token;
  unsigned read = 0;
  for (;;)
    {
      token = _cpp_lex_token (instance);
      read++;
      if (token->type == CPP_EOF)
        break;
      if (token->type == CPP_PRAGMA)
        {
          // A pragma the directive code left behind is kept in the run so
          // that it can be read again.
          if (token == &instance->directive_token)
            {
              if (instance->next_token_slot == instance->current_run->limit)
                {
                  instance->current_run
                    = next_token_run (instance->current_run);
                  instance->next_token_slot = instance->current_run->base;
                }
              *instance->next_token_slot = *token;
              token = instance->next_token_slot++;
            }
          break;
        }
      if (read > wanted)
        break;
    }
  backup_lexer_tokens (instance, read);

  instance->token_hold_count--;
  instance->hooks.on_line_change = line_change;
  return token;
}

void
cpp_force_token_location (cpp_instance *instance, location_t location)
{
  instance->pinned_token_location = location;
}

void
cpp_release_token_location (cpp_instance *instance)
{
  instance->pinned_token_location = 0;
}

comment_table *
cpp_get_comment_table (cpp_instance *instance)
{
  return &instance->comments;
}
