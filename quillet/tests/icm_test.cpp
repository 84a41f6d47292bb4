#include "quillet/src/icm.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

#include "quillet/tests/icm_enumeration.hpp"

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

// Equal to the expected equities to rounding: every term of the sums is
// positive, so the relative error stays near the last bit.
void expect_close(const std::vector<double>& got, const std::vector<double>& expected,
                  double relative = 1e-12) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], expected[i], relative * std::abs(expected[i])) << "player " << i;
    }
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
        {{50, 30, 20}, {100, 100, 100}, {100.0 / 3, 100.0 / 3, 100.0 / 3}, "no cut to cents"},
        {{1}, {1000, 2000}, {1.0 / 3, 2.0 / 3}, "a prize pool of 1 keeps its fractions"},
        {{50, 30, 20, 10}, {100, 200}, {110.0 / 3, 130.0 / 3}, "only the first two places count"},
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        expect_close(icm_equities(c.payouts, c.stacks), c.expected, 1e-15);
    }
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
        expect_close(icm_equities(payouts, stacks),
                     equities_by_finishing_orders(payouts, exact_stacks));
    }
}

// The sets of players ahead against the enumeration of every ordered choice
// of them, on fields up to nine players: equal stacks, players without chips,
// fewer or more payouts than players, stacks and prizes of any size.
TEST(IcmEquities, MatchesTheEnumerationOfPlayersAhead) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> small(1, 100), count(1, 11);
    std::uniform_int_distribution<std::int32_t> large(1, 2147483647);
    for (int round = 0; round < 600; ++round) {
        const int n = 2 + round % 8;
        std::vector<std::int32_t> stacks(n), payouts(count(rng));
        const bool wide = round % 3 == 0;
        for (auto& s : stacks) s = wide ? large(rng) : small(rng);
        for (auto& p : payouts) p = wide ? large(rng) : small(rng);
        if (round % 4 == 1) std::fill(stacks.begin(), stacks.end(), stacks[0]);
        if (round % 5 == 2) stacks[rng() % n] = 0;
        SCOPED_TRACE(round);
        expect_close(icm_equities(payouts, stacks), oracle::icm_equities_by_enumeration(payouts, stacks));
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
            EXPECT_NEAR(got[i], exact[i], 1e-6) << "player " << i;
    }
}

// The equities of chosen players skip the sets of players ahead that hold
// them all; each must still be the whole evaluation's to the bit, busted and
// tied players included, a player asked for twice or alone.
TEST(IcmEquities, ChosenPlayersGetTheWholeEvaluationsBits) {
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> stack(1, 3000), prize(1, 1000), count(1, 16);
    for (int round = 0; round < 300; ++round) {
        const int n = 1 + round % 14;
        std::vector<std::int32_t> stacks(n), payouts(count(rng));
        for (auto& s : stacks) s = stack(rng);
        for (auto& p : payouts) p = prize(rng);
        if (round % 4 == 1) stacks[rng() % n] = stacks[0];
        if (round % 5 == 2) stacks[rng() % n] = 0;
        std::vector<size_t> positions = {rng() % n};
        if (round % 3 != 0) positions.push_back(rng() % n);
        if (round % 7 == 3) positions.push_back(positions[0]);
        SCOPED_TRACE(round);
        const auto all = icm_equities(payouts, stacks);
        const auto chosen = icm_equities_of(payouts, stacks, positions);
        ASSERT_EQ(chosen.size(), positions.size());
        for (size_t i = 0; i < positions.size(); ++i) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(chosen[i]),
                      std::bit_cast<std::uint64_t>(all[positions[i]]))
                << "player " << positions[i];
        }
    }
    EXPECT_TRUE(icm_equities_of({}, {100, 200}, {0}).empty()) << "no payouts, no values";
}

// Fields too large to enumerate, up to the most players a game takes: the
// places paid to players still in hand out every prize among them, and equal
// stacks share them equally.
TEST(IcmEquities, LargeFieldsHandOutEveryPrize) {
    const std::vector<std::int32_t> nine_paid = {2500, 1700, 1200, 900, 700, 500, 300, 200, 100};
    std::vector<std::int32_t> every_place_paid(kMaxIcmPlayers);
    for (size_t k = 0; k < every_place_paid.size(); ++k) every_place_paid[k] = 5 + 3 * int(k);
    for (const auto& payouts : {nine_paid, every_place_paid}) {
        for (size_t n : {size_t{12}, size_t{16}, kMaxIcmPlayers}) {
            std::vector<std::int32_t> stacks(n);
            for (size_t i = 0; i < n; ++i) stacks[i] = 1000 + 7919 * int(i % 5);
            const size_t places = std::min(n, payouts.size());
            std::vector<std::int32_t> prizes = payouts;
            std::sort(prizes.begin(), prizes.end(), std::greater<>());
            const double prize_money = std::accumulate(prizes.begin(), prizes.begin() + places, 0.0);
            const auto equities = icm_equities(payouts, stacks);
            SCOPED_TRACE(::testing::Message() << n << " players, " << payouts.size() << " paid");
            EXPECT_NEAR(std::accumulate(equities.begin(), equities.end(), 0.0), prize_money,
                        1e-12 * prize_money);
            for (size_t i = 5; i < n; ++i) EXPECT_NEAR(equities[i], equities[i - 5], 1e-12 * equities[i]) << i;
            EXPECT_TRUE(std::is_sorted(equities.begin(), equities.begin() + 5)) << "more chips, more equity";
        }
    }
}

}  // namespace
}  // namespace quillet
