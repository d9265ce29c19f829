// The growable vector used by every subsystem: a handle of one pointer to a
// heap block holding an 8-byte header (slot count, length) and the elements.
// Elements are plain data, moved with memmove; every precondition is checked.
#ifndef TOVRA_VEC_H
#define TOVRA_VEC_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tovra/sort.h"
#include "utility/check.h"
#include "utility/checked-alloc.h"

// Bit 31 of the allocated count marks a block that is inline storage (owned
// by an inline_vec) rather than heap memory; the low 31 bits are the slots.
// No vector may reach 2^31 slots or elements.
const unsigned vec_inline_flag = 0x80000000u;
const unsigned vec_max_slots = 0x7fffffffu;

// The growth rule shared by every vector: the new slot count for a block of
// ALLOCATED slots that must hold DESIRED elements.
unsigned calculate_allocation_1 (unsigned allocated, unsigned desired);

struct vec_header
{
  unsigned m_alloc;  // slot count | vec_inline_flag
  unsigned m_length; // live elements

  unsigned
  allocated () const
  {
    return m_alloc & vec_max_slots;
  }
  bool
  uses_inline_storage () const
  {
    return (m_alloc & vec_inline_flag) != 0;
  }
};

// A header followed by the elements, in one block.  The elements start at
// the first multiple of their alignment after the header (offset 8 for any
// element of alignment 8 or less).
template <typename T> struct embedded_vec
{
  static constexpr size_t data_offset
    = (sizeof (vec_header) + alignof (T) - 1) / alignof (T) * alignof (T);

  // Bytes needed for a block of N slots.
  static size_t
  block_size (unsigned n)
  {
    return data_offset + (size_t) n * sizeof (T);
  }

  vec_header m_header;

  T *
  data ()
  {
    return reinterpret_cast<T *> (reinterpret_cast<char *> (this)
                                  + data_offset);
  }
  const T *
  data () const
  {
    return reinterpret_cast<const T *> (reinterpret_cast<const char *> (this)
                                        + data_offset);
  }
};

// The handle.  A null handle is the empty vector; copying a handle copies
// the pointer, so copies share one block until one of them reallocates it.
template <typename T> class vec
{
public:
  typedef T value_type;
  typedef T *iterator;
  typedef const T *const_iterator;

  // Number of live elements; 0 for a null handle.
  unsigned
  length () const
  {
    return m_vec ? m_vec->m_header.m_length : 0;
  }
  bool
  is_empty () const
  {
    return length () == 0;
  }
  // Number of slots; 0 for a null handle.
  unsigned
  allocated () const
  {
    return m_vec ? m_vec->m_header.allocated () : 0;
  }
  bool
  exists () const
  {
    return m_vec != nullptr;
  }
  bool
  uses_inline_storage () const
  {
    return m_vec && m_vec->m_header.uses_inline_storage ();
  }

  T *
  address ()
  {
    return m_vec ? m_vec->data () : nullptr;
  }
  const T *
  address () const
  {
    return m_vec ? m_vec->data () : nullptr;
  }
  iterator
  begin ()
  {
    return address ();
  }
  iterator
  end ()
  {
    return address () + length ();
  }
  const_iterator
  begin () const
  {
    return address ();
  }
  const_iterator
  end () const
  {
    return address () + length ();
  }

  // True when N more elements fit without growing.
  bool
  space (unsigned n) const
  {
    if (!m_vec)
      return n == 0;
    return m_vec->m_header.allocated () - m_vec->m_header.m_length >= n;
  }

  T &
  operator[] (unsigned i)
  {
    tovra_check (i < length ());
    return m_vec->data ()[i];
  }
  const T &
  operator[] (unsigned i) const
  {
    tovra_check (i < length ());
    return m_vec->data ()[i];
  }

  T &
  last ()
  {
    tovra_check (length () > 0);
    return m_vec->data ()[m_vec->m_header.m_length - 1];
  }

  // Stores element I into *OUT and gives true while I is an index; past the
  // end stores a zero value and gives false.
  bool
  iterate (unsigned i, T *out) const
  {
    if (i < length ())
      {
        *out = m_vec->data ()[i];
        return true;
      }
    memset (static_cast<void *> (out), 0, sizeof (T));
    return false;
  }
  // The same with the element's address (null past the end).
  bool
  iterate (unsigned i, T **out)
  {
    if (i < length ())
      {
        *out = &m_vec->data ()[i];
        return true;
      }
    *out = nullptr;
    return false;
  }

  // Ensures room for N more elements (exactly N more when EXACT).
  void reserve (unsigned n, bool exact = false);
  void
  reserve_exact (unsigned n)
  {
    reserve (n, true);
  }

  T *
  quick_push (const T &x)
  {
    tovra_check (space (1));
    T *slot = &m_vec->data ()[m_vec->m_header.m_length++];
    memcpy (static_cast<void *> (slot), static_cast<const void *> (&x),
            sizeof (T));
    return slot;
  }
  T *
  safe_push (const T &x)
  {
    reserve (1);
    return quick_push (x);
  }

  T
  pop ()
  {
    tovra_check (length () > 0);
    return m_vec->data ()[--m_vec->m_header.m_length];
  }

  void
  truncate (unsigned n)
  {
    tovra_check (length () >= n);
    if (m_vec)
      m_vec->m_header.m_length = n;
  }

  void quick_insert (unsigned i, const T &x);
  void
  safe_insert (unsigned i, const T &x)
  {
    reserve (1);
    quick_insert (i, x);
  }

  void ordered_remove (unsigned i);
  void unordered_remove (unsigned i);
  void block_remove (unsigned i, unsigned n);
  // Removes, within [FROM, TO), the elements for which PRED is true,
  // keeping the order of the others.
  template <typename Pred>
  void ordered_remove_if (unsigned from, unsigned to, Pred pred);
  template <typename Pred>
  void
  ordered_remove_if (Pred pred)
  {
    ordered_remove_if (0, length (), pred);
  }

  // Sets the length to N; the new elements are not written.
  void
  quick_grow (unsigned n)
  {
    tovra_check (length () <= n && n <= allocated ());
    if (m_vec)
      m_vec->m_header.m_length = n;
  }
  void
  quick_grow_cleared (unsigned n)
  {
    unsigned old = length ();
    quick_grow (n);
    if (n > old)
      memset (static_cast<void *> (address () + old), 0,
              (size_t) (n - old) * sizeof (T));
  }
  void
  safe_grow (unsigned n, bool exact = false)
  {
    tovra_check (length () <= n);
    reserve (n - length (), exact);
    quick_grow (n);
  }
  void
  safe_grow_cleared (unsigned n, bool exact = false)
  {
    unsigned old = length ();
    safe_grow (n, exact);
    if (n > old)
      memset (static_cast<void *> (address () + old), 0,
              (size_t) (n - old) * sizeof (T));
  }

  // Appends the elements of SRC (which must fit, or are made to fit).
  void
  splice (const vec &src)
  {
    unsigned n = src.length ();
    if (n == 0)
      return;
    tovra_check (space (n));
    memcpy (static_cast<void *> (end ()),
            static_cast<const void *> (src.address ()),
            (size_t) n * sizeof (T));
    m_vec->m_header.m_length += n;
  }
  void
  safe_splice (const vec &src)
  {
    reserve (src.length ());
    splice (src);
  }

  // A new heap vector holding the same elements (null when empty).
  vec
  copy () const
  {
    vec result;
    if (length ())
      {
        result.reserve_exact (length ());
        result.splice (*this);
      }
    return result;
  }

  bool
  contains (const T &x) const
  {
    for (const T &e : *this)
      if (e == x)
        return true;
    return false;
  }

  // First index whose element is not less than X by LESS.
  template <typename Less>
  unsigned
  lower_bound (const T &x, Less less) const
  {
    unsigned lo = 0, hi = length ();
    while (lo < hi)
      {
        unsigned mid = lo + (hi - lo) / 2;
        if (less (m_vec->data ()[mid], x))
          lo = mid + 1;
        else
          hi = mid;
      }
    return lo;
  }

  // Sorts with the system's merge sort (followed by its consistency check).
  void
  qsort (sort_compare_fn compare)
  {
    if (length () > 1)
      sort_array (address (), length (), sizeof (T), compare);
  }
  void
  sort (sort_compare_data_fn compare, void *data)
  {
    if (length () > 1)
      sort_array_with_data (address (), length (), sizeof (T), compare, data);
  }
  void
  stable_sort (sort_compare_fn compare)
  {
    if (length () > 1)
      stable_sort_array (address (), length (), sizeof (T), compare);
  }

  void
  reverse ()
  {
    unsigned n = length ();
    if (n < 2)
      return;
    T *d = address ();
    for (unsigned i = 0, j = n - 1; i < j; i++, j--)
      {
        alignas (T) unsigned char tmp[sizeof (T)];
        memcpy (tmp, static_cast<const void *> (&d[i]), sizeof (T));
        memcpy (static_cast<void *> (&d[i]), static_cast<const void *> (&d[j]),
                sizeof (T));
        memcpy (static_cast<void *> (&d[j]), tmp, sizeof (T));
      }
  }

  // Frees heap storage and nulls the handle.  Inline storage is not freed:
  // its length becomes 0 and the handle keeps pointing at it.
  void
  release ()
  {
    if (!m_vec)
      return;
    if (m_vec->m_header.uses_inline_storage ())
      {
        m_vec->m_header.m_length = 0;
        return;
      }
    free (m_vec);
    m_vec = nullptr;
  }

protected:
  embedded_vec<T> *m_vec = nullptr;
};

template <typename T>
void
vec<T>::reserve (unsigned n, bool exact)
{
  if (space (n))
    return;

  // Inline storage counts as no block: the elements are copied into a new
  // heap block and the inline storage is left as it is.
  embedded_vec<T> *old_block = m_vec;
  bool from_inline = old_block && old_block->m_header.uses_inline_storage ();
  unsigned len = length ();
  unsigned long long wanted = (unsigned long long) len + n;
  tovra_check (wanted <= vec_max_slots);

  unsigned count;
  if (exact)
    count = (unsigned) wanted;
  else if (!old_block || from_inline)
    count = wanted > 4 ? (unsigned) wanted : 4;
  else
    count = calculate_allocation_1 (old_block->m_header.allocated (),
                                    (unsigned) wanted);
  tovra_check (count != 0 && count <= vec_max_slots);

  void *mem = realloc_or_die (from_inline ? nullptr : old_block,
                              embedded_vec<T>::block_size (count));
  embedded_vec<T> *block = static_cast<embedded_vec<T> *> (mem);
  block->m_header.m_alloc = count;
  block->m_header.m_length = len;
  if (from_inline && len)
    memcpy (static_cast<void *> (block->data ()),
            static_cast<const void *> (old_block->data ()),
            (size_t) len * sizeof (T));
  m_vec = block;
}

template <typename T>
void
vec<T>::quick_insert (unsigned i, const T &x)
{
  tovra_check (length () < allocated ());
  tovra_check (i <= length ());
  T *slot = &m_vec->data ()[i];
  memmove (static_cast<void *> (slot + 1), static_cast<const void *> (slot),
           (size_t) (m_vec->m_header.m_length - i) * sizeof (T));
  memcpy (static_cast<void *> (slot), static_cast<const void *> (&x),
          sizeof (T));
  m_vec->m_header.m_length++;
}

template <typename T>
void
vec<T>::ordered_remove (unsigned i)
{
  tovra_check (i < length ());
  T *slot = &m_vec->data ()[i];
  memmove (static_cast<void *> (slot), static_cast<const void *> (slot + 1),
           (size_t) (m_vec->m_header.m_length - i - 1) * sizeof (T));
  m_vec->m_header.m_length--;
}

template <typename T>
void
vec<T>::unordered_remove (unsigned i)
{
  tovra_check (i < length ());
  T *d = m_vec->data ();
  unsigned last_index = --m_vec->m_header.m_length;
  if (i != last_index)
    memcpy (static_cast<void *> (&d[i]),
            static_cast<const void *> (&d[last_index]), sizeof (T));
}

template <typename T>
void
vec<T>::block_remove (unsigned i, unsigned n)
{
  tovra_check ((unsigned long long) i + n <= length ());
  if (n == 0)
    return;
  T *slot = &m_vec->data ()[i];
  memmove (static_cast<void *> (slot), static_cast<const void *> (slot + n),
           (size_t) (m_vec->m_header.m_length - i - n) * sizeof (T));
  m_vec->m_header.m_length -= n;
}

template <typename T>
template <typename Pred>
void
vec<T>::ordered_remove_if (unsigned from, unsigned to, Pred pred)
{
  tovra_check (from <= to && to <= length ());
  // Compact the kept elements of the range to its front, then close the
  // gap that remains before TO.
  T *d = address ();
  unsigned write = from;
  for (unsigned read = from; read < to; read++)
    {
      if (pred (d[read]))
        continue;
      if (write != read)
        memcpy (static_cast<void *> (&d[write]),
                static_cast<const void *> (&d[read]), sizeof (T));
      write++;
    }
  block_remove (write, to - write);
}

// A vector whose first N slots live inside the object itself; growing past
// them moves the elements to a heap block.  Not copyable (the handle points
// into the object).
template <typename T, unsigned N> class inline_vec : public vec<T>
{
  static_assert (N > 0 && N <= vec_max_slots,
                 "inline_vec needs 1 to 2^31-1 slots");

public:
  inline_vec ()
  {
    embedded_vec<T> *block = inline_block ();
    block->m_header.m_alloc = N | vec_inline_flag;
    block->m_header.m_length = 0;
    this->m_vec = block;
  }
  inline_vec (const inline_vec &) = delete;
  inline_vec &operator= (const inline_vec &) = delete;
  ~inline_vec () { release (); }

  // Empties the vector, freeing a heap block and going back to the inline
  // slots.
  void
  release ()
  {
    if (this->m_vec && !this->m_vec->m_header.uses_inline_storage ())
      free (this->m_vec);
    embedded_vec<T> *block = inline_block ();
    block->m_header.m_length = 0;
    this->m_vec = block;
  }

private:
  embedded_vec<T> *
  inline_block ()
  {
    return reinterpret_cast<embedded_vec<T> *> (m_storage);
  }

  alignas (embedded_vec<T>) alignas (
    T) unsigned char m_storage[embedded_vec<T>::data_offset + N * sizeof (T)];
};

// A vector of pointers that owns its elements: destroying it deletes every
// element and frees the block.
template <typename T> class owning_vec : public vec<T *>
{
public:
  owning_vec () = default;
  owning_vec (const owning_vec &) = delete;
  owning_vec &operator= (const owning_vec &) = delete;
  ~owning_vec ()
  {
    for (T *p : *this)
      delete p;
    this->release ();
  }
};

#endif
