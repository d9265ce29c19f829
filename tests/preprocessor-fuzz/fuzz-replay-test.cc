// Replays the preprocessor fuzzer's seed corpus and its findings through
// the fuzz target: each input as it is, with directives-only processing,
// with the tracking, system-directory and depth settings turned over, and
// with the push/pop macros and module control lines turned over.

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size);

namespace
{

std::vector<std::string>
files_in (const std::string &dir)
{
  std::vector<std::string> names;
  if (DIR *d = opendir (dir.c_str ()))
    {
      while (dirent *entry = readdir (d))
        if (entry->d_name[0] != '.')
          names.push_back (dir + "/" + entry->d_name);
      closedir (d);
    }
  std::sort (names.begin (), names.end ());
  return names;
}

void
replay (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (in)),
                              std::istreambuf_iterator<char> ());
  SCOPED_TRACE (path);
  if (bytes.size () < 4)
    bytes.resize (4);
  for (unsigned turn : {0x00000u, 0x00100u, 0x000c3u, 0x18000u, 0x18100u})
    {
      std::vector<uint8_t> input = bytes;
      input[1] = (uint8_t) (input[1] ^ (turn & 0xff));
      input[2] = (uint8_t) (input[2] ^ ((turn >> 8) & 0xff));
      input[3] = (uint8_t) (input[3] ^ (turn >> 16));
      EXPECT_EQ (0, LLVMFuzzerTestOneInput (input.data (), input.size ()));
    }
}

TEST (PreprocessorFuzzCorpus, EverySeedRunsToTheEnd)
{
  std::vector<std::string> seeds
    = files_in (std::string (TOVRA_SOURCE_DIR) + "/fuzz/corpus/preprocessor");
  EXPECT_GE (seeds.size (), 100u);
  for (const std::string &path : seeds)
    replay (path);
}

TEST (PreprocessorFuzzCorpus, EveryFindingStaysFixed)
{
  for (const std::string &path : files_in (
         std::string (TOVRA_SOURCE_DIR) + "/fuzz/corpus/preprocessor-findings"))
    replay (path);
}

} // namespace
