// Replays the directive fuzzer's corpus (its seeds and the inputs that
// found faults) through the fuzz target, so that every finding stays
// fixed.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size);

namespace
{

TEST (DirectivesFuzzCorpus, EveryInputIsReadToTheEnd)
{
  std::string dir = std::string (TOVRA_SOURCE_DIR)
                    + "/tests/preprocessor-directives/fuzz-corpus";
  DIR *d = opendir (dir.c_str ());
  ASSERT_NE (nullptr, d) << dir;
  int count = 0;
  while (dirent *entry = readdir (d))
    {
      if (entry->d_name[0] == '.')
        continue;
      std::ifstream in (dir + "/" + entry->d_name, std::ios::binary);
      std::vector<char> bytes ((std::istreambuf_iterator<char> (in)),
                               std::istreambuf_iterator<char> ());
      SCOPED_TRACE (entry->d_name);
      // Each input as it is and under other settings bytes.
      for (int pick : {0, 7, 0x80})
        for (int options = 0; options < 256; options += 17)
          {
            std::vector<uint8_t> input (bytes.begin (), bytes.end ());
            if (input.size () < 2)
              input.resize (2);
            input[0] = (uint8_t) (input[0] ^ pick);
            input[1] = (uint8_t) (input[1] ^ options);
            EXPECT_EQ (0,
                       LLVMFuzzerTestOneInput (input.data (), input.size ()));
          }
      count++;
    }
  closedir (d);
  EXPECT_GE (count, 16);
}

} // namespace
