// Out-of-line support of the C++ runtime's checked containers: iterator
// bookkeeping of safe sequences under a pool of 16 mutexes, and the error
// formatter that prints a word-wrapped misuse report and aborts.
#include "libstroba-v3/include/ormel-debug.h"

#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>

// Declared here from the C++ ABI. With a null buffer it returns a malloc'd string that the caller
// must free, and it sets status to 0 only on success.
extern "C" char *__cxa_demangle (const char *mangled, char *buffer,
                                 size_t *length, int *status);

// The C library's assertion report.  FreeBSD's routine takes (function,
// file, line, expression); elsewhere the same report goes through the
// host's own routine with its argument order.
#ifdef __FreeBSD__
extern "C" void __assert (const char *function, const char *file, int line,
                          const char *expression);
// Maps the shared macro onto FreeBSD's argument order, which is function, file, line, expression.
#define DEBUG_ASSERT_FAIL(function, file, line, expr)                          \
  __assert (function, file, line, expr)
#else
// This routine takes the expression first and never returns. The macro below reorders its
// arguments to match.
extern "C" void __assert_fail (const char *expression, const char *file,
                               unsigned int line, const char *function) throw ()
  __attribute__ ((noreturn));
#define DEBUG_ASSERT_FAIL(function, file, line, expr)                          \
  __assert_fail (expr, file, line, function)
#endif

// Evaluates expr once. On failure it reports the stringified expression, the enclosing function
// and the line, always under the fixed file label. Both branches are void, so it can stand as a
// statement or inside an expression.
#define DEBUG_ASSERT(expr)                                                     \
  ((expr) ? (void) 0                                                           \
          : DEBUG_ASSERT_FAIL (__func__, "libstroba-v3/src/c++11/debug",       \
                               __LINE__, #expr))

namespace __ormel_cxx
{

// Thrown by lock_mutex when pthread_mutex_lock returns nonzero. what() returns the fixed class
// name.
class __concurrence_lock_error : public std::exception
{
public:
  virtual ~__concurrence_lock_error () throw () {}
  virtual const char *
  what () const throw ()
  {
    return "__ormel_cxx::__concurrence_lock_error";
  }
};

// Thrown by unlock_mutex when pthread_mutex_unlock returns nonzero.
class __concurrence_unlock_error : public std::exception
{
public:
  virtual ~__concurrence_unlock_error () throw () {}
  virtual const char *
  what () const throw ()
  {
    return "__ormel_cxx::__concurrence_unlock_error";
  }
};

// Holds a locked pool mutex and unlocks it on destruction.
class __scoped_lock
{
public:
  // Locks only when the thread probe reports true; otherwise the guard does nothing.
  explicit __scoped_lock (pthread_mutex_t &m);
  // Consults the same probe as the constructor. The probe settles on its first call and never
  // changes afterwards, so an unlock happens exactly when the matching lock did.
  ~__scoped_lock ();
  // Copying is deleted so that each locked mutex is unlocked by one guard only.
  __scoped_lock (const __scoped_lock &) = delete;
  __scoped_lock &operator= (const __scoped_lock &) = delete;

private:
  // Remembered so that the destructor can unlock the same mutex it was given.
  pthread_mutex_t *_M_device;
};

} // namespace __ormel_cxx

namespace
{

// Thread probe: -1 before the first probe, then 1 when the thread
// library's once-initialisation can run, else 0.
std::atomic<int> __kestrix_active (-1);
// Held around the once call in the probe.
pthread_mutex_t __kestrix_active_mutex = PTHREAD_MUTEX_INITIALIZER;
// Guarantees that __kestrix_trigger runs at most once per process.
pthread_once_t __kestrix_active_once = PTHREAD_ONCE_INIT;

// A weak reference: its address is null when pthread_once is not linked into the program, and the
// probe tests exactly that.
static int weak_pthread_once (pthread_once_t *, void (*) (void))
  __attribute__ ((weakref ("pthread_once")));

// The once routine. Moving the probe to 1 marks threading as usable.
void
__kestrix_trigger (void)
{
  __kestrix_active.store (1);
}

// On the first call (value -1) the probe runs the once routine if pthread_once is linked, then
// moves -1 to 0 if nothing set 1. For example, in a program without the thread library the weakref
// is null, the value becomes 0, and every scoped lock and atomic access in this file falls back to
// plain code.
bool
__kestrix_active_p ()
{
  if (__kestrix_active.load () < 0)
    {
      if (weak_pthread_once)
        {
          pthread_mutex_lock (&__kestrix_active_mutex);
          weak_pthread_once (&__kestrix_active_once, __kestrix_trigger);
          pthread_mutex_unlock (&__kestrix_active_mutex);
        }
      // A compare-exchange rather than a store, so that a 1 written by the trigger, from this
      // thread or another, is never overwritten with 0.
      int expected = -1;
      __kestrix_active.compare_exchange_strong (expected, 0);
    }
  // Every later call skips the block above and only reads the settled value.
  return __kestrix_active.load () != 0;
}

// Converts a pthread error code into a C++ exception.
void
lock_mutex (pthread_mutex_t &m)
{
  if (pthread_mutex_lock (&m) != 0)
    throw __ormel_cxx::__concurrence_lock_error ();
}

// Converts a pthread error code into a C++ exception.
void
unlock_mutex (pthread_mutex_t &m)
{
  if (pthread_mutex_unlock (&m) != 0)
    throw __ormel_cxx::__concurrence_unlock_error ();
}

} // namespace

namespace __ormel_cxx
{
// The mutex is stored before locking so that the destructor has it.
__scoped_lock::__scoped_lock (pthread_mutex_t &m) : _M_device (&m)
{
  if (__kestrix_active_p ())
    lock_mutex (m);
}
// Weak, so a strong definition of this destructor elsewhere in the link replaces this one.
__attribute__ ((weak)) __scoped_lock::~__scoped_lock ()
{
  if (__kestrix_active_p ())
    unlock_mutex (*_M_device);
}
} // namespace __ormel_cxx

namespace __ormel_debug
{

using __ormel_cxx::__scoped_lock;

namespace
{

// Returns the head unchanged. Callers pass the result to reset_list and then clear the head
// themselves.
_Safe_iterator_base *
load_owner_list (_Safe_iterator_base *head)
{
  return head;
}

// Walks one list and detaches each iterator from it. Every iterator ends with a null owner, so
// _M_singular reports it singular.
void
reset_list (_Safe_iterator_base *head)
{
  while (head)
    {
      // next is saved first, because _M_reset clears _M_next_it; without this the walk would stop
      // after the first node.
      _Safe_iterator_base *next = head->_M_next_it;
      head->_M_reset ();
      head = next;
    }
}

// Makes it the new head in O(1). A null _M_prev_it marks the head. The iterator must not be in any
// list already; the attach paths detach it first.
void
push_front (_Safe_iterator_base *&head, _Safe_iterator_base *it)
{
  it->_M_prev_it = nullptr;
  it->_M_next_it = head;
  if (head)
    head->_M_prev_it = it;
  head = it;
}

// The iterator may sit in either of two lists. Its neighbours are joined, and whichever head
// points at it advances to its successor. Its own link fields are left as they are; _M_reset
// clears them on the iterator paths.
void
unlink (_Safe_iterator_base *&head_a, _Safe_iterator_base *&head_b,
        _Safe_iterator_base *it)
{
  if (it->_M_prev_it)
    it->_M_prev_it->_M_next_it = it->_M_next_it;
  if (it->_M_next_it)
    it->_M_next_it->_M_prev_it = it->_M_prev_it;
  if (head_a == it)
    head_a = it->_M_next_it;
  if (head_b == it)
    head_b = it->_M_next_it;
}

// Exchanges two list heads and re-points every iterator to its new owner.
void
swap_lists (_Safe_sequence_base *a, _Safe_iterator_base *&list_a,
            _Safe_sequence_base *b, _Safe_iterator_base *&list_b)
{
  // The heads are exchanged first. The two loops then walk the lists in their new places, so the
  // iterators that came from b are re-owned by a, and the reverse.
  _Safe_iterator_base *tmp = list_a;
  list_a = list_b;
  list_b = tmp;
  for (_Safe_iterator_base *it = list_a; it; it = it->_M_next_it)
    it->_M_owner = a;
  for (_Safe_iterator_base *it = list_b; it; it = it->_M_next_it)
    it->_M_owner = b;
}

void
swap_sequences (_Safe_sequence_base *a, _Safe_sequence_base *b)
{
  // Generations travel with the lists. For example, if a has generation 3 with an iterator stamped
  // 3, and b has generation 5, then after the swap b holds generation 3 and the moved iterator
  // still matches it, so it stays non-singular.
  unsigned int g = a->_M_generation;
  a->_M_generation = b->_M_generation;
  b->_M_generation = g;
  swap_lists (a, a->_M_mutable_list, b, b->_M_mutable_list);
  swap_lists (a, a->_M_const_list, b, b->_M_const_list);
}

void
swap_unordered (_Safe_unordered_container_base *a,
                _Safe_unordered_container_base *b)
{
  // The base part swaps the generation and the two ordinary lists; the two local-iterator lists
  // follow.
  swap_sequences (a, b);
  swap_lists (a, a->_M_local_list, b, b->_M_local_list);
  swap_lists (a, a->_M_const_local_list, b, b->_M_const_local_list);
}

// Runs SWAP under both containers' mutexes, lower address first, once when
// they share a mutex.
template <typename Container, typename Swap>
void
locked_swap (Container *a, Container *b, Swap swap)
{
  // Mutexes come from a pool chosen by address, so two distinct containers can map to the same
  // mutex.
  pthread_mutex_t &ma = a->_M_get_mutex ();
  pthread_mutex_t &mb = b->_M_get_mutex ();
  if (&ma == &mb)
    {
      // Taking the shared mutex only once avoids locking the same mutex twice from one thread.
      __scoped_lock lock (ma);
      swap (a, b);
    }
  else
    {
      // The lower address is locked first, so any two threads swapping the same pair take the two
      // mutexes in the same order and cannot block each other in a cycle.
      __scoped_lock first (&ma < &mb ? ma : mb);
      __scoped_lock second (&ma < &mb ? mb : ma);
      swap (a, b);
    }
}

// When threads are active, this acquire load pairs with the release store in _M_reset, so a
// detaching thread sees the owner's state as it stood when the owner was published. Otherwise it
// is a plain read.
_Safe_sequence_base *
acquire_owner (_Safe_sequence_base *const *owner)
{
  if (__kestrix_active_p ())
    return __atomic_load_n (owner, __ATOMIC_ACQUIRE);
  return *owner;
}

} // namespace

// ---- Sequences -----------------------------------------------------------

pthread_mutex_t &
_Safe_sequence_base::_M_get_mutex () throw ()
{
  // Drops the low three bits and keeps the next four, which gives an index from 0 to 15. Example:
  // this = 0x7ffc1238, shifted right by 3 gives 0xfff8247, and masking with 0xf gives mutex 7.
  // Objects 8 or more bytes apart can land on different mutexes.
  uintptr_t index = (reinterpret_cast<uintptr_t> (this) >> 3) & 0xf;
  return __ormel_internal::get_mutex (static_cast<unsigned char> (index));
}

// No locking here; the caller must already hold this sequence's mutex. Constant iterators go on
// _M_const_list, all others on _M_mutable_list.
void
_Safe_sequence_base::_M_attach_single (_Safe_iterator_base *it,
                                       bool constant) throw ()
{
  push_front (constant ? _M_const_list : _M_mutable_list, it);
}

// The locked form of the insertion, for callers that do not hold the mutex.
void
_Safe_sequence_base::_M_attach (_Safe_iterator_base *it, bool constant)
{
  __scoped_lock lock (_M_get_mutex ());
  _M_attach_single (it, constant);
}

// Unlinks from whichever of the two lists holds it. The caller must hold the mutex.
void
_Safe_sequence_base::_M_detach_single (_Safe_iterator_base *it) throw ()
{
  unlink (_M_mutable_list, _M_const_list, it);
}

void
_Safe_sequence_base::_M_detach (_Safe_iterator_base *it)
{
  __scoped_lock lock (_M_get_mutex ());
  _M_detach_single (it);
}

// Every iterator in both lists is reset to a null owner and becomes singular. Each head is cleared
// afterwards, because reset_list does not touch it.
void
_Safe_sequence_base::_M_detach_all ()
{
  __scoped_lock lock (_M_get_mutex ());
  reset_list (load_owner_list (_M_mutable_list));
  _M_mutable_list = nullptr;
  reset_list (load_owner_list (_M_const_list));
  _M_const_list = nullptr;
}

// Removes only the iterators that are already singular, meaning their generation no longer
// matches. Valid iterators stay attached.
void
_Safe_sequence_base::_M_detach_singular ()
{
  __scoped_lock lock (_M_get_mutex ());
  for (_Safe_iterator_base **list : {&_M_mutable_list, &_M_const_list})
    {
      for (_Safe_iterator_base *it = *list; it;)
        {
          // Detaching resets the iterator's links, so the successor must be read first.
          _Safe_iterator_base *next = it->_M_next_it;
          // The single variant is used because this mutex is already held here; it unlinks through
          // the owner and then clears the owner.
          if (it->_M_singular ())
            it->_M_detach_single ();
          it = next;
        }
    }
}

// Stamps the current generation onto every attached iterator, so any iterator whose generation
// differed becomes non-singular again. Owners and links stay unchanged.
void
_Safe_sequence_base::_M_revalidate_singular ()
{
  __scoped_lock lock (_M_get_mutex ());
  for (_Safe_iterator_base *it = _M_mutable_list; it; it = it->_M_next_it)
    it->_M_generation = _M_generation;
  for (_Safe_iterator_base *it = _M_const_list; it; it = it->_M_next_it)
    it->_M_generation = _M_generation;
}

// Runs under both sequences' mutexes; see locked_swap.
void
_Safe_sequence_base::_M_swap (_Safe_sequence_base &other) throw ()
{
  locked_swap (this, &other, swap_sequences);
}

// ---- Iterators -----------------------------------------------------------

void
_Safe_iterator_base::_M_attach (_Safe_sequence_base *seq, bool constant)
{
  // Leaves any previous owner first, under that owner's mutex, so the iterator is never in two
  // lists.
  _M_detach ();
  if (seq)
    {
      // Owner and generation are set before linking, so the iterator starts out non-singular.
      _M_owner = seq;
      _M_generation = seq->_M_generation;
      seq->_M_attach (this, constant);
    }
  else
    {
      // With no sequence the owner is already null after the detach above, so the iterator is
      // singular.
      _M_generation = 0;
    }
}

// Like _M_attach, but with no locking: the caller must hold the mutexes of both the old and the
// new sequence.
void
_Safe_iterator_base::_M_attach_single (_Safe_sequence_base *seq,
                                       bool constant) throw ()
{
  _M_detach_single ();
  if (seq)
    {
      _M_owner = seq;
      _M_generation = seq->_M_generation;
      seq->_M_attach_single (this, constant);
    }
  else
    {
      _M_generation = 0;
    }
}

void
_Safe_iterator_base::_M_detach ()
{
  // The owner is read atomically before its mutex is known, because another thread may be clearing
  // it.
  _Safe_sequence_base *owner = acquire_owner (&_M_owner);
  if (owner)
    {
      __scoped_lock lock (owner->_M_get_mutex ());
      // This re-reads _M_owner under the lock, so an owner cleared in the meantime makes it a
      // no-op.
      _M_detach_single ();
    }
}

// Does nothing for an iterator without an owner. Otherwise it unlinks through the owner and clears
// all three pointers.
void
_Safe_iterator_base::_M_detach_single () throw ()
{
  if (_M_owner)
    {
      _M_owner->_M_detach_single (this);
      _M_reset ();
    }
}

// The release store pairs with the acquire load in acquire_owner. Clearing the links keeps a later
// unlink from touching the old neighbours.
void
_Safe_iterator_base::_M_reset () throw ()
{
  if (__kestrix_active_p ())
    __atomic_store_n (&_M_owner, nullptr, __ATOMIC_RELEASE);
  else
    _M_owner = nullptr;
  _M_prev_it = nullptr;
  _M_next_it = nullptr;
}

// Example: if the owner's generation is 4 and the iterator was stamped 3, the iterator is singular
// until _M_revalidate_singular or a re-attach stamps it again.
bool
_Safe_iterator_base::_M_singular () const throw ()
{
  return !_M_owner || _M_generation != _M_owner->_M_generation;
}

// Two iterators with no owner also count as comparable here, since both owners are null.
bool
_Safe_iterator_base::_M_can_compare (const _Safe_iterator_base &other) const
  throw ()
{
  return _M_owner == other._M_owner;
}

// Dereferences _M_owner without a check, so the iterator must be attached.
pthread_mutex_t &
_Safe_iterator_base::_M_get_mutex () throw ()
{
  return _M_owner->_M_get_mutex ();
}

// ---- Unordered containers and local iterators ----------------------------

void
_Safe_unordered_container_base::_M_attach_local_single (_Safe_iterator_base *it,
                                                        bool constant) throw ()
{
  // Same as _M_attach_single, but on the two local-iterator lists. The caller must hold the mutex.
  push_front (constant ? _M_const_local_list : _M_local_list, it);
}

void
_Safe_unordered_container_base::_M_attach_local (_Safe_iterator_base *it,
                                                 bool constant)
{
  __scoped_lock lock (_M_get_mutex ());
  _M_attach_local_single (it, constant);
}

void
_Safe_unordered_container_base::_M_detach_local_single (
  _Safe_iterator_base *it) throw ()
{
  // Unlinks from whichever local list holds it. The caller must hold the mutex.
  unlink (_M_local_list, _M_const_local_list, it);
}

void
_Safe_unordered_container_base::_M_detach_local (_Safe_iterator_base *it)
{
  __scoped_lock lock (_M_get_mutex ());
  _M_detach_local_single (it);
}

// Clears all four lists under one lock, leaving every iterator of this container singular.
void
_Safe_unordered_container_base::_M_detach_all ()
{
  __scoped_lock lock (_M_get_mutex ());
  for (_Safe_iterator_base **list :
       {&_M_mutable_list, &_M_const_list, &_M_local_list, &_M_const_local_list})
    {
      reset_list (*list);
      *list = nullptr;
    }
}

void
_Safe_unordered_container_base::_M_swap (
  _Safe_unordered_container_base &other) throw ()
{
  // Swaps the generation and all four lists under both containers' mutexes.
  locked_swap (this, &other, swap_unordered);
}

_Safe_unordered_container_base *
_Safe_local_iterator_base::_M_get_container () const throw ()
{
  // The cast is unchecked: the attach paths below store a plain sequence pointer, so callers must
  // pass an unordered container.
  return static_cast<_Safe_unordered_container_base *> (_M_owner);
}

void
_Safe_local_iterator_base::_M_attach (_Safe_sequence_base *seq, bool constant)
{
  // Leaves the old container under its mutex before joining the new one.
  _M_detach ();
  if (seq)
    {
      _M_owner = seq;
      _M_generation = seq->_M_generation;
      // Links into the container's local lists instead of the ordinary ones.
      _M_get_container ()->_M_attach_local (this, constant);
    }
  else
    {
      _M_generation = 0;
    }
}

void
_Safe_local_iterator_base::_M_attach_single (_Safe_sequence_base *seq,
                                             bool constant) throw ()
{
  // The caller must hold the locks. Otherwise this mirrors _M_attach.
  _M_detach_single ();
  if (seq)
    {
      _M_owner = seq;
      _M_generation = seq->_M_generation;
      _M_get_container ()->_M_attach_local_single (this, constant);
    }
  else
    {
      _M_generation = 0;
    }
}

void
_Safe_local_iterator_base::_M_detach ()
{
  // Same acquire-then-lock order as the ordinary iterator's _M_detach.
  _Safe_sequence_base *owner = acquire_owner (&_M_owner);
  if (owner)
    {
      __scoped_lock lock (owner->_M_get_mutex ());
      _M_detach_single ();
    }
}

void
_Safe_local_iterator_base::_M_detach_single () throw ()
{
  if (_M_owner)
    {
      // Unlinks from the local lists, then clears the owner and links.
      _M_get_container ()->_M_detach_local_single (this);
      _M_reset ();
    }
}

// ---- The misuse report ---------------------------------------------------

const char *const _Error_formatter::_S_debug_messages[] = {
  "function requires a valid iterator range [%1.name;, %2.name;)",
  "attempt to insert into container with a singular iterator",
  "attempt to insert into container with an iterator from a different "
  "container",
  "attempt to erase from container with a %2.state; iterator",
  "attempt to erase from container with an iterator from a different container",
  "attempt to subscript container with out-of-bounds index %2;, but container "
  "only holds %3; "
  "elements",
  "attempt to access an element in an empty container",
  "elements in iterator range [%1.name;, %2.name;) are not partitioned by the "
  "value %3;",
  "elements in iterator range [%1.name;, %2.name;) are not partitioned by the "
  "predicate %3; "
  "and value %4;",
  "elements in iterator range [%1.name;, %2.name;) are not sorted",
  "elements in iterator range [%1.name;, %2.name;) are not sorted according to "
  "the predicate "
  "%3;",
  "elements in iterator range [%1.name;, %2.name;) do not form a heap",
  "elements in iterator range [%1.name;, %2.name;) do not form a heap with "
  "respect to the "
  "predicate %3;",
  "attempt to write through a singular bitset reference",
  "attempt to read from a singular bitset reference",
  "attempt to flip a singular bitset reference",
  "attempt to splice a list into itself",
  "attempt to splice lists with unequal allocators",
  "attempt to splice elements referenced by a %1.state; iterator",
  "attempt to splice an iterator from a different container",
  "splice destination %1.name; occurs within source range [%2.name;, %3.name;)",
  "attempt to initialize an iterator that will immediately become singular",
  "attempt to copy-construct an iterator from a singular iterator",
  "attempt to construct a constant iterator from a singular mutable iterator",
  "attempt to copy from a singular iterator",
  "attempt to dereference a %1.state; iterator",
  "attempt to increment a %1.state; iterator",
  "attempt to decrement a %1.state; iterator",
  "attempt to subscript a %1.state; iterator %2; step from its current "
  "position, which falls "
  "outside its dereferenceable range",
  "attempt to advance a %1.state; iterator %2; steps, which falls outside its "
  "valid range",
  "attempt to retreat a %1.state; iterator %2; steps, which falls outside its "
  "valid range",
  "attempt to compare a %1.state; iterator to a %2.state; iterator",
  "attempt to compare iterators from different sequences",
  "attempt to order a %1.state; iterator to a %2.state; iterator",
  "attempt to order iterators from different sequences",
  "attempt to compute the difference between a %1.state; iterator to a "
  "%2.state; iterator",
  "attempt to compute the different between two iterators from different "
  "sequences",
  "attempt to dereference an end-of-stream istream_iterator",
  "attempt to increment an end-of-stream istream_iterator",
  "attempt to output via an ostream_iterator with no associated stream",
  "attempt to dereference an end-of-stream istreambuf_iterator (this is a "
  "ORMEL extension)",
  "attempt to increment an end-of-stream istreambuf_iterator",
  "attempt to insert into container after an end iterator",
  "attempt to erase from container after a %2.state; iterator not followed by "
  "a "
  "dereferenceable one",
  "function requires a valid iterator range (%2.name;, %3.name;), \"%2.name;\" "
  "shall be "
  "before and not equal to \"%3.name;\"",
  "attempt to compare local iterators from different unordered container "
  "buckets",
  "function requires a non-empty iterator range [%1.name;, %2.name;)",
  "attempt to self move assign",
  "attempt to access container with out-of-bounds bucket index %2;, container "
  "only holds %3; "
  "buckets",
  "load factor shall be positive",
  "allocators must be equal",
  "attempt to insert with an iterator range [%1.name;, %2.name;) from this "
  "container",
  "comparison doesn't meet irreflexive requirements, assert(!(a < a))",
};

// _M_message indexes this table directly by message id, so its order must match the ids. The count
// check makes any added or dropped template fail to build until the number is updated.
static_assert (sizeof (_Error_formatter::_S_debug_messages)
                   / sizeof (const char *)
                 == 53,
               "53 message templates");

namespace
{

// Indexed by an iterator parameter's state code. Entry 0 is the fallback used by name_at.
const char *const state_names[] = {
  "<unknown state>",
  "singular",
  "dereferenceable (start-of-sequence)",
  "dereferenceable",
  "past-the-end",
  "before-begin",
  "dereferenceable (start-of-reverse-sequence)",
  "dereferenceable (reverse)",
  "past-the-reverse-end",
  "singular (value-initialized)",
};

// Indexed by an iterator parameter's constness code. Entry 0 is the fallback.
const char *const constness_names[] = {
  "<unknown constness>",
  "constant",
  "mutable",
};

// A negative or too large code falls back to entry 0. Example: code 12 against the ten state names
// yields "<unknown state>".
template <size_t N>
const char *
name_at (const char *const (&names)[N], int code)
{
  return code >= 0 && (size_t) code < N ? names[code] : names[0];
}

// State of one report. _M_col counts from 1. Lines after the first are indented by four columns.
// Wrapping stays off until the file and line header has been printed.
struct PrintContext
{
  size_t _M_line_limit = 78;
  size_t _M_col = 1;
  bool _M_at_first_line = true;
  bool _M_wrap_on = false;
};

typedef _Error_formatter::_Parameter _Parameter;

// A count of -1 means the length is taken with strlen.
void
print_word (PrintContext &ctx, const char *word, ptrdiff_t count = -1)
{
  size_t length = count >= 0 ? (size_t) count : strlen (word);
  if (length == 0)
    return;
  if (word[0] == '\n')
    {
      fputc ('\n', stderr);
      ctx._M_col = 1;
      ++word;
      --length;
      if (length == 0)
        return;
    }
  // Trailing white space is left out of the fit test. Example: with a limit of 78, the word
  // "sequence " (9 characters, 8 visible) fits at column 69, since 69 + 8 = 77, but wraps at
  // column 70, since 70 + 8 = 78.
  size_t visible = length;
  if (length > 1 && isspace ((unsigned char) word[length - 1]))
    --visible;

  // A word that does not fit starts a new line; at the start of a line it is
  // printed anyway, however long.
  if (ctx._M_wrap_on && ctx._M_col + visible >= ctx._M_line_limit
      && ctx._M_col != 1)
    {
      // After the newline the column is 1, so the retry always prints instead of wrapping again.
      print_word (ctx, "\n", 1);
      print_word (ctx, word, (ptrdiff_t) length);
      return;
    }

  // Continuation lines get four spaces of indentation, which is also added to the column.
  if (ctx._M_col == 1 && !ctx._M_at_first_line)
    {
      fprintf (stderr, "%*c", 4, ' ');
      ctx._M_col += 4;
    }
  fprintf (stderr, "%.*s", (int) length, word);
  if (word[length - 1] == '\n')
    {
      ctx._M_col = 1;
      ctx._M_at_first_line = false;
    }
  else
    {
      ctx._M_col += length;
    }
}

void print_formatted (PrintContext &ctx, const char *format, ...)
  __attribute__ ((format (printf, 2, 3)));
void
print_formatted (PrintContext &ctx, const char *format, ...)
{
  // Output longer than 127 characters is cut. vsnprintf returns the full length, so for example n
  // = 200 is clamped to 127 characters printed.
  char buf[128];
  va_list ap;
  va_start (ap, format);
  int n = vsnprintf (buf, sizeof buf, format, ap);
  va_end (ap);
  // An empty result or an encoding error prints nothing.
  if (n > 0)
    print_word (ctx, buf, n < (int) sizeof buf ? n : (int) sizeof buf - 1);
}

// Prints TEXT cut into words that end just after a white-space character.
void
print_words (PrintContext &ctx, const char *text, size_t length)
{
  // Each word keeps one trailing white-space character. Example: "a  b" becomes "a ", " " and "b".
  const char *end = text + length;
  while (text < end)
    {
      const char *word_end = text;
      while (word_end < end && !isspace ((unsigned char) *word_end))
        ++word_end;
      if (word_end < end)
        ++word_end;
      print_word (ctx, text, word_end - text);
      text = word_end;
    }
}

// Prints a name with every "__" dropped, and "cxx1998::" after one of them.
void
print_clean_name (PrintContext &ctx, const char *name)
{
  // Example: "std::__cxx1998::vector" prints as "std::vector", and "std::__debug::list" prints as
  // "std::debug::list".
  const char *piece = name;
  while (const char *mark = strstr (piece, "__"))
    {
      print_words (ctx, piece, mark - piece);
      piece = mark + 2;
      if (strncmp (piece, "cxx1998::", 9) == 0)
        piece += 9;
    }
  print_words (ctx, piece, strlen (piece));
}

void
print_named (PrintContext &ctx, const _Parameter::_Named &named)
{
  // Named parameters must carry a name; a null one stops the program with an assertion report.
  DEBUG_ASSERT (named._M_name);
  print_clean_name (ctx, named._M_name);
}

void
print_type_info (PrintContext &ctx, const std::type_info *info,
                 const char *unknown)
{
  // Without type information the caller's placeholder text is printed.
  if (!info)
    {
      print_word (ctx, unknown);
      return;
    }
  const char *raw = info->name ();
  // A leading '*' in the stored name is skipped before demangling.
  if (*raw == '*')
    ++raw;
  int status = -1;
  // If demangling fails, the mangled name is printed as it is. Passing a null pointer to free
  // afterwards is harmless.
  char *demangled = __cxa_demangle (raw, nullptr, nullptr, &status);
  if (status == 0 && demangled)
    print_clean_name (ctx, demangled);
  else
    print_word (ctx, raw);
  free (demangled);
}

void
print_type (PrintContext &ctx, const _Parameter::_Type &type)
{
  print_type_info (ctx, type._M_type_info, "<unknown type>");
}

// With close false, the type line and the brace are left open, so print_description can append the
// constness and its own closing text.
void
print_instance (PrintContext &ctx, const _Parameter::_Instance &inst,
                bool close)
{
  if (inst._M_name)
    {
      print_word (ctx, "\"");
      print_clean_name (ctx, inst._M_name);
      print_word (ctx, "\" ");
    }
  print_formatted (ctx, "@ %p {\n", inst._M_address_of);
  if (inst._M_type_info)
    {
      print_word (ctx, "  type = ");
      print_type (ctx, inst);
      if (close)
        print_word (ctx, ";\n");
    }
  if (close)
    print_word (ctx, "}\n");
}

// Prints one "%N.field;" placeholder. Field names depend on the parameter kind, and an unknown
// name or kind stops the program with an assertion report.
void
print_field (PrintContext &ctx, const _Parameter &param, const char *name)
{
  DEBUG_ASSERT (param._M_kind != _Parameter::__unused_param);
  const auto &d = param._M_data;
  switch (param._M_kind)
    {
    case _Parameter::__iterator_param:
      if (strcmp (name, "name") == 0)
        print_named (ctx, d._M_iterator);
      else if (strcmp (name, "type") == 0)
        print_type (ctx, d._M_iterator);
      else if (strcmp (name, "address") == 0)
        print_formatted (ctx, "%p", d._M_iterator._M_address_of);
      else if (strcmp (name, "constness") == 0)
        print_word (ctx,
                    name_at (constness_names, d._M_iterator._M_constness_code));
      else if (strcmp (name, "state") == 0)
        print_word (ctx, name_at (state_names, d._M_iterator._M_state_code));
      else if (strcmp (name, "sequence") == 0)
        {
          // Named so that a failed check reads "iterator._M_sequence".
          const auto &iterator = d._M_iterator;
          // The "sequence" field requires a recorded sequence address.
          DEBUG_ASSERT (iterator._M_sequence);
          print_formatted (ctx, "%p", iterator._M_sequence);
        }
      else if (strcmp (name, "seq_type") == 0)
        print_type_info (ctx, d._M_iterator._M_seq_type_info,
                         "<unknown seq_type>");
      else
        DEBUG_ASSERT (false);
      break;
    case _Parameter::__sequence_param:
    case _Parameter::__instance_param:
      if (strcmp (name, "name") == 0)
        print_named (ctx, d._M_instance);
      else if (strcmp (name, "type") == 0)
        print_type (ctx, d._M_instance);
      else if (strcmp (name, "address") == 0)
        print_formatted (ctx, "%p", d._M_instance._M_address_of);
      else
        DEBUG_ASSERT (false);
      break;
    case _Parameter::__integer_param:
    case _Parameter::__string_param:
      if (strcmp (name, "name") == 0)
        print_named (ctx, d._M_integer);
      else
        DEBUG_ASSERT (false);
      break;
    case _Parameter::__iterator_value_type_param:
      if (strcmp (name, "name") == 0)
        print_named (ctx, d._M_iterator_value_type);
      else if (strcmp (name, "type") == 0)
        print_type (ctx, d._M_iterator_value_type);
      else
        DEBUG_ASSERT (false);
      break;
    default:
      DEBUG_ASSERT (false);
    }
}

// Declared ahead because the string-parameter case below recurses into the plain overload.
void print_string (PrintContext &ctx, const char *text,
                   const _Parameter *params, size_t count);

// No placeholder expansion here, so '%' characters are printed as they stand.
void
print_string (PrintContext &ctx, const char *text)
{
  print_words (ctx, text, strlen (text));
}

// Expands a template: "%%" is one "%", "%N;" parameter N whole, "%N.field;"
// one field of it.  A string parameter's own text is printed literally.
void
print_string (PrintContext &ctx, const char *text, const _Parameter *params,
              size_t count)
{
  // Without parameters the template is printed verbatim, including its '%' sequences.
  if (!params || count == 0)
    {
      print_string (ctx, text);
      return;
    }
  // pending marks the start of literal text not yet printed. It is flushed before each
  // placeholder.
  const char *pending = text;
  const char *str = text;
  while (*str)
    {
      if (*str != '%')
        {
          ++str;
          continue;
        }
      print_words (ctx, pending, str - pending);
      ++str;
      if (*str == '%')
        {
          print_word (ctx, "%", 1);
          pending = ++str;
          continue;
        }
      // Only one digit is read, so templates can name parameters 1 to 9. Example: "%2.state;"
      // selects params[1], field "state".
      DEBUG_ASSERT (*str >= '1' && *str <= '9');
      size_t param_index = (size_t) (*str - '0') - 1;
      // Named so that a failed check reads "param_index < num_parameters".
      const size_t num_parameters = count;
      DEBUG_ASSERT (param_index < num_parameters);
      const _Parameter &param = params[param_index];
      ++str;
      if (*str == '.')
        {
          ++str;
          // A field name may hold at most 15 characters plus the terminator.
          const size_t max_field_len = 16;
          char field[max_field_len];
          size_t field_idx = 0;
          while (*str != ';')
            {
              DEBUG_ASSERT (*str);
              DEBUG_ASSERT (field_idx < max_field_len - 1);
              field[field_idx++] = *str++;
            }
          field[field_idx] = '\0';
          print_field (ctx, param, field);
        }
      else
        {
          // A whole-parameter placeholder prints integers with %ld and strings as text. Any other
          // kind prints nothing.
          DEBUG_ASSERT (*str == ';');
          if (param._M_kind == _Parameter::__integer_param)
            print_formatted (ctx, "%ld", param._M_data._M_integer._M_int_value);
          else if (param._M_kind == _Parameter::__string_param)
            print_string (ctx, param._M_data._M_string._M_str_value);
        }
      // Skips the closing ';'.
      pending = ++str;
    }
  // Prints the literal text after the last placeholder.
  print_words (ctx, pending, str - pending);
}

// Callback for each backtrace frame. data is the PrintContext that _M_error passed to the walker.
int
print_backtrace (void *data, unsigned long pc, const char *file, int line,
                 const char *function)
{
  PrintContext &ctx = *static_cast<PrintContext *> (data);
  print_formatted (ctx, "%p ", (void *) pc);
  if (function)
    {
      int status = -1;
      char *demangled = __cxa_demangle (function, nullptr, nullptr, &status);
      if (status == 0 && demangled)
        {
          // The demangled name is written directly, bypassing wrapping, and the column is advanced
          // by hand.
          int n = fprintf (stderr, "%.*s", (int) strlen (demangled), demangled);
          if (n > 0)
            ctx._M_col += (size_t) n;
        }
      else
        {
          print_word (ctx, function);
        }
      free (demangled);
    }
  print_word (ctx, "\n", 1);
  // Wrapping is switched off for the file line so that a long path stays whole, then restored
  // afterwards.
  bool wrap = ctx._M_wrap_on;
  ctx._M_wrap_on = false;
  if (file)
    {
      print_word (ctx, file);
      if (line)
        print_formatted (ctx, ":%u\n", (unsigned) line);
      else
        print_word (ctx, "\n", 1);
    }
  else
    {
      print_word (ctx, "???:0\n");
    }
  ctx._M_wrap_on = wrap;
  // The walk ends at the program's entry function; frames without a name
  // go on.
  return function && strcmp (function, "main") == 0;
}

// Called by the walker when it cannot produce frames. An errnum greater than zero is appended.
void
print_backtrace_error (void *data, const char *message, int errnum)
{
  PrintContext &ctx = *static_cast<PrintContext *> (data);
  print_word (ctx, "Backtrace unavailable: ");
  print_word (ctx, message ? message : "<unknown error>");
  if (errnum > 0)
    print_formatted (ctx, " (errno=%d)\n", errnum);
  else
    print_word (ctx, "\n", 1);
}

// Prints the block for one object parameter. Integer and string parameters print nothing.
void
print_description (PrintContext &ctx, const _Parameter &param)
{
  const auto &d = param._M_data;
  switch (param._M_kind)
    {
    case _Parameter::__iterator_param:
      {
        const auto &it = d._M_iterator;
        print_word (ctx, "iterator ");
        print_instance (ctx, it, false);
        if (it._M_type_info)
          {
            // Constness code 0 (unknown) is omitted.
            if (it._M_constness_code)
              {
                print_word (ctx, " (");
                print_word (ctx,
                            name_at (constness_names, it._M_constness_code));
                print_word (ctx, " iterator)");
              }
            print_word (ctx, ";\n");
          }
        // State code 0 (unknown) is omitted.
        if (it._M_state_code)
          {
            print_word (ctx, "  state = ");
            print_word (ctx, name_at (state_names, it._M_state_code));
            print_word (ctx, ";\n");
          }
        if (it._M_sequence)
          {
            print_word (ctx, "  references sequence ");
            if (it._M_seq_type_info)
              {
                print_word (ctx, "with type '");
                print_type_info (ctx, it._M_seq_type_info,
                                 "<unknown seq_type>");
                print_word (ctx, "' ");
              }
            print_formatted (ctx, "@ %p\n", it._M_sequence);
          }
        // Closes the brace that print_instance left open.
        print_word (ctx, "}\n");
        break;
      }
    case _Parameter::__sequence_param:
      print_word (ctx, "sequence ");
      print_instance (ctx, d._M_sequence, true);
      break;
    case _Parameter::__instance_param:
      print_word (ctx, "instance ");
      print_instance (ctx, d._M_instance, true);
      break;
    case _Parameter::__iterator_value_type_param:
      print_word (ctx, "iterator::value_type ");
      if (d._M_iterator_value_type._M_name)
        {
          print_word (ctx, "\"");
          print_clean_name (ctx, d._M_iterator_value_type._M_name);
          print_word (ctx, "\" ");
        }
      print_word (ctx, " {\n");
      if (d._M_iterator_value_type._M_type_info)
        {
          print_word (ctx, "  type = ");
          print_type (ctx, d._M_iterator_value_type);
          print_word (ctx, ";\n");
        }
      print_word (ctx, "}\n");
      break;
    default:
      break;
    }
}

} // namespace

const _Error_formatter &
_Error_formatter::_M_message (_Debug_msg_id id) const throw ()
{
  // _M_text is assigned inside a const member, so it must be declared mutable. The id is not
  // range-checked before indexing. Returning *this lets calls be chained.
  _M_text = _S_debug_messages[id];
  return *this;
}

void
_Error_formatter::_M_error () const
{
  // Builds the whole report on stderr, then aborts. This function never returns.
  PrintContext ctx;
  if (const char *env = getenv ("VELDRIX_DEBUG_MESSAGE_LENGTH"))
    {
      if (*env)
        {
          char *end;
          unsigned long limit = strtoul (env, &end, 0);
          if (*end == '\0')
            ctx._M_line_limit = limit;
        }
    }

  // The file and line header is printed before wrapping is enabled, so it is never broken.
  bool header = false;
  if (_M_source_file)
    {
      print_word (ctx, _M_source_file);
      print_word (ctx, ":");
      header = true;
    }
  if (_M_source_line)
    {
      print_formatted (ctx, "%u", _M_source_line);
      print_word (ctx, ":");
      header = true;
    }
  if (header)
    print_word (ctx, "\n", 1);

  ctx._M_wrap_on = ctx._M_line_limit != 0;

  if (_M_function_name)
    {
      print_word (ctx, "In function:\n");
      print_clean_name (ctx, _M_function_name);
      print_word (ctx, "\n", 1);
      // The first-line flag is reset so that the text after the blank line starts without
      // indentation.
      ctx._M_at_first_line = true;
      print_word (ctx, "\n", 1);
    }

  if (_M_bt_state)
    {
      print_word (ctx, "Backtrace:\n");
      // The walker receives ctx as the data pointer for both callbacks.
      _M_bt_walker (_M_bt_state, 1, print_backtrace, print_backtrace_error,
                    &ctx);
      ctx._M_at_first_line = true;
      print_word (ctx, "\n", 1);
    }

  // Parameters beyond 9 are ignored, matching the single-digit placeholders.
  size_t count = _M_param_count > 9 ? 9 : _M_param_count;
  print_word (ctx, "Error: ");
  DEBUG_ASSERT (_M_text);
  print_string (ctx, _M_text, _M_params, count);
  print_word (ctx, ".\n");

  // Object descriptions are printed unwrapped, starting again with first-line indentation.
  ctx._M_at_first_line = true;
  ctx._M_wrap_on = false;
  bool has_objects = false;
  for (size_t i = 0; i < count; ++i)
    {
      const _Parameter &param = _M_params[i];
      switch (param._M_kind)
        {
        case _Parameter::__iterator_param:
        case _Parameter::__sequence_param:
        case _Parameter::__instance_param:
        case _Parameter::__iterator_value_type_param:
          if (!has_objects)
            {
              print_word (ctx, "\nObjects involved in the operation:\n");
              has_objects = true;
            }
          print_description (ctx, param);
          break;
        default:
          break;
        }
    }
  abort ();
}

// Kept for link compatibility with older header code; they do nothing.
void
_Error_formatter::_Parameter::_M_print_field (const _Error_formatter *,
                                              const char *) const
{
}
void
_Error_formatter::_Parameter::_M_print_description (
  const _Error_formatter *) const
{
}
void
_Error_formatter::_M_print_word (const char *) const
{
}
void
_Error_formatter::_M_print_string (const char *) const
{
}
void
_Error_formatter::_M_get_max_length () const throw ()
{
}

template <typename _Tp>
void
_Error_formatter::_M_format_word (char *, int, const char *, _Tp) const throw ()
{
}

// These explicit instantiations emit the four specialisations into the library, so calls to them
// from header code still link.
template void _Error_formatter::_M_format_word (char *, int, const char *,
                                                const void *) const;
template void _Error_formatter::_M_format_word (char *, int, const char *,
                                                long) const;
template void _Error_formatter::_M_format_word (char *, int, const char *,
                                                unsigned long) const;
template void _Error_formatter::_M_format_word (char *, int, const char *,
                                                const char *) const;

} // namespace __ormel_debug
