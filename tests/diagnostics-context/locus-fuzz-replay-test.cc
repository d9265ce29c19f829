// Replays the source-quoting fuzzer's seeds and findings through the fuzz
// target, each under several display settings (line numbers, labels,
// escaping, colours, rulers) and widths (-fmessage-length, tab stops).

#include <gtest/gtest.h>

#include "tests/support/fuzz-replay.h"

namespace
{

const std::vector<int> displays = {0x00, 0x03, 0x0c, 0x13, 0x27, 0x5f, 0xff};
const std::vector<int> widths = {0x00, 0x14, 0x41, 0xbf};

TEST (DiagnosticLocusFuzzCorpus, EverySeedRuns)
{
  EXPECT_GE (
    replay_fuzz_corpus ("fuzz/corpus/diagnostic-locus", displays, widths), 10);
}

TEST (DiagnosticLocusFuzzCorpus, EveryFindingStaysFixed)
{
  EXPECT_GE (replay_fuzz_corpus ("fuzz/corpus/diagnostic-locus-findings",
                                 displays, widths),
             1);
}

} // namespace
