// The spec fuzzer's seeds and findings: each spec file replayed through the
// fuzz harness (the main sequence in this process, pretend children) under
// command lines varied by the settings bytes, and through pellar itself
// under -###, where no internal error and no sanitizer report may come out.
#include "driver-fixture.h"

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size);
std::vector<std::string> spec_fuzz_command_line (uint8_t a, uint8_t b,
                                                 const std::string &dir);

namespace
{

using bytes = std::vector<uint8_t>;

// The kept inputs: name and bytes.
std::vector<std::pair<std::string, bytes>>
kept_inputs ()
{
  std::vector<std::pair<std::string, bytes>> inputs;
  for (const char *rel :
       {"fuzz/corpus/driver-specs", "fuzz/corpus/driver-specs-findings"})
    {
      std::string dir = std::string (TOVRA_SOURCE_DIR) + "/" + rel;
      DIR *d = opendir (dir.c_str ());
      if (!d)
        continue;
      while (dirent *entry = readdir (d))
        {
          if (entry->d_name[0] == '.')
            continue;
          std::ifstream in (dir + "/" + entry->d_name, std::ios::binary);
          bytes b ((std::istreambuf_iterator<char> (in)),
                   std::istreambuf_iterator<char> ());
          if (b.size () < 2)
            b.resize (2);
          inputs.push_back ({std::string (rel) + "/" + entry->d_name, b});
        }
      closedir (d);
    }
  std::sort (inputs.begin (), inputs.end ());
  return inputs;
}

// Settings turned over on top of each input's own: -###, -pipe with -c,
// -save-temps with -o and an @ file, -v with -S; the children's statuses,
// -fcompare-debug, -mcpu=native, -x c and other sets of inputs.
const int first_byte_turns[] = {0x00, 0x01, 0x06, 0x70, 0x88};
const int second_byte_turns[] = {0x00, 0x08, 0x1b, 0x61, 0x85};

TEST (SpecFuzzReplay, ThroughTheHarness)
{
  auto inputs = kept_inputs ();
  EXPECT_GE (inputs.size (), 100u);
  for (const auto &input : inputs)
    for (int a : first_byte_turns)
      for (int b : second_byte_turns)
        {
          SCOPED_TRACE (input.first + " " + std::to_string (a) + " "
                        + std::to_string (b));
          bytes data = input.second;
          data[0] = (uint8_t) (data[0] ^ a);
          data[1] = (uint8_t) (data[1] ^ b);
          EXPECT_EQ (0, LLVMFuzzerTestOneInput (data.data (), data.size ()));
        }
}

class SpecFuzzReplayTest : public DriverTest
{
};

// The same spec files and command lines through pellar under -###: the
// listing is made and nothing runs.
TEST_F (SpecFuzzReplayTest, ThroughPellar)
{
  for (const char *name : {"t.zz", "x.c", "y.c", "a.o", "m.f90"})
    write_file (name, "");
  write_file ("cpuinfo", "CPU implementer\t: 0x41\nCPU variant\t: 0x0\n"
                         "CPU part\t: 0xd08\nFeatures\t: fp asimd crc32\n");
  for (const auto &input : kept_inputs ())
    for (int b : {0x00, 0x63})
      {
        const bytes &data = input.second;
        write_file ("fuzz.specs", std::string (data.begin () + 2, data.end ()));
        uint8_t second = (uint8_t) (data[1] ^ b);
        std::vector<std::string> args
          = spec_fuzz_command_line ((uint8_t) (data[0] | 0x01), second, dir);
        int pid = start (args, {{"TOVRA_CPUINFO", path ("cpuinfo")}});
        ASSERT_GT (pid, 0);
        run_result r = finish_within (pid, 60);
        std::string what = input.first + " " + std::to_string (b);
        EXPECT_NE (r.exit_code (), 4) << what << "\n" << r.err;
        EXPECT_EQ (r.signal (), 0) << what << "\n" << r.err;
        for (const char *fault :
             {"internal compiler error", "runtime error", "AddressSanitizer"})
          EXPECT_EQ (r.err.find (fault), std::string::npos) << what << "\n"
                                                            << r.err;
      }
}

} // namespace
