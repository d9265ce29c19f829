// Obstacks: growth across chunks, alignment, release, ownership, the chunk
// pool, and the failure exit.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "tovra/chunk-pool.h"
#include "utility/obstack.h"

namespace
{

// Chunk functions that record which chunks are live.
struct chunk_tracker
{
  // Chunks handed out and not yet freed; TearDown expects it empty.
  std::set<void *> live;
  int allocations = 0;
  int frees = 0;
};

void *
tracked_alloc (void *arg, size_t size)
{
  // arg is the tracker given to obstack_setup_with_arg in SetUp.
  chunk_tracker *t = static_cast<chunk_tracker *> (arg);
  void *p = malloc (size);
  t->live.insert (p);
  t->allocations++;
  return p;
}

void
tracked_free (void *arg, void *chunk)
{
  chunk_tracker *t = static_cast<chunk_tracker *> (arg);
  // erase returns 1 only for a live chunk, so freeing a chunk twice or one never allocated fails
  // here.
  EXPECT_EQ (t->live.erase (chunk), 1u) << "freed a chunk that is not live";
  t->frees++;
  free (chunk);
}

class ObstackTest : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    // Chunk size and alignment of 0 select the defaults checked in DefaultsAndAlignment.
    obstack_setup_with_arg (&ob, 0, 0, tracked_alloc, tracked_free, &chunks);
  }
  void
  TearDown () override
  {
    // Tests that already released everything leave ob.chunk null, and releasing again is skipped.
    if (ob.chunk)
      obstack_release_to (&ob, nullptr);
    EXPECT_TRUE (chunks.live.empty ());
  }

  obstack ob;
  chunk_tracker chunks;
};

bool
aligned16 (const void *p)
{
  return ((uintptr_t) p & 15) == 0;
}

TEST_F (ObstackTest, DefaultsAndAlignment)
{
  EXPECT_EQ (ob.chunk_size, 4064u);
  EXPECT_EQ (ob.alignment_mask, 15u);
  // Odd sizes, including some that spill into new chunks.
  for (size_t n : {1, 3, 17, 100, 1000, 4000, 5000, 0, 7})
    {
      // 4000 and 5000 do not fit beside earlier objects in a 4064-byte chunk, and 0 must still
      // return an aligned pointer.
      void *p = obstack_allocate (&ob, n);
      EXPECT_TRUE (aligned16 (p)) << "object of " << n << " bytes";
      EXPECT_TRUE (aligned16 (obstack_base (&ob)));
    }
}

TEST_F (ObstackTest, LongObjectStaysContiguousAndDropsItsFirstChunk)
{
  // The object grows one byte at a time past several chunk sizes, so it must be copied into a
  // larger chunk whenever it no longer fits.
  for (int i = 0; i < 10000; i++)
    obstack_append_byte (&ob, (char) (i % 251));
  ASSERT_EQ (obstack_object_size (&ob), 10000u);
  unsigned char *p = static_cast<unsigned char *> (obstack_finish_object (&ob));
  for (int i = 0; i < 10000; i++)
    ASSERT_EQ (p[i], i % 251) << "at " << i;
  // The chunk that held only the start of the object was freed on the way.
  EXPECT_EQ (chunks.live.size (), 1u);
  // The last byte lies in the one live chunk.
  EXPECT_TRUE (obstack_owns_address (&ob, p + 9999));
}

TEST_F (ObstackTest, ManyObjectsFarPastOneChunkStayIntact)
{
  std::vector<std::pair<unsigned char *, size_t>> objects;
  unsigned seed = 7;
  for (int k = 0; k < 200; k++)
    {
      // A fixed linear congruential step gives the same sizes, 0 to 2999 bytes, on every run.
      seed = seed * 1103515245 + 12345;
      size_t n = (seed >> 8) % 3000;
      // Mixed appends: blocks, single bytes, extension.
      std::vector<unsigned char> bytes (n);
      for (size_t i = 0; i < n; i++)
        bytes[i] = (unsigned char) (k * 7 + i);
      size_t half = n / 2;
      // Half the bytes go in as one block and the rest one at a time, so both append paths may
      // cross into a new chunk.
      obstack_append (&ob, bytes.data (), half);
      for (size_t i = half; i < n; i++)
        obstack_append_byte (&ob, (char) bytes[i]);
      unsigned char *p
        = static_cast<unsigned char *> (obstack_finish_object (&ob));
      ASSERT_TRUE (aligned16 (p));
      objects.emplace_back (p, n);
    }
  for (size_t k = 0; k < objects.size (); k++)
    for (size_t i = 0; i < objects[k].second; i++)
      ASSERT_EQ (objects[k].first[i], (unsigned char) (k * 7 + i))
        << "object " << k << " byte " << i;
  EXPECT_GT (chunks.live.size (), 10u);
  // Only a lower bound is checked, since chunks can hold unused space.
  EXPECT_EQ (obstack_bytes_used (&ob) >= 200u * 1000, true);
}

TEST_F (ObstackTest, EmptyObjectKeepsOldChunkOnGrowth)
{
  // Finishing with nothing added gives an empty object at the current base and sets the
  // maybe-empty flag.
  void *first = obstack_finish_object (&ob);
  EXPECT_EQ (first, obstack_base (&ob));
  EXPECT_TRUE (ob.flags & OBSTACK_MAYBE_EMPTY_OBJECT);
  // With the flag set, the old chunk is kept while a new one is added, so the empty object's
  // address stays valid; the flag is then cleared.
  obstack_add_chunk (&ob, 100);
  EXPECT_EQ (chunks.live.size (), 2u);
  EXPECT_FALSE (ob.flags & OBSTACK_MAYBE_EMPTY_OBJECT);
  // The empty object still points into the old chunk, which is still live.
  EXPECT_TRUE (obstack_owns_address (&ob, first));
}

TEST_F (ObstackTest, ReleaseFreesExactlyTheLaterChunks)
{
  void *first = obstack_allocate (&ob, 64);
  for (int i = 0; i < 10; i++)
    obstack_allocate (&ob, 3000);
  ASSERT_GE (chunks.live.size (), 5u);
  // The prev links go from the newest chunk to the oldest, which holds first.
  void *first_chunk = ob.chunk;
  while (static_cast<obstack_chunk *> (first_chunk)->prev)
    first_chunk = static_cast<obstack_chunk *> (first_chunk)->prev;

  int frees_before = chunks.frees;
  size_t live_before = chunks.live.size ();
  // Every chunk newer than the one holding first is freed, and the base moves back to first.
  obstack_release_to (&ob, first);
  EXPECT_EQ (chunks.live.size (), 1u);
  EXPECT_EQ ((size_t) (chunks.frees - frees_before), live_before - 1);
  EXPECT_EQ (chunks.live.count (first_chunk), 1u);
  EXPECT_EQ (obstack_base (&ob), first);
  EXPECT_EQ (obstack_object_size (&ob), 0u);
  // The obstack is usable again from that point.
  void *again = obstack_allocate (&ob, 64);
  // The space from first on is free again, so the same request lands at the same address.
  EXPECT_EQ (again, first);

  obstack_release_to (&ob, nullptr);
  EXPECT_TRUE (chunks.live.empty ());
  EXPECT_EQ (ob.chunk, nullptr);
}

TEST_F (ObstackTest, OwnershipAndBytesUsed)
{
  int on_stack = 0;
  void *p = obstack_allocate (&ob, 10);
  EXPECT_EQ (obstack_owns_address (&ob, p), 1);
  EXPECT_EQ (obstack_owns_address (&ob, &on_stack), 0);
  // Bytes used counts whole chunks: one default chunk of 4064 bytes.
  EXPECT_EQ (obstack_bytes_used (&ob), 4064u);
  obstack_allocate (&ob, 5000);
  // A 5000-byte object needs a second chunk of more than 5000 bytes.
  EXPECT_GT (obstack_bytes_used (&ob), 4064u + 5000u);
}

TEST_F (ObstackTest, ReleaseToForeignAddressAborts)
{
  int on_stack = 0;
  // The address is in no chunk, so release must abort; the empty pattern accepts any message.
  EXPECT_DEATH (obstack_release_to (&ob, &on_stack), "");
}

void *
failing_alloc (size_t)
{
  // Setup allocates the first chunk at once, so returning null here makes setup exit.
  return nullptr;
}

TEST (ObstackFailure, FailingChunkAllocatorExits)
{
  obstack ob;
  EXPECT_EXIT (obstack_setup (&ob, 0, 0, failing_alloc, free),
               ::testing::ExitedWithCode (1), "^memory exhausted\n$");
}

TEST (ObstackFailure, OverflowingRequestExits)
{
  obstack ob;
  obstack_setup (&ob, 0, 0, malloc, free);
  obstack_append_byte (&ob, 'x');
  // A size this close to SIZE_MAX cannot be allocated, and the obstack must exit with its message
  // instead.
  EXPECT_EXIT (obstack_extend (&ob, SIZE_MAX - 4),
               ::testing::ExitedWithCode (1), "memory exhausted");
  obstack_release_to (&ob, nullptr);
}

// The chunk pool is process-wide; each case leaves it empty.
class BlockPoolTest : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    // Trimming to 0 leaves the process-wide pool empty, so counts in each test start from zero.
    block_pool_trim_global (0);
  }
  void
  TearDown () override
  {
    block_pool_trim_global (0);
  }
};

// A chunk as an obstack leaves it: its first word is its limit.
void *
make_chunk (size_t size)
{
  void *p = block_pool_alloc (size);
  // The pool reads a chunk's size from its limit, as an obstack leaves it.
  static_cast<obstack_chunk *> (p)->limit = static_cast<char *> (p) + size;
  return p;
}

TEST_F (BlockPoolTest, RecyclesOnly64KChunks)
{
  void *big = make_chunk (65536);
  // A 65536-byte chunk goes into the pool instead of being freed.
  block_pool_release (big);
  EXPECT_EQ (block_pool_length (&block_pool), 1u);
  EXPECT_EQ (block_pool_alloc (65536), big);
  EXPECT_EQ (block_pool_length (&block_pool), 0u);

  void *small = make_chunk (4064);
  block_pool_release (small); // freed, not pooled
  EXPECT_EQ (block_pool_length (&block_pool), 0u);

  // A pooled block is not handed out for other sizes.
  static_cast<obstack_chunk *> (big)->limit = static_cast<char *> (big) + 65536;
  // The limit is set again above because this chunk came back from the pool without passing
  // through make_chunk.
  block_pool_release (big);
  EXPECT_EQ (block_pool_length (&block_pool), 1u);
  // The 1000-byte block is not from the pool, so it is given back with free.
  void *other = block_pool_alloc (1000);
  EXPECT_NE (other, big);
  free (other);
}

TEST_F (BlockPoolTest, Trim)
{
  void *blocks[5];
  for (void *&b : blocks)
    b = make_chunk (65536);
  for (void *b : blocks)
    block_pool_release (b);
  EXPECT_EQ (block_pool_length (&block_pool), 5u);
  // Trimming to 2 frees pooled blocks until 2 are left.
  block_pool_trim_global (2);
  EXPECT_EQ (block_pool_length (&block_pool), 2u);
  // A limit above the pool length frees nothing.
  block_pool_trim_global (7);
  EXPECT_EQ (block_pool_length (&block_pool), 2u);
  // With -1 every pooled block is freed.
  block_pool_trim (&block_pool, -1);
  EXPECT_EQ (block_pool_length (&block_pool), 0u);
}

TEST_F (BlockPoolTest, ObstackOnThePoolReusesChunks)
{
  obstack ob;
  // Chunks of 65536 bytes come from and go back to the pool.
  obstack_setup (&ob, 65536, 0, block_pool_alloc, block_pool_release);
  void *first_chunk = ob.chunk;
  // No two 60000-byte objects fit in one 65536-byte chunk.
  for (int i = 0; i < 4; i++)
    obstack_allocate (&ob, 60000);
  // One object per chunk: four 65536-byte chunks, all back in the pool.
  obstack_release_to (&ob, nullptr);
  EXPECT_EQ (block_pool_length (&block_pool), 4u);
  // Setup takes its first chunk from the pool, leaving 3.
  obstack_setup (&ob, 65536, 0, block_pool_alloc, block_pool_release);
  EXPECT_EQ (block_pool_length (&block_pool), 3u);
  // The most recently released chunk (the first one) comes back first.
  EXPECT_EQ (ob.chunk, first_chunk);
  obstack_release_to (&ob, nullptr);
}

} // namespace
