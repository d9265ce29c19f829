// Replays the lexer fuzzer's corpus (its seeds and the inputs that found
// faults) through the fuzz target, so that every finding stays fixed.

#include <gtest/gtest.h>

#include "tests/support/fuzz-replay.h"

TEST (LexerFuzzCorpus, EveryInputLexesToTheEnd)
{
  // Each input under every pick of the settings bytes.
  EXPECT_GE (replay_fuzz_corpus ("tests/preprocessor-lexer/fuzz-corpus",
                                 byte_steps (0, 37), byte_steps (0, 29)),
             12);
}
