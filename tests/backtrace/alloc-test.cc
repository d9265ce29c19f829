// Tests of the backtrace library's page allocator, growable vectors and
// sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "backtrace/internal.h"

namespace
{

struct Errors
{
  std::vector<std::pair<std::string, int>> list;
  static void
  record (void *data, const char *msg, int errnum)
  {
    static_cast<Errors *> (data)->list.emplace_back (msg, errnum);
  }
};

bt_state
fresh_state ()
{
  bt_state s;
  memset (&s, 0, sizeof s);
  return s;
}

size_t
free_count (const bt_state &s)
{
  size_t n = 0;
  for (bt_free_block *b = s.free_list; b != nullptr; b = b->next)
    ++n;
  return n;
}

bool
is_mapped (void *addr)
{
  size_t page = static_cast<size_t> (getpagesize ());
  unsigned char vec;
  return mincore (addr, page, &vec) == 0;
}

TEST (BacktraceAlloc, OneByteMapsAPageAndKeepsTheRest)
{
  bt_state s = fresh_state ();
  size_t page = static_cast<size_t> (getpagesize ());
  char *p = static_cast<char *> (bt_page_alloc (&s, 1, nullptr, nullptr));
  ASSERT_NE (p, nullptr);
  EXPECT_EQ (reinterpret_cast<uintptr_t> (p) % page, 0u);
  ASSERT_EQ (free_count (s), 1u);
  EXPECT_EQ (reinterpret_cast<char *> (s.free_list), p + 8);
  EXPECT_EQ (s.free_list->size, page - 8);
  // The next small allocation is carved from that rest.
  char *q = static_cast<char *> (bt_page_alloc (&s, 20, nullptr, nullptr));
  EXPECT_EQ (q, p + 8);
  ASSERT_EQ (free_count (s), 1u);
  EXPECT_EQ (reinterpret_cast<char *> (s.free_list), p + 32);
  EXPECT_EQ (s.free_list->size, page - 32);
}

TEST (BacktraceAlloc, SmallBlocksAreForgotten)
{
  bt_state s = fresh_state ();
  alignas (8) static char buf[64];
  bt_page_free (&s, buf, 15, nullptr, nullptr);
  EXPECT_EQ (free_count (s), 0u);
  bt_page_free (&s, buf, 16, nullptr, nullptr);
  EXPECT_EQ (free_count (s), 1u);
  EXPECT_EQ (s.free_list->size, 16u);
}

TEST (BacktraceAlloc, FreeListHoldsSixteenBlocks)
{
  bt_state s = fresh_state ();
  alignas (8) static char blocks[18][112];
  for (int i = 0; i < 16; ++i)
    bt_page_free (&s, blocks[i], 100, nullptr, nullptr);
  ASSERT_EQ (free_count (s), 16u);
  // Not larger than the smallest: leaked.
  bt_page_free (&s, blocks[16], 100, nullptr, nullptr);
  EXPECT_EQ (free_count (s), 16u);
  for (bt_free_block *b = s.free_list; b != nullptr; b = b->next)
    EXPECT_NE (static_cast<void *> (b), static_cast<void *> (blocks[16]));
  // Larger: replaces one of the 100-byte blocks.
  bt_page_free (&s, blocks[17], 101, nullptr, nullptr);
  EXPECT_EQ (free_count (s), 16u);
  EXPECT_EQ (static_cast<void *> (s.free_list),
             static_cast<void *> (blocks[17]));
  EXPECT_EQ (s.free_list->size, 101u);
}

TEST (BacktraceAlloc, FirstFitNotBestFit)
{
  bt_state s = fresh_state ();
  alignas (8) static char big[256], small[64];
  bt_page_free (&s, small, 64, nullptr, nullptr);
  bt_page_free (&s, big, 256, nullptr, nullptr); // now at the head
  void *p = bt_page_alloc (&s, 40, nullptr, nullptr);
  EXPECT_EQ (p, static_cast<void *> (big));
}

TEST (BacktraceAlloc, LargeAlignedBlocksAreUnmapped)
{
  bt_state s = fresh_state ();
  size_t page = static_cast<size_t> (getpagesize ());
  void *p = bt_page_alloc (&s, 65536, nullptr, nullptr);
  ASSERT_NE (p, nullptr);
  ASSERT_TRUE (is_mapped (p));
  bt_page_free (&s, p, 65536, nullptr, nullptr);
  EXPECT_FALSE (is_mapped (p));
  EXPECT_EQ (free_count (s), 0u);
  // The same size at an address that is not page-aligned is kept.
  char *q
    = static_cast<char *> (bt_page_alloc (&s, 65536 + page, nullptr, nullptr));
  ASSERT_NE (q, nullptr);
  bt_page_free (&s, q + 8, 65536, nullptr, nullptr);
  EXPECT_EQ (free_count (s), 1u);
  EXPECT_EQ (reinterpret_cast<char *> (s.free_list), q + 8);
}

TEST (BacktraceAlloc, UnalignedFreedBlocksAreAlignedFirst)
{
  bt_state s = fresh_state ();
  alignas (8) static char buf[64];
  bt_page_free (&s, buf + 3, 40, nullptr, nullptr);
  ASSERT_EQ (free_count (s), 1u);
  EXPECT_EQ (reinterpret_cast<char *> (s.free_list), buf + 8);
  EXPECT_EQ (s.free_list->size, 35u);
}

TEST (BacktraceAlloc, HugeRequestsFailCleanly)
{
  bt_state s = fresh_state ();
  Errors errors;
  for (size_t size : {SIZE_MAX, SIZE_MAX - 1, SIZE_MAX - 4095, SIZE_MAX / 2})
    {
      errors.list.clear ();
      EXPECT_EQ (bt_page_alloc (&s, size, Errors::record, &errors), nullptr)
        << size;
      ASSERT_EQ (errors.list.size (), 1u) << size;
      EXPECT_EQ (errors.list[0].first, "mmap");
      EXPECT_GT (errors.list[0].second, 0);
    }
  // Without a callback the failure is silent.
  EXPECT_EQ (bt_page_alloc (&s, SIZE_MAX, nullptr, nullptr), nullptr);
  bt_growbuf v{};
  errors.list.clear ();
  EXPECT_EQ (bt_growbuf_extend (&s, SIZE_MAX / 8, Errors::record, &errors, &v),
             nullptr);
  EXPECT_EQ (v.bytes, nullptr);
  EXPECT_EQ (v.used, 0u);
  EXPECT_EQ (errors.list.size (), 1u);
}

TEST (BacktraceAlloc, ThreadedStateWithBusyLock)
{
  bt_state s = fresh_state ();
  s.threaded = 1;
  alignas (8) static char buf[64];
  s.alloc_lock = 1; // another thread holds it
  bt_page_free (&s, buf, 64, nullptr, nullptr);
  EXPECT_EQ (free_count (s), 0u); // leaked rather than waited for
  void *p = bt_page_alloc (&s, 16, nullptr, nullptr);
  EXPECT_NE (p, nullptr); // fresh mapping
  s.alloc_lock = 0;
  bt_page_free (&s, buf, 64, nullptr, nullptr);
  EXPECT_EQ (free_count (s), 1u);
  EXPECT_EQ (s.alloc_lock, 0);
}

// Growth sizes of a vector: (used before, request) -> bytes of the new block.
TEST (BacktraceGrowbuf, GrowthSizes)
{
  size_t page = static_cast<size_t> (getpagesize ());
  if (page != 4096)
    GTEST_SKIP () << "growth figures are for 4096-byte pages";
  struct Case
  {
    size_t used, request, expected;
  } cases[]
    = {{0, 24, 384}, {1000, 100, 2200}, {4000, 200, 12288}, {3000, 100, 4096}};
  for (const Case &c : cases)
    {
      bt_state s = fresh_state ();
      bt_growbuf v{};
      if (c.used != 0)
        {
          ASSERT_NE (bt_growbuf_extend (&s, c.used, nullptr, nullptr, &v),
                     nullptr);
          v.spare = 0; // no room left
        }
      ASSERT_NE (bt_growbuf_extend (&s, c.request, nullptr, nullptr, &v),
                 nullptr);
      EXPECT_EQ (v.used + v.spare, c.expected) << c.used << "+" << c.request;
      EXPECT_EQ (v.used, c.used + c.request);
    }
}

TEST (BacktraceGrowbuf, ExtendKeepsContents)
{
  bt_state s = fresh_state ();
  bt_growbuf v{};
  for (int i = 0; i < 5000; ++i)
    {
      int *p = static_cast<int *> (
        bt_growbuf_extend (&s, sizeof (int), nullptr, nullptr, &v));
      ASSERT_NE (p, nullptr);
      *p = i;
    }
  ASSERT_EQ (v.used, 5000 * sizeof (int));
  const int *all = static_cast<const int *> (v.bytes);
  for (int i = 0; i < 5000; ++i)
    ASSERT_EQ (all[i], i);
}

TEST (BacktraceGrowbuf, TakeLeavesTheRest)
{
  bt_state s = fresh_state ();
  bt_growbuf v{};
  ASSERT_NE (bt_growbuf_extend (&s, 48, nullptr, nullptr, &v), nullptr);
  void *old = v.bytes;
  size_t spare = v.spare;
  EXPECT_EQ (bt_growbuf_take (&s, &v, nullptr, nullptr), old);
  EXPECT_EQ (v.bytes, static_cast<char *> (old) + 48);
  EXPECT_EQ (v.used, 0u);
  EXPECT_EQ (v.spare, spare);
  // The next table is gathered in the same memory.
  void *next = bt_growbuf_extend (&s, 16, nullptr, nullptr, &v);
  EXPECT_EQ (next, static_cast<char *> (old) + 48);
}

TEST (BacktraceGrowbuf, TrimGivesBackOnlyAPositiveRest)
{
  bt_state s = fresh_state ();
  bt_growbuf v{};
  ASSERT_NE (bt_growbuf_extend (&s, 13, nullptr, nullptr, &v),
             nullptr); // block of 208
  size_t before = free_count (s);
  EXPECT_EQ (bt_growbuf_trim (&s, &v, nullptr, nullptr), 1);
  EXPECT_EQ (v.spare, 0u);
  EXPECT_EQ (v.used, 13u);
  EXPECT_EQ (free_count (s), before + (before < 16 ? 1 : 0));
  EXPECT_EQ (reinterpret_cast<char *> (s.free_list),
             static_cast<char *> (v.bytes) + 16);
  // A vector whose used part fills its block up to the rounding gives back
  // nothing.
  bt_growbuf w{};
  alignas (8) static char block[20];
  w.bytes = block;
  w.used = 13;
  w.spare = 3;
  bt_state t = fresh_state ();
  EXPECT_EQ (bt_growbuf_trim (&t, &w, nullptr, nullptr), 1);
  EXPECT_EQ (free_count (t), 0u);
  EXPECT_EQ (w.spare, 0u);
  // An empty vector loses its block.
  bt_growbuf e{};
  e.bytes = block;
  e.spare = 16;
  EXPECT_EQ (bt_growbuf_trim (&t, &e, nullptr, nullptr), 1);
  EXPECT_EQ (e.bytes, nullptr);
}

int
compare_ints (const void *a, const void *b)
{
  int x = *static_cast<const int *> (a), y = *static_cast<const int *> (b);
  return x < y ? -1 : x > y ? 1 : 0;
}

long comparisons;
int
counting_compare (const void *a, const void *b)
{
  ++comparisons;
  return compare_ints (a, b);
}

TEST (BacktraceSort, SortsVariousInputs)
{
  std::vector<std::vector<int>> inputs = {
    {}, {1}, {2, 1}, {3, 3, 3}, {5, -1, 4, 4, 0, 9, -7, 2}, {1, 2, 3, 4, 5, 6}};
  std::vector<int> pseudo;
  unsigned x = 12345;
  for (int i = 0; i < 2000; ++i)
    {
      x = x * 1103515245 + 12345;
      pseudo.push_back (static_cast<int> (x >> 16) % 100);
    }
  inputs.push_back (pseudo);
  for (auto v : inputs)
    {
      std::vector<int> expected = v;
      std::sort (expected.begin (), expected.end ());
      bt_sort (v.data (), v.size (), sizeof (int), compare_ints);
      EXPECT_EQ (v, expected);
    }
}

TEST (BacktraceSort, SortedInputCostsNLogN)
{
  std::vector<int> v (1000);
  for (int i = 0; i < 1000; ++i)
    v[i] = i;
  comparisons = 0;
  bt_sort (v.data (), v.size (), sizeof (int), counting_compare);
  EXPECT_LT (comparisons, 20000); // n log n is about 10000; n squared 500000
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ (v[i], i);
}

// No order of keys costs more than a small multiple of n log2 n
// comparisons: shapes that defeat a quicksort's pivot choice (keys rising
// then falling in equal pairs, whose middle element is the largest; organ
// pipes; a period that the pivot samples fall on) and random keys, with
// the bound each must keep; and tables with many equal keys (40,000
// symbols at one address, a few distinct addresses).  The count is
// checked, never the time.
TEST (BacktraceSort, EveryShapeCostsNLogN)
{
  const int n = 40000;
  const double n_log_n = n * std::log2 (double (n)); // about 611,000
  struct Case
  {
    const char *what;
    std::function<int (int)> key;
    double factor;
  } cases[] = {
    {"rising then falling in pairs",
     [] (int i) { return i < n / 2 ? i : n - i; }, 1.5},
    {"organ pipe", [] (int i) { return i < n / 2 ? i : n - 1 - i; }, 1.5},
    {"falling then rising", [] (int i) { return i < n / 2 ? n / 2 - i : i; },
     1.5},
    {"sorted", [] (int i) { return i; }, 1.5},
    {"reversed", [] (int i) { return -i; }, 1.5},
    {"all equal", [] (int) { return 7; }, 1.5},
    {"two keys alternating", [] (int i) { return i % 2; }, 2},
    {"ten keys", [] (int i) { return (i * 7919) % 10; }, 2},
    {"runs of equal keys", [] (int i) { return i / 1000; }, 2},
    {"random",
     [] (int i) {
       uint32_t x = uint32_t (i) * 2654435761u;
       x ^= x >> 13;
       x *= 0x5bd1e995u;
       return int ((x ^ (x >> 15)) >> 1);
     },
     1.5},
    {"period of 100 (every pivot sample equal)", [] (int i) { return i % 100; },
     4},
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      std::vector<int> v (n);
      for (int i = 0; i < n; ++i)
        v[i] = c.key (i);
      std::vector<int> expected = v;
      std::sort (expected.begin (), expected.end ());
      comparisons = 0;
      bt_sort (v.data (), v.size (), sizeof (int), counting_compare);
      EXPECT_EQ (v, expected);
      EXPECT_LT (comparisons, c.factor * n_log_n);
    }
}

// McIlroy's adversary for quicksort: the comparison decides the keys as it
// goes, always giving a not yet decided element ("gas") a key once a
// pivot candidate is compared with another, so that every pivot the sort
// picks ends up among the smallest of its part.  A quicksort without a
// fallback takes n squared comparisons against it; this one stays within
// 4 n log2 n (2 log2 n partitioning rounds, then heap sort).
std::vector<int> adversary_keys;
int adversary_gas, adversary_solid, adversary_candidate;

int
adversary_compare (const void *pa, const void *pb)
{
  ++comparisons;
  int x = *static_cast<const int *> (pa);
  int y = *static_cast<const int *> (pb);
  if (adversary_keys[x] == adversary_gas && adversary_keys[y] == adversary_gas)
    adversary_keys[x == adversary_candidate ? x : y] = adversary_solid++;
  if (adversary_keys[x] == adversary_gas)
    adversary_candidate = x;
  else if (adversary_keys[y] == adversary_gas)
    adversary_candidate = y;
  return adversary_keys[x] < adversary_keys[y]   ? -1
         : adversary_keys[x] > adversary_keys[y] ? 1
                                                 : 0;
}

TEST (BacktraceSort, AdversaryCostsNLogN)
{
  for (int n : {1000, 40000})
    {
      SCOPED_TRACE (n);
      adversary_gas = n;
      adversary_keys.assign (size_t (n), adversary_gas);
      adversary_solid = 0;
      adversary_candidate = 0;
      std::vector<int> items (static_cast<size_t> (n));
      for (int i = 0; i < n; ++i)
        items[i] = i;
      comparisons = 0;
      bt_sort (items.data (), items.size (), sizeof (int), adversary_compare);
      EXPECT_LT (comparisons, 4 * n * std::log2 (double (n)));
      for (int i = 1; i < n; ++i)
        ASSERT_LE (adversary_keys[items[i - 1]], adversary_keys[items[i]]);
    }
}

} // namespace
