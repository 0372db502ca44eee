// Pairs sorted within a fixed memory: whatever the number of pairs, the memory and the number
// of runs merged at once, the order is the one std::sort gives.
#include "exchange/pair_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace korva {
namespace {

struct Case {
  std::size_t count;
  std::size_t memory;  // bytes
  std::size_t fan_in;
};

class PairSortTest : public ::testing::TestWithParam<Case> {};

TEST_P(PairSortTest, GivesEveryPairInAscendingOrder) {
  const Case c = GetParam();
  std::mt19937_64 random(c.count * 31 + c.memory);
  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < c.count; ++i)
    pairs.push_back({random() % 50, random()});     // many pairs share their first number
  if (c.count > 10) pairs[c.count / 2] = pairs[3];  // and some are equal
  ErrorSink errors;
  PairSort sort(errors, c.memory, c.fan_in);
  for (const Pair& p : pairs)
    sort.Add(p);
  sort.Sort();
  std::vector<Pair> given;
  for (Pair p; sort.Next(p);)
    given.push_back(p);
  std::sort(pairs.begin(), pairs.end());
  EXPECT_EQ(given, pairs);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PairSortTest,
                         ::testing::Values(Case{0, 4096, 64},        // nothing
                                           Case{1, 4096, 64},        // one pair
                                           Case{256, 4096, 64},      // exactly the memory
                                           Case{257, 4096, 64},      // one run set aside
                                           Case{5000, 4096, 64},     // one merge of 20 runs
                                           Case{5000, 256, 2},       // merges of merges
                                           Case{4099, 256, 3},       // a last run of 3
                                           Case{100000, 65536, 8}),  // two rounds of merges
                         [](const auto& info) {
                           const Case& c = info.param;
                           return std::to_string(c.count) + "_pairs_in_" +
                                  std::to_string(c.memory) + "_bytes_by_" +
                                  std::to_string(c.fan_in);
                         });

}  // namespace
}  // namespace korva
