#pragma once
// Test helpers for the bunching tables: ranges, a full run of the progress
// driver, and the deal weights avoiding a set summed straight from their
// definition, one assignment of hands at a time.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "quillet/src/bunching.hpp"
#include "quillet/src/combination.hpp"

namespace quillet::oracle {

inline Range uniform_range(float weight) {
    Range range;
    range.weights.fill(weight);
    return range;
}

// Each hand is in the range with probability `density`, at a weight in (0, 1].
inline Range random_range(double density, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Range range;
    for (float& w : range.weights) {
        if (unit(rng) < density) w = static_cast<float>(1.0 - unit(rng));
    }
    return range;
}

inline void run_to_completion(BunchingData& data) {
    while (!data.complete()) {
        auto step = data.advance_progress(data.phase(), data.percent());
        ASSERT_TRUE(step.ok()) << step.error();
    }
}

// Σ over hands h_i of players i..n-1, pairwise disjoint and avoiding `used`,
// of the product of their weights.
inline double deals_avoiding(const std::vector<Range>& ranges, std::size_t player, CardSet used) {
    if (player == ranges.size()) return 1.0;
    double sum = 0.0;
    int pair = 0;
    for (Card c1 = 0; c1 < kNumCards; ++c1) {
        for (Card c2 = c1 + 1; c2 < kNumCards; ++c2, ++pair) {
            const float w = ranges[player].weights[pair];
            const CardSet hand = card_mask(c1) | card_mask(c2);
            if (w == 0.0f || (hand & used) != 0) continue;
            sum += w * deals_avoiding(ranges, player + 1, used | hand);
        }
    }
    return sum;
}

inline double brute_force_avoiding(const BunchingData& data, CardSet cards) {
    CardSet used = cards;
    for (Card c : data.flop()) used |= card_mask(c);
    return deals_avoiding(data.fold_ranges(), 0, used);
}

// Random sets of 4, 5 and 6 cards off the flop, `trials` of each size.
inline void expect_avoiding_weights_match(const BunchingData& data, int trials,
                                          std::mt19937_64& rng) {
    const double total = brute_force_avoiding(data, 0);
    for (int k = 4; k <= 6; ++k) {
        for (int trial = 0; trial < trials; ++trial) {
            CardSet cards = 0;
            while (std::popcount(cards) < k) {
                const Card c = static_cast<Card>(rng() % kNumCards);
                if (c != data.flop()[0] && c != data.flop()[1] && c != data.flop()[2]) {
                    cards |= card_mask(c);
                }
            }
            const double expected = brute_force_avoiding(data, cards);
            const float actual =
                data.avoiding_weights(k)[combination_index(data.index_mask(cards), k)];
            EXPECT_NEAR(actual, expected, 1e-6 * expected + 1e-12 * total) << k;
        }
    }
}

}  // namespace quillet::oracle
