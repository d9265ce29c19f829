// Hash-table insert and lookup, vector push, and merge sort throughput.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tovra/hash-map.h"
#include "tovra/hash-set.h"
#include "tovra/sort.h"
#include "tovra/vec.h"
#include "utility/generic-hash-table.h"
#include "utility/obstack.h"

namespace
{

// random_keys yields only values in 0..0x3fffffff, so no key ever equals the -1 or -2 given to the
// traits.
typedef hash_map<int, int, int_hash_traits<int, -1, -2>> int_map;

std::vector<int>
random_keys (size_t n)
{
  // The fixed seed gives every run the same keys. Duplicates are possible, so a map built from n
  // keys may hold fewer than n entries.
  std::mt19937 rng (42);
  std::vector<int> keys (n);
  for (int &k : keys)
    k = (int) (rng () & 0x3fffffff);
  return keys;
}

void
BM_HashMapInsert (benchmark::State &state)
{
  std::vector<int> keys = random_keys (state.range (0));
  for (auto _ : state)
    {
      // A fresh map each iteration means the timing includes all growth from empty.
      int_map m;
      for (int k : keys)
        m.put (k, k);
      benchmark::DoNotOptimize (m.elements ());
    }
  state.SetItemsProcessed (state.iterations () * keys.size ());
}
BENCHMARK (BM_HashMapInsert)->Arg (1000)->Arg (100000);

void
BM_HashMapLookup (benchmark::State &state)
{
  std::vector<int> keys = random_keys (state.range (0));
  int_map m;
  for (int k : keys)
    m.put (k, k);
  for (auto _ : state)
    {
      long sum = 0;
      // Every key was put beforehand, so get always finds an entry to dereference.
      for (int k : keys)
        sum += *m.get (k);
      benchmark::DoNotOptimize (sum);
    }
  state.SetItemsProcessed (state.iterations () * keys.size ());
}
BENCHMARK (BM_HashMapLookup)->Arg (1000)->Arg (100000);

void
BM_HashSetPointerAdd (benchmark::State &state)
{
  // Only the distinct addresses of the elements are used as set members; their values are never
  // read.
  std::vector<int> objects (state.range (0));
  for (auto _ : state)
    {
      hash_set<int *> s;
      for (int &o : objects)
        s.add (&o);
      benchmark::DoNotOptimize (s.elements ());
    }
  state.SetItemsProcessed (state.iterations () * objects.size ());
}
BENCHMARK (BM_HashSetPointerAdd)->Arg (100000);

hashval_t
entry_hash (const void *e)
{
  // Hashes by the pointer value itself, truncated to hashval_t. entry_equal likewise compares
  // identity, which suits the integer keys cast to pointers below.
  return (hashval_t) (uintptr_t) e;
}

int
entry_equal (const void *a, const void *b)
{
  return a == b;
}

void
BM_GenericHashTableInsertLookup (benchmark::State &state)
{
  std::vector<int> keys = random_keys (state.range (0));
  for (auto _ : state)
    {
      generic_hash_table *t
        = generic_hash_table::create (13, entry_hash, entry_equal, nullptr);
      for (int k : keys)
        *generic_hash_table::slot_for (t, (void *) (uintptr_t) (k + 2), 1)
          = (void *) (uintptr_t) (k + 2);
      long found = 0;
      for (int k : keys)
        found += generic_hash_table::lookup (t, (void *) (uintptr_t) (k + 2))
                 != nullptr;
      benchmark::DoNotOptimize (found);
      generic_hash_table::destroy (t);
    }
  // Each key is inserted once and looked up once, giving two operations per key.
  state.SetItemsProcessed (state.iterations () * keys.size () * 2);
}
BENCHMARK (BM_GenericHashTableInsertLookup)->Arg (100000);

void
BM_VecSafePush (benchmark::State &state)
{
  unsigned n = (unsigned) state.range (0);
  for (auto _ : state)
    {
      vec<int> v;
      for (unsigned i = 0; i < n; i++)
        v.safe_push ((int) i);
      benchmark::DoNotOptimize (v.address ());
      // Releasing frees the storage each iteration, so every pass grows the vector from empty.
      v.release ();
    }
  state.SetItemsProcessed (state.iterations () * n);
}
BENCHMARK (BM_VecSafePush)->Arg (16)->Arg (1000)->Arg (1000000);

void
BM_InlineVecSafePush (benchmark::State &state)
{
  for (auto _ : state)
    {
      inline_vec<int, 16> v;
      for (int i = 0; i < 16; i++)
        v.safe_push (i);
      benchmark::DoNotOptimize (v.address ());
    }
  state.SetItemsProcessed (state.iterations () * 16);
}
BENCHMARK (BM_InlineVecSafePush);

int
compare_ints (const void *a, const void *b)
{
  int x = *static_cast<const int *> (a), y = *static_cast<const int *> (b);
  // Yields -1, 0 or 1 without computing x - y. That subtraction would overflow for inputs such as
  // x = INT_MIN and y = 1.
  return (x > y) - (x < y);
}

void
BM_SortArray (benchmark::State &state)
{
  std::vector<int> keys = random_keys (state.range (0));
  for (auto _ : state)
    {
      // Copying restores the unsorted order before each sort. The copy's cost is included in the
      // time.
      std::vector<int> v = keys;
      sort_array (v.data (), v.size (), sizeof (int), compare_ints);
      benchmark::DoNotOptimize (v.data ());
    }
  state.SetItemsProcessed (state.iterations () * keys.size ());
}
BENCHMARK (BM_SortArray)->Arg (100)->Arg (100000);

void
BM_ObstackAppend (benchmark::State &state)
{
  for (auto _ : state)
    {
      obstack ob;
      obstack_setup (&ob, 0, 0, malloc, free);
      for (int i = 0; i < 100000; i++)
        {
          obstack_append (&ob, "some text", 9);
          obstack_append_byte (&ob, 0);
          obstack_finish_object (&ob);
        }
      obstack_release_to (&ob, nullptr);
    }
  // Each object is 9 text bytes plus a terminating zero byte, so one iteration appends 100000 × 10
  // = 1,000,000 bytes.
  state.SetBytesProcessed (state.iterations () * 100000 * 10);
}
BENCHMARK (BM_ObstackAppend);

} // namespace

BENCHMARK_MAIN ();
