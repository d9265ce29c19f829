// Descriptors for the hash_table template: how to hash and compare an entry
// and which entry values mark empty and deleted slots.  hash_map and
// hash_set use them for their keys.
#ifndef TOVRA_HASH_TRAITS_H
#define TOVRA_HASH_TRAITS_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "utility/generic-hash-table.h"

// A descriptor D provides:
//   value_type, compare_type           the stored entry and the lookup key
//   static hashval_t hash (const compare_type &)    (and of a value_type)
//   static bool equal (const value_type &, const compare_type &)
//   static void remove (value_type &)  called when an entry leaves the table
//   static const bool empty_zero_p     a zero-filled slot is empty
//   is_empty, is_deleted, mark_empty, mark_deleted on a value_type.
// Entries are plain data, moved bitwise when the table grows.

// Entries are pointers compared by address: null is empty, 1 is deleted.
// The hash is the address without its three alignment bits.
template <typename T> struct pointer_hash_traits
{
  typedef T *value_type;
  typedef T *compare_type;
  static const bool empty_zero_p = true;

  static hashval_t
  hash (const value_type &p)
  {
    return (hashval_t) ((uintptr_t) p >> 3);
  }
  static bool
  equal (const value_type &a, const compare_type &b)
  {
    return a == b;
  }
  static void
  remove (value_type &)
  {
  }
  static bool
  is_empty (const value_type &p)
  {
    return p == nullptr;
  }
  static bool
  is_deleted (const value_type &p)
  {
    return p == reinterpret_cast<T *> (1);
  }
  static void
  mark_empty (value_type &p)
  {
    p = nullptr;
  }
  static void
  mark_deleted (value_type &p)
  {
    p = reinterpret_cast<T *> (1);
  }
};

// The same, deleting the pointed-to object when the entry leaves the table.
template <typename T> struct owning_pointer_hash_traits : pointer_hash_traits<T>
{
  static void
  remove (T *&p)
  {
    delete p;
  }
};

// NUL-terminated texts compared by content (string_hash), not owned.
struct string_hash_traits
{
  typedef const char *value_type;
  typedef const char *compare_type;
  static const bool empty_zero_p = true;

  static hashval_t
  hash (const value_type &s)
  {
    return string_hash (s);
  }
  static bool
  equal (const value_type &a, const compare_type &b)
  {
    return strcmp (a, b) == 0;
  }
  static void
  remove (value_type &)
  {
  }
  static bool
  is_empty (const value_type &p)
  {
    return p == nullptr;
  }
  static bool
  is_deleted (const value_type &p)
  {
    return p == reinterpret_cast<const char *> (1);
  }
  static void
  mark_empty (value_type &p)
  {
    p = nullptr;
  }
  static void
  mark_deleted (value_type &p)
  {
    p = reinterpret_cast<const char *> (1);
  }
};

// Heap texts compared by content and freed when they leave the table.
struct owned_string_hash_traits
{
  typedef char *value_type;
  typedef const char *compare_type;
  static const bool empty_zero_p = true;

  static hashval_t
  hash (const char *s)
  {
    return string_hash (s);
  }
  static bool
  equal (const char *a, const char *b)
  {
    return strcmp (a, b) == 0;
  }
  static void
  remove (value_type &p)
  {
    free (p);
  }
  static bool
  is_empty (const value_type &p)
  {
    return p == nullptr;
  }
  static bool
  is_deleted (const value_type &p)
  {
    return p == reinterpret_cast<char *> (1);
  }
  static void
  mark_empty (value_type &p)
  {
    p = nullptr;
  }
  static void
  mark_deleted (value_type &p)
  {
    p = reinterpret_cast<char *> (1);
  }
};

// Integers that hash as their own value, with two reserved values marking
// empty and deleted slots.
template <typename T, T Empty, T Deleted> struct int_hash_traits
{
  static_assert (Empty != Deleted, "the two markers must differ");
  typedef T value_type;
  typedef T compare_type;
  static const bool empty_zero_p = Empty == 0;

  static hashval_t
  hash (const value_type &v)
  {
    return (hashval_t) v;
  }
  static bool
  equal (const value_type &a, const compare_type &b)
  {
    return a == b;
  }
  static void
  remove (value_type &)
  {
  }
  static bool
  is_empty (const value_type &v)
  {
    return v == Empty;
  }
  static bool
  is_deleted (const value_type &v)
  {
    return v == Deleted;
  }
  static void
  mark_empty (value_type &v)
  {
    v = Empty;
  }
  static void
  mark_deleted (value_type &v)
  {
    v = Deleted;
  }
};

// Keys that have an obvious descriptor: pointers by address.  Texts and
// integers must name theirs (string_hash_traits, int_hash_traits).
template <typename T> struct default_hash_traits;
template <typename T> struct default_hash_traits<T *> : pointer_hash_traits<T>
{
};

#endif
