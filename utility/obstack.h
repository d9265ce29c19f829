// Obstacks: objects are grown byte by byte at the end of large chunks,
// finished, and later released together with everything allocated after
// them.  Used wherever many strings are built and dropped at once.
#ifndef UTILITY_OBSTACK_H
#define UTILITY_OBSTACK_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// Every chunk starts with this header; objects follow from the first
// aligned address after it.
struct obstack_chunk
{
  char *limit;         // address just past the chunk's end
  obstack_chunk *prev; // previous chunk, null for the first
};

typedef void *(*obstack_chunk_alloc_fn) (size_t size);
typedef void (*obstack_chunk_free_fn) (void *chunk);
typedef void *(*obstack_chunk_alloc_arg_fn) (void *arg, size_t size);
typedef void (*obstack_chunk_free_arg_fn) (void *arg, void *chunk);

// Flag bits of an obstack.
const unsigned char OBSTACK_USE_EXTRA_ARG = 1; // chunk functions take extra_arg
const unsigned char OBSTACK_MAYBE_EMPTY_OBJECT
  = 2; // chunk may start with an empty object

struct obstack
{
  size_t chunk_size;
  obstack_chunk *chunk;
  char *object_base;
  char *next_free;
  char *chunk_limit;
  union
  {
    size_t size;
    void *pointer;
  } scratch;
  size_t alignment_mask;
  union
  {
    obstack_chunk_alloc_fn plain;
    obstack_chunk_alloc_arg_fn with_arg;
  } chunk_alloc;
  union
  {
    obstack_chunk_free_fn plain;
    obstack_chunk_free_arg_fn with_arg;
  } chunk_free;
  void *extra_arg;
  unsigned char flags;
};

// Called when a chunk cannot be allocated; must not return.  Initially
// obstack_alloc_failed_exit, which prints "memory exhausted" and exits 1.
extern void (*obstack_failure_hook) ();
[[noreturn]] void obstack_alloc_failed_exit ();

// Set an obstack up with its first chunk.  Chunk size 0 means 4064 bytes,
// alignment 0 means 16.  Both return 1.
int obstack_setup (obstack *o, size_t chunk_size, size_t alignment,
                   obstack_chunk_alloc_fn chunk_alloc,
                   obstack_chunk_free_fn chunk_free);
int obstack_setup_with_arg (obstack *o, size_t chunk_size, size_t alignment,
                            obstack_chunk_alloc_arg_fn chunk_alloc,
                            obstack_chunk_free_arg_fn chunk_free, void *arg);

// Moves the object being grown to a new chunk with room for N more bytes.
void obstack_add_chunk (obstack *o, size_t n);

// Frees OBJECT and everything allocated after it; null frees every chunk
// (the obstack must then be set up again).  An address that no chunk holds
// aborts.
void obstack_release_to (obstack *o, void *object);

// 1 when ADDRESS lies in one of the obstack's chunks.
int obstack_owns_address (const obstack *o, const void *address);

// Total size of the obstack's chunks.
size_t obstack_bytes_used (const obstack *o);

// The object being grown.
inline char *
obstack_base (const obstack *o)
{
  return o->object_base;
}
inline char *
obstack_next_free (const obstack *o)
{
  return o->next_free;
}
inline size_t
obstack_object_size (const obstack *o)
{
  return (size_t) (o->next_free - o->object_base);
}
// Bytes left in the current chunk.
inline size_t
obstack_room (const obstack *o)
{
  return (size_t) (o->chunk_limit - o->next_free);
}

// Grows the object by N bytes without writing them.
inline void
obstack_extend (obstack *o, size_t n)
{
  if (obstack_room (o) < n)
    obstack_add_chunk (o, n);
  o->next_free += n;
}

// Appends N bytes to the object.
inline void
obstack_append (obstack *o, const void *data, size_t n)
{
  if (obstack_room (o) < n)
    obstack_add_chunk (o, n);
  if (n)
    memcpy (o->next_free, data, n);
  o->next_free += n;
}

inline void
obstack_append_byte (obstack *o, char c)
{
  if (obstack_room (o) < 1)
    obstack_add_chunk (o, 1);
  *o->next_free++ = c;
}

// Appends the text of a NUL-terminated string (without the NUL).
inline void
obstack_append_string (obstack *o, const char *text)
{
  obstack_append (o, text, strlen (text));
}

// Finishes the object and returns its start; the next object starts at the
// next aligned address (at most the chunk's end).
inline void *
obstack_finish_object (obstack *o)
{
  char *value = o->object_base;
  if (o->next_free == value)
    o->flags |= OBSTACK_MAYBE_EMPTY_OBJECT;
  uintptr_t next
    = ((uintptr_t) o->next_free + o->alignment_mask) & ~o->alignment_mask;
  if (next > (uintptr_t) o->chunk_limit)
    next = (uintptr_t) o->chunk_limit;
  o->next_free = o->object_base
    = o->next_free + (next - (uintptr_t) o->next_free);
  return value;
}

// A finished object of N bytes.
inline void *
obstack_allocate (obstack *o, size_t n)
{
  obstack_extend (o, n);
  return obstack_finish_object (o);
}

// A finished copy of N bytes at DATA.
inline void *
obstack_copy (obstack *o, const void *data, size_t n)
{
  obstack_append (o, data, n);
  return obstack_finish_object (o);
}

#endif
