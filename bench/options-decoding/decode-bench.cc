// Decoding of long command lines: the time must grow linearly with the
// number of words.  The line mixes flags that cancel each other, joined
// and separate arguments, remapped prefixes, enumerated and integer
// arguments, "--param" pairs and input files.

#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tovra/opts.h"

namespace
{

const char *const pattern[] = {"-O2",
                               "-Wall",
                               "-fno-common",
                               "-Dfoo=bar",
                               "-Iinclude",
                               "-o",
                               "out.o",
                               "file.c",
                               "-fpic",
                               "-fno-pic",
                               "-march=armv8-a",
                               "--param",
                               "max-inline-insns-auto=10",
                               "-Walloc-size-larger-than=1MiB",
                               "-fcf-protection=full,branch",
                               "-std=c++17",
                               "--machine",
                               "abi=lp64",
                               "-fdiagnostics-color=never",
                               "-frobnicate",
                               "--verb",
                               "-Wno-unused",
                               "-fmax-errors=0x10",
                               "-c"};

void
decode_line (benchmark::State &state)
{
  const unsigned words = (unsigned) state.range (0);
  std::vector<std::string> line = {"pellar"};
  const unsigned n = sizeof pattern / sizeof pattern[0];
  for (unsigned i = 0; line.size () <= words; i++)
    {
      std::string w = pattern[i % n];
      // Distinct macro names and files, so nothing repeats exactly.
      if (w == "-Dfoo=bar" || w == "file.c")
        w += std::to_string (i);
      line.push_back (w);
    }
  std::vector<const char *> argv (line.size () + 1, nullptr);
  setup_option_obstack ();
  for (auto _ : state)
    {
      for (size_t i = 0; i < line.size (); i++)
        argv[i] = line[i].c_str ();
      decoded_option *decoded;
      unsigned count;
      decode_command_line ((unsigned) line.size (), argv.data (), CL_DRIVER,
                           &decoded, &count);
      benchmark::DoNotOptimize (decoded);
      free (decoded);
    }
  state.SetComplexityN (words);
  state.SetItemsProcessed (state.iterations () * words);
}

} // namespace

BENCHMARK (decode_line)
  ->Arg (1000)
  ->Arg (10000)
  ->Arg (100000)
  ->Complexity (benchmark::oN);

BENCHMARK_MAIN ();
