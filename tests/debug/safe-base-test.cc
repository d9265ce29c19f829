// Safe sequences and iterators: list bookkeeping, singularity, swapping and
// the order in which the pool mutexes are taken.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "libstroba-v3/include/ormel-debug.h"
#include "tests/debug/standins.h"

using namespace __ormel_debug;

namespace
{

// Zero-initialised records, as the header code would construct them.
struct Seq : _Safe_sequence_base
{
  // Each wrapper only gives the base a public default constructor, so tests can build records on
  // the stack and set their fields directly.
  Seq () : _Safe_sequence_base () {}
};
struct Unordered : _Safe_unordered_container_base
{
  Unordered () : _Safe_unordered_container_base () {}
};
struct It : _Safe_iterator_base
{
  It () : _Safe_iterator_base () {}
};
struct LocalIt : _Safe_local_iterator_base
{
  LocalIt () : _Safe_local_iterator_base () {}
};

// Follows next links from head and expects each node's previous link to be the node visited before
// it, so the head needs a null back-link; the nodes come back in list order.
std::vector<_Safe_iterator_base *>
walk (_Safe_iterator_base *head)
{
  std::vector<_Safe_iterator_base *> out;
  _Safe_iterator_base *prev = nullptr;
  for (; head; head = head->_M_next_it)
    {
      EXPECT_EQ (head->_M_prev_it, prev);
      out.push_back (head);
      prev = head;
    }
  return out;
}

// Bits 3 to 6 of the address pick one of 16 indices: 0x1018 shifts to 0x203 and masks to 3. The
// last test checks this against the container's own mutex.
int
pool_index_of (const void *container)
{
  return (int) ((reinterpret_cast<uintptr_t> (container) >> 3) & 0xf);
}

TEST (SafeBase, AttachDetachAndLists)
{
  Seq s;
  s._M_generation = 7;
  It a, b, c;
  a._M_attach (&s, false);
  b._M_attach (&s, true);
  c._M_attach (&s, true);
  // The const list comes back as c then b, so attaching pushes at the head and the newest iterator
  // is walked first.
  EXPECT_EQ (walk (s._M_mutable_list),
             (std::vector<_Safe_iterator_base *>{&a}));
  EXPECT_EQ (walk (s._M_const_list),
             (std::vector<_Safe_iterator_base *>{&c, &b}));
  EXPECT_EQ (a._M_owner, &s);
  EXPECT_EQ (a._M_generation, 7u);
  EXPECT_FALSE (a._M_singular ());

  // Detaching the head of the constant list moves the head on.
  c._M_detach ();
  EXPECT_EQ (walk (s._M_const_list), (std::vector<_Safe_iterator_base *>{&b}));
  EXPECT_EQ (c._M_owner, nullptr);
  EXPECT_EQ (c._M_prev_it, nullptr);
  EXPECT_EQ (c._M_next_it, nullptr);
  EXPECT_TRUE (c._M_singular ());
  b._M_detach ();
  EXPECT_EQ (s._M_const_list, nullptr);

  // Re-attaching moves an iterator from one container to another.
  Seq t;
  // Re-attaching also unlinks a from s, so both of s's lists end empty.
  a._M_attach (&t, true);
  EXPECT_EQ (s._M_mutable_list, nullptr);
  EXPECT_EQ (walk (t._M_const_list), (std::vector<_Safe_iterator_base *>{&a}));

  // Attaching to no container leaves a detached iterator with version 0.
  a._M_attach (nullptr, false);
  EXPECT_EQ (a._M_owner, nullptr);
  EXPECT_EQ (a._M_generation, 0u);
  EXPECT_TRUE (a._M_singular ());
}

TEST (SafeBase, PushClearsStalePreviousLink)
{
  Seq s;
  It a, b;
  a._M_prev_it = &b; // left over from elsewhere
  s._M_attach_single (&a, false);
  // A head must carry a null back-link, which walk also checks, so pushing has to overwrite the
  // stale pointer.
  EXPECT_EQ (a._M_prev_it, nullptr);
  EXPECT_EQ (walk (s._M_mutable_list).size (), 1u);
}

TEST (SafeBase, SingularityAndRevalidation)
{
  Seq s;
  It a, b, c;
  a._M_attach (&s, false);
  b._M_attach (&s, true);
  c._M_attach (&s, false);
  ++s._M_generation; // contents changed
  EXPECT_TRUE (a._M_singular ());
  // Revalidating brings every attached iterator, on either list, up to the container's current
  // generation.
  s._M_revalidate_singular ();
  EXPECT_FALSE (a._M_singular ());
  EXPECT_FALSE (b._M_singular ());

  ++s._M_generation;
  It d;
  d._M_attach (&s, false); // current version: stays attached
  // a, b and c are now a generation behind while d is current; only the stale ones are unlinked
  // and lose their owner.
  s._M_detach_singular ();
  EXPECT_EQ (walk (s._M_mutable_list),
             (std::vector<_Safe_iterator_base *>{&d}));
  EXPECT_EQ (s._M_const_list, nullptr);
  EXPECT_EQ (a._M_owner, nullptr);

  s._M_detach_all ();
  EXPECT_EQ (s._M_mutable_list, nullptr);
  EXPECT_TRUE (d._M_singular ());
}

TEST (SafeBase, Comparability)
{
  Seq s, t;
  It a, b, c, detached;
  a._M_attach (&s, false);
  b._M_attach (&s, true);
  c._M_attach (&t, false);
  // Iterators of the same container compare even when they sit on different lists; another
  // container or no container does not.
  EXPECT_TRUE (a._M_can_compare (b));
  EXPECT_FALSE (a._M_can_compare (c));
  EXPECT_FALSE (a._M_can_compare (detached));
  s._M_detach_all ();
  t._M_detach_all ();
}

TEST (SafeBase, SwapExchangesListsVersionsAndOwners)
{
  Seq s, t;
  s._M_generation = 1;
  t._M_generation = 2;
  It a, b, c;
  a._M_attach (&s, false);
  b._M_attach (&s, true);
  c._M_attach (&t, false);
  // s began with version 1 holding a and b; after the swap it has version 2 and c, with the owners
  // rewritten.
  s._M_swap (t);
  EXPECT_EQ (s._M_generation, 2u);
  EXPECT_EQ (t._M_generation, 1u);
  EXPECT_EQ (walk (s._M_mutable_list),
             (std::vector<_Safe_iterator_base *>{&c}));
  EXPECT_EQ (walk (t._M_mutable_list),
             (std::vector<_Safe_iterator_base *>{&a}));
  EXPECT_EQ (walk (t._M_const_list), (std::vector<_Safe_iterator_base *>{&b}));
  EXPECT_EQ (a._M_owner, &t);
  EXPECT_EQ (c._M_owner, &s);
  EXPECT_FALSE (a._M_singular ()); // versions travel with the contents
  EXPECT_FALSE (c._M_singular ());
  s._M_detach_all ();
  t._M_detach_all ();
}

TEST (SafeBase, SwapLocksLowerMutexFirstAndSharedMutexOnce)
{
  // Containers in one array: neighbours 8 bytes apart map to different pool
  // mutexes; 128 bytes apart to the same one.
  alignas (128) static unsigned char storage[512];
  // The 128-byte alignment makes the base address shift to a multiple of 16, so low gets index 0;
  // offset 24 gives 24 >> 3 = 3 for high, and offset 128 gives 16, masked back to 0.
  Seq *low = new (storage) Seq;
  Seq *high = new (storage + 24) Seq; // different mutex (index differs)
  Seq *same = new (storage + 128) Seq;
  int il = pool_index_of (low), ih = pool_index_of (high);
  ASSERT_NE (il, ih);
  ASSERT_EQ (pool_index_of (same), il);
  int first = il < ih ? il : ih, second = il < ih ? ih : il;

  // Either argument order must lock the lower index first and unlock in reverse, so two threads
  // swapping the same pair cannot deadlock; events record the index plus one, negated for unlocks.
  for (auto [a, b] : {std::pair<Seq *, Seq *>{low, high}, {high, low}})
    {
      start_lock_recording ();
      a->_M_swap (*b);
      EXPECT_EQ (
        stop_lock_recording (),
        (std::vector<int>{first + 1, second + 1, -(second + 1), -(first + 1)}));
    }
  // A shared pool mutex is taken only once; relocking a default pthread mutex from the same thread
  // is undefined.
  start_lock_recording ();
  low->_M_swap (*same);
  EXPECT_EQ (stop_lock_recording (), (std::vector<int>{il + 1, -(il + 1)}));
}

TEST (SafeBase, LocalIteratorsOfUnorderedContainers)
{
  Unordered u, v;
  u._M_generation = 3;
  LocalIt l1, l2;
  It plain;
  l1._M_attach (&u, false);
  l2._M_attach (&u, true);
  plain._M_attach (&u, false);
  // Local iterators get their own lists, split by constness, while a plain iterator still joins
  // the mutable list.
  EXPECT_EQ (walk (u._M_local_list), (std::vector<_Safe_iterator_base *>{&l1}));
  EXPECT_EQ (walk (u._M_const_local_list),
             (std::vector<_Safe_iterator_base *>{&l2}));
  EXPECT_EQ (walk (u._M_mutable_list),
             (std::vector<_Safe_iterator_base *>{&plain}));
  EXPECT_EQ (l1._M_get_container (), &u);

  u._M_swap (v);
  EXPECT_EQ (u._M_local_list, nullptr);
  EXPECT_EQ (walk (v._M_local_list), (std::vector<_Safe_iterator_base *>{&l1}));
  EXPECT_EQ (l2._M_owner, &v);
  EXPECT_EQ (v._M_generation, 3u);

  l1._M_detach ();
  EXPECT_EQ (v._M_local_list, nullptr);
  EXPECT_TRUE (l1._M_singular ());

  v._M_detach_all ();
  EXPECT_EQ (v._M_const_local_list, nullptr);
  EXPECT_EQ (v._M_mutable_list, nullptr);
  EXPECT_TRUE (l2._M_singular ());
  EXPECT_TRUE (plain._M_singular ());
}

TEST (SafeBase, LockedOperationsTakeTheContainersMutex)
{
  Seq s;
  It a;
  int i = pool_index_of (&s);
  // Attach and detach each lock and unlock the container's pool mutex once.
  start_lock_recording ();
  a._M_attach (&s, false);
  a._M_detach ();
  EXPECT_EQ (stop_lock_recording (),
             (std::vector<int>{i + 1, -(i + 1), i + 1, -(i + 1)}));
  EXPECT_EQ (&s._M_get_mutex (), pool_mutex (i));
}

} // namespace
