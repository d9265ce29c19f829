// The typed open-addressing hash table, a template over a descriptor (see
// tovra/hash-traits.h).  Sizes are primes from prime_table; collisions are
// resolved by double hashing; the table grows before it is 3/4 full.
#ifndef TOVRA_HASH_TABLE_H
#define TOVRA_HASH_TABLE_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "tovra/hash-traits.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"
#include "utility/generic-hash-table.h"

enum insert_option
{
  NO_INSERT,
  INSERT
};

// Index in prime_table of the first prime not below N; a request above the
// largest prime is an internal error.
unsigned hash_table_higher_prime_index (unsigned long n);

// How many leading slots verification examines (0: none).
extern unsigned hash_table_sanitize_limit;

// Reports two entries that compare equal but hash differently; never returns.
[[noreturn]] void hashtab_chk_error ();

// Zero-filled slot storage, from the hyrb heap or from calloc_or_die.
void *hash_table_alloc_entries (size_t count, size_t size, bool hyrb);
void hash_table_free_entries (void *entries, bool hyrb);

// Prints the statistics of the hash tables (nothing is recorded).
void dump_hash_table_statistics ();

template <typename Descriptor> class hash_table
{
public:
  typedef typename Descriptor::value_type value_type;
  typedef typename Descriptor::compare_type compare_type;

  static_assert (std::is_trivially_copyable<value_type>::value,
                 "hash table entries are moved bitwise");

  // A table with at least N slots.
  explicit hash_table (size_t n = 13, bool hyrb = false, bool verify = true)
      : m_hyrb (hyrb), m_verify (verify)
  {
    m_size_prime_index = hash_table_higher_prime_index (n);
    m_size = prime_table[m_size_prime_index].prime;
    m_entries = alloc_entries (m_size);
  }
  hash_table (const hash_table &) = delete;
  hash_table &operator= (const hash_table &) = delete;
  ~hash_table ()
  {
    for (size_t i = m_size; i-- > 0;)
      if (is_live (m_entries[i]))
        Descriptor::remove (m_entries[i]);
    hash_table_free_entries (m_entries, m_hyrb);
  }

  size_t
  size () const
  {
    return m_size;
  }
  // Live entries.
  size_t
  elements () const
  {
    return m_n_elements - m_n_deleted;
  }
  // Live plus deleted slots.
  size_t
  elements_with_deleted () const
  {
    return m_n_elements;
  }
  unsigned
  searches () const
  {
    return m_searches;
  }
  unsigned
  collisions () const
  {
    return m_collisions;
  }
  double
  collision_ratio () const
  {
    return m_searches ? (double) m_collisions / m_searches : 0.0;
  }

  // The slot of the entry equal to KEY; with INSERT, when there is none, a
  // free slot (the first deleted one of the probe, else the empty one that
  // ends it), which the caller must fill before using the table again.
  // Null without INSERT when KEY is absent.
  value_type *find_slot_by_hash (const compare_type &key, hashval_t hash,
                                 insert_option insert);
  value_type *
  find_slot (const compare_type &key, insert_option insert)
  {
    return find_slot_by_hash (key, Descriptor::hash (key), insert);
  }

  // The entry equal to KEY, or the empty entry that ends its probe.
  value_type &find_entry_by_hash (const compare_type &key, hashval_t hash);
  value_type &
  find (const compare_type &key)
  {
    return find_entry_by_hash (key, Descriptor::hash (key));
  }

  // Removes the entry equal to KEY, when there is one.
  void
  remove_by_hash (const compare_type &key, hashval_t hash)
  {
    value_type *slot = find_slot_by_hash (key, hash, NO_INSERT);
    if (slot)
      clear_slot (slot);
  }
  void
  remove (const compare_type &key)
  {
    remove_by_hash (key, Descriptor::hash (key));
  }

  // Removes the live entry in SLOT.
  void
  clear_slot (value_type *slot)
  {
    tovra_check (slot >= m_entries && slot < m_entries + m_size
                 && is_live (*slot));
    Descriptor::remove (*slot);
    Descriptor::mark_deleted (*slot);
    m_n_deleted++;
  }

  // Removes every entry; the size stays.
  void
  empty ()
  {
    for (size_t i = m_size; i-- > 0;)
      if (is_live (m_entries[i]))
        Descriptor::remove (m_entries[i]);
    clear_entries (m_entries, m_size);
    m_n_elements = 0;
    m_n_deleted = 0;
    m_pending_slot = nullptr;
  }

  // Calls CALLBACK (slot, ARG) on each live entry in array order while it
  // returns true.  traverse first shrinks a sparse table.
  template <typename Arg, bool (*Callback) (value_type *, Arg)>
  void
  traverse_noresize (Arg arg)
  {
    for (size_t i = 0; i < m_size; i++)
      if (is_live (m_entries[i]) && !Callback (&m_entries[i], arg))
        break;
  }
  template <typename Arg, bool (*Callback) (value_type *, Arg)>
  void
  traverse (Arg arg)
  {
    if (elements () * 8 < m_size && m_size > 32)
      expand ();
    traverse_noresize<Arg, Callback> (arg);
  }

  // Visits the live entries in array order.
  class iterator
  {
  public:
    iterator (value_type *slot, value_type *limit)
        : m_slot (slot), m_limit (limit)
    {
      settle ();
    }
    value_type &
    operator* () const
    {
      return *m_slot;
    }
    value_type *
    operator->() const
    {
      return m_slot;
    }
    iterator &
    operator++ ()
    {
      ++m_slot;
      settle ();
      return *this;
    }
    bool
    operator== (const iterator &o) const
    {
      return m_slot == o.m_slot;
    }
    bool
    operator!= (const iterator &o) const
    {
      return m_slot != o.m_slot;
    }

  private:
    void
    settle ()
    {
      while (m_slot < m_limit && !is_live (*m_slot))
        ++m_slot;
    }
    value_type *m_slot;
    value_type *m_limit;
  };
  iterator
  begin ()
  {
    return iterator (m_entries, m_entries + m_size);
  }
  iterator
  end ()
  {
    return iterator (m_entries + m_size, m_entries + m_size);
  }

  // Checks the table's counts and that no entry equal to KEY has another
  // hash, over the first hash_table_sanitize_limit slots.
  void verify (const compare_type &key, hashval_t hash);

private:
  static bool
  is_live (const value_type &e)
  {
    return !Descriptor::is_empty (e) && !Descriptor::is_deleted (e);
  }

  value_type *
  alloc_entries (size_t n)
  {
    value_type *e = static_cast<value_type *> (
      hash_table_alloc_entries (n, sizeof (value_type), m_hyrb));
    tovra_check (e != nullptr);
    if (!Descriptor::empty_zero_p)
      for (size_t i = 0; i < n; i++)
        Descriptor::mark_empty (e[i]);
    return e;
  }
  static void
  clear_entries (value_type *e, size_t n)
  {
    if (Descriptor::empty_zero_p)
      memset (static_cast<void *> (e), 0, n * sizeof (value_type));
    else
      for (size_t i = 0; i < n; i++)
        Descriptor::mark_empty (e[i]);
  }

  // The slot handed out by the last inserting lookup must have been filled.
  void
  check_complete_insertion ()
  {
    if (!m_pending_slot)
      return;
    tovra_check (m_pending_slot >= m_entries
                 && m_pending_slot < m_entries + m_size);
    tovra_check (!Descriptor::is_empty (*m_pending_slot));
    m_pending_slot = nullptr;
  }
  value_type *
  check_insert_slot (value_type *slot)
  {
    tovra_check (Descriptor::is_empty (*slot));
    m_pending_slot = slot;
    return slot;
  }

  value_type *find_empty_slot_for_expand (hashval_t hash);
  void expand ();

  value_type *m_pending_slot = nullptr;
  value_type *m_entries;
  size_t m_size;
  size_t m_n_elements = 0;
  size_t m_n_deleted = 0;
  unsigned m_searches = 0;
  unsigned m_collisions = 0;
  unsigned m_size_prime_index;
  bool m_hyrb;
  bool m_verify;
};

template <typename Descriptor>
typename hash_table<Descriptor>::value_type *
hash_table<Descriptor>::find_slot_by_hash (const compare_type &key,
                                           hashval_t hash, insert_option insert)
{
  check_complete_insertion ();
  if (insert == INSERT && m_n_elements * 4 >= m_size * 3)
    expand ();

  m_searches++;
  if (m_verify)
    verify (key, hash);

  value_type *first_deleted = nullptr;
  hash_probe probe (hash, m_size_prime_index);
  value_type *slot = &m_entries[probe.index ()];
  while (!Descriptor::is_empty (*slot))
    {
      if (Descriptor::is_deleted (*slot))
        {
          if (!first_deleted)
            first_deleted = slot;
        }
      else if (Descriptor::equal (*slot, key))
        return slot;
      slot = &m_entries[probe.next (&m_collisions)];
    }

  if (insert == NO_INSERT)
    return nullptr;
  if (first_deleted)
    {
      Descriptor::mark_empty (*first_deleted);
      m_n_deleted--;
      return check_insert_slot (first_deleted);
    }
  m_n_elements++;
  return check_insert_slot (slot);
}

template <typename Descriptor>
typename hash_table<Descriptor>::value_type &
hash_table<Descriptor>::find_entry_by_hash (const compare_type &key,
                                            hashval_t hash)
{
  check_complete_insertion ();
  m_searches++;
  if (m_verify)
    verify (key, hash);

  hash_probe probe (hash, m_size_prime_index);
  for (value_type *slot = &m_entries[probe.index ()];;
       slot = &m_entries[probe.next (&m_collisions)])
    if (Descriptor::is_empty (*slot)
        || (!Descriptor::is_deleted (*slot) && Descriptor::equal (*slot, key)))
      return *slot;
}

template <typename Descriptor>
typename hash_table<Descriptor>::value_type *
hash_table<Descriptor>::find_empty_slot_for_expand (hashval_t hash)
{
  hash_probe probe (hash, m_size_prime_index);
  value_type *slot = &m_entries[probe.index ()];
  unsigned rehash_probes = 0; // not lookups: kept out of the statistics
  while (!Descriptor::is_empty (*slot))
    {
      // The new array has no deleted slots.
      tovra_check (!Descriptor::is_deleted (*slot));
      slot = &m_entries[probe.next (&rehash_probes)];
    }
  return slot;
}

// Rebuilds the slot array without its deleted slots: twice the live count
// when the table is too full or very sparse, else at the same size.
template <typename Descriptor>
void
hash_table<Descriptor>::expand ()
{
  check_complete_insertion ();

  value_type *old_entries = m_entries;
  size_t old_size = m_size;
  size_t live = elements ();
  size_t deleted = m_n_deleted;

  unsigned new_index = m_size_prime_index;
  size_t sparse_limit = 8 * live > 32 ? 8 * live : 32;
  if (m_size < 2 * live || m_size > sparse_limit)
    new_index = hash_table_higher_prime_index (2 * live);
  size_t new_size = prime_table[new_index].prime;

  m_entries = alloc_entries (new_size);
  m_size = new_size;
  m_size_prime_index = new_index;
  m_n_elements = live;
  m_n_deleted = 0;

  size_t moved = 0, skipped = 0;
  for (size_t i = 0; i < old_size; i++)
    {
      value_type &e = old_entries[i];
      if (Descriptor::is_empty (e))
        continue;
      if (Descriptor::is_deleted (e))
        {
          skipped++;
          continue;
        }
      value_type *slot = find_empty_slot_for_expand (Descriptor::hash (e));
      memcpy (static_cast<void *> (slot), static_cast<const void *> (&e),
              sizeof (value_type));
      moved++;
    }
  tovra_check (moved == live && skipped == deleted);

  hash_table_free_entries (old_entries, m_hyrb);
}

template <typename Descriptor>
void
hash_table<Descriptor>::verify (const compare_type &key, hashval_t hash)
{
  size_t limit
    = hash_table_sanitize_limit < m_size ? hash_table_sanitize_limit : m_size;
  if (limit == 0)
    return;
  size_t filled = 0, deleted = 0;
  for (size_t i = 0; i < limit; i++)
    {
      value_type &e = m_entries[i];
      if (Descriptor::is_empty (e))
        continue;
      filled++;
      if (Descriptor::is_deleted (e))
        deleted++;
      else if (Descriptor::hash (e) != hash && Descriptor::equal (e, key))
        hashtab_chk_error ();
    }
  if (limit == m_size)
    tovra_check (filled == m_n_elements && deleted == m_n_deleted);
}

#endif
