// Native CPU detection: processor description files in the operating
// system's "field : value" format, given through TOVRA_CPUINFO, and the
// option text that the "local_cpu_detect" spec function makes of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "tovra/tovra.h"

namespace
{

// One processor block as the operating system writes it.
std::string
processor (int index, unsigned implementer, unsigned variant, unsigned part,
           const std::string &features)
{
  // The fixed fields of one block use a small part of these 512 bytes, so the room left bounds the
  // features text; snprintf cuts off longer text rather than write past the buffer.
  char buf[512];
  // Implementer prints as two hex digits, part as three and variant as bare hex; e.g. (1, 0x41, 1,
  // 0xd08) gives "CPU implementer\t: 0x41", "CPU variant\t: 0x1" and "CPU part\t: 0xd08", and the
  // closing blank line lets blocks be joined into a many-core file.
  snprintf (buf, sizeof buf,
            "processor\t: %d\nBogoMIPS\t: 100.00\nFeatures\t: %s\n"
            "CPU implementer\t: 0x%02x\nCPU architecture: 8\n"
            "CPU variant\t: 0x%x\nCPU part\t: 0x%03x\nCPU revision\t: 3\n\n",
            index, features.c_str (), implementer, variant, part);
  // The char buffer is turned into the returned std::string here, so nothing refers to buf after
  // the call.
  return buf;
}

// Only the words in these lists differ between cores; in the cases below "crc32" is what gives
// "+crc", and the longer list gives the extensions shown in the Neoverse-N1 row.
const char a72_features[] = "fp asimd evtstrm crc32 cpuid";
const char n1_features[] = "fp asimd evtstrm aes pmull sha1 sha2 crc32 "
                           "atomics fphp asimdhp cpuid asimdrdm lrcpc dcpop "
                           "asimddp ssbs";

// Each test gets its own empty temporary file, named through TOVRA_CPUINFO before any detection
// call; write() then replaces its content for each case.
class NativeCpuTest : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    // mkstemp rewrites the XXXXXX in place, so the template must be a writable array, and
    // afterwards it holds the real file name.
    char templ[] = "/tmp/native-cpu-XXXXXX";
    int fd = mkstemp (templ);
    ASSERT_GE (fd, 0);
    // Only the name is kept: write() and the detector each open the file again by that name.
    close (fd);
    file = templ;
    // The last argument 1 replaces any value the variable already had in the environment.
    setenv ("TOVRA_CPUINFO", file.c_str (), 1);
  }
  void
  TearDown () override
  {
    unlink (file.c_str ());
    unsetenv ("TOVRA_CPUINFO");
  }

  void
  write (const std::string &text)
  {
    // trunc empties the file before each case, so text from a longer earlier case never remains;
    // binary writes the bytes without newline translation.
    std::ofstream f (file, std::ios::binary | std::ios::trunc);
    f << text;
  }

  // The result for ARG ("arch", "cpu" or "tune"), "<null>" for none.
  static std::string
  detect (const char *arg)
  {
    // A one-element argument list ended by a null entry, matching the count 1 passed below.
    const char *argv[] = {arg, nullptr};
    // A non-null result is heap text that this helper frees once it is copied; null means
    // detection gave nothing.
    const char *text = host_detect_local_cpu (1, argv);
    if (!text)
      return "<null>";
    std::string s = text;
    free (const_cast<char *> (text));
    return s;
  }

  std::string file;
};

// what labels failures; text is the whole file; cpu and arch are the expected results for "cpu"
// and "arch", "<null>" when none is expected.
struct detect_case
{
  const char *what;
  std::string text;
  const char *cpu;
  const char *arch;
};

TEST_F (NativeCpuTest, DescriptionFiles)
{
  const std::string a72 = processor (0, 0x41, 0, 0xd08, a72_features)
                          + processor (1, 0x41, 0, 0xd08, a72_features);
  const std::string a53 = processor (0, 0x41, 0, 0xd03, a72_features)
                          + processor (1, 0x41, 0, 0xd03, a72_features);
  // A single variant-1 block with index 2, so it can follow a two-core list as a third processor.
  const std::string a72_r1 = processor (2, 0x41, 1, 0xd08, a72_features);
  // The two big.LITTLE rows expect the same "cortex-a72.cortex-a53" name whichever core comes
  // first in the file, while one part with two variants, three parts or two implementers give no
  // result.
  const detect_case cases[] = {
    {"Cortex-A72", a72, "-mcpu=cortex-a72+crc", "-march=armv8-a+crc"},
    {"big.LITTLE, little first", a53 + a72_r1,
     "-mcpu=cortex-a72.cortex-a53+crc", "-march=armv8-a+crc"},
    {"big.LITTLE, big first", a72_r1 + a53, "-mcpu=cortex-a72.cortex-a53+crc",
     "-march=armv8-a+crc"},
    {"pair without a core row",
     a72 + processor (2, 0x41, 0, 0xd0b, a72_features), "<null>",
     "-march=armv8-a+crc"},
    {"three part numbers",
     a53 + a72 + processor (4, 0x41, 0, 0xd0b, a72_features), "<null>",
     "<null>"},
    {"one part, two variants", a72 + a72_r1, "<null>", "<null>"},
    {"unknown part of a known implementer",
     processor (0, 0x41, 0, 0xfff, "fp asimd crc32 atomics"),
     "-march=armv8-a+lse+crc", "-march=armv8-a+lse+crc"},
    {"unknown implementer", processor (0, 0x99, 0, 0xd08, a72_features),
     "-march=armv8-a+crc", "-march=armv8-a+crc"},
    {"features beyond the core's defaults",
     processor (0, 0x41, 0, 0xd0c, n1_features),
     "-mcpu=neoverse-n1+crc+crypto+ssbs",
     "-march=armv8.2-a+dotprod+crc+crypto+fp16+rcpc+ssbs"},
    {"a variant-specific row", processor (0, 0x43, 0, 0xa1, a72_features),
     "-mcpu=thunderxt88p1+crc+nocrypto", "-march=armv8-a+crc"},
    {"the row for any variant", processor (0, 0x43, 1, 0xa1, a72_features),
     "-mcpu=thunderxt88+crc+nocrypto", "-march=armv8-a+crc"},
    {"no features line",
     "CPU implementer\t: 0x41\nCPU variant\t: 0x0\nCPU part\t: 0xd08\n",
     "<null>", "<null>"},
    {"no part line",
     "Features\t: fp asimd\nCPU implementer\t: 0x41\n"
     "CPU variant\t: 0x0\n",
     "<null>", "<null>"},
    {"no implementer line",
     "Features\t: fp asimd\nCPU variant\t: 0x0\nCPU part\t: 0xd08\n", "<null>",
     "<null>"},
    {"unreadable implementer only",
     "Features\t: fp asimd\nCPU implementer\t: zz\nCPU variant\t: 0x0\n"
     "CPU part\t: 0xd08\n",
     "<null>", "<null>"},
    {"unreadable implementer after a good one", a72 + "CPU implementer\t: zz\n",
     "<null>", "<null>"},
    {"implementer 0xff", processor (0, 0xff, 0, 0xd08, a72_features), "<null>",
     "<null>"},
    {"two implementers", a72 + processor (2, 0x43, 0, 0xd08, a72_features),
     "<null>", "<null>"},
    {"empty file", "", "<null>", "<null>"},
    // The last line has no newline, and the features line is longer than
    // one read step.
    {"long last line",
     "CPU implementer\t: 0x41\nCPU variant\t: 0x0\nCPU part\t: 0xd08\n"
     "Features\t: "
       + std::string (200, ' ') + "fp asimd evtstrm cpuid "
       + std::string (150, ' ') + "crc32",
     "-mcpu=cortex-a72+crc", "-march=armv8-a+crc"},
    // Both "sm3" and "sm4" are needed for the extension.
    {"one of two words", processor (0, 0x41, 0, 0xd08, "fp asimd crc32 sm4"),
     "-mcpu=cortex-a72+crc", "-march=armv8-a+crc"},
    {"both words", processor (0, 0x41, 0, 0xd08, "fp asimd crc32 sm3 sm4"),
     "-mcpu=cortex-a72+sm4+crc", "-march=armv8-a+sm4+crc"},
  };
  // All cases share the fixture's one file; write() truncates it before each case.
  for (const detect_case &c : cases)
    {
      write (c.text);
      EXPECT_EQ (detect ("cpu"), c.cpu) << c.what;
      EXPECT_EQ (detect ("arch"), c.arch) << c.what;
      // The features line is never read for "tune", so it always fails.
      EXPECT_EQ (detect ("tune"), "<null>") << c.what;
    }
}

// After a good file, "native", an empty argument and a null argument are all refused, then a name
// that was never created and a directory both give no result.
TEST_F (NativeCpuTest, MissingFileAndBadArguments)
{
  write (processor (0, 0x41, 0, 0xd08, a72_features));
  EXPECT_EQ (detect ("cpu"), "-mcpu=cortex-a72+crc");
  EXPECT_EQ (detect ("native"), "<null>");
  EXPECT_EQ (detect (""), "<null>");
  const char *no_argument[] = {nullptr};
  // argv holds only its null terminator while the count says 1, so the first argument itself is
  // null.
  EXPECT_EQ (host_detect_local_cpu (1, no_argument), nullptr);

  // The ".missing" suffix names a file that no step creates.
  setenv ("TOVRA_CPUINFO", (file + ".missing").c_str (), 1);
  EXPECT_EQ (detect ("cpu"), "<null>");
  EXPECT_EQ (detect ("arch"), "<null>");
  // A directory cannot be read as a description file.
  setenv ("TOVRA_CPUINFO", "/", 1);
  EXPECT_EQ (detect ("cpu"), "<null>");
}

} // namespace
