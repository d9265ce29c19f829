// Allocation that exits on failure, copies, sized formatting, error texts,
// the clean-up exit and the stack limit (see checked-alloc.h).
#include "utility/checked-alloc.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <sys/mman.h>
#include <sys/resource.h>

// Prefix of the out-of-memory message; when it is empty the message carries neither a name nor the
// ": " after it.
const char *oom_program_name = "";
// Run by exit_with_cleanup just before exit; null means nothing extra is done.
void (*exit_cleanup_hook) (void) = nullptr;

void
set_oom_program_name (const char *name)
{
  // Only the pointer is kept, not a copy, so NAME must stay valid for as long as the process can
  // still run out of memory.
  oom_program_name = name;
}

void
exit_with_cleanup (int status)
{
  // The hook runs first; exit then runs the atexit handlers and flushes the stdio streams.
  if (exit_cleanup_hook != nullptr)
    exit_cleanup_hook ();
  exit (status);
}

void
report_out_of_memory (size_t size)
{
  // The leading newline puts the message on a line of its own even after a partial line; the size
  // is cast to unsigned long to match %lu.
  fprintf (stderr, "\n%s%sout of memory allocating %lu bytes\n",
           oom_program_name, *oom_program_name ? ": " : "",
           (unsigned long) size);
  exit_with_cleanup (1);
}

void *
malloc_or_die (size_t size)
{
  // malloc (0) may give null, so a one-byte request keeps a null result meaning only failure.
  if (size == 0)
    size = 1;
  void *block = malloc (size);
  if (block == nullptr)
    report_out_of_memory (size);
  return block;
}

void *
calloc_or_die (size_t count, size_t size)
{
  // Any zero factor becomes a one-byte request, for the same reason as in malloc_or_die.
  if (count == 0 || size == 0)
    count = size = 1;
  void *block = calloc (count, size);
  if (block == nullptr)
    {
      size_t total;
      // The product only feeds the message: when it overflows, for instance count 2 and size
      // SIZE_MAX, the reported size saturates at SIZE_MAX.
      if (__builtin_mul_overflow (count, size, &total))
        total = SIZE_MAX;
      report_out_of_memory (total);
    }
  return block;
}

void *
realloc_or_die (void *block, size_t size)
{
  if (size == 0)
    size = 1;
  // A null BLOCK is a fresh allocation; on failure the process exits, so the old block is never
  // handed back.
  void *result = block ? realloc (block, size) : malloc (size);
  if (result == nullptr)
    report_out_of_memory (size);
  return result;
}

bool
address_space_limited ()
{
  struct rlimit limit;
  // Any finite soft limit counts, however large; when getrlimit itself fails the address space is
  // treated as unlimited.
  return getrlimit (RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// A block of SIZE bytes (more than half a large page) aligned to a large
// page, rounded up to whole ones and offered to the system's large pages;
// null when it cannot be had or should not be (see address_space_limited).
static void *
aligned_large_block (size_t size)
{
  // Under a limit the rounding and alignment would count as used memory, so the caller falls back
  // to an ordinary block.
  if (address_space_limited ())
    return nullptr;
  // The mask rounds up to a multiple of LARGE_PAGE_BYTES, which works because it is a power of
  // two: 3 MiB plus one byte becomes 4 MiB.
  size_t rounded = (size + LARGE_PAGE_BYTES - 1) & ~(LARGE_PAGE_BYTES - 1);
  // A size within a large page of SIZE_MAX wraps to a small value; that case gives null rather
  // than a short block.
  if (rounded < size)
    return nullptr;
  // aligned_alloc wants the size to be a multiple of the alignment, which the rounding above
  // gives.
  void *block = aligned_alloc (LARGE_PAGE_BYTES, rounded);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only a hint: refused or not, the block is ordinary memory.
  if (block != nullptr)
    (void) madvise (block, rounded, MADV_HUGEPAGE);
#endif
  return block;
}

void *
malloc_large (size_t size)
{
  // Up to 1 MiB, half a large page, the block is ordinary; zero becomes one byte so that null
  // keeps meaning failure.
  if (size <= LARGE_PAGE_BYTES / 2)
    return malloc (size ? size : 1);
  void *block = aligned_large_block (size);
  // When no aligned block can be had the exact size is tried with malloc, and its null result is
  // passed on.
  return block != nullptr ? block : malloc (size);
}

void *
realloc_large (void *block, size_t used, size_t size)
{
  // A target of half a large page or less is always an ordinary realloc, whichever path BLOCK came
  // from.
  if (size <= LARGE_PAGE_BYTES / 2)
    return realloc (block, size ? size : 1);
  void *fresh = aligned_large_block (size);
  // realloc leaves BLOCK intact when it fails, so on a null result the caller still owns it.
  if (fresh == nullptr)
    return realloc (block, size);
  // USED must not exceed the old block's size nor SIZE; a zero USED skips the copy, so a null
  // BLOCK is never read.
  if (used)
    memcpy (fresh, block, used);
  // The old block is freed only after the copy, so both are held at once on this path.
  free (block);
  return fresh;
}

void *
malloc_large_or_die (size_t size)
{
  void *block = malloc_large (size);
  if (block == nullptr)
    report_out_of_memory (size ? size : 1);
  return block;
}

void *
realloc_large_or_die (void *block, size_t used, size_t size)
{
  void *grown = realloc_large (block, used, size);
  if (grown == nullptr)
    report_out_of_memory (size ? size : 1);
  return grown;
}

void *
memdup_or_die (const void *source, size_t len, size_t size)
{
  void *block = malloc_or_die (size);
  if (len > size)
    len = size;
  if (len > 0)
    memcpy (block, source, len);
  // The tail past the copied bytes is zeroed: with LEN 3 and SIZE 8, bytes 3 to 7 become zero.
  if (size > len)
    memset (static_cast<char *> (block) + len, 0, size - len);
  return block;
}

char *
strdup_or_die (const char *text)
{
  size_t len = strlen (text) + 1;
  return static_cast<char *> (memcpy (malloc_or_die (len), text, len));
}

char *
strndup_or_die (const char *text, size_t n)
{
  // strnlen reads at most N bytes, so TEXT need not be terminated within them; the copy is always
  // terminated.
  size_t len = strnlen (text, n);
  char *copy = static_cast<char *> (malloc_or_die (len + 1));
  memcpy (copy, text, len);
  copy[len] = '\0';
  return copy;
}

char *
asprintf_or_die (const char *format, ...)
{
  va_list args;
  va_start (args, format);
  char *text = vasprintf_or_die (format, args);
  va_end (args);
  return text;
}

// The block is sized from the real formatted length, so no conversion can
// ever write past it (an estimate from the format alone can fall short, for
// instance for "%a" or a very long "%ls").
char *
vasprintf_or_die (const char *format, va_list args)
{
  va_list copy;
  va_copy (copy, args);
  // The first pass writes nothing and only measures; it runs on a copy because a va_list can be
  // walked only once.
  int len = vsnprintf (nullptr, 0, format, copy);
  va_end (copy);
  if (len < 0)
    len = 0; // An encoding error: the result is the empty text.
  char *text = static_cast<char *> (malloc_or_die ((size_t) len + 1));
  // The second pass uses ARGS itself with exactly the measured room; if it fails the result is the
  // empty text.
  if (vsnprintf (text, (size_t) len + 1, format, args) < 0)
    text[0] = '\0';
  return text;
}

int
format_length_bound (const char *format, va_list args)
{
  va_list ap;
  va_copy (ap, args);
  // An upper bound on the formatted length without formatting: the format's own characters and
  // terminator, plus for each conversion its width, precision and a fixed allowance, walking a
  // copy of ARGS to reach '*' values and string lengths.
  long long total = (long long) strlen (format) + 1;
  const char *p = format;
  while (*p != '\0')
    {
      if (*p++ != '%')
        continue;
      while (*p != '\0' && strchr ("-+ #0", *p) != nullptr)
        ++p;
      if (*p == '*')
        {
          ++p;
          // A '*' width takes an int argument; a negative one means left-justify, so its magnitude
          // counts.
          total += llabs ((long long) va_arg (ap, int));
        }
      else
        {
          char *end;
          // With no digits strtoul sets END to P, so a missing width adds zero and leaves P where
          // it was.
          total += (long long) strtoul (p, &end, 10);
          p = end;
        }
      if (*p == '.')
        {
          ++p;
          if (*p == '*')
            {
              ++p;
              total += llabs ((long long) va_arg (ap, int));
            }
          else
            {
              char *end;
              total += (long long) strtoul (p, &end, 10);
              p = end;
            }
        }
      // Counts l and L, gives z and t fixed values and skips h; any count from 1 to 4 then reads
      // an integer conversion's argument as 64 bits.
      int modifiers = 0;
      for (;; ++p)
        {
          if (*p == 'h')
            continue;
          if (*p == 'l' || *p == 'L')
            ++modifiers;
          else if (*p == 'z')
            modifiers = 3;
          else if (*p == 't')
            modifiers = 4;
          else
            break;
        }
      if (*p == '\0')
        break; // A lone "%" at the end counts nothing more.
      // Every conversion gets 30 bytes on top of its width and precision, enough for instance for
      // a 64-bit integer in octal, 22 digits, with its prefix and sign.
      total += 30;
      switch (*p)
        {
        case 'd':
        case 'i':
        case 'o':
        case 'u':
        case 'x':
        case 'X':
          if (modifiers == 0)
            (void) va_arg (ap, int);
          else if (modifiers <= 4)
            (void) va_arg (ap, int64_t);
          break;
        case 'c':
          (void) va_arg (ap, int);
          break;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
          if (modifiers == 0)
            {
              // Fixed notation of a large double can print over 300 integral digits, hence the
              // extra allowance.
              total += 308;
              (void) va_arg (ap, double);
            }
          else
            {
              total += 4932;
              (void) va_arg (ap, long double);
            }
          break;
        case 's':
          if (modifiers == 0)
            {
              const char *s = va_arg (ap, const char *);
              total += s ? (long long) strlen (s) : 6; // printed as "(null)"
            }
          else
            {
              // A wide string: each character becomes at most MB_LEN_MAX bytes.
              const wchar_t *s = va_arg (ap, const wchar_t *);
              total += s ? (long long) wcslen (s) * MB_LEN_MAX : 6;
            }
          break;
        case 'p':
        case 'n':
          (void) va_arg (ap, void *);
          break;
        default:
          break;
        }
      ++p;
      // Clamping after every conversion keeps the long long sum from overflowing over a long
      // format.
      if (total > INT_MAX)
        total = INT_MAX;
    }
  va_end (ap);
  return total > INT_MAX ? INT_MAX : (int) total;
}

const char *
describe_errno (int error_number)
{
  // Room for the prefix (its sizeof counts the terminator), up to three decimal digits per byte of
  // int and a sign; the buffer is static, so each fallback text is overwritten by the next.
  static char buffer[sizeof "undocumented error #" + 3 * sizeof (int) + 2];
  const char *text = strerror (error_number);
  // strerror's own text is used whenever it gives one; the numbered text only covers a null
  // result.
  if (text != nullptr)
    return text;
  snprintf (buffer, sizeof buffer, "undocumented error #%d", error_number);
  return buffer;
}

void
raise_stack_limit (size_t bytes)
{
  struct rlimit limit;
  if (getrlimit (RLIMIT_STACK, &limit) != 0)
    return;
  // Nothing to do when the stack is unlimited or already at least BYTES.
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= (rlim_t) bytes)
    return;
  rlim_t wanted = (rlim_t) bytes;
  if (limit.rlim_max != RLIM_INFINITY)
    {
      // With the soft limit already at the hard one there is no room to raise it.
      if (limit.rlim_cur >= limit.rlim_max)
        return;
      // The request is cut down to the hard limit rather than dropped.
      if (wanted > limit.rlim_max)
        wanted = limit.rlim_max;
    }
  limit.rlim_cur = wanted;
  // Best effort: a failing setrlimit leaves the old limit in place and is not reported.
  setrlimit (RLIMIT_STACK, &limit);
}
