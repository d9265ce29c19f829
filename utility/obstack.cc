// Obstack chunk management: set-up, moving a growing object to a new chunk,
// releasing back to an object, and the failure handler.

#include "utility/obstack.h"

#include <cstdio>
#include <cstdlib>

void (*obstack_failure_hook) () = obstack_alloc_failed_exit;

void
obstack_alloc_failed_exit ()
{
  fprintf (stderr, "%s\n", "memory exhausted");
  exit (1);
}

// The hook must not return; should one do so anyway, stop here rather than
// use a chunk that does not exist.
[[noreturn]] static void
obstack_fail ()
{
  obstack_failure_hook ();
  abort ();
}

static obstack_chunk *
call_chunk_alloc (obstack *o, size_t size)
{
  void *p = (o->flags & OBSTACK_USE_EXTRA_ARG)
              ? o->chunk_alloc.with_arg (o->extra_arg, size)
              : o->chunk_alloc.plain (size);
  return static_cast<obstack_chunk *> (p);
}

static void
call_chunk_free (obstack *o, obstack_chunk *chunk)
{
  if (o->flags & OBSTACK_USE_EXTRA_ARG)
    o->chunk_free.with_arg (o->extra_arg, chunk);
  else
    o->chunk_free.plain (chunk);
}

// The first aligned address after CHUNK's header.
static char *
first_object (const obstack *o, obstack_chunk *chunk)
{
  uintptr_t p = (uintptr_t) (chunk + 1);
  p = (p + o->alignment_mask) & ~o->alignment_mask;
  return reinterpret_cast<char *> (p);
}

static void
setup_common (obstack *o, size_t chunk_size, size_t alignment)
{
  if (chunk_size == 0)
    chunk_size = 4064;
  if (alignment == 0)
    alignment = 16;
  o->chunk_size = chunk_size;
  o->alignment_mask = alignment - 1;

  // The first chunk must hold its header and one aligned object start.
  size_t size = chunk_size;
  if (size < sizeof (obstack_chunk) + o->alignment_mask)
    size = sizeof (obstack_chunk) + o->alignment_mask;
  obstack_chunk *chunk = call_chunk_alloc (o, size);
  if (!chunk)
    obstack_fail ();
  o->chunk = chunk;
  chunk->limit = o->chunk_limit = reinterpret_cast<char *> (chunk) + size;
  chunk->prev = nullptr;
  o->object_base = o->next_free = first_object (o, chunk);
  o->flags &= ~OBSTACK_MAYBE_EMPTY_OBJECT;
}

int
obstack_setup (obstack *o, size_t chunk_size, size_t alignment,
               obstack_chunk_alloc_fn chunk_alloc,
               obstack_chunk_free_fn chunk_free)
{
  o->chunk_alloc.plain = chunk_alloc;
  o->chunk_free.plain = chunk_free;
  o->extra_arg = nullptr;
  o->flags = 0;
  setup_common (o, chunk_size, alignment);
  return 1;
}

int
obstack_setup_with_arg (obstack *o, size_t chunk_size, size_t alignment,
                        obstack_chunk_alloc_arg_fn chunk_alloc,
                        obstack_chunk_free_arg_fn chunk_free, void *arg)
{
  o->chunk_alloc.with_arg = chunk_alloc;
  o->chunk_free.with_arg = chunk_free;
  o->extra_arg = arg;
  o->flags = OBSTACK_USE_EXTRA_ARG;
  setup_common (o, chunk_size, alignment);
  return 1;
}

void
obstack_add_chunk (obstack *o, size_t n)
{
  obstack_chunk *old_chunk = o->chunk;
  size_t s = (size_t) (o->next_free - o->object_base);

  // Room for the header, the alignment gap, the object and the request,
  // plus an eighth of the object and 100 bytes so that growth is amortised.
  size_t sum1 = s + n;
  if (sum1 < s)
    obstack_fail ();
  size_t sum2 = sum1 + o->alignment_mask;
  if (sum2 < sum1)
    obstack_fail ();
  size_t needed = sum2 + sizeof (obstack_chunk);
  if (needed < sum2)
    obstack_fail ();
  size_t new_size = sum2 + s / 8 + 100;
  if (new_size < sum2)
    new_size = sum2;
  if (new_size < needed)
    new_size = needed;
  if (new_size < o->chunk_size)
    new_size = o->chunk_size;

  obstack_chunk *chunk = call_chunk_alloc (o, new_size);
  if (!chunk)
    obstack_fail ();
  o->chunk = chunk;
  chunk->prev = old_chunk;
  chunk->limit = o->chunk_limit = reinterpret_cast<char *> (chunk) + new_size;

  char *object = first_object (o, chunk);
  if (s)
    memcpy (object, o->object_base, s);

  // The old chunk held nothing but the start of this object: drop it.
  if (old_chunk && !(o->flags & OBSTACK_MAYBE_EMPTY_OBJECT)
      && o->object_base == first_object (o, old_chunk))
    {
      chunk->prev = old_chunk->prev;
      call_chunk_free (o, old_chunk);
    }

  o->object_base = object;
  o->next_free = object + s;
  o->flags &= ~OBSTACK_MAYBE_EMPTY_OBJECT;
}

void
obstack_release_to (obstack *o, void *object)
{
  char *obj = static_cast<char *> (object);
  obstack_chunk *chunk = o->chunk;
  while (chunk
         && (obj <= reinterpret_cast<char *> (chunk) || obj > chunk->limit))
    {
      obstack_chunk *prev = chunk->prev;
      call_chunk_free (o, chunk);
      chunk = prev;
      o->flags |= OBSTACK_MAYBE_EMPTY_OBJECT;
    }
  if (chunk)
    {
      o->object_base = o->next_free = obj;
      o->chunk_limit = chunk->limit;
      o->chunk = chunk;
    }
  else if (obj)
    abort ();
  else
    {
      o->chunk = nullptr;
      o->object_base = o->next_free = o->chunk_limit = nullptr;
    }
}

int
obstack_owns_address (const obstack *o, const void *address)
{
  const char *a = static_cast<const char *> (address);
  for (obstack_chunk *chunk = o->chunk; chunk; chunk = chunk->prev)
    if (a > reinterpret_cast<const char *> (chunk) && a <= chunk->limit)
      return 1;
  return 0;
}

size_t
obstack_bytes_used (const obstack *o)
{
  size_t total = 0;
  for (obstack_chunk *chunk = o->chunk; chunk; chunk = chunk->prev)
    total += (size_t) (chunk->limit - reinterpret_cast<char *> (chunk));
  return total;
}
