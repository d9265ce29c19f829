// The chunk pool: a process-wide free list that recycles obstack chunks of
// exactly 65536 bytes.  Obstacks set up with block_pool_alloc and
// block_pool_release as their chunk functions draw from it.
#ifndef TOVRA_CHUNK_POOL_H
#define TOVRA_CHUNK_POOL_H

#include <cstddef>

const size_t block_pool_block_size = 65536;

// A singly linked list of free blocks; each block's first word links to
// the next.
struct block_pool_list
{
  void *head;
};

// The global pool (empty before main starts).
extern block_pool_list block_pool;

void block_pool_init (block_pool_list *pool);
// A chunk for an obstack: a 65536-byte request takes a pooled block when
// there is one; everything else comes from malloc_or_die.
void *block_pool_alloc (size_t size);
// Gives back an obstack chunk: 65536-byte chunks go to the pool, others
// are freed.
void block_pool_release (void *chunk);
// Keeps the first N blocks of POOL's list and frees the rest (all when N
// is 0 or less).
void block_pool_trim (block_pool_list *pool, long n);
void block_pool_trim_global (long n);
// Number of blocks on POOL's list.
size_t block_pool_length (const block_pool_list *pool);

#endif
