// Replays the ELF/DWARF fuzzer's seeds and findings through the fuzz
// target (each object read from a file and from memory, then resolved), so
// that every finding stays fixed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "tests/support/fuzz-replay.h"

extern "C" int LLVMFuzzerInitialize (int *argc, char ***argv);

namespace
{

TEST (BacktraceFuzzReplay, SeedsAndFindings)
{
  LLVMFuzzerInitialize (nullptr, nullptr);
  // The objects as they are: a changed first byte only breaks the ELF
  // magic.
  EXPECT_GE (replay_fuzz_corpus ("fuzz/corpus/backtrace-elf", {0}, {0}), 15);
  EXPECT_GE (
    replay_fuzz_corpus ("fuzz/corpus/backtrace-elf-findings", {0}, {0}), 3);
}

} // namespace
