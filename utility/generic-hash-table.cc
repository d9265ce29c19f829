// The untyped open-addressing hash table, the table of prime sizes shared
// with the hash_table template, and the hash functions.

#include "utility/generic-hash-table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utility/checked-alloc.h"

// Each row: the prime; floor (2^(33 + shift) / prime) - 2^32 + 1 and the
// same for prime - 2 (the multipliers of the division-free reduction); the
// bit length of the prime minus 1.
const prime_entry prime_table[prime_table_count] = {
  {7u, 0x24924925, 0x9999999a, 2},
  {13u, 0x3b13b13c, 0x745d1746, 3},
  {31u, 0x08421085, 0x1a7b9612, 4},
  {61u, 0x0c9714fc, 0x15b1e5f8, 5},
  {127u, 0x02040811, 0x0624dd30, 6},
  {251u, 0x05197f7e, 0x073260a5, 7},
  {509u, 0x01824366, 0x02864fc8, 8},
  {1021u, 0x00c0906d, 0x014191f7, 9},
  {2039u, 0x0121456f, 0x0161e69e, 10},
  {4093u, 0x00300902, 0x00501908, 11},
  {8191u, 0x00080041, 0x00180241, 12},
  {16381u, 0x000c0091, 0x00140191, 13},
  {32749u, 0x002605a5, 0x002a06e6, 14},
  {65521u, 0x000f00e2, 0x00110122, 15},
  {131071u, 0x00008001, 0x00018003, 16},
  {262139u, 0x00014002, 0x0001c004, 17},
  {524287u, 0x00002001, 0x00006001, 18},
  {1048573u, 0x00003001, 0x00005001, 19},
  {2097143u, 0x00004801, 0x00005801, 20},
  {4194301u, 0x00000c01, 0x00001401, 21},
  {8388593u, 0x00001e01, 0x00002201, 22},
  {16777213u, 0x00000301, 0x00000501, 23},
  {33554393u, 0x00001381, 0x00001481, 24},
  {67108859u, 0x00000141, 0x000001c1, 25},
  {134217689u, 0x000004e1, 0x00000521, 26},
  {268435399u, 0x00000391, 0x000003b1, 27},
  {536870909u, 0x00000019, 0x00000029, 28},
  {1073741789u, 0x0000008d, 0x00000095, 29},
  {2147483647u, 0x00000003, 0x00000007, 30},
  {4294967291u, 0x00000006, 0x00000008, 31},
};

/* Hash functions.  */

hashval_t
string_hash (const void *text)
{
  // Each byte is folded in as h * 67 + byte - 113, wrapping modulo 2^32; for "a" (97) that gives 0
  // * 67 + 97 - 113 = -16, which wraps to 4294967280, and the empty string hashes to 0.
  const unsigned char *s = static_cast<const unsigned char *> (text);
  hashval_t h = 0;
  for (; *s; s++)
    h = h * 67 + *s - 113;
  return h;
}

int
string_equal (const void *a, const void *b)
{
  // Nonzero only for byte-for-byte equal strings; since the table calls eq_f (entry, key), both
  // the stored entry and the key must be NUL-terminated strings.
  return strcmp (static_cast<const char *> (a), static_cast<const char *> (b))
         == 0;
}

// The 96-bit mix of Bob Jenkins' 1996 hash.
static inline void
jenkins_mix (hashval_t &a, hashval_t &b, hashval_t &c)
{
  // Three rounds in which each word is reduced by the other two and xored with a shifted copy of
  // the third; every step wraps, because hashval_t is unsigned.
  a -= b;
  a -= c;
  a ^= (c >> 13);
  b -= c;
  b -= a;
  b ^= (a << 8);
  c -= a;
  c -= b;
  c ^= (b >> 13);
  a -= b;
  a -= c;
  a ^= (c >> 12);
  b -= c;
  b -= a;
  b ^= (a << 16);
  c -= a;
  c -= b;
  c ^= (b >> 5);
  a -= b;
  a -= c;
  a ^= (c >> 3);
  b -= c;
  b -= a;
  b ^= (a << 10);
  c -= a;
  c -= b;
  c ^= (b >> 15);
}

hashval_t
pointer_hash (const void *pointer)
{
  // The address is widened to 64 bits so both halves exist on any host (the high half is 0 on
  // 32-bit ones); the halves seed a and b, and c holds the result after one mix.
  uint64_t v = (uint64_t) (uintptr_t) pointer;
  hashval_t a = 0x9e3779b9u + (hashval_t) (v >> 32);
  hashval_t b = 0x9e3779b9u + (hashval_t) (v & 0xffffffffu);
  hashval_t c = 0x42135234u;
  jenkins_mix (a, b, c);
  return c;
}

int
pointer_equal (const void *a, const void *b)
{
  // Identity only: two distinct objects with equal contents are different keys.
  return a == b;
}

static inline hashval_t
little_endian_word (const unsigned char *k)
{
  // Builds the word from bytes in little-endian order whatever the host order, so the same bytes
  // always give the same hash; K must have four readable bytes.
  return (hashval_t) k[0] | ((hashval_t) k[1] << 8) | ((hashval_t) k[2] << 16)
         | ((hashval_t) k[3] << 24);
}

hashval_t
buffer_hash (const void *buffer, size_t length, hashval_t initial)
{
  // Full 12-byte blocks are read as three words and mixed; for LENGTH 27, two blocks take 24 bytes
  // and the 3 left over go through the switch below.
  const unsigned char *k = static_cast<const unsigned char *> (buffer);
  hashval_t a = 0x9e3779b9u, b = 0x9e3779b9u, c = initial;
  size_t len = length;

  while (len >= 12)
    {
      a += little_endian_word (k);
      b += little_endian_word (k + 4);
      c += little_endian_word (k + 8);
      jenkins_mix (a, b, c);
      k += 12;
      len -= 12;
    }

  // The low byte of c takes the length; the tail bytes go above it.
  c += (hashval_t) length;
  // Each case falls through to the lower ones, so every leftover byte is added exactly once; len
  // is at most 11 here, so default is reached only for 0.
  switch (len)
    {
    case 11:
      c += (hashval_t) k[10] << 24;
      [[fallthrough]];
    case 10:
      c += (hashval_t) k[9] << 16;
      [[fallthrough]];
    case 9:
      c += (hashval_t) k[8] << 8;
      [[fallthrough]];
    case 8:
      b += (hashval_t) k[7] << 24;
      [[fallthrough]];
    case 7:
      b += (hashval_t) k[6] << 16;
      [[fallthrough]];
    case 6:
      b += (hashval_t) k[5] << 8;
      [[fallthrough]];
    case 5:
      b += k[4];
      [[fallthrough]];
    case 4:
      a += (hashval_t) k[3] << 24;
      [[fallthrough]];
    case 3:
      a += (hashval_t) k[2] << 16;
      [[fallthrough]];
    case 2:
      a += (hashval_t) k[1] << 8;
      [[fallthrough]];
    case 1:
      a += k[0];
      break;
    default:
      break;
    }
  // The final mix runs even when LENGTH is 0, so an empty buffer still hashes to a mix of INITIAL.
  jenkins_mix (a, b, c);
  return c;
}

// pointer_hash and pointer_equal as objects, for callers that need a function-pointer variable
// rather than the function name.
generic_hash_fn pointer_hash_function = pointer_hash;
generic_equal_fn pointer_equal_function = pointer_equal;

/* The table.  */

unsigned
generic_hash_table::prime_index (unsigned long n)
{
  // Lower-bound binary search for the first prime not below N: N = 100 lands on 127 (index 4), and
  // N = 0 lands on 7.
  unsigned low = 0, high = prime_table_count;
  while (low != high)
    {
      unsigned mid = low + (high - low) / 2;
      if (n > prime_table[mid].prime)
        low = mid + 1;
      else
        high = mid;
    }
  // LOW reaches the count only when N is above 4294967291, the largest prime.
  if (low >= prime_table_count)
    {
      fprintf (stderr, "Cannot find prime bigger than %lu\n", n);
      abort ();
    }
  return low;
}

static void *
calloc_or_die_fn (size_t count, size_t size)
{
  // Gives calloc_or_die the generic_alloc_fn signature, so create can hand it on just as
  // try_create hands on calloc.
  return calloc_or_die (count, size);
}

generic_hash_table *
generic_hash_table::create (size_t n, generic_hash_fn hash, generic_equal_fn eq,
                            generic_delete_fn del)
{
  return create_with_allocator (n, hash, eq, del, calloc_or_die_fn, free);
}

generic_hash_table *
generic_hash_table::try_create (size_t n, generic_hash_fn hash,
                                generic_equal_fn eq, generic_delete_fn del)
{
  // Plain calloc, so a shortage shows up as a null table rather than being handled by the checked
  // allocator.
  return create_with_allocator (n, hash, eq, del, calloc, free);
}

generic_hash_table *
generic_hash_table::create_with_allocator (size_t n, generic_hash_fn hash,
                                           generic_equal_fn eq,
                                           generic_delete_fn del,
                                           generic_alloc_fn alloc,
                                           generic_free_fn free_f)
{
  // One allocator serves both the table record and its slot arrays.
  return create_typed (n, hash, eq, del, alloc, alloc, free_f);
}

generic_hash_table *
generic_hash_table::create_typed (size_t n, generic_hash_fn hash,
                                  generic_equal_fn eq, generic_delete_fn del,
                                  generic_alloc_fn record_alloc,
                                  generic_alloc_fn slot_alloc,
                                  generic_free_fn free_f)
{
  // N = 10 gives 13 slots; the slot array is not cleared here, so slot_alloc must return zeroed
  // memory for every slot to start as GENERIC_EMPTY_ENTRY.
  unsigned index = prime_index (n);
  size_t size = prime_table[index].prime;

  generic_hash_table *t = static_cast<generic_hash_table *> (
    record_alloc (1, sizeof (generic_hash_table)));
  if (!t)
    return nullptr;
  // Zeroes the counters and the argument-allocator fields, so free_block and alloc_slots use
  // free_f and alloc_f for this table.
  memset (static_cast<void *> (t), 0, sizeof *t);
  t->entries = static_cast<void **> (slot_alloc (size, sizeof (void *)));
  if (!t->entries)
    {
      // The record is released only when a free function was given.
      if (free_f)
        free_f (t);
      return nullptr;
    }
  t->size = size;
  t->size_prime_index = index;
  t->hash_f = hash;
  t->eq_f = eq;
  t->del_f = del;
  // Later growth allocates only slot arrays, so slot_alloc is the one kept.
  t->alloc_f = slot_alloc;
  t->free_f = free_f;
  return t;
}

generic_hash_table *
generic_hash_table::create_with_arg_allocator (size_t n, generic_hash_fn hash,
                                               generic_equal_fn eq,
                                               generic_delete_fn del, void *arg,
                                               generic_alloc_with_arg_fn alloc,
                                               generic_free_with_arg_fn free_f)
{
  // Same steps as create_typed, but every allocation passes ARG; alloc_f and free_f stay null, so
  // alloc_slots and free_block choose the argument forms.
  unsigned index = prime_index (n);
  size_t size = prime_table[index].prime;

  generic_hash_table *t = static_cast<generic_hash_table *> (
    alloc (arg, 1, sizeof (generic_hash_table)));
  if (!t)
    return nullptr;
  memset (static_cast<void *> (t), 0, sizeof *t);
  t->entries = static_cast<void **> (alloc (arg, size, sizeof (void *)));
  if (!t->entries)
    {
      if (free_f)
        free_f (arg, t);
      return nullptr;
    }
  t->size = size;
  t->size_prime_index = index;
  t->hash_f = hash;
  t->eq_f = eq;
  t->del_f = del;
  t->alloc_arg = arg;
  t->alloc_with_arg_f = alloc;
  t->free_with_arg_f = free_f;
  return t;
}

// Entries already stored stay where the old hash put them, and free_f is left as it was; since
// free_block prefers free_f, a new free_f here takes effect only on a table whose free_f is null.
void
generic_hash_table::set_functions (generic_hash_table *t, generic_hash_fn hash,
                                   generic_equal_fn eq, generic_delete_fn del,
                                   void *arg, generic_alloc_with_arg_fn alloc,
                                   generic_free_with_arg_fn free_f)
{
  t->hash_f = hash;
  t->eq_f = eq;
  t->del_f = del;
  t->alloc_arg = arg;
  t->alloc_with_arg_f = alloc;
  t->free_with_arg_f = free_f;
}

static inline bool
live_entry (void *e)
{
  return e != GENERIC_EMPTY_ENTRY && e != GENERIC_DELETED_ENTRY;
}

static void
free_block (generic_hash_table *t, void *block)
{
  // free_f wins when both are set; with neither set, nothing is released.
  if (t->free_f)
    t->free_f (block);
  else if (t->free_with_arg_f)
    t->free_with_arg_f (t->alloc_arg, block);
}

static void
delete_entries (generic_hash_table *t)
{
  if (!t->del_f)
    return;
  // Deletes live entries only, and leaves their pointers in the slots; empty and destroy then
  // clear or free the array.
  for (size_t i = t->size; i-- > 0;)
    if (live_entry (t->entries[i]))
      t->del_f (t->entries[i]);
}

void
generic_hash_table::destroy (generic_hash_table *t)
{
  if (!t)
    return;
  delete_entries (t);
  // The slot array goes first, because T is read to reach it.
  free_block (t, t->entries);
  free_block (t, t);
}

static void **
alloc_slots (generic_hash_table *t, size_t size)
{
  // Must also return zeroed memory, like the creation allocators.
  void *p = t->alloc_with_arg_f
              ? t->alloc_with_arg_f (t->alloc_arg, size, sizeof (void *))
              : t->alloc_f (size, sizeof (void *));
  return static_cast<void **> (p);
}

void
generic_hash_table::empty (generic_hash_table *t)
{
  delete_entries (t);

  // A very large array is replaced by a small one; when that cannot be
  // allocated the old one is kept (cleared below) rather than lost.
  bool cleared = false;
  // For example, a 262139-slot table shrinks to prime_index (128), that is 251 slots; if that
  // allocation fails, the old array is cleared in place instead.
  if (t->size > 131072)
    {
      unsigned index = prime_index (128);
      size_t size = prime_table[index].prime;
      void **entries = alloc_slots (t, size);
      if (entries)
        {
          free_block (t, t->entries);
          t->entries = entries;
          t->size = size;
          t->size_prime_index = index;
          cleared = true;
        }
    }
  if (!cleared)
    memset (t->entries, 0, t->size * sizeof (void *));
  // Only the element counts are reset; searches and collisions keep their totals.
  t->n_elements = 0;
  t->n_deleted = 0;
}

// The first empty slot of HASH's probe in a table without deleted slots.
static void **
find_empty_slot_for_expand (generic_hash_table *t, hashval_t hash)
{
  // Used only on a freshly allocated array, so a deleted slot cannot occur there and aborts if it
  // does.
  hash_probe probe (hash, t->size_prime_index);
  void **slot = t->entries + probe.index ();
  unsigned rehash_probes = 0; // not lookups: kept out of the statistics
  while (*slot != GENERIC_EMPTY_ENTRY)
    {
      if (*slot == GENERIC_DELETED_ENTRY)
        abort ();
      slot = t->entries + probe.next (&rehash_probes);
    }
  return slot;
}

int
generic_hash_table::expand (generic_hash_table *t)
{
  // Size 127 holding 96 entries with none deleted: 192 > 127, so the table grows to prime_index
  // (192) = 251; with 40 of the 96 deleted, 56 are live and the size stays 127, with the deleted
  // slots dropped.
  void **old_entries = t->entries;
  size_t old_size = t->size;
  size_t live = live_count (t);

  unsigned index = t->size_prime_index;
  if (live * 2 > old_size || (live * 8 < old_size && old_size > 32))
    index = prime_index (live * 2);
  size_t size = prime_table[index].prime;

  void **entries = alloc_slots (t, size);
  // On failure T has not been touched yet.
  if (!entries)
    return 0;
  t->entries = entries;
  t->size = size;
  t->size_prime_index = index;
  // The reinsertion below does not count elements, so the counts are set beforehand.
  t->n_elements = live;
  t->n_deleted = 0;

  for (size_t i = 0; i < old_size; i++)
    {
      void *e = old_entries[i];
      // Entries are rehashed with hash_f on the entry itself, so that must equal the hash used to
      // insert them, or lookup_by_hash will miss them after a resize.
      if (live_entry (e))
        *find_empty_slot_for_expand (t, t->hash_f (e)) = e;
    }

  free_block (t, old_entries);
  return 1;
}

void *
generic_hash_table::lookup_by_hash (generic_hash_table *t, const void *key,
                                    hashval_t hash)
{
  // Probes until an empty slot, passing over deleted ones, and counts each step in collisions;
  // entries are never 0, so null means absent.
  t->searches++;
  hash_probe probe (hash, t->size_prime_index);
  for (void *e = t->entries[probe.index ()]; e != GENERIC_EMPTY_ENTRY;
       e = t->entries[probe.next (&t->collisions)])
    if (e != GENERIC_DELETED_ENTRY && t->eq_f (e, key))
      return e;
  return nullptr;
}

void *
generic_hash_table::lookup (generic_hash_table *t, const void *key)
{
  return lookup_by_hash (t, key, t->hash_f (key));
}

void **
generic_hash_table::slot_by_hash (generic_hash_table *t, const void *key,
                                  hashval_t hash, int insert)
{
  // Runs before the search, even when KEY is already present. n_elements includes deleted slots,
  // so the check keeps at least about a quarter of the slots empty and every probe ends; with 13
  // slots it fires at 10 elements, since 40 >= 39.
  if (insert && t->n_elements * 4 >= t->size * 3)
    if (!expand (t))
      return nullptr;

  t->searches++;
  // The first deleted slot is remembered for reuse, but probing goes on because an equal entry may
  // lie beyond it.
  void **first_deleted = nullptr;
  hash_probe probe (hash, t->size_prime_index);
  void **slot = t->entries + probe.index ();
  while (*slot != GENERIC_EMPTY_ENTRY)
    {
      if (*slot == GENERIC_DELETED_ENTRY)
        {
          if (!first_deleted)
            first_deleted = slot;
        }
      else if (t->eq_f (*slot, key))
        return slot;
      slot = t->entries + probe.next (&t->collisions);
    }

  if (!insert)
    return nullptr;
  // A reused slot was already counted in n_elements, so only n_deleted falls; it is reset to empty
  // so the caller sees an empty slot to fill.
  if (first_deleted)
    {
      t->n_deleted--;
      *first_deleted = GENERIC_EMPTY_ENTRY;
      return first_deleted;
    }
  // Counted now, so the caller must store an entry in the returned slot.
  t->n_elements++;
  return slot;
}

void **
generic_hash_table::slot_for (generic_hash_table *t, const void *key,
                              int insert)
{
  return slot_by_hash (t, key, t->hash_f (key), insert);
}

void
generic_hash_table::remove_by_hash (generic_hash_table *t, const void *key,
                                    hashval_t hash)
{
  // An absent key is ignored; the slot is marked deleted rather than empty so that probe chains
  // running through it still reach later entries.
  void **slot = slot_by_hash (t, key, hash, 0);
  if (!slot)
    return;
  if (t->del_f)
    t->del_f (*slot);
  *slot = GENERIC_DELETED_ENTRY;
  t->n_deleted++;
}

void
generic_hash_table::remove (generic_hash_table *t, const void *key)
{
  remove_by_hash (t, key, t->hash_f (key));
}

void
generic_hash_table::remove_at_slot (generic_hash_table *t, void **slot)
{
  // Aborts for a slot outside the array or one that is not live, such as one already removed.
  if (slot < t->entries || slot >= t->entries + t->size || !live_entry (*slot))
    abort ();
  if (t->del_f)
    t->del_f (*slot);
  *slot = GENERIC_DELETED_ENTRY;
  t->n_deleted++;
}

void
generic_hash_table::for_each_entry_noresize (generic_hash_table *t,
                                             generic_traverse_fn callback,
                                             void *arg)
{
  // The callback gets the slot's address, so it can replace the entry in place.
  for (size_t i = 0; i < t->size; i++)
    if (live_entry (t->entries[i]) && !callback (&t->entries[i], arg))
      break;
}

void
generic_hash_table::for_each_entry (generic_hash_table *t,
                                    generic_traverse_fn callback, void *arg)
{
  // Shrinks when fewer than an eighth of the slots are live: 20 live in 251 slots gives 160 < 251,
  // so the table goes to prime_index (40) = 61; a failed expand is ignored and the old array is
  // walked.
  if (live_count (t) * 8 < t->size && t->size > 32)
    expand (t);
  for_each_entry_noresize (t, callback, arg);
}

double
generic_hash_table::collision_ratio (const generic_hash_table *t)
{
  // Mean number of extra probes per search; 0 before any search.
  return t->searches ? (double) t->collisions / t->searches : 0.0;
}
