/*
 * Tests BunchingData, which builds tables from the folded players' ranges and the flop in a
 * stepped run. It produces deal weights over sets of dead cards, sums over their supersets, and
 * finally avoiding_weights(k) for every set of 4 to 6 of the 49 cards off the flop.
 * advance_progress drives the run: it accepts only the current phase and percent, takes 303 steps
 * and can refuse a step under a byte limit. The tests check closed forms for uniform ranges and a
 * brute-force oracle for random ones. They also check the step order, refusals, card indices that
 * skip the flop, and that results do not depend on the thread count.
 */
#include "quillet/src/bunching.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <utility>
#include <vector>

#include "quillet/src/combination.hpp"
#include "quillet/src/worker_pool.hpp"
#include "quillet/tests/bunching_oracle.hpp"

namespace quillet {
namespace {

using oracle::brute_force_avoiding;
using oracle::random_range;
using oracle::run_to_completion;
using oracle::uniform_range;

// Ascending flop. Cards 5, 22 and 40 have no card index.
constexpr std::array<Card, 3> kFlop = {5, 22, 40};

// With every hand of every folded player at one weight, a deal's weight is the
// product of the weights times the number of ways to hand out its cards, and
// every table entry has a closed form that depends only on its set's size.
TEST(BunchingData, UniformRangesGiveTheCountingFormulasInEveryEntry) {
    struct Case {
        std::vector<float> weights;
        double ways;  // (2n)! / 2^n: ordered ways to split 2n cards into n hands
    };
    // Ways to split the cards: one player takes 2 cards in 2!/2 = 1 way; two players take 4 cards
    // in 4!/4 = 6 ways. With weights 0.5 and 0.25, each 4-card deal weighs 0.125 * 6 = 0.75.
    const Case cases[] = {{{0.5f}, 1.0}, {{0.5f, 0.25f}, 6.0}};
    for (const Case& c : cases) {
        std::vector<Range> ranges;
        double product = 1.0;
        for (float w : c.weights) {
            ranges.push_back(uniform_range(w));
            product *= w;
        }
        const int dead = 2 * static_cast<int>(c.weights.size());
        BunchingData data(ranges, kFlop);
        // Stops at the first step of phase 2, where the deal weights are finished.
        while (!(data.phase() == 2 && data.percent() == 0)) {
            ASSERT_TRUE(data.advance_progress(data.phase(), data.percent()).ok());
        }
        for (double w : data.deal_weights()) ASSERT_EQ(w, product * c.ways);
        while (!(data.phase() == 3 && data.percent() == 0)) {
            ASSERT_TRUE(data.advance_progress(data.phase(), data.percent()).ok());
        }
        for (int k = 0; k < dead; ++k) {
            // A k-set lies inside C(49 - k, dead - k) dead-card sets. With one player at 0.5 and k
            // = 1, that is 0.5 * 48 = 24.
            const double expected = product * c.ways * binomial(49 - k, dead - k);
            ASSERT_EQ(data.superset_sums(k).size(), binomial(49, k));
            for (double s : data.superset_sums(k)) ASSERT_EQ(s, expected) << k;
        }
        run_to_completion(data);
        for (int k = 4; k <= 6; ++k) {
            // A k-set avoids C(49 - k, dead) dead-card sets. With two players and k = 4, that is
            // 0.75 * C(45, 4) = 0.75 * 148995 = 111746.25.
            const float expected = static_cast<float>(product * c.ways * binomial(49 - k, dead));
            ASSERT_EQ(data.avoiding_weights(k).size(), binomial(49, k));
            for (float w : data.avoiding_weights(k)) ASSERT_EQ(w, expected) << k;
        }
    }
}

TEST(BunchingData, ProgressRunsThrough303StepsInOrder) {
    BunchingData data({uniform_range(1.0f)}, kFlop);
    // Phase 0 has a single step, then phases 1 to 3 each run percent 0 through 100: 1 + 3 * 101 =
    // 304 states.
    std::vector<std::pair<int, int>> states = {{data.phase(), data.percent()}};
    while (!data.complete()) {
        ASSERT_TRUE(data.advance_progress(data.phase(), data.percent()).ok());
        states.emplace_back(data.phase(), data.percent());
    }
    std::vector<std::pair<int, int>> expected = {{0, 0}};
    for (int phase = 1; phase <= 3; ++phase) {
        for (int percent = 0; percent <= 100; ++percent) expected.emplace_back(phase, percent);
    }
    EXPECT_EQ(states, expected);
    EXPECT_EQ(states.size(), 304u) << "303 steps";
    // Tables no later step reads are gone.
    EXPECT_TRUE(data.factor_a().empty());
    EXPECT_TRUE(data.factor_b().empty());
    for (int k = 0; k <= 6; ++k) EXPECT_TRUE(data.superset_sums(k).empty()) << k;
}

TEST(BunchingData, AStepFromAnotherStateIsInvalid) {
    BunchingData data({uniform_range(1.0f)}, kFlop);
    struct Case {
        int phase;
        int percent;
        const char* why;
    };
    // Two valid steps leave the data at phase 1, percent 1.
    ASSERT_TRUE(data.advance_progress(0, 0).ok());
    ASSERT_TRUE(data.advance_progress(1, 0).ok());
    const Case cases[] = {
        {0, 0, "phase 0 again on data past it"},
        {1, 0, "a step already done"},
        {1, 2, "a step ahead"},
        {2, 1, "another phase"},
    };
    for (const Case& c : cases) {
        auto result = data.advance_progress(c.phase, c.percent);
        ASSERT_FALSE(result.ok()) << c.why;
        EXPECT_EQ(result.error(), "Invalid state") << c.why;
        // Each refused call leaves the state where it was.
        EXPECT_EQ(data.phase(), 1);
        EXPECT_EQ(data.percent(), 1);
    }
    run_to_completion(data);
    // A finished run accepts no further step, even one naming its last state.
    auto again = data.advance_progress(3, 100);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "Invalid state");
}

// avoiding_weights against the sum over every assignment of hands to the
// folded players that avoids X, for random sets X of 4, 5 and 6 cards.
TEST(BunchingData, AvoidingWeightsMatchTheSumOverAllDeals) {
    struct Case {
        std::vector<double> densities;  // share of hands each folded player holds
        const char* why;
    };
    const Case cases[] = {
        {{1.0}, "one player, every hand at a random weight"},
        {{0.4, 0.6}, "two players"},
    };
    std::mt19937_64 rng(21);
    for (const Case& c : cases) {
        std::vector<Range> ranges;
        for (double density : c.densities) ranges.push_back(random_range(density, rng));
        const std::array<Card, 3> flop = {3, 29, 50};
        BunchingData data(ranges, flop);
        run_to_completion(data);
        oracle::expect_avoiding_weights_match(data, 20, rng);
    }
}

TEST(BunchingData, OneHandAvoidsOrMeetsEachSet) {
    Range range;
    const Card a = 12, b = 47;  // 5c and Ks, off the flop
    // The range holds a single hand at 0.75. A set weighs 0.75 if it avoids that hand and 0
    // otherwise.
    range.weights[card_pair_index(a, b)] = 0.75f;
    BunchingData data({range}, kFlop);
    run_to_completion(data);
    struct Case {
        std::vector<Card> cards;
        float expected;
        const char* why;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, 0.75f, "avoids both cards"},
        {{0, 1, 2, a}, 0.0f, "holds the first card"},
        {{b, 1, 2, 3}, 0.0f, "holds the second card"},
        {{0, 1, 2, 3, 4, 6}, 0.75f, "a 6-card set that avoids the hand"},
        {{a, b, 0, 1, 2}, 0.0f, "holds the whole hand"},
    };
    for (const Case& c : cases) {
        CardSet cards = 0;
        for (Card card : c.cards) cards |= card_mask(card);
        const int k = static_cast<int>(c.cards.size());
        // The table is indexed by the combination index of the set's mask, taken over card indices
        // that skip the flop.
        const auto index = combination_index(data.index_mask(cards), k);
        EXPECT_EQ(data.avoiding_weights(k)[index], c.expected) << c.why;
    }
}

TEST(BunchingData, HandsThatTouchTheFlopWeighNothing) {
    Range range;
    // Both of the first player's hands touch the flop, so no deal is possible and every entry is
    // zero, whatever the second range holds.
    range.weights[card_pair_index(kFlop[0], 30)] = 1.0f;
    range.weights[card_pair_index(kFlop[1], kFlop[2])] = 1.0f;
    BunchingData data({range, uniform_range(1.0f)}, kFlop);
    run_to_completion(data);
    for (int k = 4; k <= 6; ++k) {
        for (float w : data.avoiding_weights(k)) ASSERT_EQ(w, 0.0f) << k;
    }
}

TEST(BunchingData, CardIndicesSkipTheFlop) {
    BunchingData data({uniform_range(1.0f)}, kFlop);  // flop 5, 22, 40
    struct Case {
        Card card;
        int index;
    };
    // A card's index is the card minus the flop cards below it. 23 is past 5 and 22, so it gets
    // 21; 41 is past all three, so it gets 38.
    const Case cases[] = {{0, 0}, {4, 4}, {6, 5}, {21, 20}, {23, 21}, {41, 38}, {51, 48}};
    for (const Case& c : cases) {
        EXPECT_EQ(data.card_index(c.card), c.index) << int(c.card);
        EXPECT_EQ(data.index_mask(card_mask(c.card)), std::uint64_t{1} << c.index);
    }
    // A flop card has no index, and asking for one trips an assertion.
    EXPECT_DEATH(data.card_index(22), "assertion failed");
}

// A step that cannot have its memory changes nothing; the same step succeeds
// once the memory is there, and the run still ends with the right tables.
TEST(BunchingData, RefusedMemoryLeavesTheDataAsItWas) {
    BunchingData data({uniform_range(1.0f), uniform_range(1.0f)}, kFlop);
    // A 1000-byte limit refuses phase 0's allocation, and neither the state nor any table changes.
    auto refused = data.advance_progress(0, 0, 1000);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(),
              "Not enough memory for the bunching tables: 1713824 bytes needed, "
              "1000 bytes available");
    EXPECT_EQ(data.phase(), 0);
    EXPECT_TRUE(data.factor_a().empty());
    EXPECT_TRUE(data.deal_weights().empty());

    // Each pass runs a phase up to percent 100, then tries the step into the next phase with only
    // 64 bytes, which is refused.
    for (int transition = 1; transition <= 2; ++transition) {
        ASSERT_TRUE(data.advance_progress(data.phase(), data.percent()).ok());
        while (data.percent() < 100) {
            ASSERT_TRUE(data.advance_progress(data.phase(), data.percent()).ok());
        }
        // Copies the deal weights so the test can show the refused step left them intact.
        const std::vector<double> deals(data.deal_weights().begin(), data.deal_weights().end());
        auto again = data.advance_progress(data.phase(), 100, 64);
        ASSERT_FALSE(again.ok());
        EXPECT_EQ(data.phase(), transition);
        EXPECT_EQ(data.percent(), 100);
        EXPECT_TRUE(std::equal(deals.begin(), deals.end(), data.deal_weights().begin(),
                               data.deal_weights().end()));
        if (transition == 1) {
            // The refused step into phase 2 allocated no superset sums, and the refused step into
            // phase 3 allocated no avoiding weights.
            EXPECT_TRUE(data.superset_sums(0).empty());
        } else {
            EXPECT_TRUE(data.avoiding_weights(6).empty());
        }
    }
    run_to_completion(data);
    // Two uniform players at weight 1 give 6 ways times C(49 - 5, 4) dead sets avoiding a 5-card
    // set.
    for (float w : data.avoiding_weights(5)) ASSERT_EQ(w, 6.0f * binomial(44, 4));
}

// Every table is gathered over disjoint ranges, so the pool's thread count
// changes nothing, not even the last bit.
TEST(BunchingData, ResultsDoNotDependOnTheThreadCount) {
    std::mt19937_64 rng(5);
    const std::vector<Range> ranges = {random_range(0.5, rng), random_range(0.5, rng)};
    BunchingData serial(ranges, kFlop);
    run_to_completion(serial);
    auto pool = WorkerPool::create(4);
    ASSERT_TRUE(pool.ok());
    BunchingData parallel(ranges, kFlop);
    (*pool)->run([&] { run_to_completion(parallel); });
    for (int k = 4; k <= 6; ++k) {
        // The comparison is exact, bit for bit.
        auto a = serial.avoiding_weights(k), b = parallel.avoiding_weights(k);
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << k;
    }
}

}  // namespace
}  // namespace quillet
