// The global pool of 65536-byte obstack chunks.

#include "tovra/chunk-pool.h"

#include <cstdlib>

#include "utility/checked-alloc.h"
#include "utility/obstack.h"

// Zero-initialised, so the pool is empty before any constructor runs.
block_pool_list block_pool;

static void *&
next_link (void *block)
{
  return *static_cast<void **> (block);
}

void
block_pool_init (block_pool_list *pool)
{
  pool->head = nullptr;
}

void *
block_pool_alloc (size_t size)
{
  if (size == block_pool_block_size && block_pool.head)
    {
      void *block = block_pool.head;
      block_pool.head = next_link (block);
      return block;
    }
  return malloc_or_die (size);
}

void
block_pool_release (void *chunk)
{
  // The chunk's header tells its size: its first word is its limit.
  obstack_chunk *c = static_cast<obstack_chunk *> (chunk);
  if (c->limit == static_cast<char *> (chunk) + block_pool_block_size)
    {
      next_link (chunk) = block_pool.head;
      block_pool.head = chunk;
    }
  else
    free (chunk);
}

void
block_pool_trim (block_pool_list *pool, long n)
{
  void **link = &pool->head;
  for (long kept = 0; kept < n && *link; kept++)
    link = &next_link (*link);
  void *rest = *link;
  *link = nullptr;
  while (rest)
    {
      void *next = next_link (rest);
      free (rest);
      rest = next;
    }
}

void
block_pool_trim_global (long n)
{
  block_pool_trim (&block_pool, n);
}

size_t
block_pool_length (const block_pool_list *pool)
{
  size_t n = 0;
  for (void *b = pool->head; b; b = next_link (b))
    n++;
  return n;
}
