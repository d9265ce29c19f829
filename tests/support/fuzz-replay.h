// Replays the inputs kept for a libFuzzer target (its seeds and the inputs
// that once found faults) through the target's entry, so that every finding
// stays fixed.  The target's first two bytes choose its settings; each
// input is run again with those bytes varied.
#ifndef TESTS_SUPPORT_FUZZ_REPLAY_H
#define TESTS_SUPPORT_FUZZ_REPLAY_H

#include <string>
#include <vector>

// Runs every file of the directory REL (relative to the source tree) with
// its first byte XORed with each of PICKS and its second with each of
// OPTIONS; each run must return 0 (and not crash).  Gives the number of
// files read, -1 when the directory cannot be read.
int replay_fuzz_corpus (const std::string &rel, const std::vector<int> &picks,
                        const std::vector<int> &options);

// FROM, FROM + STEP, ... below 256.
std::vector<int> byte_steps (int from, int step);

#endif
