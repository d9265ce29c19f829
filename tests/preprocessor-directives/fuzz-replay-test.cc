// Replays the directive fuzzer's corpus (its seeds and the inputs that
// found faults) through the fuzz target, so that every finding stays
// fixed.

#include <gtest/gtest.h>

#include "tests/support/fuzz-replay.h"

TEST (DirectivesFuzzCorpus, EveryInputIsReadToTheEnd)
{
  // Each input as it is and under other settings bytes.
  EXPECT_GE (replay_fuzz_corpus ("tests/preprocessor-directives/fuzz-corpus",
                                 {0, 7, 0x80}, byte_steps (0, 17)),
             16);
}
