// The untyped open-addressing hash table of the utility library (entries are
// opaque pointers; 0 marks an empty slot, 1 a deleted one), the prime sizes
// it shares with the hash_table template, and the system's hash functions.
#ifndef UTILITY_GENERIC_HASH_TABLE_H
#define UTILITY_GENERIC_HASH_TABLE_H

#include <cstddef>
#include <cstdint>

typedef unsigned int hashval_t;

// Table sizes: 30 primes from 7 to 4294967291, each with the multipliers
// and shift that reduce a 32-bit hash modulo the prime (and modulo the
// prime - 2) by multiplication instead of division.
struct prime_entry
{
  uint32_t prime;
  uint32_t inverse;
  uint32_t inverse_m2;
  uint32_t shift;
};

const unsigned prime_table_count = 30;
extern const prime_entry prime_table[prime_table_count];

// X mod DIVISOR by the multiply-and-shift method; exact for every 32-bit X.
inline hashval_t
mod_by_inverse (hashval_t x, hashval_t divisor, hashval_t inverse, int shift)
{
  hashval_t t1 = (hashval_t) (((uint64_t) x * inverse) >> 32);
  hashval_t t2 = x - t1;
  hashval_t t4 = t1 + (t2 >> 1);
  hashval_t q = t4 >> shift;
  return x - q * divisor;
}

// First probe: HASH mod the prime at INDEX.
inline hashval_t
prime_mod1 (hashval_t hash, unsigned index)
{
  const prime_entry &p = prime_table[index];
  return mod_by_inverse (hash, p.prime, p.inverse, p.shift);
}

// Probe step: 1 + HASH mod (the prime at INDEX - 2), never 0.
inline hashval_t
prime_mod2 (hashval_t hash, unsigned index)
{
  const prime_entry &p = prime_table[index];
  return 1 + mod_by_inverse (hash, p.prime - 2, p.inverse_m2, p.shift);
}

// The probe sequence of both hash tables (double hashing): the first slot
// is HASH mod the size; each further probe steps forward by
// 1 + HASH mod (size - 2), wrapping at the size, and counts a collision.
class hash_probe
{
public:
  hash_probe (hashval_t hash, unsigned prime_index)
      : m_hash (hash), m_prime_index (prime_index),
        m_size (prime_table[prime_index].prime),
        m_index (prime_mod1 (hash, prime_index))
  {
  }

  size_t
  index () const
  {
    return m_index;
  }

  size_t
  next (unsigned *collisions)
  {
    if (m_step == 0)
      m_step = prime_mod2 (m_hash, m_prime_index);
    ++*collisions;
    m_index += m_step;
    if (m_index >= m_size)
      m_index -= m_size;
    return m_index;
  }

private:
  hashval_t m_hash;
  unsigned m_prime_index;
  size_t m_size;
  size_t m_index;
  size_t m_step = 0;
};

// Hash functions used across the system.
hashval_t string_hash (const void *text);
int string_equal (const void *a, const void *b);
hashval_t pointer_hash (const void *pointer);
int pointer_equal (const void *a, const void *b);
// Bob Jenkins' 1996 hash over LENGTH bytes, starting from INITIAL; chain
// results through INITIAL to hash several fields in a row.
hashval_t buffer_hash (const void *buffer, size_t length, hashval_t initial);

typedef hashval_t (*generic_hash_fn) (const void *entry);
typedef int (*generic_equal_fn) (const void *entry, const void *key);
typedef void (*generic_delete_fn) (void *entry);
typedef void *(*generic_alloc_fn) (size_t count, size_t size);
typedef void (*generic_free_fn) (void *block);
typedef void *(*generic_alloc_with_arg_fn) (void *arg, size_t count,
                                            size_t size);
typedef void (*generic_free_with_arg_fn) (void *arg, void *block);
typedef int (*generic_traverse_fn) (void **slot, void *arg);

extern generic_hash_fn pointer_hash_function;
extern generic_equal_fn pointer_equal_function;

// Slot values with a meaning of their own.
#define GENERIC_EMPTY_ENTRY ((void *) 0)
#define GENERIC_DELETED_ENTRY ((void *) 1)

struct generic_hash_table
{
  generic_hash_fn hash_f;
  generic_equal_fn eq_f;
  generic_delete_fn del_f;
  void **entries;
  size_t size;
  size_t n_elements; // live plus deleted slots
  size_t n_deleted;
  unsigned searches;
  unsigned collisions;
  generic_alloc_fn alloc_f;
  generic_free_fn free_f;
  void *alloc_arg;
  generic_alloc_with_arg_fn alloc_with_arg_f;
  generic_free_with_arg_fn free_with_arg_f;
  unsigned size_prime_index;

  // Creators; all but create give null when memory is short.
  static generic_hash_table *create (size_t n, generic_hash_fn,
                                     generic_equal_fn, generic_delete_fn);
  static generic_hash_table *try_create (size_t n, generic_hash_fn,
                                         generic_equal_fn, generic_delete_fn);
  static generic_hash_table *
  create_with_allocator (size_t n, generic_hash_fn, generic_equal_fn,
                         generic_delete_fn, generic_alloc_fn, generic_free_fn);
  static generic_hash_table *create_typed (size_t n, generic_hash_fn,
                                           generic_equal_fn, generic_delete_fn,
                                           generic_alloc_fn record_alloc,
                                           generic_alloc_fn slot_alloc,
                                           generic_free_fn);
  static generic_hash_table *create_with_arg_allocator (
    size_t n, generic_hash_fn, generic_equal_fn, generic_delete_fn, void *arg,
    generic_alloc_with_arg_fn, generic_free_with_arg_fn);
  static void set_functions (generic_hash_table *, generic_hash_fn,
                             generic_equal_fn, generic_delete_fn, void *arg,
                             generic_alloc_with_arg_fn,
                             generic_free_with_arg_fn);
  static void destroy (generic_hash_table *);
  static void empty (generic_hash_table *);

  static size_t
  slot_count (const generic_hash_table *t)
  {
    return t->size;
  }
  static size_t
  live_count (const generic_hash_table *t)
  {
    return t->n_elements - t->n_deleted;
  }

  static void *lookup_by_hash (generic_hash_table *, const void *key,
                               hashval_t hash);
  static void *lookup (generic_hash_table *, const void *key);
  // The slot of the entry equal to KEY; with INSERT, when there is none, the
  // first deleted or empty slot of the probe, which the caller fills.  Null
  // without INSERT when absent, and when the table cannot grow.
  static void **slot_by_hash (generic_hash_table *, const void *key,
                              hashval_t hash, int insert);
  static void **slot_for (generic_hash_table *, const void *key, int insert);
  static void remove_by_hash (generic_hash_table *, const void *key,
                              hashval_t hash);
  static void remove (generic_hash_table *, const void *key);
  static void remove_at_slot (generic_hash_table *, void **slot);

  // Calls CALLBACK on each live slot in array order until it returns 0;
  // for_each_entry first shrinks a sparse table.
  static void for_each_entry (generic_hash_table *, generic_traverse_fn,
                              void *arg);
  static void for_each_entry_noresize (generic_hash_table *,
                                       generic_traverse_fn, void *arg);
  static double collision_ratio (const generic_hash_table *);
  // Index in prime_table of the first prime not below N.
  static unsigned prime_index (unsigned long n);

  // Rebuilds the slot array for the live entries; 0 when it cannot be
  // allocated (the table is then unchanged).
  static int expand (generic_hash_table *);
};

#endif
