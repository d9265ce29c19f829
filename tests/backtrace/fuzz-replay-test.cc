// Replays the ELF/DWARF fuzzer's seeds and findings through the fuzz
// target (each object read from a file and from memory, then resolved), so
// that every finding stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size);

namespace
{

std::vector<std::string>
files_in (const std::string &rel)
{
  std::string dir = std::string (TOVRA_SOURCE_DIR) + "/" + rel;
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

std::vector<uint8_t>
contents (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  return std::vector<uint8_t> ((std::istreambuf_iterator<char> (in)),
                               std::istreambuf_iterator<char> ());
}

class BacktraceFuzzReplay : public ::testing::Test
{
protected:
  static void
  SetUpTestSuite ()
  {
    LLVMFuzzerInitialize (nullptr, nullptr);
  }
};

TEST_F (BacktraceFuzzReplay, SeedsAndFindings)
{
  size_t seeds = 0;
  for (const char *dir :
       {"fuzz/corpus/backtrace-elf", "fuzz/corpus/backtrace-elf-findings"})
    for (const std::string &path : files_in (dir))
      {
        SCOPED_TRACE (path);
        std::vector<uint8_t> bytes = contents (path);
        EXPECT_EQ (LLVMFuzzerTestOneInput (bytes.data (), bytes.size ()), 0);
        ++seeds;
      }
  EXPECT_GE (seeds, 15u);
}

} // namespace
