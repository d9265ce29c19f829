// -march=native, -mcpu=native and -mtune=native through pellar -###: the
// detected option reaches the compiler proper, and the assembler gets the
// architecture that the processor name stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../quillan/program-runner.h"

namespace
{

// The words a POSIX shell makes of LINE (the quoting -### uses).
std::vector<std::string>
shell_words (const std::string &line)
{
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < line.size (); i++)
    {
      char c = line[i];
      if (c == ' ' || c == '\t')
        {
          if (in_word)
            words.push_back (word);
          word.clear ();
          in_word = false;
          continue;
        }
      in_word = true;
      if (c == '\'')
        {
          size_t end = line.find ('\'', i + 1);
          word += line.substr (i + 1, end - i - 1);
          i = end;
        }
      else if (c == '"')
        {
          for (i++; i < line.size () && line[i] != '"'; i++)
            {
              if (line[i] == '\\' && i + 1 < line.size ())
                i++;
              word += line[i];
            }
        }
      else if (c == '\\' && i + 1 < line.size ())
        word += line[++i];
      else
        word += c;
    }
  if (in_word)
    words.push_back (word);
  return words;
}

// The target options (-march=, -mcpu=, -mtune=) of the command of PROGRAM.
std::vector<std::string>
target_options (const std::string &err, const std::string &program)
{
  std::vector<std::string> found;
  std::vector<std::string> words
    = shell_words (line_starting (err, " " + program + " "));
  for (const std::string &w : words)
    if (w.rfind ("-march=", 0) == 0 || w.rfind ("-mcpu=", 0) == 0
        || w.rfind ("-mtune=", 0) == 0)
      found.push_back (w);
  return found;
}

const char a72[]
  = "processor\t: 0\nBogoMIPS\t: 100.00\n"
    "Features\t: fp asimd evtstrm crc32 cpuid\n"
    "CPU implementer\t: 0x41\nCPU architecture: 8\n"
    "CPU variant\t: 0x0\nCPU part\t: 0xd08\nCPU revision\t: 3\n\n";
const char a53_a72[]
  = "processor\t: 0\nFeatures\t: fp asimd evtstrm crc32 cpuid\n"
    "CPU implementer\t: 0x41\nCPU variant\t: 0x0\nCPU part\t: 0xd03\n\n"
    "processor\t: 1\nFeatures\t: fp asimd evtstrm crc32 cpuid\n"
    "CPU implementer\t: 0x41\nCPU variant\t: 0x1\nCPU part\t: 0xd08\n\n";
const char no_features[] = "CPU implementer\t: 0x41\nCPU variant\t: 0x0\n"
                           "CPU part\t: 0xd08\n";

TEST (NativeOptionTest, ReachesTheCompilerAndTheAssembler)
{
  program_sandbox box;
  ASSERT_TRUE (box.ok ());
  box.write_file ("a.c", "int x;\n");
  box.write_file ("a72", a72);
  box.write_file ("a53-a72", a53_a72);
  box.write_file ("no-features", no_features);
  // A Features line of 100,000 words (50,000 different ones, each twice)
  // with the words that count among them: read in time linear in its
  // length (it took seconds when each word was checked against all the
  // earlier ones).
  std::string many = "CPU implementer\t: 0x41\nCPU variant\t: 0x0\n"
                     "CPU part\t: 0xd08\nFeatures\t:";
  for (int round = 0; round < 2; round++)
    for (int i = 0; i < 50000; i++)
      {
        many += " w" + std::to_string (i);
        if (i == 25000)
          many += " fp asimd crc32";
      }
  box.write_file ("many-features", many + "\n");
  typedef std::vector<std::string> words;
  struct
  {
    const char *file;
    words options;
    words compiler;
    words assembler;
  } cases[] = {
    {"a72", {"-mcpu=native"}, {"-mcpu=cortex-a72+crc"}, {"-march=armv8-a+crc"}},
    {"a72",
     {"-march=native"},
     {"-mcpu=cortex-a72+crc"},
     {"-march=armv8-a+crc"}},
    {"a72",
     {"-march=native", "-mtune=cortex-a53"},
     {"-mtune=cortex-a53", "-march=armv8-a+crc"},
     {"-march=armv8-a+crc"}},
    {"a53-a72",
     {"-mcpu=native"},
     {"-mcpu=cortex-a72.cortex-a53+crc"},
     {"-march=armv8-a+crc"}},
    // Tuning for the host is never detected: the option just goes.
    {"a72", {"-mtune=native"}, {}, {}},
    {"a72",
     {"-mcpu=cortex-a53", "-mtune=native"},
     {"-mcpu=cortex-a53"},
     {"-march=armv8-a+crc"}},
    {"many-features",
     {"-mcpu=native"},
     {"-mcpu=cortex-a72+crc"},
     {"-march=armv8-a+crc"}},
    {"no-features", {"-mcpu=native"}, {}, {}},
    {"missing", {"-mcpu=native"}, {}, {}},
    {"missing", {"-march=native"}, {}, {}},
  };
  for (const auto &c : cases)
    {
      std::vector<std::string> args{"-###", "-B", box.dir + "/", "-c", "a.c"};
      args.insert (args.end (), c.options.begin (), c.options.end ());
      program_result r
        = box.run ("pellar", args, {{"TOVRA_CPUINFO", box.path (c.file)}});
      std::string what = std::string (c.file) + " " + c.options[0];
      EXPECT_EQ (r.exit_code (), 0) << what << "\n" << r.err;
      EXPECT_EQ (r.err.find ("native"), std::string::npos) << what << r.err;
      EXPECT_EQ (target_options (r.err, "praxcxx"), c.compiler) << what;
      EXPECT_EQ (target_options (r.err, "as"), c.assembler) << what;
    }
}

} // namespace
