// Three folded players: 14 million 6-card deal weights, too slow for the
// sanitizer run.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "quillet/src/bunching.hpp"
#include "quillet/src/combination.hpp"
#include "quillet/src/worker_pool.hpp"
#include "quillet/tests/bunching_oracle.hpp"

namespace quillet {
namespace {

TEST(BunchingDataThreePlayers, AvoidingWeightsMatchTheSumOverAllDeals) {
    std::mt19937_64 rng(31);
    // Small ranges keep the brute force (every triple of hands) short.
    const std::vector<Range> ranges = {oracle::random_range(0.03, rng),
                                       oracle::random_range(0.04, rng),
                                       oracle::random_range(0.05, rng)};
    BunchingData data(ranges, {0, 17, 33});
    auto pool = WorkerPool::create(4);
    ASSERT_TRUE(pool.ok());
    (*pool)->run([&] { oracle::run_to_completion(data); });
    oracle::expect_avoiding_weights_match(data, 15, rng);
}

TEST(BunchingDataThreePlayers, UniformRangesGiveTheCountingFormula) {
    BunchingData data(
        {oracle::uniform_range(1.0f), oracle::uniform_range(0.5f), oracle::uniform_range(0.25f)},
        {8, 9, 51});
    auto pool = WorkerPool::create(4);
    ASSERT_TRUE(pool.ok());
    (*pool)->run([&] { oracle::run_to_completion(data); });
    const double ways = 90.0 * 0.125;  // 6! / 2^3 splits, times the weights
    for (int k = 4; k <= 6; ++k) {
        const float expected = static_cast<float>(ways * binomial(49 - k, 6));
        for (float w : data.avoiding_weights(k)) ASSERT_EQ(w, expected) << k;
    }
}

}  // namespace
}  // namespace quillet
