// Replays the macro fuzzer's corpus (its seeds and the inputs that found
// faults) through the fuzz target, so that every finding stays fixed.

#include <gtest/gtest.h>

#include "tests/support/fuzz-replay.h"

TEST (MacroFuzzCorpus, EveryInputIsExpandedToTheEnd)
{
  // Each input under a spread of settings bytes.
  EXPECT_GT (replay_fuzz_corpus ("tests/preprocessor-macros/fuzz-corpus",
                                 byte_steps (0, 37), byte_steps (0, 29)),
             0);
}
