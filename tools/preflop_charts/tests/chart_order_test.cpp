// The heuristic charts take hands in an order a player would sign: small
// pairs, suited connectors and suited aces before weak offsuit kings and
// queens, and never a hand before one that dominates it, in the ranking and
// in every chart made from it. The solved jams and their answers are left
// out: an equilibrium plays by its values, not by this order.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "tools/preflop_charts/charts.hpp"

namespace preflop {
namespace {

int class_named(std::string_view name) {
    const auto& classes = hand_classes();
    for (int c = 0; c < kNumClasses; ++c) {
        if (classes[c].name == name) return c;
    }
    ADD_FAILURE() << "no class " << name;
    return 0;
}

// `a` dominates `b`: both pairs, or both suited, or both offsuit, and neither
// rank of `a` below the matching rank of `b`, one above. Read from the names
// alone.
bool dominates(std::string_view a, std::string_view b) {
    constexpr std::string_view ranks = "23456789TJQKA";
    const auto pair = [](std::string_view h) { return h.size() == 2; };
    if (pair(a) != pair(b) || (!pair(a) && a[2] != b[2])) return false;
    const auto high_a = ranks.find(a[0]), low_a = ranks.find(a[1]);
    const auto high_b = ranks.find(b[0]), low_b = ranks.find(b[1]);
    return high_a >= high_b && low_a >= low_b && (high_a > high_b || low_a > low_b);
}

class ChartOrderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto table = read_equity_table(PREFLOP_EQUITY_TABLE);
        ASSERT_TRUE(table.has_value()) << PREFLOP_EQUITY_TABLE;
        equity_ = new EquityTable(*table);
    }
    static void TearDownTestSuite() { delete equity_; }
    static inline EquityTable* equity_ = nullptr;
};

TEST_F(ChartOrderTest, TheDefinitionOfDominationIsTheOneStated) {
    struct Row {
        std::string_view a, b;
        bool dominates;
    };
    const std::vector<Row> rows = {
        {"A5s", "A4s", true},  {"KQo", "KJo", true},  {"33", "22", true},   {"75s", "65s", true},
        {"A4s", "A5s", false}, {"A5s", "A4o", false}, {"AKo", "QJs", false}, {"AA", "AKs", false},
        {"K9o", "QTo", false}, {"A2s", "A2s", false},
    };
    for (const auto& row : rows) EXPECT_EQ(dominates(row.a, row.b), row.dominates) << row.a << " " << row.b;
}

TEST_F(ChartOrderTest, TheRankingPutsPlayableHandsBeforeWeakOffsuitOnes) {
    const auto order = strength_order(*equity_);
    const auto place = [&](std::string_view name) {
        return std::find(order.begin(), order.end(), class_named(name)) - order.begin();
    };
    const std::vector<std::pair<std::string_view, std::string_view>> rows = {
        {"22", "K3o"},  {"22", "Q7o"},  {"76s", "K3o"}, {"76s", "Q7o"}, {"A2s", "K3o"},
        {"A2s", "Q7o"}, {"65s", "J3o"}, {"54s", "K3o"}, {"98s", "Q7o"}, {"AA", "AKs"},
    };
    for (const auto& [better, worse] : rows) EXPECT_LT(place(better), place(worse)) << better << " " << worse;

    ASSERT_EQ(order.size(), size_t(kNumClasses));
    const auto& classes = hand_classes();
    for (int i = 0; i < kNumClasses; ++i) {
        for (int j = i + 1; j < kNumClasses; ++j) {
            EXPECT_FALSE(dominates(classes[order[j]].name, classes[order[i]].name))
                << classes[order[j]].name << " ranks after " << classes[order[i]].name;
        }
    }
}

// The percent of a hand's play that is not a fold.
double played(const Chart& chart, std::string_view hand) {
    return 100 - chart[class_named(hand)].fold;
}

TEST_F(ChartOrderTest, CashSixMaxAtOneHundredBigBlindsPlaysTheHandsEveryPlayerPlays) {
    const Format six{"6max", {"UTG", "HJ", "CO", "BTN", "SB", "BB"}, false};
    const auto charts = format_charts(six, 100, *equity_, 0.05).charts;
    const Chart& button = charts.at("BTN/RFI.txt");
    for (const auto* hand : {"22", "76s", "A2s", "54s", "98s"}) EXPECT_NEAR(played(button, hand), 100, 1e-9) << hand;
    for (const auto* hand : {"K3o", "Q7o"}) EXPECT_NEAR(played(button, hand), 0, 1e-9) << hand;
    const Chart& big_blind = charts.at("BTN/BB/FACINGRFI.txt");
    EXPECT_NEAR(played(big_blind, "65s"), 100, 1e-9);
    EXPECT_NEAR(played(big_blind, "J3o"), 0, 1e-9);
}

// Every chart of every table the page offers that the ranking makes: of two
// hands that reach the spot, the dominating one folds no more often. The
// solved jams and their answers are left out: an equilibrium plays by its
// values, and at 20bb it rightly jams 65s from the small blind while folding
// J6s, which the hands that call dominate.
TEST_F(ChartOrderTest, NoChartPlaysAHandWhileFoldingOneThatDominatesIt) {
    const auto& classes = hand_classes();
    int charts = 0;
    for (const auto& [format, stacks] : offered_formats()) {
        for (double stack : stacks) {
            const auto made = format_charts(format, stack, *equity_, 0.05);
            std::set<std::string> solved;
            for (const auto& spot : made.jam_spots) solved.insert({spot.jammer_chart, spot.caller_chart});
            for (const auto& [path, chart] : made.charts) {
                if (solved.contains(path)) continue;
                ++charts;
                for (int a = 0; a < kNumClasses; ++a) {
                    for (int b = 0; b < kNumClasses; ++b) {
                        if (chart[a].range == 0 || chart[b].range == 0) continue;
                        if (!dominates(classes[a].name, classes[b].name)) continue;
                        EXPECT_LE(chart[a].fold, chart[b].fold + 1e-9)
                            << format.name << " " << stack << "bb " << path << ": " << classes[a].name
                            << " folds " << chart[a].fold << "%, " << classes[b].name << " "
                            << chart[b].fold << "%";
                    }
                }
            }
        }
    }
    // 726 charts in all, two for each of the 170 solved spots
    EXPECT_EQ(charts, 726 - 2 * 170);
}

}  // namespace
}  // namespace preflop
