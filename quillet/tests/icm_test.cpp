#include "quillet/src/icm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace quillet {
namespace {

// Expected equities from the definition: every complete finishing order, its
// probability as the usual chain s_e1/T * s_e2/(T - s_e1) * ..., and the prize
// of each place. Stacks are doubles so that a busted player can be modelled as
// a vanishing stack.
std::vector<double> equities_by_finishing_orders(std::vector<std::int32_t> payouts,
                                                 const std::vector<double>& stacks) {
    std::sort(payouts.begin(), payouts.end(), std::greater<>());
    const size_t n = stacks.size();
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::vector<double> equity(n, 0.0);
    do {
        double probability = 1.0;
        for (size_t place = 0; place < n; ++place) {
            // Summed afresh: a running difference would drown vanishing stacks.
            double left = 0.0;
            for (size_t j = place; j < n; ++j) left += stacks[order[j]];
            probability *= stacks[order[place]] / left;
        }
        for (size_t place = 0; place < std::min(n, payouts.size()); ++place)
            equity[order[place]] += probability * payouts[place];
    } while (std::next_permutation(order.begin(), order.end()));
    return equity;
}

// The result is the exact equity cut toward zero to cents.
void expect_cut_of(const std::vector<double>& got, const std::vector<double>& exact) {
    ASSERT_EQ(got.size(), exact.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_LE(got[i], exact[i] + 1e-9) << "player " << i;
        EXPECT_GT(got[i], exact[i] - 0.01 - 1e-9) << "player " << i;
        EXPECT_DOUBLE_EQ(got[i] * 100, std::round(got[i] * 100)) << "whole cents, player " << i;
    }
}

// The sums exactly as the model states them, to pin the rounding: for each
// player, every ordering of the others, the distinct first-k prefixes in the
// order they appear, each product built from the left.
std::vector<double> equities_by_prefix_listing(std::vector<std::int32_t> payouts,
                                               const std::vector<std::int32_t>& stacks) {
    std::sort(payouts.begin(), payouts.end(), std::greater<>());
    const size_t n = stacks.size();
    const double total = std::accumulate(stacks.begin(), stacks.end(), 0.0);
    std::vector<double> result;
    for (size_t t = 0; t < n; ++t) {
        std::vector<size_t> others;
        for (size_t i = 0; i < n; ++i)
            if (i != t) others.push_back(i);
        double equity = 0.0;
        for (size_t k = 0; k < std::min(n, payouts.size()); ++k) {
            std::vector<std::vector<size_t>> prefixes;
            auto order = others;
            do {
                std::vector<size_t> prefix(order.begin(), order.begin() + k);
                if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end())
                    prefixes.push_back(prefix);
            } while (std::next_permutation(order.begin(), order.end()));
            double probability = 0.0;
            for (const auto& prefix : prefixes) {
                double product = stacks[t] / total;
                double left = total;
                for (size_t e : prefix) {
                    left -= stacks[e];
                    product *= stacks[e] / left;
                }
                probability += product;
            }
            equity += probability * payouts[k];
        }
        result.push_back(std::trunc(equity * 100) / 100);
    }
    return result;
}

TEST(IcmEquities, KnownValues) {
    struct Case {
        std::vector<std::int32_t> payouts;
        std::vector<std::int32_t> stacks;
        std::vector<double> expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {{70, 30}, {1000, 1000}, {50, 50}, "even stacks split evenly"},
        {{100}, {3000, 1000}, {75, 25}, "winner takes all: proportional"},
        {{30, 70}, {1000, 1000}, {50, 50}, "payouts sorted descending"},
        {{30, 70}, {3000, 1000}, {60, 40}, "0.75 * 70 + 0.25 * 30"},
        {{50, 30, 20}, {100, 100, 100}, {33.33, 33.33, 33.33}, "cut toward zero to cents"},
        {{50, 30, 20, 10}, {100, 200}, {36.66, 43.33}, "only the first two places count"},
        {{}, {100, 200}, {}, "no payouts"},
        {{50}, {}, {}, "no players"},
        {{100}, {2147483647, 2147483647}, {50, 50}, "stack sum past 32 bits"},
        // Busted players finish last and share the lowest places.
        {{50, 30, 20}, {0, 100, 100}, {20, 40, 40}, "one busted player"},
        {{50, 30, 20}, {100, 0, 0}, {50, 25, 25}, "two busted players share"},
        {{70, 30}, {0, 0}, {50, 50}, "everyone busted"},
        {{100}, {0, 100, 300}, {0, 25, 75}, "busted below the paid places"},
        {{60, 40}, {0, 500}, {40, 60}, "one player left takes first"},
    };
    for (const auto& c : cases) EXPECT_EQ(icm_equities(c.payouts, c.stacks), c.expected) << c.why;
}

TEST(IcmEquities, MatchesFinishingOrderEnumeration) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> stack(1, 5000), prize(1, 1000), count(1, 5);
    for (int round = 0; round < 200; ++round) {
        const int n = 2 + round % 5;
        std::vector<std::int32_t> stacks(n), payouts(count(rng));
        for (auto& s : stacks) s = stack(rng);
        for (auto& p : payouts) p = prize(rng);
        const std::vector<double> exact_stacks(stacks.begin(), stacks.end());
        SCOPED_TRACE(round);
        expect_cut_of(icm_equities(payouts, stacks),
                      equities_by_finishing_orders(payouts, exact_stacks));
    }
}

TEST(IcmEquities, SumsInTheModelsOrderToTheLastBit) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> stack(1, 100000), prize(1, 100000), count(1, 6);
    for (int round = 0; round < 400; ++round) {
        std::vector<std::int32_t> stacks(2 + round % 5), payouts(count(rng));
        for (auto& s : stacks) s = stack(rng);
        for (auto& p : payouts) p = prize(rng);
        // Even stacks and prizes shared evenly make whole equities, where the
        // last bit decides the cut.
        if (round % 2) {
            std::fill(stacks.begin(), stacks.end(), stacks[0]);
            for (auto& p : payouts) p = p / 8 * std::int32_t(stacks.size());
        }
        EXPECT_EQ(icm_equities(payouts, stacks), equities_by_prefix_listing(payouts, stacks))
            << round;
    }
}

TEST(IcmEquities, BustedPlayersAreTheLimitOfVanishingStacks) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> stack(1, 5000), prize(1, 1000), count(1, 6);
    for (int round = 0; round < 100; ++round) {
        const int n = 2 + round % 5;
        std::vector<std::int32_t> stacks(n), payouts(count(rng));
        for (auto& s : stacks) s = rng() % 3 == 0 ? 0 : stack(rng);
        for (auto& p : payouts) p = prize(rng);
        std::vector<double> limit_stacks(stacks.begin(), stacks.end());
        for (auto& s : limit_stacks)
            if (s == 0) s = 1e-9;
        SCOPED_TRACE(round);
        const auto got = icm_equities(payouts, stacks);
        for (double e : got) EXPECT_FALSE(std::isnan(e));
        const auto exact = equities_by_finishing_orders(payouts, limit_stacks);
        ASSERT_EQ(got.size(), exact.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], exact[i], 0.0101) << "player " << i;
    }
}

}  // namespace
}  // namespace quillet
