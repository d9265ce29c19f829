// Replay of a fuzz target's kept inputs under varied settings bytes.

#include "fuzz-replay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <iterator>

// Declared with C linkage to match the name libFuzzer targets export.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size);

std::vector<int>
byte_steps (int from, int step)
{
  std::vector<int> out;
  // byte_steps (0, 64) gives 0, 64, 128, 192.
  for (int b = from; b < 256; b += step)
    out.push_back (b);
  return out;
}

int
replay_fuzz_corpus (const std::string &rel, const std::vector<int> &picks,
                    const std::vector<int> &options)
{
  std::string dir = std::string (TOVRA_SOURCE_DIR) + "/" + rel;
  DIR *d = opendir (dir.c_str ());
  if (!d)
    return -1;
  int count = 0;
  while (dirent *entry = readdir (d))
    {
      // Skips the dot entries and hidden files alike.
      if (entry->d_name[0] == '.')
        continue;
      std::ifstream in (dir + "/" + entry->d_name, std::ios::binary);
      std::vector<char> bytes ((std::istreambuf_iterator<char> (in)),
                               std::istreambuf_iterator<char> ());
      // Labels every failure below with the input's file name.
      SCOPED_TRACE (entry->d_name);
      for (int pick : picks)
        for (int option : options)
          {
            // A fresh copy for each pair keeps the XORs from piling up across runs.
            std::vector<uint8_t> input (bytes.begin (), bytes.end ());
            // Short inputs are zero-padded so both setting bytes exist: an empty file runs as
            // {pick, option}.
            if (input.size () < 2)
              input.resize (2);
            input[0] = (uint8_t) (input[0] ^ pick);
            input[1] = (uint8_t) (input[1] ^ option);
            EXPECT_EQ (0,
                       LLVMFuzzerTestOneInput (input.data (), input.size ()));
          }
      // Counts files, not runs.
      count++;
    }
  closedir (d);
  return count;
}
