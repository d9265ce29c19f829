// Checked allocation, copies, sized formatting and the out-of-memory exit.
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "tests/foundation/child.h"
#include "utility/checked-alloc.h"

// Under AddressSanitizer an impossible request must come back as null, as
// it does from the C library, so that our own out-of-memory path runs.
extern "C" const char *
__asan_default_options ()
{
  // Without this option, AddressSanitizer would report an impossible request itself, and
  // OutOfMemoryExit would see its report instead of the checked allocator's exit.
  return "allocator_may_return_null=1";
}

namespace
{

// Each block gets one byte written, so a zero-sized request must still return at least one usable
// byte, never null.
TEST (CheckedAlloc, ZeroSizedRequestsGiveUsableBlocks)
{
  char *a = static_cast<char *> (malloc_or_die (0));
  ASSERT_NE (a, nullptr);
  a[0] = 'x';
  char *b = static_cast<char *> (realloc_or_die (nullptr, 0));
  ASSERT_NE (b, nullptr);
  b[0] = 'y';
  b = static_cast<char *> (realloc_or_die (b, 0));
  ASSERT_NE (b, nullptr);
  unsigned char *c = static_cast<unsigned char *> (calloc_or_die (0, 8));
  ASSERT_NE (c, nullptr);
  EXPECT_EQ (c[0], 0);
  free (a);
  free (b);
  free (c);
}

TEST (CheckedAlloc, Copies)
{
  struct
  {
    const char *text;
    size_t n;
    const char *expected;
  } cases[]
    = {{"abcdef", 3, "abc"}, {"ab", 10, "ab"}, {"", 4, ""}, {"xyz", 0, ""}};
  for (const auto &c : cases)
    {
      // Copies at most n characters and stops at the terminator: ("ab", 10) gives "ab", and
      // ("xyz", 0) gives "".
      char *copy = strndup_or_die (c.text, c.n);
      EXPECT_STREQ (copy, c.expected) << c.text << " " << c.n;
      free (copy);
    }
  char *dup = strdup_or_die ("hello");
  EXPECT_STREQ (dup, "hello");
  free (dup);

  // Copies 3 bytes into an 8-byte block, and the expected bytes show the other 5 as zero.
  unsigned char *block
    = static_cast<unsigned char *> (memdup_or_die ("abc", 3, 8));
  const unsigned char expected[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
  EXPECT_EQ (memcmp (block, expected, 8), 0);
  free (block);
}

// Wraps format_length_bound, which takes a va_list, so the tests can pass plain arguments.
int
bound (const char *format, ...)
{
  va_list args;
  va_start (args, format);
  int n = format_length_bound (format, args);
  va_end (args);
  return n;
}

TEST (CheckedAlloc, FormatLengthBound)
{
  // The numbers are the bounds format_length_bound is required to return. For example, "plain"
  // gives 6: its five characters and one more.
  EXPECT_EQ (bound ("%d", 12345), 33);
  EXPECT_EQ (bound ("%s", "hello"), 38);
  EXPECT_EQ (bound ("%*d", -7, 3), 41);
  EXPECT_EQ (bound ("%f", 1.5), 341);
  EXPECT_EQ (bound ("%Lf", (long double) 1.5), 4966);
  EXPECT_EQ (bound ("%%"), 33);
  EXPECT_EQ (bound ("plain"), 6);
  // The expected value is written as a sum of its parts so that each part of the format can be
  // read off.
  EXPECT_EQ (bound ("%.*s|%s", 2, "abc", "de"), 8 + 2 + 30 + 3 + 30 + 2);
  EXPECT_EQ (bound ("%ld %zu %s", 1L, (size_t) 2, "xy"), 11 + 30 + 30 + 30 + 2);
  EXPECT_EQ (bound ("%10.4e", 2.0), 7 + 10 + 4 + 338);
  EXPECT_EQ (bound ("abc%"), 5); // a lone "%" at the end counts nothing more
  // The bound is not below what vsnprintf produces for these.
  EXPECT_GE (bound ("%d|%s|%c", -2147483647 - 1, "text", 'c'),
             snprintf (nullptr, 0, "%d|%s|%c", -2147483647 - 1, "text", 'c')
               + 1);
}

TEST (CheckedAlloc, FormattingIntoNewMemory)
{
  char *text = asprintf_or_die ("%s-%d-%c", "abc", 42, 'z');
  EXPECT_STREQ (text, "abc-42-z");
  free (text);
  // A positional conversion that the length bound does not understand:
  // the block must still be as long as the real result.
  std::string long_word (500, 'w');
  // The block must fit all 500 characters even though the length bound does not understand "%1$s".
  text = asprintf_or_die ("%1$s", long_word.c_str ());
  EXPECT_EQ (text, long_word);
  free (text);
  text = asprintf_or_die ("%s", "");
  EXPECT_STREQ (text, "");
  free (text);
}

TEST (CheckedAlloc, DescribeErrno)
{
  EXPECT_STREQ (describe_errno (ENOENT), strerror (ENOENT));
  EXPECT_STREQ (describe_errno (EACCES), strerror (EACCES));
}

// Drops the lines a sanitizer runtime adds ("==PID==WARNING: ...").
std::string
without_sanitizer_notes (const std::string &text)
{
  // A line without a final newline is kept or dropped whole, like the others.
  std::string kept;
  size_t start = 0;
  while (start < text.size ())
    {
      size_t end = text.find ('\n', start);
      end = end == std::string::npos ? text.size () : end + 1;
      if (text.compare (start, 2, "==") != 0)
        kept += text.substr (start, end - start);
      start = end;
    }
  return kept;
}

// Arrays grown step by step across the size from which they go on large
// pages keep their bytes, and those large ones are aligned to a large page.
TEST (CheckedAlloc, LargeArraysKeepTheirBytes)
{
  // The steps cross LARGE_PAGE_BYTES / 2, above which the test expects large-page alignment, and
  // go past one and three large pages.
  const size_t steps[] = {100, LARGE_PAGE_BYTES / 2, LARGE_PAGE_BYTES / 2 + 1,
                          LARGE_PAGE_BYTES + 8, 3 * LARGE_PAGE_BYTES};
  unsigned char *block = nullptr;
  size_t used = 0;
  for (size_t size : steps)
    {
      // The caller passes the used size, 0 for the first null block, so only the bytes in use have
      // to be kept.
      block = (unsigned char *) realloc_large_or_die (block, used, size);
      // Each byte holds (i * 7) mod 256, so a byte moved to the wrong place or lost shows up at
      // its index.
      for (size_t i = 0; i < used; i++)
        ASSERT_EQ ((unsigned char) (i * 7), block[i]) << size << " " << i;
      for (size_t i = used; i < size; i++)
        block[i] = (unsigned char) (i * 7);
      if (size > LARGE_PAGE_BYTES / 2)
        EXPECT_EQ (0u, (uintptr_t) block % LARGE_PAGE_BYTES) << size;
      used = size;
    }
  free (block);
  void *small = malloc_large_or_die (10);
  void *large = malloc_large_or_die (LARGE_PAGE_BYTES);
  EXPECT_EQ (0u, (uintptr_t) large % LARGE_PAGE_BYTES);
  memset (large, 1, LARGE_PAGE_BYTES);
  free (small);
  free (large);
}

// The forms that give null rather than exit leave the block they were
// asked to grow as it was, so that a caller can ask for less.
TEST (CheckedAlloc, LargeRequestsThatCannotBeHadGiveNull)
{
  // 2^62 bytes: too large for any allocator, yet below SIZE_MAX, so a size check alone does not
  // catch it.
  const size_t huge = (size_t) 1 << 62;
  EXPECT_EQ (nullptr, malloc_large (huge));
  EXPECT_EQ (nullptr, malloc_large (SIZE_MAX - 5));
  unsigned char *block = (unsigned char *) malloc_large_or_die (3 << 20);
  memset (block, 7, 3 << 20);
  // After the failed grows, the same 3 MiB block is read back. It is sampled every 4093 bytes to
  // check that it still holds 7s.
  EXPECT_EQ (nullptr, realloc_large (block, 3 << 20, huge));
  EXPECT_EQ (nullptr, realloc_large (block, 3 << 20, SIZE_MAX - 5));
  for (size_t i = 0; i < (3 << 20); i += 4093)
    ASSERT_EQ (7, block[i]) << i;
  free (block);
}

// The out-of-memory message for requests that no allocator can satisfy.
TEST (CheckedAlloc, OutOfMemoryExit)
{
  const size_t huge = (size_t) 1 << 62;
  struct
  {
    const char *program;
    std::function<void ()> request;
    std::string expected;
  } cases[] = {
    {"pellar", [&] { malloc_or_die (huge); },
     "\npellar: out of memory allocating " + std::to_string (huge)
       + " bytes\n"},
    {"", [&] { malloc_or_die (huge); },
     "\nout of memory allocating " + std::to_string (huge) + " bytes\n"},
    {"quillan", [&] { calloc_or_die (huge / 4, 4); },
     "\nquillan: out of memory allocating " + std::to_string (huge)
       + " bytes\n"},
    {"tovra-ar", [&] { realloc_or_die (malloc_or_die (16), huge); },
     "\ntovra-ar: out of memory allocating " + std::to_string (huge)
       + " bytes\n"},
    {"pellar", [&] { memdup_or_die ("x", 1, huge); },
     "\npellar: out of memory allocating " + std::to_string (huge)
       + " bytes\n"},
    {"praxc", [&] { malloc_large_or_die (huge); },
     "\npraxc: out of memory allocating " + std::to_string (huge) + " bytes\n"},
    {"praxc", [&] { realloc_large_or_die (malloc_or_die (16), 16, huge); },
     "\npraxc: out of memory allocating " + std::to_string (huge) + " bytes\n"},
    {"praxc", [&] { malloc_large_or_die (SIZE_MAX - 5); },
     "\npraxc: out of memory allocating " + std::to_string (SIZE_MAX - 5)
       + " bytes\n"},
  };
  for (const auto &c : cases)
    {
      // Each request runs in a child, because the checked allocators exit the process.
      child_result r = run_in_child ([&] {
        set_oom_program_name (c.program);
        c.request ();
        // Printed only if the allocation came back. That would change stderr, so the comparison
        // would fail.
        fprintf (stderr, "allocation returned\n");
      });
      EXPECT_TRUE (r.exited_with (1)) << c.program;
      // Sanitizer lines are removed first, so the text must match the allocator's message exactly,
      // including its leading newline.
      EXPECT_EQ (without_sanitizer_notes (r.err), c.expected) << c.program;
    }
}

void
cleanup_marker ()
{
  fputs ("cleanup ran\n", stderr);
}

TEST (CheckedAlloc, ExitRunsTheCleanupHook)
{
  child_result r = run_in_child ([] {
    // exit_cleanup_hook is a global. It is set inside the child so that no other test sees it.
    exit_cleanup_hook = cleanup_marker;
    exit_with_cleanup (7);
  });
  EXPECT_TRUE (r.exited_with (7));
  // stderr must be exactly one marker line, so the hook must run once and print nothing else.
  EXPECT_EQ (r.err, "cleanup ran\n");
}

TEST (CheckedAlloc, RaiseStackLimit)
{
  // The rule the cases follow: the soft limit rises to the request, up to the hard limit, and is
  // never lowered.
  const rlim_t MiB = 1024 * 1024;
  struct
  {
    rlim_t soft, hard;
    size_t request;
    rlim_t expected_soft;
  } cases[] = {
    {8 * MiB, 32 * MiB, 64 * MiB, 32 * MiB}, // capped by the hard limit
    {8 * MiB, 128 * MiB, 64 * MiB, 64 * MiB},
    {16 * MiB, 32 * MiB, 8 * MiB, 16 * MiB}, // never lowered
    {32 * MiB, 32 * MiB, 64 * MiB, 32 * MiB},
  };
  for (const auto &c : cases)
    {
      child_result r = run_in_child ([&] {
        struct rlimit limit = {c.soft, c.hard};
        // The child may not be allowed to set these limits (for example, to raise the hard limit).
        // It then prints "skip" and the case is ignored.
        if (setrlimit (RLIMIT_STACK, &limit) != 0)
          {
            puts ("skip");
            return;
          }
        raise_stack_limit (c.request);
        getrlimit (RLIMIT_STACK, &limit);
        printf ("%llu", (unsigned long long) limit.rlim_cur);
      });
      if (r.out == "skip\n")
        continue;
      EXPECT_EQ (r.out, std::to_string (c.expected_soft));
    }
  // An unlimited soft limit stays unlimited.
  child_result r = run_in_child ([] {
    struct rlimit limit;
    getrlimit (RLIMIT_STACK, &limit);
    // The soft limit can only be made unlimited when the hard limit already is, so the check is
    // skipped otherwise.
    if (limit.rlim_max != RLIM_INFINITY)
      {
        puts ("skip");
        return;
      }
    limit.rlim_cur = RLIM_INFINITY;
    setrlimit (RLIMIT_STACK, &limit);
    raise_stack_limit (64 * 1024 * 1024);
    getrlimit (RLIMIT_STACK, &limit);
    puts (limit.rlim_cur == RLIM_INFINITY ? "unlimited" : "changed");
  });
  if (r.out != "skip\n")
    {
      EXPECT_EQ (r.out, "unlimited\n");
    }
}

} // namespace
