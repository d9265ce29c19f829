// The growable vector: growth rule, element operations, inline storage,
// shared handles, and the internal checks on misuse.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tovra/vec.h"

namespace
{

// Exercises the growable vector through its public calls: the growth rule of
// calculate_allocation_1, a table of single operations on small int vectors, the reserve and push
// paths, handles that share a block, inline storage that spills to the heap, and death tests for
// misuse and the size limit. The helpers fill a vector with consecutive ints and copy it into a
// std::vector, so each expectation compares whole contents. Vectors are released by hand. A
// release leaves an empty handle whose exists () is false, while an inline_vec goes back to its
// inline slots.
void
push_int_range (vec<int> &v, int start, int end)
{
  for (int i = start; i < end; i++)
    v.safe_push (i);
}

// Copies the elements into a std::vector so that a failing EXPECT_EQ prints both sequences in
// full.
std::vector<int>
contents (const vec<int> &v)
{
  return std::vector<int> (v.begin (), v.end ());
}

// Orders ints from largest to smallest for qsort. It returns 1 when a is less than b, -1 when a is
// greater and 0 on ties, without the overflow that subtracting could give. For a = 2 and b = 5 it
// yields 1 - 0 = 1, so 2 sorts after 5.
int
reverse_int_compare (const void *a, const void *b)
{
  int x = *static_cast<const int *> (a), y = *static_cast<const int *> (b);
  return (x < y) - (x > y);
}

// The rows encode the rule. An empty vector gets at least 4 slots, a vector below 16 slots
// doubles, one of 16 or more grows by half, and the result is never below the desired count. For
// example, 15 -> 16 doubles to 30, 16 -> 17 gives 16 + 8 = 24, and 16 -> 100 goes straight to 100
// because 24 would be too few.
TEST (VecGrowth, CalculateAllocation)
{
  struct
  {
    unsigned allocated, desired, expected;
  } cases[] = {
    {0, 1, 4},
    {0, 9, 9},
    {4, 5, 8},
    {8, 9, 16},
    {15, 16, 30},
    {16, 17, 24},
    {16, 100, 100},
    {100, 101, 150},
    // Growth stops at the largest slot count instead of wrapping.
    {0x60000000u, 0x60000001u, 0x7fffffffu},
    {0x7ffffff0u, 0x7ffffff1u, 0x7fffffffu},
    {0xc0000000u, 0xc0000001u, 0xc0000001u},
  };
  // Traces for the capped rows: 0x60000000 grown by half would be 0x90000000, which is past
  // 0x7fffffff, so the result stops there. A desired count that is already above that cap, as in
  // the last row, comes back unchanged.
  for (auto &c : cases)
    EXPECT_EQ (calculate_allocation_1 (c.allocated, c.desired), c.expected)
      << c.allocated << " -> " << c.desired;
}

// Each case starts from the values 0 .. 9 (or an empty vector), applies one
// operation and states the whole resulting contents.
TEST (VecOperations, Table)
{
  struct op_case
  {
    const char *name;
    int range_end; // the vector starts as 0 .. range_end - 1
    std::function<void (vec<int> &)> op;
    std::vector<int> expected;
  };
  // Shared predicate for the ordered_remove_if rows, captured by copy into each lambda.
  auto is_5_or_7 = [] (int x) { return x == 5 || x == 7; };
  // unordered_remove fills the hole with the last element, so removing index 5 of 0 .. 9 moves 9
  // to index 5. The ranged ordered_remove_if only tests indices in [start, end), so in [0, 6) the
  // 7 survives and in [0, 5) nothing is removed. block_remove (10, 0) on ten elements is a valid
  // empty removal at the end.
  std::vector<op_case> cases = {
    {"safe_push",
     0,
     [] (vec<int> &v) {
       v.safe_push (5);
       v.safe_push (6);
       v.safe_push (7);
     },
     {5, 6, 7}},
    {"truncate", 10, [] (vec<int> &v) { v.truncate (5); }, {0, 1, 2, 3, 4}},
    {"truncate to length",
     10,
     [] (vec<int> &v) { v.truncate (10); },
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"pop",
     10,
     [] (vec<int> &v) { EXPECT_EQ (v.pop (), 9); },
     {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    {"safe_insert middle",
     10,
     [] (vec<int> &v) { v.safe_insert (5, 42); },
     {0, 1, 2, 3, 4, 42, 5, 6, 7, 8, 9}},
    {"safe_insert front",
     3,
     [] (vec<int> &v) { v.safe_insert (0, 42); },
     {42, 0, 1, 2}},
    {"safe_insert end",
     3,
     [] (vec<int> &v) { v.safe_insert (3, 42); },
     {0, 1, 2, 42}},
    {"safe_insert empty", 0, [] (vec<int> &v) { v.safe_insert (0, 42); }, {42}},
    {"ordered_remove",
     10,
     [] (vec<int> &v) { v.ordered_remove (5); },
     {0, 1, 2, 3, 4, 6, 7, 8, 9}},
    {"ordered_remove last",
     10,
     [] (vec<int> &v) { v.ordered_remove (9); },
     {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    {"unordered_remove",
     10,
     [] (vec<int> &v) { v.unordered_remove (5); },
     {0, 1, 2, 3, 4, 9, 6, 7, 8}},
    {"unordered_remove last",
     10,
     [] (vec<int> &v) { v.unordered_remove (9); },
     {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    {"block_remove",
     10,
     [] (vec<int> &v) { v.block_remove (5, 3); },
     {0, 1, 2, 3, 4, 8, 9}},
    {"block_remove tail",
     10,
     [] (vec<int> &v) { v.block_remove (7, 3); },
     {0, 1, 2, 3, 4, 5, 6}},
    {"block_remove none",
     10,
     [] (vec<int> &v) { v.block_remove (10, 0); },
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"remove_if everywhere",
     10,
     [=] (vec<int> &v) { v.ordered_remove_if (is_5_or_7); },
     {0, 1, 2, 3, 4, 6, 8, 9}},
    {"remove_if in [0, 6)",
     10,
     [=] (vec<int> &v) { v.ordered_remove_if (0, 6, is_5_or_7); },
     {0, 1, 2, 3, 4, 6, 7, 8, 9}},
    {"remove_if in [0, 5)",
     10,
     [=] (vec<int> &v) { v.ordered_remove_if (0, 5, is_5_or_7); },
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"safe_grow_cleared",
     0,
     [] (vec<int> &v) { v.safe_grow_cleared (5); },
     {0, 0, 0, 0, 0}},
    {"safe_grow_cleared keeps",
     2,
     [] (vec<int> &v) { v.safe_grow_cleared (4); },
     {0, 1, 0, 0}},
    {"quick_grow_cleared",
     2,
     [] (vec<int> &v) {
       // quick_grow_cleared needs the room to exist already. reserve (2) makes room for two more
       // beyond the current length of 2, and growing to 4 then zeroes the two new slots.
       v.reserve (2);
       v.quick_grow_cleared (4);
     },
     {0, 1, 0, 0}},
    {"qsort reverse",
     10,
     [] (vec<int> &v) { v.qsort (reverse_int_compare); },
     {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    {"reverse even", 4, [] (vec<int> &v) { v.reverse (); }, {3, 2, 1, 0}},
    {"reverse odd", 3, [] (vec<int> &v) { v.reverse (); }, {2, 1, 0}},
    {"reverse one", 1, [] (vec<int> &v) { v.reverse (); }, {0}},
    {"reverse empty", 0, [] (vec<int> &v) { v.reverse (); }, {}},
    {"splice",
     2,
     [] (vec<int> &v) {
       // The splice appends w's three elements after v's two. w is a separate handle and is
       // released on its own.
       vec<int> w;
       push_int_range (w, 5, 8);
       v.safe_splice (w);
       w.release ();
     },
     {0, 1, 5, 6, 7}},
  };
  // Each row starts from a fresh vector, so no row sees another row's storage. Besides the
  // contents, the length must match and must never exceed allocated ().
  for (auto &c : cases)
    {
      vec<int> v;
      push_int_range (v, 0, c.range_end);
      c.op (v);
      EXPECT_EQ (contents (v), c.expected) << c.name;
      EXPECT_EQ (v.length (), c.expected.size ()) << c.name;
      EXPECT_LE (v.length (), v.allocated ()) << c.name;
      v.release ();
    }
}

TEST (VecOperations, ReserveAndQuickPush)
{
  vec<int> v;
  // space (n) asks whether n more elements fit without allocating. An empty handle has room for
  // zero elements but not for one.
  EXPECT_TRUE (v.space (0));
  EXPECT_FALSE (v.space (1));
  v.reserve (3);
  EXPECT_TRUE (v.space (3));
  // quick_push relies on the reserved room. The death tests check the same call on an empty
  // vector.
  v.quick_push (5);
  v.quick_push (6);
  v.quick_push (7);
  EXPECT_EQ (contents (v), (std::vector<int>{5, 6, 7}));
  // A safe push on an empty handle allocates 4 slots; growth then follows
  // the rule.
  vec<int> w;
  w.safe_push (1);
  EXPECT_EQ (w.allocated (), 4u);
  // Pushing 2 .. 5 makes five elements. The fifth does not fit in 4 slots, so the block doubles to
  // 8.
  push_int_range (w, 2, 6);
  EXPECT_EQ (w.allocated (), 8u);
  // reserve_exact asks for room for exactly 10 more beyond length 5, giving 5 + 10 = 15 slots
  // without applying the growth rule.
  w.reserve_exact (10);
  EXPECT_EQ (w.allocated (), 15u);
  v.release ();
  w.release ();
  // After release the handle reads as empty and no longer has a block.
  EXPECT_EQ (w.length (), 0u);
  EXPECT_FALSE (w.exists ());
}

TEST (VecOperations, LargeGrowth)
{
  vec<int> v;
  // 100000 pushes run through many reallocations under the growth rule, and each element is then
  // checked in place.
  push_int_range (v, 0, 100000);
  ASSERT_EQ (v.length (), 100000u);
  for (unsigned i = 0; i < v.length (); i++)
    ASSERT_EQ (v[i], (int) i);
  // safe_grow_cleared zeroes the 50000 new slots, the last one included.
  v.safe_grow_cleared (150000);
  EXPECT_EQ (v[149999], 0);
  EXPECT_EQ (v.last (), 0);
  v.release ();
}

TEST (VecOperations, CopiedHandlesShareStorage)
{
  vec<int> v1;
  // A copy of an empty handle: both read length 0 and there is no block to share yet.
  vec<int> v2 = v1;
  EXPECT_EQ (v1.length (), 0u);
  EXPECT_EQ (v2.length (), 0u);
  v1.safe_push (1);
  // After the first push v1 has a 4-slot block. v3 copies the handle to that block, so its push is
  // seen through v1.
  vec<int> v3 = v1;
  v3.safe_push (2); // within the 4 allocated slots: same block
  EXPECT_EQ (v1.length (), 2u);
  EXPECT_EQ (v3.length (), 2u);
  EXPECT_EQ (v1[1], 2);
  // copy () makes an independent block, so a push onto it leaves v1 at length 2.
  vec<int> copy = v1.copy ();
  copy.safe_push (3);
  EXPECT_EQ (v1.length (), 2u);
  copy.release ();
  v1.release ();
}

TEST (VecOperations, Iterate)
{
  // iterate (i, &x) copies element i into x and returns true while i is below the length; past the
  // end it returns false and zeroes x. The pointer form stores the address of element i, or a null
  // pointer past the end.
  inline_vec<int, 8> v;
  v.safe_push (1);
  v.safe_push (2);
  int x = -1;
  EXPECT_TRUE (v.iterate (1, &x));
  EXPECT_EQ (x, 2);
  EXPECT_FALSE (v.iterate (2, &x));
  EXPECT_EQ (x, 0);
  int *p = &x;
  EXPECT_FALSE (v.iterate (5, &p));
  EXPECT_EQ (p, nullptr);
}

// Counts destructor calls so a test can see how many elements an owning vector deletes.
struct counted
{
  static int destroyed;
  ~counted () { destroyed++; }
};
int counted::destroyed;

TEST (VecOperations, OwningVectorDeletesEachElementOnce)
{
  counted::destroyed = 0;
  {
    // owning_vec holds pointers from new. Two pushes must give exactly two destructor calls when
    // the scope closes.
    owning_vec<counted> v;
    v.safe_push (new counted);
    v.safe_push (new counted);
  }
  EXPECT_EQ (counted::destroyed, 2);
}

// Element type with a long and a short char array, so inline slots hold more than a plain int. tag
// holds up to four characters plus the terminator.
struct record
{
  long a;
  char tag[5];
};

TEST (InlineVec, GrowsToHeapAndBack)
{
  // Three inline slots: allocated () reports them before any push, and address () gives their
  // start.
  inline_vec<record, 3> v;
  EXPECT_TRUE (v.uses_inline_storage ());
  EXPECT_EQ (v.allocated (), 3u);
  const record *inline_start = v.address ();
  for (long i = 0; i < 3; i++)
    v.safe_push (record{i, "abcd"});
  EXPECT_EQ (v.address (), inline_start);
  // Full: the next push moves everything to a heap block of
  // max (4, length + 1) slots.
  v.safe_push (record{3, "wxyz"});
  EXPECT_FALSE (v.uses_inline_storage ());
  EXPECT_EQ (v.allocated (), 4u);
  for (long i = 0; i < 4; i++)
    EXPECT_EQ (v[i].a, i);
  EXPECT_STREQ (v[3].tag, "wxyz");
  // The inline slots are left as they were.
  EXPECT_EQ (inline_start[2].a, 2);
  v.release ();
  // release drops the heap block and returns the handle to its inline slots, so the next push
  // lands at inline_start again.
  EXPECT_TRUE (v.uses_inline_storage ());
  EXPECT_EQ (v.length (), 0u);
  v.safe_push (record{9, "q"});
  EXPECT_EQ (v.address (), inline_start);

  // vec::release through the base keeps the inline storage.
  vec<record> &base = v;
  base.release ();
  EXPECT_TRUE (v.uses_inline_storage ());
  EXPECT_EQ (v.length (), 0u);
}

TEST (InlineVec, OverAlignedElements)
{
  struct alignas (16) wide
  {
    double d[2];
  };
  // Two inline slots of 16-byte-aligned elements. By the growth rule the third push moves to a
  // heap block of max (4, 3) = 4 slots, then blocks of 8, 16 and 24 follow. The start of every
  // block must stay 16-byte aligned.
  inline_vec<wide, 2> v;
  for (int i = 0; i < 20; i++)
    {
      v.safe_push (wide{{(double) i, 0}});
      EXPECT_EQ ((uintptr_t) v.address () % 16, 0u);
    }
  EXPECT_EQ (v[19].d[0], 19.0);
}

// Misuse ends in an internal error that names the operation and the header.
TEST (VecChecksDeathTest, NameTheOperation)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Each misuse runs inside EXPECT_DEATH's child process, so in this process v keeps 0 1 2 for
  // every case.
  vec<int> v;
  push_int_range (v, 0, 3);
  struct
  {
    const char *function;
    std::function<void ()> misuse;
  } cases[] = {
    {"operator\\[\\]", [&] { (void) v[3]; }},
    {"last",
     [] {
       vec<int> e;
       (void) e.last ();
     }},
    {"pop",
     [] {
       vec<int> e;
       (void) e.pop ();
     }},
    {"truncate", [&] { v.truncate (4); }},
    {"quick_push",
     [] {
       vec<int> e;
       e.quick_push (1);
     }},
    {"quick_insert",
     [&] {
       // reserve (1) makes room so that quick_insert cannot fail for lack of space. Only index 5,
       // past length 3, is wrong.
       v.reserve (1);
       v.quick_insert (5, 1);
     }},
    {"ordered_remove", [&] { v.ordered_remove (3); }},
    {"unordered_remove", [&] { v.unordered_remove (7); }},
    {"block_remove", [&] { v.block_remove (2, 2); }},
    {"block_remove", [&] { v.block_remove (1, 0xffffffffu); }},
    {"quick_grow", [&] { v.quick_grow (100); }},
    {"safe_grow", [&] { v.safe_grow (1); }},
  };
  // The pattern needs the function name, escaped where it contains brackets, and the header with a
  // line number, so a report from another check does not match. The second block_remove case uses
  // a count for which index plus count wraps past zero. safe_grow (1) asks to shrink from length
  // 3.
  for (auto &c : cases)
    EXPECT_DEATH (c.misuse (), std::string ("internal compiler error: in ")
                                 + c.function + ", at tovra/vec\\.h:[0-9]+")
      << c.function;
  v.release ();
}

// No vector reaches 2^31 elements (bit 31 of the count is the inline
// flag): the request is refused before any allocation, whatever its form.
TEST (VecChecksDeathTest, SizeLimit)
{
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  vec<int> v;
  push_int_range (v, 0, 3);
  struct
  {
    const char *function;
    std::function<void ()> misuse;
  } cases[] = {
    {"reserve", [&] { v.reserve (0x7ffffffdu); }},
    {"reserve", [&] { v.safe_grow (0x80000000u); }},
    {"reserve",
     [] {
       vec<int> e;
       e.reserve (0x80000000u, true);
     }},
    {"reserve",
     [] {
       inline_vec<int, 2> e;
       e.reserve (0xffffffffu);
     }},
    {"calculate_allocation_1", [] { calculate_allocation_1 (8, 8); }},
  };
  // Worked numbers: reserve (0x7ffffffd) on length 3 asks for 3 + 0x7ffffffd = 0x80000000
  // elements, one past the limit. safe_grow and the exact reserve on an empty vector ask for
  // 0x80000000 directly, and the inline vector asks for 0xffffffff. calculate_allocation_1 (8, 8)
  // asks for no growth and also fails. The location pattern accepts either vec.h or vec.cc.
  for (auto &c : cases)
    EXPECT_DEATH (c.misuse (), std::string ("internal compiler error: in ")
                                 + c.function
                                 + ", at tovra/vec\\.(h|cc):[0-9]+")
      << c.function;
  v.release ();
}

} // namespace
