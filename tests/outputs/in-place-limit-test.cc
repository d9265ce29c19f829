// A text written in place (its directory refuses a temporary) under an
// address-space limit, and the memory such a run takes beside the same
// run through a temporary.  A real limit cannot be set under
// AddressSanitizer, so these run in the plain build only.
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/outputs/outputs-fixture.h"
#include "tests/support/files.h"

namespace
{

const long mib = 1024 * 1024;

// praxc writing about 16 MB of text in place, with its rules through a
// temporary beside them, directly and under pellar -E, under limits drawn
// every 4 MiB from one that leaves praxc no room for its work to one
// where everything fits.  Each run ends with the whole text and the rules
// written, status 0, or with the memory it ran out of reported, status 1,
// and the old text and the old rules kept: never with a text cut short,
// and never hanging.
TEST_F (UnwritableOutputsTest, TextWrittenInPlaceUnderAnAddressSpaceLimit)
{
  ASSERT_NO_FATAL_FAILURE (fresh_work ());
  if (!can_run_unprivileged ())
    GTEST_SKIP () << "praxc cannot be run as an unprivileged user here";
  write_large_source ("big.c", 6);
  ASSERT_EQ (chmod (work.c_str (), 0777), 0);
  const std::string path = in_work ("d/out.i"), rules = in_work ("out.d");
  run_setup unprivileged;
  unprivileged.unprivileged = true;
  const struct
  {
    const char *program;
    std::vector<std::string> args;
    const char *out_of_memory; // what a run out of memory reports
  } cases[] = {
    {"praxc",
     {"-E", "-MD", "out.d", "big.c", "-o", "d/out.i"},
     "praxc: out of memory allocating "},
    {"pellar",
     {"-B", "{stubs}/", "-E", "-MD", "-MF", "out.d", "big.c", "-o", "d/out.i"},
     "out of memory"},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.program);
      ASSERT_NO_FATAL_FAILURE (prepare_directory ("out.i", 0666, 0777));
      run_result usual = run (c.program, c.args, unprivileged);
      ASSERT_EQ (usual.status, 0) << usual.err;
      const std::string new_text = read_whole_file (path),
                        new_rules = read_whole_file (rules);
      ASSERT_GT (new_text.size (), 15000000u);
      int kept = 0, refused = 0;
      for (long limit = 8 * mib; limit <= 128 * mib; limit += 4 * mib)
        {
          SCOPED_TRACE (std::to_string (limit / mib) + " MiB");
          ASSERT_NO_FATAL_FAILURE (prepare_directory ("out.i", 0666, 0555));
          std::ofstream (rules) << "OLD\n";
          run_setup setup = unprivileged;
          setup.address_space_limit = limit;
          setup.cpu_limit = 60;
          run_result r = run (c.program, c.args, setup);
          EXPECT_EQ (r.signal, 0);
          if (r.status == 0)
            {
              kept++;
              EXPECT_TRUE (read_whole_file (path) == new_text)
                << read_whole_file (path).size () << " bytes";
              EXPECT_EQ (read_whole_file (rules), new_rules);
            }
          else
            {
              refused++;
              EXPECT_EQ (r.status, 1);
              EXPECT_TRUE (contains (r.err, c.out_of_memory)) << r.err;
              EXPECT_EQ (read_whole_file (path), "OLD\n");
              EXPECT_EQ (read_whole_file (rules), "OLD\n");
            }
          EXPECT_EQ (hidden_names (in_work ("d")), "");
          EXPECT_EQ (hidden_names (tmp), "");
        }
      // The limits span both outcomes.
      EXPECT_GT (kept, 0);
      EXPECT_GT (refused, 0);
    }
}

// A text written in place takes no more memory than the same text
// written through a temporary: it is gathered in a file, not in memory.
// The bound, an eighth of the text, lies far below what holding the text
// (64 MB) would add, and far above what the two runs' peaks differ by
// otherwise.
TEST_F (UnwritableOutputsTest, TextWrittenInPlaceTakesTheMemoryOfATemporary)
{
  ASSERT_NO_FATAL_FAILURE (fresh_work ());
  if (!can_run_unprivileged ())
    GTEST_SKIP () << "praxc cannot be run as an unprivileged user here";
  write_large_source ("big.c", 24);
  run_setup unprivileged;
  unprivileged.unprivileged = true;
  const std::vector<std::string> args = {"-E", "big.c", "-o", "d/out.i"};
  ASSERT_NO_FATAL_FAILURE (prepare_directory ("out.i", 0666, 0777));
  run_result through_temporary = run ("praxc", args, unprivileged);
  ASSERT_EQ (through_temporary.status, 0) << through_temporary.err;
  // The texts are read once both runs are over: a peak counts what the
  // test held when it started the program.
  ASSERT_EQ (
    rename (in_work ("d/out.i").c_str (), in_work ("first.i").c_str ()), 0);
  ASSERT_NO_FATAL_FAILURE (prepare_directory ("out.i", 0666, 0555));
  run_result in_place = run ("praxc", args, unprivileged);
  ASSERT_EQ (in_place.status, 0) << in_place.err;
  const std::string text = read_whole_file (in_work ("first.i"));
  ASSERT_GT (text.size (), 60000000u);
  EXPECT_TRUE (read_whole_file (in_work ("d/out.i")) == text);
  EXPECT_LT (in_place.peak_kib,
             through_temporary.peak_kib + long (text.size () / 8 / 1024))
    << "through a temporary: " << through_temporary.peak_kib << " KiB";
}

} // namespace
