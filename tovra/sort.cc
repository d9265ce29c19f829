// Merge sort with sorting networks for short runs, and the check of every
// sorted result against its comparison function.

#include "tovra/sort.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utility/check.h"
#include "utility/checked-alloc.h"

void (*sort_check_failure_hook) (const char *error_text);

namespace
{

struct sort_context
{
  sort_compare_data_fn compare;
  void *data;
  size_t size;
  size_t network_limit; // longest run sorted by a network: 5, or 3 when stable
};

inline int
cmp (const sort_context &c, const void *a, const void *b)
{
  return c.compare (a, b, c.data);
}

// Copies one element; 4- and 8-byte elements move as words.
inline void
copy_element (char *dst, const char *src, size_t size)
{
  switch (size)
    {
    case 8:
      memcpy (dst, src, 8);
      break;
    case 4:
      memcpy (dst, src, 4);
      break;
    default:
      memcpy (dst, src, size);
      break;
    }
}

void
swap_bytes (char *a, char *b, size_t size)
{
  char buf[64];
  while (size)
    {
      size_t k = size < sizeof buf ? size : sizeof buf;
      memcpy (buf, a, k);
      memcpy (a, b, k);
      memcpy (b, buf, k);
      a += k;
      b += k;
      size -= k;
    }
}

// Orders the addresses X and Y: they change roles only when Y compares
// strictly below X, so equal elements keep their order.
inline void
compare_and_swap (const sort_context &c, const char **x, const char **y)
{
  if (cmp (c, *y, *x) < 0)
    {
      const char *t = *x;
      *x = *y;
      *y = t;
    }
}

// Sorts N (at most 5) elements from IN into OUT, which is either IN itself
// or a separate area.
void
network_sort (const sort_context &c, char *in, size_t n, char *out)
{
  const size_t size = c.size;
  const char *e[5];
  for (size_t i = 0; i < n; i++)
    e[i] = in + i * size;

  switch (n)
    {
    case 2:
      compare_and_swap (c, &e[0], &e[1]);
      break;
    case 3:
      compare_and_swap (c, &e[0], &e[1]);
      compare_and_swap (c, &e[1], &e[2]);
      compare_and_swap (c, &e[0], &e[1]);
      break;
    case 4:
      compare_and_swap (c, &e[0], &e[1]);
      compare_and_swap (c, &e[2], &e[3]);
      compare_and_swap (c, &e[0], &e[2]);
      compare_and_swap (c, &e[1], &e[3]);
      compare_and_swap (c, &e[1], &e[2]);
      break;
    case 5:
      compare_and_swap (c, &e[0], &e[1]);
      compare_and_swap (c, &e[3], &e[4]);
      compare_and_swap (c, &e[2], &e[4]);
      compare_and_swap (c, &e[2], &e[3]);
      compare_and_swap (c, &e[0], &e[3]);
      compare_and_swap (c, &e[1], &e[4]);
      compare_and_swap (c, &e[0], &e[2]);
      compare_and_swap (c, &e[1], &e[3]);
      compare_and_swap (c, &e[1], &e[2]);
      break;
    default:
      break;
    }

  if (out != in)
    {
      for (size_t i = 0; i < n; i++)
        copy_element (out + i * size, e[i], size);
      return;
    }
  // In place: apply the permutation by swaps, following the element that
  // each swap displaces.
  for (size_t i = 0; i < n; i++)
    {
      char *dst = out + i * size;
      char *src = const_cast<char *> (e[i]);
      if (src == dst)
        continue;
      swap_bytes (dst, src, size);
      for (size_t j = i + 1; j < n; j++)
        if (e[j] == dst)
          {
            e[j] = src;
            break;
          }
    }
}

// Sorts N elements from IN into OUT (the same area or a separate one).
// SCRATCH holds at least N / 2 elements and is used only when IN == OUT.
void
merge_sort (const sort_context &c, char *in, size_t n, char *out, char *scratch)
{
  if (n <= c.network_limit)
    {
      network_sort (c, in, n, out);
      return;
    }

  const size_t size = c.size;
  size_t nl = n / 2, nr = n - nl;
  char *in_right = in + nl * size;
  char *right = out + nl * size;

  // The right half goes to its final area first; then the left half is
  // sorted where it does not overlap the output: into the scratch when
  // sorting in place, else in place inside the input, whose right half has
  // been consumed and serves as its scratch.
  merge_sort (c, in_right, nr, right, scratch);
  char *left = in == out ? scratch : in;
  merge_sort (c, in, nl, left, in_right);

  // Already in order: the left half just moves into place.
  if (cmp (c, right, left + (nl - 1) * size) >= 0)
    {
      memcpy (out, left, nl * size);
      return;
    }

  // Merge front to back.  The write position never passes the unread part
  // of the right half (it sits nl elements ahead of the write position
  // minus what the left half has given), so no unread element is
  // overwritten.  Ties take the left element, which keeps the order.
  char *left_end = left + nl * size;
  char *right_end = right + nr * size;
  char *o = out;
  while (left < left_end && right < right_end)
    {
      if (cmp (c, right, left) < 0)
        {
          copy_element (o, right, size);
          right += size;
        }
      else
        {
          copy_element (o, left, size);
          left += size;
        }
      o += size;
    }
  // When the left half is used up, the rest of the right half is already
  // where it belongs; when the right half is, the rest of the left half
  // is copied after what has been written.
  if (left < left_end)
    memcpy (o, left, (size_t) (left_end - left));
}

struct two_arg_compare
{
  sort_compare_fn compare;
};

int
sort_compare_adapter (const void *a, const void *b, void *data)
{
  return static_cast<two_arg_compare *> (data)->compare (a, b);
}

void
sort_with_context (void *base, size_t n, size_t size,
                   sort_compare_data_fn compare, void *data)
{
  if (n < 2)
    return;

  sort_context c;
  c.compare = compare;
  c.data = data;
  c.network_limit = 5;
  // A complemented (negative) element size asks for the stable form.
  if ((ptrdiff_t) size < 0)
    {
      size = ~size;
      c.network_limit = 3;
    }
  c.size = size;

  size_t scratch_size = (n / 2) * size;
  alignas (16) char local[256];
  char *scratch = scratch_size <= sizeof local
                    ? local
                    : static_cast<char *> (malloc_or_die (scratch_size));
  merge_sort (c, static_cast<char *> (base), n, static_cast<char *> (base),
              scratch);
  if (scratch != local)
    free (scratch);

  verify_sort_result (base, n, size, compare, data);
}

// The window of a check: short runs in full, long ones by about log2.
size_t
check_limit (size_t count)
{
  if (count <= 16)
    return count;
  size_t log2 = 0;
  while (count >>= 1)
    log2++;
  return 12 + log2;
}

} // namespace

void
sort_array (void *base, size_t n, size_t size, sort_compare_fn compare)
{
  two_arg_compare adapter = {compare};
  sort_with_context (base, n, size, sort_compare_adapter, &adapter);
}

void
sort_array_with_data (void *base, size_t n, size_t size,
                      sort_compare_data_fn compare, void *data)
{
  sort_with_context (base, n, size, compare, data);
}

void
stable_sort_array (void *base, size_t n, size_t size, sort_compare_fn compare)
{
  sort_array (base, n, ~size, compare);
}

void
stable_sort_array_with_data (void *base, size_t n, size_t size,
                             sort_compare_data_fn compare, void *data)
{
  sort_array_with_data (base, n, ~size, compare, data);
}

void
verify_sort_result (const void *base, size_t n, size_t size,
                    sort_compare_data_fn compare, void *data)
{
  const char *b = static_cast<const char *> (base);
  auto elt = [b, size] (size_t i) { return b + i * size; };
  auto c = [compare, data, &elt] (size_t i, size_t j) {
    return compare (elt (i), elt (j), data);
  };
  auto fail = [compare, data, &elt] (size_t i, size_t j, const void *third) {
    report_sort_check_failure (elt (i), elt (j), third, compare, data);
  };

  size_t i2;
  for (size_t i1 = 0; i1 < n; i1 = i2)
    {
      // The span of elements equal to its first.
      for (i2 = i1 + 1; i2 < n; i2++)
        {
          if (c (i1, i2) != 0)
            break;
          if (c (i2, i1) != 0)
            fail (i1, i2, nullptr);
        }

      size_t lim1 = check_limit (i2 - i1);
      size_t lim2 = check_limit (n - i2);

      // Inside the span everything is equal both ways.
      for (size_t i = i1 + 1; i < i1 + lim1; i++)
        for (size_t j = i + 1; j < i1 + lim1; j++)
          {
            if (c (i, j) != 0)
              fail (i, i1, elt (j));
            if (c (j, i) != 0)
              fail (i, j, nullptr);
          }

      // Everything in the span is below what follows it.
      for (size_t i = i1; i < i1 + lim1; i++)
        for (size_t j = i2; j < i2 + lim2; j++)
          {
            if (c (i, j) >= 0)
              fail (i, i1, elt (j));
            if (c (j, i) <= 0)
              fail (i, j, nullptr);
          }
    }
}

void
report_sort_check_failure (const void *p1, const void *p2, const void *p3,
                           sort_compare_data_fn compare, void *data)
{
  char text[160];
  if (!p3)
    snprintf (text, sizeof text, "qsort comparator not anti-symmetric: %d, %d",
              compare (p1, p2, data), compare (p2, p1, data));
  else if (p1 == p2)
    snprintf (text, sizeof text,
              "qsort comparator non-negative on sorted output: %d",
              compare (p1, p3, data));
  else
    snprintf (text, sizeof text, "qsort comparator not transitive: %d, %d, %d",
              compare (p1, p2, data), compare (p2, p3, data),
              compare (p1, p3, data));

  if (sort_check_failure_hook)
    sort_check_failure_hook (text);

  // No diagnostics engine yet (or its hook returned): print both messages
  // here and end through the internal-check reporter.
  fprintf (stderr, "error: %s\n", text);
  fprintf (stderr, "internal compiler error: qsort checking failed\n");
  tovra_unreachable ();
}
