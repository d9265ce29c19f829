// The untyped hash table and the hash functions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "utility/generic-hash-table.h"

namespace
{

// Reference values computed independently (a separate implementation of
// the same hashes in Python).
TEST (HashFunctions, KnownValues)
{
  struct
  {
    // Each row gives string_hash of the text and buffer_hash of its bytes with seed 0 and with
    // seed 0x12345678.
    const char *text;
    hashval_t string, buffer0, buffer_seeded;
  } cases[] = {
    {"", 0u, 3175731469u, 1039548841u},
    {"a", 4294967280u, 703514648u, 3745917502u},
    {"abc", 4294894453u, 622741395u, 1179180234u},
    {"hello world", 333146327u, 447289830u, 3584985521u},
    {"The quick brown fox jumps over the lazy dog", 2220323578u, 4229257438u,
     2235542434u},
  };
  for (auto &c : cases)
    {
      EXPECT_EQ (string_hash (c.text), c.string) << c.text;
      EXPECT_EQ (buffer_hash (c.text, strlen (c.text), 0), c.buffer0) << c.text;
      EXPECT_EQ (buffer_hash (c.text, strlen (c.text), 0x12345678),
                 c.buffer_seeded)
        << c.text;
    }
  // Chaining hashes several fields in a row.
  EXPECT_EQ (buffer_hash ("func", 4, buffer_hash ("file.c", 6, 0)),
             1441283618u);

  struct
  {
    uint64_t pointer;
    hashval_t hash;
  } pointers[] = {
    {0x0ull, 121126613u},
    {0x1ull, 4060899988u},
    {0x1000ull, 897038790u},
    {0x7fffdeadbeefull, 2981606352u},
    {0xffffffffffffffffull, 108958457u},
  };
  for (auto &p : pointers)
    EXPECT_EQ (pointer_hash ((const void *) (uintptr_t) p.pointer), p.hash)
      << p.pointer;
  // pointer_hash_function must be the same function as pointer_hash, not a copy of it.
  EXPECT_EQ (pointer_hash_function, &pointer_hash);
  EXPECT_TRUE (string_equal ("ab", "ab"));
  EXPECT_FALSE (string_equal ("ab", "abc"));
}

// Entries are small integers stored as pointer values (2 and up).
hashval_t
int_entry_hash (const void *e)
{
  // The entry itself is its hash, so with a slot count N key k first probes slot k reduced by N.
  return (hashval_t) (uintptr_t) e;
}

int
int_entry_equal (const void *e, const void *key)
{
  // Comparing pointers is enough, since each entry and its key are the same integer.
  return e == key;
}

void *
as_entry (uintptr_t k)
{
  return (void *) k;
}

void
insert (generic_hash_table *t, uintptr_t k)
{
  // With insert set, slot_for returns the slot that holds the key or the free slot for it, and the
  // caller must store the entry there; a null return means the table could not grow.
  void **slot = generic_hash_table::slot_for (t, as_entry (k), 1);
  ASSERT_NE (slot, nullptr);
  *slot = as_entry (k);
}

// Lets table_ptr destroy the table, which also calls the delete function on any entries still in
// it.
struct table_deleter
{
  void
  operator() (generic_hash_table *t) const
  {
    generic_hash_table::destroy (t);
  }
};
typedef std::unique_ptr<generic_hash_table, table_deleter> table_ptr;

// N is a size hint: the slot count becomes a prime at or above it, for example 100 gives 127, 13
// gives 13 and 5 gives 7.
table_ptr
make_table (size_t n, generic_delete_fn del = nullptr)
{
  return table_ptr (
    generic_hash_table::create (n, int_entry_hash, int_entry_equal, del));
}

TEST (GenericHashTable, SizesAndExpansion)
{
  table_ptr t = make_table (100);
  EXPECT_EQ (generic_hash_table::slot_count (t.get ()), 127u);
  for (uintptr_t k = 2; k < 98; k++)
    insert (t.get (), k);
  EXPECT_EQ (generic_hash_table::slot_count (t.get ()), 127u);
  // The 97th key grows the table: 96 × 4 = 384 is at least 127 × 3 = 381, while at 95 entries 380
  // is still below.
  insert (t.get (), 98);
  EXPECT_EQ (generic_hash_table::slot_count (t.get ()), 251u);
  EXPECT_EQ (generic_hash_table::live_count (t.get ()), 97u);
  for (uintptr_t k = 2; k < 99; k++)
    EXPECT_EQ (generic_hash_table::lookup (t.get (), as_entry (k)),
               as_entry (k));
  // A key that was never inserted looks up as null.
  EXPECT_EQ (generic_hash_table::lookup (t.get (), as_entry (500)), nullptr);
}

// Global count of delete callbacks; each test that uses it sets it back to 0 first.
int deletions;
void
count_delete (void *)
{
  deletions++;
}

TEST (GenericHashTable, RemovalAndSlotReuse)
{
  deletions = 0;
  table_ptr t = make_table (13, count_delete);
  insert (t.get (), 7);
  insert (t.get (), 8);
  // Removing an absent key calls no delete function and leaves both counters as they were.
  generic_hash_table::remove (t.get (), as_entry (99)); // absent
  EXPECT_EQ (t->n_elements, 2u);
  EXPECT_EQ (t->n_deleted, 0u);
  EXPECT_EQ (deletions, 0);

  generic_hash_table::remove (t.get (), as_entry (7));
  EXPECT_EQ (deletions, 1);
  EXPECT_EQ (t->n_deleted, 1u);
  EXPECT_EQ (generic_hash_table::lookup (t.get (), as_entry (7)), nullptr);
  // Inserting 7 again reuses its deleted slot, so n_deleted drops back to 0.
  insert (t.get (), 7); // back into the deleted slot
  EXPECT_EQ (t->n_elements, 2u);
  EXPECT_EQ (t->n_deleted, 0u);

  // A lookup flag of 0 finds the slot holding 8 without inserting anything.
  void **slot = generic_hash_table::slot_for (t.get (), as_entry (8), 0);
  ASSERT_NE (slot, nullptr);
  generic_hash_table::remove_at_slot (t.get (), slot);
  EXPECT_EQ (deletions, 2);
  EXPECT_EQ (generic_hash_table::live_count (t.get ()), 1u);
  t.reset ();
  EXPECT_EQ (deletions, 3); // destroy deletes the remaining entry
}

TEST (GenericHashTableDeathTest, RemoveAtBadSlotAborts)
{
  table_ptr t = make_table (13);
  insert (t.get (), 5);
  // With one entry among 13 slots, a null slot is found before the end of the array.
  void **empty_slot = t->entries;
  while (*empty_slot)
    empty_slot++;
  // remove_at_slot aborts both for an empty slot and for a pointer outside the slot array.
  EXPECT_DEATH (generic_hash_table::remove_at_slot (t.get (), empty_slot), "");
  void *outside = nullptr;
  EXPECT_DEATH (generic_hash_table::remove_at_slot (t.get (), &outside), "");
}

int
collect (void **slot, void *arg)
{
  // Returning 1 continues the traversal.
  static_cast<std::vector<uintptr_t> *> (arg)->push_back ((uintptr_t) *slot);
  return 1;
}

int
stop_after_one (void **, void *arg)
{
  ++*static_cast<int *> (arg);
  // Returning 0 ends the traversal after the first entry, so calls stays 1.
  return 0;
}

TEST (GenericHashTable, TraversalShrinksSparseTable)
{
  table_ptr t = make_table (1000);
  ASSERT_EQ (generic_hash_table::slot_count (t.get ()), 1021u);
  for (uintptr_t k : {11, 22, 33})
    insert (t.get (), k);
  std::vector<uintptr_t> seen;
  generic_hash_table::for_each_entry (t.get (), collect, &seen);
  // Three entries in 1021 slots are rebuilt into 7 slots before the visit.
  EXPECT_EQ (generic_hash_table::slot_count (t.get ()), 7u);
  std::sort (seen.begin (), seen.end ());
  EXPECT_EQ (seen, (std::vector<uintptr_t>{11, 22, 33}));
  int calls = 0;
  generic_hash_table::for_each_entry_noresize (t.get (), stop_after_one,
                                               &calls);
  EXPECT_EQ (calls, 1);
}

TEST (GenericHashTable, EmptyShrinksHugeTables)
{
  deletions = 0;
  table_ptr big = make_table (200000, count_delete);
  ASSERT_EQ (generic_hash_table::slot_count (big.get ()), 262139u);
  insert (big.get (), 5);
  // Emptying the huge table calls the delete function for its one entry and swaps in a 251-slot
  // array.
  generic_hash_table::empty (big.get ());
  EXPECT_EQ (deletions, 1);
  EXPECT_EQ (generic_hash_table::slot_count (big.get ()), 251u);
  EXPECT_EQ (generic_hash_table::live_count (big.get ()), 0u);
  insert (big.get (), 6);
  EXPECT_EQ (generic_hash_table::lookup (big.get (), as_entry (6)),
             as_entry (6));

  table_ptr small = make_table (100);
  insert (small.get (), 5);
  generic_hash_table::remove (small.get (), as_entry (5));
  insert (small.get (), 6);
  // A small table keeps its 127 slots; emptying it clears both live and deleted slots.
  generic_hash_table::empty (small.get ());
  EXPECT_EQ (generic_hash_table::slot_count (small.get ()), 127u);
  EXPECT_EQ (small->n_elements, 0u);
  EXPECT_EQ (small->n_deleted, 0u);
  EXPECT_EQ (generic_hash_table::lookup (small.get (), as_entry (6)), nullptr);
}

// An allocator that fails once a budget of calls is spent.
int allocations_left;
// Hands out calloc blocks until allocations_left is spent, then returns null, so a test can choose
// which allocation fails.
void *
budget_calloc (size_t count, size_t size)
{
  if (allocations_left <= 0)
    return nullptr;
  allocations_left--;
  return calloc (count, size);
}

TEST (GenericHashTable, AllocationFailures)
{
  // The slot array fails: no table, and the record is given back.
  allocations_left = 1;
  EXPECT_EQ (
    generic_hash_table::create_with_allocator (
      10, int_entry_hash, int_entry_equal, nullptr, budget_calloc, free),
    nullptr);

  // A budget of 2 covers the table record and its first slot array; growing at the 11th key (10 ×
  // 4 = 40 is at least 13 × 3 = 39) then needs a third block and fails.
  allocations_left = 2;
  table_ptr t (generic_hash_table::create_with_allocator (
    10, int_entry_hash, int_entry_equal, nullptr, budget_calloc, free));
  ASSERT_NE (t, nullptr);
  for (uintptr_t k = 2; k < 12; k++)
    insert (t.get (), k);
  // Growing needs a new array, which fails: the insertion gives null and
  // the table is unchanged.
  EXPECT_EQ (generic_hash_table::slot_for (t.get (), as_entry (50), 1),
             nullptr);
  EXPECT_EQ (generic_hash_table::slot_count (t.get ()), 13u);
  EXPECT_EQ (generic_hash_table::live_count (t.get ()), 10u);
  for (uintptr_t k = 2; k < 12; k++)
    EXPECT_EQ (generic_hash_table::lookup (t.get (), as_entry (k)),
               as_entry (k));
}

TEST (GenericHashTable, EmptyKeepsItsArrayWhenNoSmallerOneCanBeHad)
{
  // Here the budget runs out before empty can get a smaller array, so the large array is kept and
  // cleared in place.
  allocations_left = 2;
  table_ptr t (generic_hash_table::create_with_allocator (
    200000, int_entry_hash, int_entry_equal, nullptr, budget_calloc, free));
  ASSERT_NE (t, nullptr);
  insert (t.get (), 9);
  generic_hash_table::empty (t.get ());
  ASSERT_NE (t->entries, nullptr);
  EXPECT_EQ (generic_hash_table::slot_count (t.get ()), 262139u);
  EXPECT_EQ (generic_hash_table::live_count (t.get ()), 0u);
  EXPECT_EQ (generic_hash_table::lookup (t.get (), as_entry (9)), nullptr);
  insert (t.get (), 10);
  EXPECT_EQ (generic_hash_table::lookup (t.get (), as_entry (10)),
             as_entry (10));
}

// The argument-taking allocator sees its argument on every call.
struct arena
{
  int allocations = 0;
  int frees = 0;
};
void *
arena_alloc (void *arg, size_t count, size_t size)
{
  static_cast<arena *> (arg)->allocations++;
  return calloc (count, size);
}
void
arena_free (void *arg, void *block)
{
  static_cast<arena *> (arg)->frees++;
  free (block);
}

TEST (GenericHashTable, ArgumentAllocator)
{
  arena a;
  generic_hash_table *t = generic_hash_table::create_with_arg_allocator (
    5, int_entry_hash, int_entry_equal, nullptr, &a, arena_alloc, arena_free);
  ASSERT_NE (t, nullptr);
  EXPECT_EQ (generic_hash_table::slot_count (t), 7u);
  for (uintptr_t k = 2; k < 40; k++)
    insert (t, k);
  // 38 keys grow the 7-slot table more than once, so allocations go past the record and the first
  // array.
  EXPECT_GT (a.allocations, 2);
  generic_hash_table::destroy (t);
  // Destroying the table frees every block it allocated.
  EXPECT_EQ (a.allocations, a.frees);
}

TEST (GenericHashTable, CollisionRatio)
{
  table_ptr t = make_table (13);
  // With no searches yet the ratio is 0.
  EXPECT_EQ (generic_hash_table::collision_ratio (t.get ()), 0.0);
  // 13 and 26 collide at the first probe in 13 slots.
  insert (t.get (), 13);
  insert (t.get (), 26);
  EXPECT_EQ (t->searches, 2u);
  EXPECT_EQ (t->collisions, 1u);
  // The ratio is collisions over searches: 1 / 2 = 0.5.
  EXPECT_EQ (generic_hash_table::collision_ratio (t.get ()), 0.5);
}

} // namespace
