// hash_map: a key-to-value map on the hash_table template.  The key's
// descriptor (tovra/hash-traits.h) hashes and compares keys and reserves two
// key values as the empty and deleted markers, which can never be stored.
#ifndef TOVRA_HASH_MAP_H
#define TOVRA_HASH_MAP_H

#include "tovra/hash-table.h"

template <typename Key, typename Value,
          typename KeyTraits = default_hash_traits<Key>>
class hash_map
{
public:
  struct entry
  {
    Key m_key;
    Value m_value;
  };

private:
  // Entries are {key, value} pairs whose key carries the slot markers.
  struct descriptor
  {
    typedef entry value_type;
    typedef Key compare_type;
    static const bool empty_zero_p = KeyTraits::empty_zero_p;

    static hashval_t
    hash (const entry &e)
    {
      return KeyTraits::hash (e.m_key);
    }
    static hashval_t
    hash (const Key &k)
    {
      return KeyTraits::hash (k);
    }
    static bool
    equal (const entry &e, const Key &k)
    {
      return KeyTraits::equal (e.m_key, k);
    }
    static void
    remove (entry &e)
    {
      KeyTraits::remove (e.m_key);
    }
    static bool
    is_empty (const entry &e)
    {
      return KeyTraits::is_empty (e.m_key);
    }
    static bool
    is_deleted (const entry &e)
    {
      return KeyTraits::is_deleted (e.m_key);
    }
    static void
    mark_empty (entry &e)
    {
      KeyTraits::mark_empty (e.m_key);
    }
    static void
    mark_deleted (entry &e)
    {
      KeyTraits::mark_deleted (e.m_key);
    }
  };

public:
  typedef typename hash_table<descriptor>::iterator iterator;

  explicit hash_map (size_t n = 13, bool hyrb = false, bool verify = true)
      : m_table (n, hyrb, verify)
  {
  }

  // Maps KEY to VALUE; gives true when KEY was already present (its value
  // is replaced).
  bool
  put (const Key &key, const Value &value)
  {
    // The markers can never be keys (checked before hashing, which some
    // descriptors cannot do for a marker).
    tovra_check (!reserved (key));
    entry *e = m_table.find_slot_by_hash (key, KeyTraits::hash (key), INSERT);
    bool existed = !descriptor::is_empty (*e);
    if (!existed)
      e->m_key = key;
    e->m_value = value;
    return existed;
  }

  // The value of KEY, or null.
  Value *
  get (const Key &key)
  {
    if (reserved (key))
      return nullptr;
    entry &e = m_table.find_entry_by_hash (key, KeyTraits::hash (key));
    return descriptor::is_empty (e) ? nullptr : &e.m_value;
  }

  // The value of KEY, inserted value-initialised when absent; *EXISTED (when
  // given) tells which.
  Value &
  get_or_insert (const Key &key, bool *existed = nullptr)
  {
    tovra_check (!reserved (key));
    entry *e = m_table.find_slot_by_hash (key, KeyTraits::hash (key), INSERT);
    bool was_there = !descriptor::is_empty (*e);
    if (!was_there)
      {
        e->m_key = key;
        e->m_value = Value ();
      }
    if (existed)
      *existed = was_there;
    return e->m_value;
  }

  void
  remove (const Key &key)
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

  // Calls CALLBACK (key, value, arg) on each entry while it returns true.
  template <typename Arg>
  void
  traverse (bool (*callback) (const Key &, Value &, Arg), Arg arg)
  {
    for (entry &e : m_table)
      if (!callback (e.m_key, e.m_value, arg))
        break;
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

  hash_table<descriptor> &
  table ()
  {
    return m_table;
  }

private:
  static bool
  reserved (const Key &key)
  {
    return KeyTraits::is_empty (key) || KeyTraits::is_deleted (key);
  }

  hash_table<descriptor> m_table;
};

#endif
