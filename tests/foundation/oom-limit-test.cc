// The out-of-memory exit under a real address-space limit (cannot run under
// AddressSanitizer, which reserves far more address space than the limit).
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

} // namespace
