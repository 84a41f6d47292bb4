// The push/fold charts are an equilibrium: checked by a best response of each
// seat computed over the 1,326 x 1,326 deals of two combinations, apart from
// the solver's per-class sums.

#include <gtest/gtest.h>

#include "tools/preflop_charts/charts.hpp"

namespace preflop {
namespace {

struct ComboDeal {
    int klass;
    quillet::CardSet cards;
};

std::vector<ComboDeal> all_combos() {
    std::vector<ComboDeal> combos;
    const auto& classes = hand_classes();
    for (int c = 0; c < kNumClasses; ++c) {
        for (const auto& [a, b] : classes[c].combos) {
            combos.push_back({c, quillet::card_mask(a) | quillet::card_mask(b)});
        }
    }
    return combos;
}

// Each seat's gain from its best response against the other's strategy, in
// bb per hand, by summing over the deals of two combinations one by one.
std::pair<double, double> best_response_gains(const EquityTable& equity, double stack,
                                              const ClassStrategy& jam, const ClassStrategy& call) {
    const auto combos = all_combos();
    double deals = 0, small_gain = 0, big_gain = 0;
    for (const auto& hero : combos) {
        double jam_total = 0, call_total = 0, seen = 0, jammed = 0;
        for (const auto& other : combos) {
            if (hero.cards & other.cards) continue;
            seen += 1;
            // hero as the small blind against `other` in the big blind
            const double called = stack * (2 * equity[hero.klass][other.klass] - 1);
            jam_total += call[other.klass] * called + (1 - call[other.klass]) * 1.0;
            // hero as the big blind against `other` jamming
            jammed += jam[other.klass];
            call_total += jam[other.klass] * stack * (2 * equity[hero.klass][other.klass] - 1);
        }
        deals += seen;
        const double p = jam[hero.klass], q = call[hero.klass];
        const double jam_ev = jam_total, fold_ev = -0.5 * seen;
        small_gain += std::max(jam_ev, fold_ev) - (p * jam_ev + (1 - p) * fold_ev);
        const double call_ev = call_total, fold_big = -1.0 * jammed;
        big_gain += std::max(call_ev, fold_big) - (q * call_ev + (1 - q) * fold_big);
    }
    return {small_gain / deals, big_gain / deals};
}

class PushFoldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto table = read_equity_table(PREFLOP_EQUITY_TABLE);
        ASSERT_TRUE(table.has_value()) << PREFLOP_EQUITY_TABLE;
        equity_ = new EquityTable(*table);
        solution_ = new PushFoldSolution(solve_push_fold(*equity_, 20, 0.01));
    }
    static void TearDownTestSuite() {
        delete equity_;
        delete solution_;
    }
    static inline EquityTable* equity_ = nullptr;
    static inline PushFoldSolution* solution_ = nullptr;
};

TEST_F(PushFoldTest, NeitherSeatGainsMoreThanATenthOfABigBlindByDeviating) {
    const auto [small, big] = best_response_gains(*equity_, 20, solution_->jam, solution_->call);
    EXPECT_LT(small, 0.1);
    EXPECT_LT(big, 0.1);
    EXPECT_LT(small + big, 0.1);
}

TEST_F(PushFoldTest, TheCheckSeesADeviationFromTheEquilibrium) {
    auto jam_everything = solution_->jam;
    jam_everything.fill(1.0);
    const auto [small, big] = best_response_gains(*equity_, 20, jam_everything, solution_->call);
    EXPECT_GT(small, 0.1);
}

TEST_F(PushFoldTest, StrongestAndWeakestHandsPlayAsExpected) {
    const int aces = 0, seven_deuce_off = 12 * 13 + 7;  // the deuce's row, the seven's column
    EXPECT_EQ(hand_classes()[seven_deuce_off].name, "72o");
    EXPECT_DOUBLE_EQ(solution_->jam[aces], 1.0);
    EXPECT_DOUBLE_EQ(solution_->call[aces], 1.0);
    EXPECT_LT(solution_->call[seven_deuce_off], 0.05);
}

TEST_F(PushFoldTest, EveryChartHasTheFileShape) {
    const Format six{"6max_mtt", {"UTG", "HJ", "CO", "BTN", "SB", "BB"}, true};
    for (double stack : {20.0, 40.0}) {
        const auto charts = format_charts(six, stack, *equity_, stack == 20 ? solution_ : nullptr);
        EXPECT_EQ(charts.size(), 5u + 4u * 15u);
        for (const auto& [path, chart] : charts) {
            for (const auto& entry : chart) {
                EXPECT_NEAR(entry.allin + entry.raise + entry.call + entry.fold, 100, 1e-9) << path;
                EXPECT_GE(entry.range, 0) << path;
                EXPECT_LE(entry.range, 1) << path;
                EXPECT_GE(entry.fold, -1e-9) << path;
            }
        }
    }
}

}  // namespace
}  // namespace preflop
