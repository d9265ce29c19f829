// The string pool: its hash, lookup and insertion, growth, purging and
// slot reuse, walking the entries, and the statistics text.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "reader.h"

namespace
{

// Shared by every test_pool: the destructor frees each pointer here, so entries and texts from all
// pools alive at that moment are released together.
std::vector<void *> allocated;

// Zeroed with calloc and sized for an ident_node rather than the bare entry; each block is
// recorded for the destructor to free.
string_pool_entry *
heap_entry (string_pool *)
{
  void *entry = calloc (1, sizeof (ident_node));
  allocated.push_back (entry);
  return (string_pool_entry *) entry;
}

// Unlike entries, texts come from malloc and are not zeroed.
void *
heap_text (size_t size)
{
  void *text = malloc (size);
  allocated.push_back (text);
  return text;
}

// A pool whose entries and texts the test frees.
struct test_pool
{
  // Entries always come from heap_entry, while texts do only with own_texts; otherwise the pool
  // keeps them itself, which the statistics print as obstack bytes instead of HYRB bytes.
  explicit test_pool (unsigned order, bool own_texts = false)
  {
    pool = string_pool_create (order);
    pool->alloc_entry = heap_entry;
    if (own_texts)
      pool->alloc_text = heap_text;
  }
  // The pool is destroyed before its entries and texts are freed.
  ~test_pool ()
  {
    string_pool_destroy (pool);
    for (void *p : allocated)
      free (p);
    allocated.clear ();
  }
  // Passing 1 makes the lookup add the text when it is absent; find passes 0 and gets nullptr
  // instead.
  string_pool_entry *
  insert (const std::string &text)
  {
    return string_pool_lookup (pool, text.data (), text.size (), 1);
  }
  string_pool_entry *
  find (const std::string &text)
  {
    return string_pool_lookup (pool, text.data (), text.size (), 0);
  }
  // Compares the found entry pointer against every slot and returns that slot's index.
  int
  slot_of (const std::string &text)
  {
    string_pool_entry *entry = find (text);
    for (uint32_t i = 0; i < pool->slots; i++)
      if (pool->entries[i] == entry)
        return (int) i;
    return -1;
  }
  string_pool *pool;
};

TEST (StringPool, Hash)
{
  // Expected values are fixed, and the empty text hashes to 0.
  EXPECT_EQ (0xFFFFFFF1u, string_pool_hash ("a", 1));
  EXPECT_EQ (0x6057A2FFu, string_pool_hash ("defined", 7));
  EXPECT_EQ (0u, string_pool_hash ("", 0));
  test_pool t (4);
  EXPECT_EQ (0x6057A2FFu, t.insert ("defined")->hash);
}

TEST (StringPool, LookupAndInsert)
{
  test_pool t (4);
  string_pool_entry *a = t.insert ("alpha");
  EXPECT_STREQ ("alpha", a->text);
  EXPECT_EQ (5u, a->length);
  EXPECT_EQ (a, t.insert ("alpha"));
  EXPECT_EQ (a, t.find ("alpha"));
  EXPECT_EQ (1u, t.pool->count);

  // A text that is a prefix, or has an embedded NUL, is another entry.
  string_pool_entry *al = t.insert ("al");
  // The same five bytes give back the same entry and leave the count at one, but prefixes and
  // embedded NULs give new entries.
  EXPECT_NE (a, al);
  std::string with_nul ("al\0x", 4);
  EXPECT_NE (al, t.insert (with_nul));
  EXPECT_EQ (4u, t.find (with_nul)->length);

  // A failed find adds one search and no entry.
  uint32_t searches = t.pool->searches;
  uint32_t count = t.pool->count;
  EXPECT_EQ (nullptr, t.find ("beta"));
  EXPECT_EQ (searches + 1, t.pool->searches);
  EXPECT_EQ (count, t.pool->count);
}

// Order 3 gives 8 slots; growth doubles the table once the count reaches three quarters of it. The
// sixth entry (6 of 8) makes 16 slots, and then 12, 24, 48, 96 and 192 entries double it again, so
// 200 entries sit in 512 slots.
TEST (StringPool, GrowsAtThreeQuarters)
{
  test_pool t (3);
  for (int i = 0; i < 5; i++)
    t.insert ("n" + std::to_string (i));
  EXPECT_EQ (8u, t.pool->slots);
  t.insert ("n5");
  EXPECT_EQ (16u, t.pool->slots);
  for (int i = 0; i < 6; i++)
    EXPECT_NE (nullptr, t.find ("n" + std::to_string (i))) << i;
  for (int i = 6; i < 200; i++)
    t.insert ("n" + std::to_string (i));
  EXPECT_EQ (512u, t.pool->slots);
  for (int i = 0; i < 200; i++)
    EXPECT_STREQ (("n" + std::to_string (i)).c_str (),
                  t.find ("n" + std::to_string (i))->text);
}

// Returns nonzero exactly for the entry whose text equals ARG, so the purge removes that one
// entry.
int
purge_named (cpp_instance *, string_pool_entry *entry, void *arg)
{
  return strcmp (entry->text, (const char *) arg) == 0;
}

TEST (StringPool, PurgeAndSlotReuse)
{
  test_pool t (3);
  t.insert ("first");
  int slot = t.slot_of ("first");
  // Slots are a power of two, so hash & mask is the slot where a probe starts.
  uint32_t mask = t.pool->slots - 1;
  // Another key whose probe starts at the same slot.
  std::string other;
  // Tries k0, k1, ... until one hashes to the purged slot; the loop ends only when such a key is
  // found.
  for (int i = 0; other.empty (); i++)
    {
      std::string candidate = "k" + std::to_string (i);
      if ((string_pool_hash (candidate.data (), candidate.size ()) & mask)
          == (uint32_t) slot)
        other = candidate;
    }

  string_pool_purge (t.pool, purge_named, (void *) "first");
  EXPECT_EQ (STRING_POOL_DELETED, t.pool->entries[slot]);
  EXPECT_EQ (nullptr, t.find ("first"));
  EXPECT_EQ (1u, t.pool->count); // purging does not lower the count

  // The new key takes over the slot holding the deleted marker.
  t.insert (other);
  EXPECT_EQ (slot, t.slot_of (other));

  // Purge again and grow: the deleted marker is gone from the new table.
  string_pool_purge (t.pool, purge_named, (void *) other.c_str ());
  // Keys are named from the count so that each one is new; inserting stops when the table leaves 8
  // slots.
  while (t.pool->slots == 8)
    t.insert ("g" + std::to_string (t.pool->count));
  for (uint32_t i = 0; i < t.pool->slots; i++)
    EXPECT_NE (STRING_POOL_DELETED, t.pool->entries[i]);
  EXPECT_EQ (nullptr, t.find (other));
}

// The first call counts to 1 and returns 1; the second counts to 2 and returns 0, which stops the
// walk.
int
count_until_second (cpp_instance *, string_pool_entry *, void *arg)
{
  return ++*(int *) arg < 2;
}

int
count_all (cpp_instance *, string_pool_entry *, void *arg)
{
  ++*(int *) arg;
  return 1;
}

TEST (StringPool, ForEachStopsAtTheFirstZero)
{
  test_pool t (4);
  for (const char *name : {"a", "b", "c", "d"})
    t.insert (name);
  int calls = 0;
  string_pool_for_each (t.pool, count_until_second, &calls);
  EXPECT_EQ (2, calls);
  calls = 0;
  string_pool_purge (t.pool, purge_named, (void *) "c");
  // The purged entry is skipped, so only the three live ones are counted.
  string_pool_for_each (t.pool, count_all, &calls);
  EXPECT_EQ (3, calls);
}

TEST (StringPool, LoadReplacesTheSlots)
{
  test_pool t (4);
  string_pool_entry *kept = t.insert ("kept");
  string_pool_entry **saved = (string_pool_entry **) calloc (4, sizeof *saved);
  // Four slots give mask 3, so kept goes where a probe for its hash begins and find reaches it
  // after the load.
  saved[kept->hash & 3] = kept;
  string_pool_load (t.pool, saved, 4, 1, true);
  EXPECT_EQ (kept, t.find ("kept"));
  EXPECT_EQ (4u, t.pool->slots);
}

TEST (StringPool, ApproxSqrt)
{
  EXPECT_EQ (0.0, approx_sqrt (0));
  EXPECT_NEAR (0.5, approx_sqrt (0.25),
               1e-4); // below 1 the first step is negative
  EXPECT_NEAR (1.41421, approx_sqrt (2), 1e-4);
  EXPECT_NEAR (1000.0, approx_sqrt (1e6), 1e-4);
  EXPECT_NEAR (0.01, approx_sqrt (1e-4), 1e-4);
}

// Pads NAME to 32 columns, left aligned, as each statistics line is laid out.
std::string
label (const char *name)
{
  char buf[40];
  snprintf (buf, sizeof buf, "%-32s", name);
  return buf;
}

std::string
statistics_of (string_pool *pool)
{
  testing::internal::CaptureStderr ();
  string_pool_dump_statistics (pool);
  return testing::internal::GetCapturedStderr ();
}

// 20 texts of 1000 bytes are 20000 bytes, printed as 19k; 4096 slots of 8 bytes are 32768, printed
// as 32k. Twenty inserts over twenty searches give 1.0000.
TEST (StringPoolStatistics, TextAllocatorAndKiloUnits)
{
  test_pool t (12, true);
  for (int i = 0; i < 20; i++)
    t.insert (std::string (1000, (char) ('a' + i)));
  char ratios[64];
  snprintf (ratios, sizeof ratios, "%.4f", t.pool->collisions / 20.0);
  std::string expected
    = "\nString pool\n" + label ("entries:") + "20\n" + label ("identifiers:")
      + "20 (100.00%)\n" + label ("slots:") + "4096\n" + label ("deleted:")
      + "0\n" + label ("HYRB bytes:") + "19k\n" + label ("table size:")
      + "32k\n" + label ("coll/search:") + ratios + "\n" + label ("ins/search:")
      + "1.0000\n" + label ("avg. entry:") + "1000.00 bytes (+/- 0.00)\n"
      + label ("longest entry:") + "1000\n";
  EXPECT_EQ (expected, statistics_of (t.pool));
}

TEST (StringPoolStatistics, ObstackTextsAndPurgedEntries)
{
  test_pool t (3);
  t.insert ("a");
  t.insert ("bb");
  t.insert ("ccc");
  t.find ("zz");
  string_pool_purge (t.pool, purge_named, (void *) "bb");
  // The two live texts, a and ccc, take 4 bytes; everything else the obstack used counts as
  // overhead.
  size_t overhead = obstack_bytes_used (&t.pool->texts) - 4;
  ASSERT_LT (overhead, 10240u);
  char ratios[64];
  // Three inserts and one failed find are four searches, so three quarters of them inserted.
  snprintf (ratios, sizeof ratios, "%.4f", t.pool->collisions / 4.0);
  // Mean 4/3; variance 10/3 - 16/9 = 14/9.
  std::string expected
    = "\nString pool\n" + label ("entries:") + "3\n" + label ("identifiers:")
      + "2 (66.67%)\n" + label ("slots:") + "8\n" + label ("deleted:") + "1\n"
      + label ("obstack bytes:") + "4  (" + std::to_string (overhead)
      + "  overhead)\n" + label ("table size:") + "64 \n"
      + label ("coll/search:") + ratios + "\n" + label ("ins/search:")
      + "0.7500\n" + label ("avg. entry:") + "1.33 bytes (+/- 1.25)\n"
      + label ("longest entry:") + "3\n";
  EXPECT_EQ (expected, statistics_of (t.pool));
}

TEST (StringPoolStatistics, EmptyPoolPrintsZeros)
{
  // Order 21 gives 2097152 slots, 16777216 bytes of table, printed as 16M.
  test_pool t (21, true);
  std::string expected
    = "\nString pool\n" + label ("entries:") + "0\n" + label ("identifiers:")
      + "0 (0.00%)\n" + label ("slots:") + "2097152\n" + label ("deleted:")
      + "0\n" + label ("HYRB bytes:") + "0 \n" + label ("table size:") + "16M\n"
      + label ("coll/search:") + "0.0000\n" + label ("ins/search:") + "0.0000\n"
      + label ("avg. entry:") + "0.00 bytes (+/- 0.00)\n"
      + label ("longest entry:") + "0\n";
  EXPECT_EQ (expected, statistics_of (t.pool));
}

TEST (Identifiers, LookupWithoutInsertion)
{
  test_reader r;
  uint32_t count = r.pfile->identifiers->count;
  // Asking whether a name is a macro adds nothing to the identifier pool.
  EXPECT_FALSE (cpp_name_is_macro (r.pfile, "never_seen", 10));
  EXPECT_EQ (count, r.pfile->identifiers->count);
  EXPECT_EQ (nullptr,
             string_pool_lookup (r.pfile->identifiers, "never_seen", 10, 0));

  ident_node *node = cpp_lookup_identifier (r.pfile, "seen", 4);
  EXPECT_EQ (count + 1, r.pfile->identifiers->count);
  EXPECT_FALSE (cpp_name_is_macro (r.pfile, "seen", 4));
  // Only IDENT_USER_MACRO counts as a macro here; a macro argument node does not.
  node->node_type = IDENT_USER_MACRO;
  EXPECT_TRUE (cpp_name_is_macro (r.pfile, "seen", 4));
  node->node_type = IDENT_MACRO_ARG;
  EXPECT_FALSE (cpp_name_is_macro (r.pfile, "seen", 4));

  int calls = 0;
  cpp_for_each_identifier (r.pfile, count_all, &calls);
  EXPECT_EQ ((int) r.pfile->identifiers->count, calls);
}

} // namespace
