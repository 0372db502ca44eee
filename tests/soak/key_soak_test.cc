/*
 * Soaks a fresh board with each of three fixed seeds, and expects no failed check, every key used
 * and more than one start of the program.
 */
#include "soak/key_soak.h"

#include <gtest/gtest.h>

#include "support/scratch_board.h"

namespace korva::testing {
namespace {

TEST(KeySoakTest, RandomKeysKeepTheFilesWhole) {
  for (std::uint32_t seed : {1u, 2u, 3u}) {
    ScratchBoard board;
    SoakReport report = RunKeySoak(board.path(), 20'000, seed);
    EXPECT_EQ(report.failure, "") << "seed " << seed;
    EXPECT_EQ(report.keys, 20'000) << "seed " << seed;
    EXPECT_GT(report.runs, 1) << "no run ended and started again";
  }
}

}  // namespace
}  // namespace korva::testing
