// Line maps under an address-space limit: an array that cannot double for
// want of room grows by what room there is.  Not run under
// AddressSanitizer, whose shadow memory needs far more address space than
// the limit.
#include <gtest/gtest.h>

#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "line-map.h"

namespace
{

// The address space the process has mapped, in bytes.
size_t
mapped_bytes ()
{
  unsigned long pages = 0;
  FILE *f = fopen ("/proc/self/statm", "r");
  if (f)
    {
      if (fscanf (f, "%lu", &pages) != 1)
        pages = 0;
      fclose (f);
    }
  return pages * (size_t) sysconf (_SC_PAGESIZE);
}

void
set_address_space_limit (size_t bytes)
{
  struct rlimit limit = {(rlim_t) bytes, (rlim_t) bytes};
  if (setrlimit (RLIMIT_AS, &limit) != 0)
    _exit (20);
}

// The macro maps fill their array; then the limit leaves room for half
// as much again but not for twice as much (nor, moving the array, for the
// two at once): the next map still goes in, and every map keeps its
// place.  Run in a child, which exits 0 when all went well.
TEST (LineMapLimit, FullArrayGrowsByTheRoomLeft)
{
  pid_t pid = fork ();
  ASSERT_GE (pid, 0);
  if (pid == 0)
    {
      // Blocks of a megabyte and more get mappings of their own, which
      // grow without being copied.
      mallopt (M_MMAP_THRESHOLD, 1 << 20);
      set_address_space_limit (mapped_bytes () + ((size_t) 1 << 30));
      line_map_set set;
      linemap_set_init (&set, 1);
      const unsigned filled = 1u << 18;
      location_t expansion = 100;
      while (LINEMAPS_MACRO_USED (&set) < filled
             || LINEMAPS_MACRO_USED (&set) < set.macro_maps.allocated)
        if (!linemap_enter_macro_expansion (&set, nullptr, expansion, 1, 0))
          _exit (21);
      unsigned full = set.macro_maps.allocated;
      size_t record = sizeof (macro_line_map);
      set_address_space_limit (mapped_bytes () + full * record * 3 / 4);
      const macro_line_map *last
        = linemap_enter_macro_expansion (&set, nullptr, expansion, 1, 0);
      if (!last || LINEMAPS_MACRO_USED (&set) != full + 1)
        _exit (22);
      for (unsigned i = 0; i <= full; i++)
        if (LINEMAPS_MACRO_MAP_AT (&set, i)->expansion_point != expansion
            || LINEMAPS_MACRO_MAP_AT (&set, i)->num_tokens != 1)
          _exit (23);
      fprintf (stderr, "grown from %u to %u maps\n", full,
               set.macro_maps.allocated);
      _exit (0);
    }
  int status = 0;
  ASSERT_EQ (pid, waitpid (pid, &status, 0));
  ASSERT_TRUE (WIFEXITED (status)) << status;
  EXPECT_EQ (0, WEXITSTATUS (status));
}

} // namespace
