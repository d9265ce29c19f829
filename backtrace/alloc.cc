// Memory of the backtrace library: anonymous mappings carved and recycled
// through a small free list kept in the state (never the process heap),
// growable byte vectors on top of it, and the sort used for lookup tables.
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "backtrace/internal.h"

namespace
{

const size_t kFreeListMax = 16;
const size_t kMinBlock = sizeof (bt_free_block);
const size_t kUnmapThreshold = 65536;

size_t
page_size ()
{
  static size_t cached;
  if (cached == 0)
    {
      long p = getpagesize ();
      cached = p > 0 ? static_cast<size_t> (p) : 4096;
    }
  return cached;
}

// Rounds SIZE up to a multiple of ALIGN (a power of two); false on overflow.
bool
round_up (size_t size, size_t align, size_t *out)
{
  if (size > SIZE_MAX - (align - 1))
    return false;
  *out = (size + align - 1) & ~(align - 1);
  return true;
}

bool
try_lock (bt_state *state)
{
  if (!state->threaded)
    return true;
  return __atomic_exchange_n (&state->alloc_lock, 1, __ATOMIC_ACQUIRE) == 0;
}

void
unlock (bt_state *state)
{
  if (state->threaded)
    __atomic_store_n (&state->alloc_lock, 0, __ATOMIC_RELEASE);
}

// Pushes a block onto the free list; the caller holds the lock.  The block
// is at least kMinBlock bytes and 8-aligned.
void
free_list_insert (bt_state *state, void *addr, size_t size)
{
  size_t count = 0;
  bt_free_block **smallest = nullptr;
  for (bt_free_block **link = &state->free_list; *link != nullptr;
       link = &(*link)->next)
    {
      ++count;
      if (smallest == nullptr || (*link)->size < (*smallest)->size)
        smallest = link;
    }
  if (count >= kFreeListMax)
    {
      if (size <= (*smallest)->size)
        return;                      // the new block is forgotten
      *smallest = (*smallest)->next; // the smallest block is forgotten instead
    }
  bt_free_block *block = static_cast<bt_free_block *> (addr);
  block->next = state->free_list;
  block->size = size;
  state->free_list = block;
}

} // namespace

void *
bt_page_alloc (bt_state *state, size_t size, bt_error_callback error_callback,
               void *data)
{
  size_t rounded;
  size_t pagesz = page_size ();
  size_t mapped;
  if (!round_up (size, 8, &rounded) || !round_up (size, pagesz, &mapped))
    {
      if (error_callback != nullptr)
        error_callback (data, "mmap", ENOMEM);
      return nullptr;
    }
  if (try_lock (state))
    {
      void *found = nullptr;
      for (bt_free_block **link = &state->free_list; *link != nullptr;
           link = &(*link)->next)
        {
          bt_free_block *block = *link;
          if (block->size < size)
            continue;
          *link = block->next;
          found = block;
          size_t block_size = block->size;
          if (block_size > rounded && block_size - rounded > 15)
            free_list_insert (state, static_cast<char *> (found) + rounded,
                              block_size - rounded);
          break;
        }
      unlock (state);
      if (found != nullptr)
        return found;
    }
  if (mapped == 0)
    mapped = pagesz;
  void *mem = mmap (nullptr, mapped, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED)
    {
      if (error_callback != nullptr)
        error_callback (data, "mmap", errno);
      return nullptr;
    }
  if (mapped > rounded)
    bt_page_free (state, static_cast<char *> (mem) + rounded, mapped - rounded,
                  error_callback, data);
  return mem;
}

size_t
bt_whole_page_size (size_t size)
{
  size_t rounded;
  if (size < kUnmapThreshold || !round_up (size, page_size (), &rounded))
    return size;
  return rounded;
}

void
bt_page_free (bt_state *state, void *addr, size_t size, bt_error_callback,
              void *)
{
  if (addr == nullptr || size == 0)
    return;
  size_t pagesz = page_size ();
  uintptr_t a = reinterpret_cast<uintptr_t> (addr);
  if (size >= kUnmapThreshold && a % pagesz == 0 && size % pagesz == 0)
    {
      if (munmap (addr, size) == 0)
        return;
    }
  // Blocks handed back from the middle of a vector may start anywhere; the
  // free-list record needs an aligned start.
  uintptr_t aligned = (a + 7) & ~static_cast<uintptr_t> (7);
  if (aligned - a >= size)
    return;
  size -= aligned - a;
  if (size < kMinBlock)
    return;
  if (!try_lock (state))
    return; // busy: the block is leaked
  free_list_insert (state, reinterpret_cast<void *> (aligned), size);
  unlock (state);
}

void *
bt_growbuf_extend (bt_state *state, size_t size,
                   bt_error_callback error_callback, void *data,
                   bt_growbuf *vec)
{
  if (size > vec->spare)
    {
      size_t pagesz = page_size ();
      size_t new_size;
      if (vec->used == 0)
        {
          if (size > SIZE_MAX / 16)
            {
              if (error_callback != nullptr)
                error_callback (data, "mmap", ENOMEM);
              return nullptr;
            }
          new_size = size * 16;
        }
      else
        {
          if (size > SIZE_MAX / 2 - vec->used)
            {
              if (error_callback != nullptr)
                error_callback (data, "mmap", ENOMEM);
              return nullptr;
            }
          size_t total = vec->used + size;
          if (total < pagesz)
            {
              new_size = total * 2;
              if (new_size > pagesz)
                new_size = pagesz;
            }
          else if (!round_up (total * 2, pagesz, &new_size))
            {
              if (error_callback != nullptr)
                error_callback (data, "mmap", ENOMEM);
              return nullptr;
            }
        }
      void *block = bt_page_alloc (state, new_size, error_callback, data);
      if (block == nullptr)
        return nullptr;
      if (vec->used != 0)
        memcpy (block, vec->bytes, vec->used);
      if (vec->bytes != nullptr)
        bt_page_free (state, vec->bytes, vec->used + vec->spare, error_callback,
                      data);
      vec->bytes = block;
      vec->spare = new_size - vec->used;
    }
  void *result = static_cast<char *> (vec->bytes) + vec->used;
  vec->used += size;
  vec->spare -= size;
  return result;
}

void *
bt_growbuf_take (bt_state *, bt_growbuf *vec, bt_error_callback, void *)
{
  void *result = vec->bytes;
  if (vec->bytes != nullptr)
    vec->bytes = static_cast<char *> (vec->bytes) + vec->used;
  vec->used = 0;
  return result;
}

int
bt_growbuf_trim (bt_state *state, bt_growbuf *vec,
                 bt_error_callback error_callback, void *data)
{
  if (vec->spare != 0 && vec->bytes != nullptr)
    {
      size_t keep = (vec->used + 7) & ~static_cast<size_t> (7);
      size_t total = vec->used + vec->spare;
      // Only a positive remainder goes back.
      if (keep < total)
        bt_page_free (state, static_cast<char *> (vec->bytes) + keep,
                      total - keep, error_callback, data);
    }
  vec->spare = 0;
  if (vec->used == 0)
    vec->bytes = nullptr;
  return 1;
}

void
bt_growbuf_release (bt_state *state, bt_growbuf *vec,
                    bt_error_callback error_callback, void *data)
{
  vec->spare += vec->used;
  vec->used = 0;
  bt_growbuf_trim (state, vec, error_callback, data);
}

namespace
{

void
swap_bytes (char *a, char *b, size_t size)
{
  for (size_t i = 0; i < size; ++i)
    {
      char t = a[i];
      a[i] = b[i];
      b[i] = t;
    }
}

typedef int (*bt_compare) (const void *, const void *);

// Moves the element at ROOT down the max-heap of COUNT elements at BASE.
void
sift_down (char *base, size_t root, size_t count, size_t size,
           bt_compare compare)
{
  for (;;)
    {
      size_t child = 2 * root + 1;
      if (child >= count)
        return;
      if (child + 1 < count
          && compare (base + child * size, base + (child + 1) * size) < 0)
        ++child;
      if (compare (base + root * size, base + child * size) >= 0)
        return;
      swap_bytes (base + root * size, base + child * size, size);
      root = child;
    }
}

// Heap sort in place: at most about 2 n log2 n comparisons on any input,
// and no memory beyond the array.
void
heap_sort (char *base, size_t count, size_t size, bt_compare compare)
{
  for (size_t i = count / 2; i-- > 0;)
    sift_down (base, i, count, size, compare);
  for (size_t end = count; end-- > 1;)
    {
      swap_bytes (base, base + end * size, size);
      sift_down (base, 0, end, size, compare);
    }
}

// The index of the median of the elements at indices A, B and C.
size_t
median_of_three (char *base, size_t size, size_t a, size_t b, size_t c,
                 bt_compare compare)
{
  char *pa = base + a * size, *pb = base + b * size, *pc = base + c * size;
  if (compare (pa, pb) < 0)
    {
      if (compare (pb, pc) < 0)
        return b;
      return compare (pa, pc) < 0 ? c : a;
    }
  if (compare (pa, pc) < 0)
    return a;
  return compare (pb, pc) < 0 ? c : b;
}

// The quicksort below, with ROUNDS partitioning rounds left on any path
// before the rest of a part is heap sorted.
void
sort_part (char *base, size_t count, size_t size, bt_compare compare,
           unsigned rounds)
{
  while (count > 1)
    {
      if (rounds == 0)
        {
          heap_sort (base, count, size, compare);
          return;
        }
      --rounds;
      // The pivot is the median of the first, middle and last elements
      // (the middle one on sorted input, which splits evenly); a large part
      // takes the median of three such medians spread over it.
      size_t mid = count / 2;
      size_t pivot = mid;
      if (count >= 64)
        {
          size_t step = count / 8;
          size_t lo = median_of_three (base, size, 0, step, 2 * step, compare);
          size_t mi = median_of_three (base, size, mid - step, mid, mid + step,
                                       compare);
          size_t hi = median_of_three (base, size, count - 1 - 2 * step,
                                       count - 1 - step, count - 1, compare);
          pivot = median_of_three (base, size, lo, mi, hi, compare);
        }
      else if (count >= 3)
        {
          pivot = median_of_three (base, size, 0, mid, count - 1, compare);
        }
      swap_bytes (base, base + pivot * size, size);
      // One pass splits elements 1..count-1 into three runs: less than the
      // pivot at [1, less), equal to it at [less, more), greater at
      // [more, count).  Keys equal to the pivot are done after this pass, so
      // a table with many equal keys (symbols at one address) costs
      // n log n comparisons, not n squared.
      size_t less = 1, more = count;
      for (size_t i = 1; i < more;)
        {
          int c = compare (base, base + i * size);
          if (c > 0)
            {
              if (less != i)
                swap_bytes (base + less * size, base + i * size, size);
              ++less;
              ++i;
            }
          else if (c < 0)
            {
              --more;
              if (more != i)
                swap_bytes (base + i * size, base + more * size, size);
            }
          else
            {
              ++i;
            }
        }
      // The pivot joins the equal run: [0, less - 1) < pivot, [less - 1,
      // more) equal, [more, count) greater.
      if (less != 1)
        swap_bytes (base, base + (less - 1) * size, size);
      size_t left = less - 1;
      size_t right = count - more;
      // The smaller part by recursion, the larger by the loop, so that the
      // recursion stays logarithmic.
      if (left < right)
        {
          sort_part (base, left, size, compare, rounds);
          base += more * size;
          count = right;
        }
      else
        {
          sort_part (base + more * size, right, size, compare, rounds);
          count = left;
        }
    }
}

} // namespace

// A quicksort for tables that often arrive nearly sorted, bounded on every
// input: after 2 log2 n partitioning rounds on one path (which balanced
// splits never reach) the rest of that part is heap sorted, so that no
// order of keys costs more than a small multiple of n log2 n comparisons.
// Not stable: tables that need an order for equal keys break ties in their
// comparison.
void
bt_sort (void *basep, size_t count, size_t size,
         int (*compare) (const void *, const void *))
{
  unsigned rounds = 0;
  for (size_t n = count; n > 1; n /= 2)
    rounds += 2;
  sort_part (static_cast<char *> (basep), count, size, compare, rounds);
}
