/*
 * Prints how decode_words splits each listed command line under the driver mask, one line per
 * case, for inspection by eye; it checks nothing.
 */
#include "test-support.h"
#include <cstdio>
#include <gtest/gtest.h>
TEST (probe, probe)
{
  // Each row has four slots; those not written are null and skipped, so a row holds one to three
  // words.
  const char *cases[][4] = {
    {"--he"}, {"--for-l"}, {"--verb"}, {"--pri"}, {"--outp"}, {"-fno-common"}, {"--no-common"},
    {"--machine", "abi=lp64"}, {"--machinex", "abi=lp64"}, {"-fno-diagnostics-color=always"},
    {"-o"}, {"-ofile"}, {"-o", "file"}, {"-o", ""}, {"-Walloc-size-larger-than=1MiB"},
    {"-Walloc-size-larger-than=1mib"}, {"-Walloc-size-larger-than=1mb"}, {"-Wno-alloc-size-larger-than"},
    {"-fmax-errors=0x10"}, {"-fmax-errors=12abc"}, {"-fcf-protection=full,branch"},
    {"-fcf-protection=none,full"}, {"-fcf-protection=,full"}, {"-Werror=unused-variable"},
    {"-fdiagnostics-color=sometimes"}, {"-fdiagnostics-color=always"}, {"-fhandle-exceptions"},
    {"-march=x"}, {"-mabi=lp64"}, {"--machine=abi=lp64"}, {"-fmax-errors=99999999999"},
    {"-nostdlb"}, {"-Xlinker"}, {"-Wl,-x"}, {"-std=c++17"}, {"--std", "c++17"}, {"--std=c++17"},
  };
  for (auto &c : cases)
    {
      std::vector<std::string> w = {"pellar"};
      for (auto p : c) if (p) w.push_back (p);
      auto r = decode_words (w, CL_DRIVER);
      printf ("%-40s:", c[0]);
      // Entry 0, the program name, is not printed.
      for (size_t i = 1; i < r.size (); i++) printf (" [%s]", r[i].c_str ());
      printf ("\n");
    }
}
