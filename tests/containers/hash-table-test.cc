// The hash_table template with hash_map and hash_set: prime sizes, the
// division-free reduction, expansion and shrinking, deleted slots, and the
// internal checks.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>

#include "tovra/hash-map.h"
#include "tovra/hash-set.h"

namespace
{

TEST (PrimeTable, HigherPrimeIndex)
{
  struct
  {
    unsigned long n;
    unsigned index;
  } cases[] = {{0, 0},
               {1, 0},
               {7, 0},
               {8, 1},
               {13, 1},
               {14, 2},
               {20, 2},
               {64, 4},
               {128, 5},
               {2147483647ul, 28},
               {2147483648ul, 29},
               {4294967291ul, 29}};
  for (auto &c : cases)
    {
      // The result is the index of the first prime in the table at or above N: 7 gives 0 and 8
      // gives 1, so the first prime is 7; 14 gives 2. The template helper and the generic one must
      // agree.
      EXPECT_EQ (hash_table_higher_prime_index (c.n), c.index) << c.n;
      EXPECT_EQ (generic_hash_table::prime_index (c.n), c.index) << c.n;
    }
  // Each prime maps to its own row, and one above the previous prime maps to the next row.
  for (unsigned i = 0; i < prime_table_count; i++)
    {
      EXPECT_EQ (hash_table_higher_prime_index (prime_table[i].prime), i);
      if (i > 0)
        {
          EXPECT_EQ (
            hash_table_higher_prime_index (prime_table[i - 1].prime + 1ul), i);
        }
    }
}

TEST (PrimeTableDeathTest, RequestAboveLargestPrime)
{
  // The two helpers abort differently: the template one with an internal error that names its
  // source file, the generic one with a message that states the request.
  EXPECT_DEATH (hash_table_higher_prime_index (4294967292ul),
                "in hash_table_higher_prime_index, at tovra/hash-table\\.cc");
  EXPECT_DEATH (generic_hash_table::prime_index (4294967292ul),
                "Cannot find prime bigger than 4294967292\n");
}

TEST (PrimeTable, Rows)
{
  // The shift is the prime's bit length minus one; the leading rows agree
  // with the published values for the first probe.
  for (unsigned i = 0; i < prime_table_count; i++)
    {
      uint32_t p = prime_table[i].prime;
      // For example 7 >> 2 is 1, so the shift for 7 is 2.
      EXPECT_EQ (p >> prime_table[i].shift, 1u) << p;
    }
  EXPECT_EQ (prime_table[0].inverse, 0x24924925u);
  EXPECT_EQ (prime_table[1].inverse, 0x3b13b13cu);
  EXPECT_EQ (prime_table[2].inverse, 0x08421085u);
  EXPECT_EQ (prime_table[2].inverse_m2, 0x1a7b9612u);
}

// The reduction by multiplication must agree with % for every hash; edge
// values and a random sample for every row.
TEST (PrimeTable, ReductionMatchesModulo)
{
  // A fixed seed makes any failure repeat.
  std::mt19937 rng (12345);
  for (unsigned i = 0; i < prime_table_count; i++)
    {
      uint32_t p = prime_table[i].prime;
      std::vector<uint32_t> hashes
        = {0u,          1u,          2u,          p - 3,      p - 2,
           p - 1,       p,           p + 1,       2 * p - 1,  2 * p,
           0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu};
      // Around the largest multiples of p and of p - 2.
      for (uint32_t d : {p, p - 2})
        {
          // The largest multiple of d that fits in 32 bits; for d = 7 that is 4294967292, and the
          // values around it are checked too.
          uint32_t top = 0xffffffffu / d * d;
          for (uint32_t k : {top, top - 1, top - d, top - d + 1, top - d - 1})
            hashes.push_back (k);
        }
      for (int k = 0; k < 20000; k++)
        hashes.push_back (rng ());
      for (uint32_t h : hashes)
        {
          // prime_mod1 gives the first probe index; prime_mod2 gives a step from 1 to p - 2, never
          // 0, so each probe moves to another slot.
          ASSERT_EQ (prime_mod1 (h, i), h % p)
            << "hash " << h << " prime " << p;
          ASSERT_EQ (prime_mod2 (h, i), 1 + h % (p - 2))
            << "hash " << h << " prime " << p;
        }
    }
}

// Keys 0 and 1 are reserved here: insert treats 0 as a free slot, and the Checks test shows that
// adding 1 aborts.
typedef int_hash_traits<int, 0, 1> small_int_traits;
typedef hash_table<small_int_traits> int_table;

void
insert (int_table &t, int key)
{
  // An INSERT slot must be filled before the next lookup, which the Checks test enforces; the slot
  // is written only when it is free, so inserting a key twice is harmless.
  int *slot = t.find_slot (key, INSERT);
  ASSERT_NE (slot, nullptr);
  if (*slot == 0)
    *slot = key;
}

TEST (HashTable, ExpandsBeforeThreeQuartersFull)
{
  int_table t (13);
  EXPECT_EQ (t.size (), 13u);
  for (int k = 2; k < 12; k++)
    insert (t, k);
  EXPECT_EQ (t.size (), 13u); // 10 filled: 10 * 4 < 13 * 3 only after this
  insert (t, 12);             // 10 * 4 >= 39: expands first, to 31
  EXPECT_EQ (t.size (), 31u);
  EXPECT_EQ (t.elements (), 11u);
  for (int k = 2; k < 13; k++)
    EXPECT_EQ (t.find (k), k);
}

TEST (HashTable, NinetySixAndNinetySeven)
{
  int_table t (127);
  EXPECT_EQ (t.size (), 127u);
  for (int k = 2; k < 98; k++)
    insert (t, k);
  EXPECT_EQ (t.elements (), 96u);
  EXPECT_EQ (t.size (), 127u);
  // The 97th key grows the table: 96 × 4 = 384 is at least 127 × 3 = 381.
  insert (t, 98);
  EXPECT_EQ (t.size (), 251u);
  EXPECT_EQ (t.elements (), 97u);
}

bool
count_entry (int *, int *count)
{
  // Returning true keeps the traversal going, so every entry is counted.
  ++*count;
  return true;
}

TEST (HashTable, SparseTableShrinks)
{
  int_table t (127);
  for (int k = 2; k < 5; k++)
    insert (t, k);
  int visited = 0;
  // 127 slots exceed max (32, 8 x 3): rebuilt at the first prime >= 6.
  t.traverse<int *, count_entry> (&visited);
  EXPECT_EQ (t.size (), 7u);
  EXPECT_EQ (visited, 3);
  for (int k = 2; k < 5; k++)
    EXPECT_EQ (t.find (k), k);
}

TEST (HashTable, DeletedSlotsAreReused)
{
  int_table t (13);
  insert (t, 42);
  insert (t, 43);
  // elements_with_deleted counts deleted slots as well, so a removal leaves it at 2.
  EXPECT_EQ (t.elements_with_deleted (), 2u);
  t.remove (42);
  EXPECT_EQ (t.elements (), 1u);
  EXPECT_EQ (t.elements_with_deleted (), 2u);
  EXPECT_EQ (t.find_slot (42, NO_INSERT), nullptr);
  insert (t, 42); // meets its old, deleted slot first
  EXPECT_EQ (t.elements_with_deleted (), 2u);
  EXPECT_EQ (t.elements (), 2u);
  t.remove (77); // absent: nothing changes
  EXPECT_EQ (t.elements (), 2u);
}

TEST (HashTable, AbsentLookupChangesOnlyTheStatistics)
{
  int_table t (13);
  for (int k = 2; k < 8; k++)
    insert (t, k);
  size_t filled = t.elements_with_deleted ();
  unsigned searches = t.searches ();
  EXPECT_EQ (t.find_slot (1000, NO_INSERT), nullptr);
  EXPECT_EQ (t.find (1000), 0);
  EXPECT_EQ (t.elements_with_deleted (), filled);
  // Each absent lookup counts as one search, even though nothing else changes.
  EXPECT_EQ (t.searches (), searches + 2);
  EXPECT_EQ (t.size (), 13u);
}

// A random sequence of inserts and removals against a reference map.
TEST (HashMap, AgreesWithReferenceMap)
{
  std::mt19937 rng (99);
  hash_map<int, int, int_hash_traits<int, -1, -2>> map;
  std::unordered_map<int, int> ref;
  for (int step = 0; step < 50000; step++)
    {
      // The map reserves -1 and -2 rather than 0 and 1, so 0 is an ordinary key here.
      int key = (int) (rng () % 2000); // 0 is a valid key here
      int action = (int) (rng () % 3);
      if (action < 2)
        {
          bool existed = map.put (key, step);
          EXPECT_EQ (existed, ref.count (key) == 1);
          ref[key] = step;
        }
      else
        {
          map.remove (key);
          ref.erase (key);
        }
      if (step % 1000 == 0)
        {
          // Every 1000 steps both directions are checked: every reference key is found with its
          // value, and iterating over the map yields exactly as many entries, each present in the
          // reference.
          ASSERT_EQ (map.elements (), ref.size ());
          for (auto &kv : ref)
            {
              int *v = map.get (kv.first);
              ASSERT_NE (v, nullptr);
              ASSERT_EQ (*v, kv.second);
            }
          size_t seen = 0;
          for (auto &e : map)
            {
              ASSERT_EQ (ref.at (e.m_key), e.m_value);
              seen++;
            }
          ASSERT_EQ (seen, ref.size ());
        }
    }
  EXPECT_EQ (map.get (5000), nullptr);
}

TEST (HashMap, StringKeysAndOwnedTexts)
{
  hash_map<const char *, int, string_hash_traits> m;
  std::string a = "alpha", a2 = "alpha";
  EXPECT_FALSE (m.put (a.c_str (), 1));
  // Keys compare by text, so a second pointer to the same text overwrites the first value.
  EXPECT_TRUE (m.put (a2.c_str (), 2)); // same text, other pointer
  EXPECT_EQ (*m.get ("alpha"), 2);
  bool existed = true;
  // A missing key is inserted with a value of 0, and existed is set to false.
  int &v = m.get_or_insert ("beta", &existed);
  EXPECT_FALSE (existed);
  EXPECT_EQ (v, 0);
  EXPECT_EQ (m.elements (), 2u);

  // A set that owns its texts frees them on removal and destruction.
  hash_set<char *, owned_string_hash_traits> s;
  // The set takes ownership of the strdup_or_die copies.
  EXPECT_FALSE (s.add (strdup_or_die ("x")));
  EXPECT_FALSE (s.add (strdup_or_die ("y")));
  EXPECT_TRUE (s.contains ("x"));
  s.remove ("x");
  EXPECT_FALSE (s.contains ("x"));
  EXPECT_TRUE (s.contains ("y"));
}

TEST (HashSet, Pointers)
{
  int objects[100];
  hash_set<int *> s;
  for (int &o : objects)
    EXPECT_FALSE (s.add (&o));
  // A second add returns true and does not raise the count.
  EXPECT_TRUE (s.add (&objects[3]));
  EXPECT_EQ (s.elements (), 100u);
  EXPECT_FALSE (s.contains (nullptr));
  s.remove (&objects[3]);
  EXPECT_FALSE (s.contains (&objects[3]));
  // empty removes every element.
  s.empty ();
  EXPECT_EQ (s.elements (), 0u);
  EXPECT_FALSE (s.contains (&objects[4]));
}

TEST (HashTable, HyrbStorage)
{
  // With the constructor's second argument true, 198 keys are added across several expansions and
  // every one is kept.
  hash_table<small_int_traits> t (13, true);
  for (int k = 2; k < 200; k++)
    insert (t, k);
  EXPECT_EQ (t.elements (), 198u);
}

// Equal by value modulo 10 but hashed by value: an inconsistent descriptor
// that verification catches.
struct inconsistent_traits : small_int_traits
{
  static bool
  equal (const int &a, const int &b)
  {
    // Different values such as 13 and 23 compare equal here, though they hash differently.
    return a % 10 == b % 10;
  }
};

TEST (HashTableDeathTest, Checks)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Putting the null pointer as a key aborts.
  EXPECT_DEATH (({
                  hash_map<int *, int> m;
                  m.put (nullptr, 1);
                }),
                "in put, at tovra/hash-map\\.h:[0-9]+");
  // With the traits -1 and -2, putting -2 as a key aborts.
  EXPECT_DEATH (({
                  hash_map<int, int, int_hash_traits<int, -1, -2>> m;
                  m.put (-2, 1);
                }),
                "in put, at tovra/hash-map\\.h:[0-9]+");
  EXPECT_DEATH (({
                  hash_map<const char *, int, string_hash_traits> m;
                  m.get_or_insert (nullptr);
                }),
                "in get_or_insert, at tovra/hash-map\\.h:[0-9]+");
  // Adding 1, a reserved value for these traits, aborts.
  EXPECT_DEATH (({
                  hash_set<int, small_int_traits> s;
                  s.add (1);
                }),
                "in add, at tovra/hash-set\\.h:[0-9]+");
  // An inserting lookup whose slot the caller never filled.
  EXPECT_DEATH (({
                  int_table t;
                  t.find_slot (5, INSERT);
                  t.find_slot (6, NO_INSERT);
                }),
                "in check_complete_insertion, at tovra/hash-table\\.h:[0-9]+");
  // clear_slot aborts when it is given the address that find returns for the absent key 6.
  EXPECT_DEATH (({
                  int_table t;
                  insert (t, 5);
                  t.clear_slot (&t.find (6));
                }),
                "in clear_slot, at tovra/hash-table\\.h:[0-9]+");
  // A nonzero hash_table_sanitize_limit turns checking on; the lookup of 23 meets 13, which
  // compares equal but hashes differently, and the check aborts with the message below.
  EXPECT_DEATH (
    ({
      hash_table_sanitize_limit = 1000;
      hash_table<inconsistent_traits> t;
      int *slot = t.find_slot (13, INSERT);
      *slot = 13;
      t.find_slot (23, NO_INSERT);
    }),
    "hash table checking failed: equal operator returns true for a pair of "
    "values with a different hash value\n"
    "internal compiler error: in hashtab_chk_error");
}

TEST (HashTable, VerificationPassesOnConsistentTable)
{
  // Checking stays on for every insert, removal and lookup of this consistent table, and must
  // never fire.
  hash_table_sanitize_limit = 100000;
  int_table t;
  for (int k = 2; k < 300; k++)
    insert (t, k);
  // Removes 100 of the 298 keys (2, 5, ..., 299), which leaves 198.
  for (int k = 2; k < 300; k += 3)
    t.remove (k);
  for (int k = 2; k < 300; k++)
    t.find (k);
  // Set back to 0 so that later tests run without checking.
  hash_table_sanitize_limit = 0;
  EXPECT_EQ (t.elements (), 198u);
}

} // namespace
