// The merge sort against a reference sort, its stable forms, and the check
// that ends a run with an inconsistent comparison.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tovra/sort.h"

namespace
{

size_t element_size; // for the two-argument comparisons
int calls;

int
compare_bytes (const void *a, const void *b)
{
  calls++;
  return memcmp (a, b, element_size);
}

int
compare_bytes_with_size (const void *a, const void *b, void *data)
{
  return memcmp (a, b, *static_cast<size_t *> (data));
}

// Only the first byte is the key; the rest tells equal keys apart.
int
compare_key (const void *a, const void *b)
{
  return *static_cast<const unsigned char *> (a)
         - *static_cast<const unsigned char *> (b);
}

int
compare_key_with_data (const void *a, const void *b, void *data)
{
  ++*static_cast<int *> (data);
  return compare_key (a, b);
}

// The reference result: the N elements of SIZE bytes in DATA reordered by
// std::stable_sort under LESS, as one byte string.
template <typename Less>
std::vector<unsigned char>
reference_sort (const std::vector<unsigned char> &data, size_t n, size_t size,
                Less less)
{
  std::vector<const unsigned char *> order (n);
  for (size_t i = 0; i < n; i++)
    order[i] = &data[i * size];
  std::stable_sort (order.begin (), order.end (), less);
  std::vector<unsigned char> out (data);
  for (size_t i = 0; i < n; i++)
    memcpy (&out[i * size], order[i], size);
  return out;
}

// Every count from 0 to 300 and every element size from 1 to 24, with few
// distinct values so that runs of equal elements are common.
TEST (MergeSort, MatchesReferenceSort)
{
  std::mt19937 rng (2024);
  for (size_t size = 1; size <= 24; size++)
    for (size_t n = 0; n <= 300; n++)
      {
        // One byte more than the array: it must stay untouched.
        std::vector<unsigned char> data (n * size + 1);
        for (auto &b : data)
          b = (unsigned char) (rng () % 4);
        std::vector<unsigned char> expected = reference_sort (
          data, n, size,
          [size] (const unsigned char *x, const unsigned char *y) {
            return memcmp (x, y, size) < 0;
          });

        std::vector<unsigned char> a = data, b = data;
        element_size = size;
        sort_array (a.data (), n, size, compare_bytes);
        ASSERT_EQ (a, expected) << "n " << n << " size " << size;
        // The same code behind another entry point: a sample is enough.
        if (n < 20 || n % 10 == 0)
          {
            sort_array_with_data (b.data (), n, size, compare_bytes_with_size,
                                  &size);
            ASSERT_EQ (b, expected) << "n " << n << " size " << size;
          }
      }
}

TEST (MergeSort, StableFormsKeepInputOrder)
{
  std::mt19937 rng (7);
  for (size_t size = 2; size <= 24; size++)
    for (size_t n = 0; n <= 300; n++)
      {
        std::vector<unsigned char> data (n * size);
        for (size_t i = 0; i < n; i++)
          {
            data[i * size] = (unsigned char) (rng () % 5);
            for (size_t j = 1; j < size; j++)
              data[i * size + j] = (unsigned char) rng ();
          }
        std::vector<unsigned char> expected = reference_sort (
          data, n, size, [] (const unsigned char *x, const unsigned char *y) {
            return *x < *y;
          });
        std::vector<unsigned char> a = data, b = data;
        stable_sort_array (a.data (), n, size, compare_key);
        ASSERT_EQ (a, expected) << "n " << n << " size " << size;
        if (n < 20 || n % 10 == 0)
          {
            int count = 0;
            stable_sort_array_with_data (b.data (), n, size,
                                         compare_key_with_data, &count);
            ASSERT_EQ (b, expected) << "n " << n << " size " << size;
          }
      }
}

int
ascending_int (const void *a, const void *b)
{
  int x = *static_cast<const int *> (a), y = *static_cast<const int *> (b);
  return (x > y) - (x < y);
}

int
reverse_int_compare (const void *a, const void *b)
{
  return ascending_int (b, a);
}

TEST (MergeSort, SmallCases)
{
  int down[] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  sort_array (down, 10, sizeof (int), ascending_int);
  for (int i = 0; i < 10; i++)
    EXPECT_EQ (down[i], i);
  sort_array (down, 10, sizeof (int), reverse_int_compare);
  for (int i = 0; i < 10; i++)
    EXPECT_EQ (down[i], 9 - i);

  // No comparison (and no check) for 0 or 1 element.
  calls = 0;
  element_size = 4;
  sort_array (down, 0, 4, compare_bytes);
  sort_array (down, 1, 4, compare_bytes);
  EXPECT_EQ (calls, 0);

  // The unstable form keeps the order of equal keys in runs of up to 3.
  unsigned char pairs[] = {1, 'a', 0, 'b', 1, 'c'};
  sort_array (pairs, 3, 2, compare_key);
  EXPECT_EQ (std::string ((char *) pairs, 6), std::string ("\0b\1a\1c", 6));
}

TEST (MergeSort, LongElementsAndLargeScratch)
{
  // Elements of 100 bytes: scratch from the heap, byte-wise moves.
  const size_t size = 100, n = 257;
  std::vector<unsigned char> data (n * size);
  std::mt19937 rng (5);
  for (auto &b : data)
    b = (unsigned char) rng ();
  std::vector<unsigned char> expected = reference_sort (
    data, n, size, [] (const unsigned char *x, const unsigned char *y) {
      return memcmp (x, y, 100) < 0;
    });
  element_size = size;
  sort_array (data.data (), n, size, compare_bytes);
  EXPECT_EQ (data, expected);
}

int
always_one (const void *, const void *)
{
  return 1;
}

int
always_zero (const void *, const void *)
{
  return 0;
}

// Calls everything equal one way round only.
int
lopsided (const void *a, const void *b, void *)
{
  int x = *static_cast<const int *> (a), y = *static_cast<const int *> (b);
  return x < y ? 1 : 0;
}

// Values within 1 of each other compare equal: not transitive.
int
tolerant (const void *a, const void *b, void *)
{
  int x = *static_cast<const int *> (a), y = *static_cast<const int *> (b);
  if (x - y <= 1 && y - x <= 1)
    return 0;
  return x < y ? -1 : 1;
}

TEST (MergeSort, AllEqualComparisonPasses)
{
  int values[50];
  for (int i = 0; i < 50; i++)
    values[i] = 50 - i;
  sort_array (values, 50, sizeof (int), always_zero);
  EXPECT_EQ (values[0], 50); // equal elements keep their order
  EXPECT_EQ (values[49], 1);
}

TEST (SortCheckDeathTest, InconsistentComparisons)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  int values[20];
  for (int i = 0; i < 20; i++)
    values[i] = i;
  // The first element already fails: its span is itself, and it does not
  // compare below its successor.
  EXPECT_DEATH (sort_array (values, 20, sizeof (int), always_one),
                "error: qsort comparator non-negative on sorted output: 1\n"
                "(.|\n)*qsort checking failed");

  // Sorted arrays that expose each kind of inconsistency.
  struct
  {
    std::vector<int> sorted;
    sort_compare_data_fn compare;
    const char *message;
  } cases[] = {
    {{1, 0}, lopsided, "qsort comparator not anti-symmetric: 0, 1\n"},
    // 1 ~ 0 and 1 ~ 2 but 0 < 2.
    {{1, 0, 2}, tolerant, "qsort comparator not transitive: 0, 0, -1\n"},
    // 1 ~ 0 and 0 < 2, but 1 ~ 2.
    {{0, 1, 5, 2}, tolerant, "qsort comparator not transitive: 0, -1, 0\n"},
    // The first of a span is not below a later element.
    {{0, 5, 1},
     tolerant,
     "qsort comparator non-negative on sorted output: 0\n"},
  };
  for (auto &c : cases)
    EXPECT_DEATH (verify_sort_result (c.sorted.data (), c.sorted.size (),
                                      sizeof (int), c.compare, nullptr),
                  std::string (c.message) + "(.|\n)*qsort checking failed");
}

void
exiting_hook (const char *text)
{
  fprintf (stderr, "hooked: %s\n", text);
  exit (4);
}

void
sort_with_hook ()
{
  sort_check_failure_hook = exiting_hook;
  int values[3] = {0, 1, 2};
  sort_array (values, 3, sizeof (int), always_one);
}

TEST (SortCheckDeathTest, ReportsThroughTheInstalledHook)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT (sort_with_hook (), ::testing::ExitedWithCode (4),
               "hooked: qsort comparator non-negative on sorted output: 1");
}

} // namespace
