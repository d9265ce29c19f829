// hash_set: a set of keys on the hash_table template.  The key's descriptor
// (tovra/hash-traits.h) hashes and compares keys and reserves the empty and
// deleted markers, which can never be added.
#ifndef TOVRA_HASH_SET_H
#define TOVRA_HASH_SET_H

#include "tovra/hash-table.h"

template <typename Key, typename KeyTraits = default_hash_traits<Key>>
class hash_set
{
  static_assert (std::is_same<typename KeyTraits::value_type, Key>::value,
                 "the descriptor must store the key type");

public:
  typedef typename hash_table<KeyTraits>::iterator iterator;
  typedef typename KeyTraits::compare_type compare_type;

  explicit hash_set (size_t n = 13, bool hyrb = false, bool verify = true)
      : m_table (n, hyrb, verify)
  {
  }

  // Adds KEY; gives true when it was already present (the set keeps the
  // stored key).
  bool
  add (const Key &key)
  {
    tovra_check (!reserved (key));
    Key *slot = m_table.find_slot_by_hash (key, KeyTraits::hash (key), INSERT);
    bool existed = !KeyTraits::is_empty (*slot);
    if (!existed)
      *slot = key;
    return existed;
  }

  bool
  contains (const compare_type &key)
  {
    if (reserved (key))
      return false;
    Key &e = m_table.find_entry_by_hash (key, KeyTraits::hash (key));
    return !KeyTraits::is_empty (e);
  }

  void
  remove (const compare_type &key)
  {
    if (!reserved (key))
      m_table.remove_by_hash (key, KeyTraits::hash (key));
  }

  size_t
  elements () const
  {
    return m_table.elements ();
  }
  bool
  is_empty () const
  {
    return elements () == 0;
  }
  void
  empty ()
  {
    m_table.empty ();
  }
  size_t
  size () const
  {
    return m_table.size ();
  }

  iterator
  begin ()
  {
    return m_table.begin ();
  }
  iterator
  end ()
  {
    return m_table.end ();
  }

  hash_table<KeyTraits> &
  table ()
  {
    return m_table;
  }

private:
  static bool
  reserved (const compare_type &key)
  {
    Key k = (Key) key;
    return KeyTraits::is_empty (k) || KeyTraits::is_deleted (k);
  }

  hash_table<KeyTraits> m_table;
};

#endif
