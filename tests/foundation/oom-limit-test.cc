// The out-of-memory exit under a real address-space limit (cannot run under
// AddressSanitizer, which reserves far more address space than the limit).
#include <malloc.h>
#include <string>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "tests/foundation/child.h"
#include "utility/checked-alloc.h"
#include "utility/strings.h"

namespace
{

TEST (OutOfMemoryLimit, AllocationBeyondTheAddressSpaceLimit)
{
  const size_t big = (size_t) 512 * 1024 * 1024;
  struct
  {
    const char *name;
    std::function<void ()> request;
  } cases[] = {
    {"malloc", [&] { malloc_or_die (big); }},
    {"calloc", [&] { calloc_or_die (big / 8, 8); }},
    {"realloc", [&] { realloc_or_die (malloc_or_die (64), big); }},
  };
  for (const auto &c : cases)
    {
      child_result r = run_in_child ([&] {
        struct rlimit limit
          = {(rlim_t) 256 * 1024 * 1024, (rlim_t) 256 * 1024 * 1024};
        setrlimit (RLIMIT_AS, &limit);
        set_oom_program_name ("pellar");
        c.request ();
      });
      EXPECT_TRUE (r.exited_with (1)) << c.name;
      EXPECT_EQ (r.err, "\npellar: out of memory allocating "
                          + std::to_string (big) + " bytes\n")
        << c.name;
    }
}

// Under a limit that leaves no room for an old and a grown copy of a large
// block side by side, the block is still grown, in place or moved whole by
// the system, its bytes kept.
TEST (OutOfMemoryLimit, LargeBlockGrowsWhereNoSecondCopyFits)
{
  const size_t mib = (size_t) 1 << 20;
  child_result r = run_in_child ([&] {
    // Blocks of a megabyte and more get mappings of their own.
    mallopt (M_MMAP_THRESHOLD, (int) mib);
    struct rlimit limit = {(rlim_t) 256 * mib, (rlim_t) 256 * mib};
    setrlimit (RLIMIT_AS, &limit);
    set_oom_program_name ("praxc");
    unsigned char *block = (unsigned char *) malloc_large_or_die (100 * mib);
    for (size_t i = 0; i < 100 * mib; i += 4096)
      block[i] = (unsigned char) (i >> 12);
    block
      = (unsigned char *) realloc_large_or_die (block, 100 * mib, 150 * mib);
    for (size_t i = 0; i < 100 * mib; i += 4096)
      if (block[i] != (unsigned char) (i >> 12))
        _exit (2);
    block[150 * mib - 1] = 1;
  });
  EXPECT_TRUE (r.exited_with (0)) << r.err;
  EXPECT_EQ (r.err, "");
}

} // namespace
