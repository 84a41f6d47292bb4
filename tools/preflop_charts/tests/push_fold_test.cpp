// The push/fold charts are an equilibrium: checked by a best response of each
// seat computed over the 1,326 x 1,326 deals of two combinations, apart from
// the solver's per-class sums, with each seat's range and play read from the
// charts themselves.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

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
// bb per deal that reaches the spot, by summing over the deals of two
// combinations one by one; the game gives the stakes and both ranges.
std::pair<double, double> best_response_gains(const EquityTable& equity, const PushFoldGame& game,
                                              const ClassStrategy& jam, const ClassStrategy& call) {
    const auto combos = all_combos();
    const double pot = 2 * game.stack + game.dead;
    double deals = 0, jammer_gain = 0, caller_gain = 0;
    for (const auto& hero : combos) {
        double jam_total = 0, against = 0, call_total = 0, jammed = 0;
        for (const auto& other : combos) {
            if (hero.cards & other.cards) continue;
            const double hero_equity = equity[hero.klass][other.klass];
            // hero jamming against `other`'s answer
            const double caller = game.caller_range[other.klass], calls = call[other.klass];
            against += caller;
            jam_total += caller * (calls * (hero_equity * pot - game.stack) +
                                   (1 - calls) * (game.caller_in + game.dead));
            // hero answering `other`'s jam
            const double jams = game.jammer_range[other.klass] * jam[other.klass];
            jammed += jams;
            call_total += jams * (hero_equity * pot - game.stack);
        }
        const double jammer = game.jammer_range[hero.klass], caller = game.caller_range[hero.klass];
        deals += jammer * against;
        const double p = jam[hero.klass], q = call[hero.klass];
        const double fold = -game.jammer_in * against;
        jammer_gain += jammer * (std::max(jam_total, fold) - (p * jam_total + (1 - p) * fold));
        const double pass = -game.caller_in * jammed;
        caller_gain += caller * (std::max(call_total, pass) - (q * call_total + (1 - q) * pass));
    }
    return {jammer_gain / deals, caller_gain / deals};
}

class PushFoldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto table = read_equity_table(PREFLOP_EQUITY_TABLE);
        ASSERT_TRUE(table.has_value()) << PREFLOP_EQUITY_TABLE;
        equity_ = new EquityTable(*table);
        solution_ = new PushFoldSolution(solve_push_fold(*equity_, blinds_game(20), 0.01));
    }
    static void TearDownTestSuite() {
        delete equity_;
        delete solution_;
    }
    static inline EquityTable* equity_ = nullptr;
    static inline PushFoldSolution* solution_ = nullptr;
};

TEST_F(PushFoldTest, NeitherSeatGainsMoreThanATenthOfABigBlindByDeviating) {
    const auto [small, big] = best_response_gains(*equity_, blinds_game(20), solution_->jam, solution_->call);
    EXPECT_LT(small, 0.1);
    EXPECT_LT(big, 0.1);
    EXPECT_LT(small + big, 0.1);
}

TEST_F(PushFoldTest, TheCheckSeesADeviationFromTheEquilibrium) {
    auto jam_everything = solution_->jam;
    jam_everything.fill(1.0);
    const auto [small, big] = best_response_gains(*equity_, blinds_game(20), jam_everything, solution_->call);
    EXPECT_GT(small, 0.1);
}

TEST_F(PushFoldTest, StrongestAndWeakestHandsPlayAsExpected) {
    const int aces = 0, seven_deuce_off = 12 * 13 + 7;  // the deuce's row, the seven's column
    EXPECT_EQ(hand_classes()[seven_deuce_off].name, "72o");
    EXPECT_DOUBLE_EQ(solution_->jam[aces], 1.0);
    EXPECT_DOUBLE_EQ(solution_->call[aces], 1.0);
    EXPECT_LT(solution_->call[seven_deuce_off], 0.05);
}

// Every format and stack the page offers, solved to a looser target than the
// shipped charts so that the suite stays quick.
class ChartsTest : public PushFoldTest {
protected:
    static void SetUpTestSuite() {
        PushFoldTest::SetUpTestSuite();
        made_ = new std::map<std::string, FormatCharts>;
        for (const auto& [format, stacks] : offered_formats()) {
            for (double stack : stacks) {
                (*made_)[format.name + "/" + std::to_string(int(stack)) + "bb"] =
                    format_charts(format, stack, *equity_, 0.05);
            }
        }
    }
    static void TearDownTestSuite() {
        delete made_;
        PushFoldTest::TearDownTestSuite();
    }
    static inline std::map<std::string, FormatCharts>* made_ = nullptr;
};

ClassStrategy share_of(const Chart& chart, double ChartEntry::*field) {
    ClassStrategy share{};
    for (int c = 0; c < kNumClasses; ++c) share[c] = chart[c].*field;
    return share;
}

TEST_F(ChartsTest, EveryJamAndItsAnswerAreAnEquilibrium) {
    int spots = 0;
    for (const auto& [folder, made] : *made_) {
        for (const auto& spot : made.jam_spots) {
            const Chart& jammer = made.charts.at(spot.jammer_chart);
            const Chart& caller = made.charts.at(spot.caller_chart);
            PushFoldGame game = spot.game;
            game.jammer_range = share_of(jammer, &ChartEntry::range);
            game.caller_range = share_of(caller, &ChartEntry::range);
            auto jam = share_of(jammer, &ChartEntry::allin), call = share_of(caller, &ChartEntry::call);
            for (int c = 0; c < kNumClasses; ++c) {
                jam[c] /= 100;
                call[c] /= 100;
            }
            const auto [jammer_gain, caller_gain] = best_response_gains(*equity_, game, jam, call);
            EXPECT_LT(jammer_gain, 0.1) << folder << " " << spot.jammer_chart;
            EXPECT_LT(caller_gain, 0.1) << folder << " " << spot.caller_chart;
            EXPECT_LT(spot.exploitability, 0.05) << folder << " " << spot.jammer_chart;
            ++spots;
        }
    }
    // 1 + 14 and 15 (6-max), 1 + 35 and 36 (9-max) in tournaments; 1, 15, 36 a cash stack
    EXPECT_EQ(spots, 15 + 15 + 36 + 36 + 2 * 1 + 2 * 15 + 36);
}

// Every chart with an all-in is a solved jam, and every chart that answers a
// jam some hand reaches is its solved answer: the 5-bet's, or at 20bb, where
// the 4-bet is the jam and nothing is left to 5-bet, the 4-bet's.
TEST_F(ChartsTest, EveryJamTheDrillReachesIsSolved) {
    for (const auto& [folder, made] : *made_) {
        std::set<std::string> jammers, callers;
        for (const auto& spot : made.jam_spots) {
            jammers.insert(spot.jammer_chart);
            callers.insert(spot.caller_chart);
        }
        const bool short_stack = folder.ends_with("/20bb");
        for (const auto& [path, chart] : made.charts) {
            bool jams = false, reached = false;
            for (const auto& entry : chart) {
                jams = jams || entry.allin > 0;
                reached = reached || entry.range > 0;
            }
            const bool answers_jam = path.ends_with(short_stack ? "FACING4B.txt" : "FACING5B.txt");
            if (jams) {
                EXPECT_TRUE(jammers.contains(path)) << folder << " " << path;
            }
            if (answers_jam && reached) {
                EXPECT_TRUE(callers.contains(path)) << folder << " " << path;
            }
        }
    }
}

// The stakes of a few spots, worked out by hand from the raise sizes: what
// each seat has in and the blinds the other seats left.
TEST_F(ChartsTest, JamSpotsCarryTheBetsAlreadyMade) {
    struct Row {
        std::string folder, jammer_chart;
        double stack, jammer_in, caller_in, dead;
        std::string why;
    };
    const std::vector<Row> rows = {
        {"6max_mtt/20bb", "SB/RFI.txt", 20, 0.5, 1, 0, "the blinds alone"},
        {"6max_mtt/20bb", "BTN/CO/FACING3B.txt", 20, 2, 5, 1.5, "CO opens 2, BTN 3-bets 5, both blinds dead"},
        {"9max_mtt/20bb", "BB/UTG/FACING3B.txt", 20, 2, 5.5, 0.5, "the big blind 3-bets 5.5, the small blind is dead"},
        {"6max_mtt/40bb", "SB/BB/FACING4B.txt", 40, 8, 17, 0, "BB 3-bets 8, SB 4-bets 17"},
        {"6max/100bb", "CO/BTN/FACING4B.txt", 100, 10, 25, 1.5, "BTN 3-bets 10, CO 4-bets 25"},
        {"HU/50bb", "SB/BB/FACING4B.txt", 50, 7.5, 18, 0, "BB 3-bets 7.5, SB 4-bets 18"},
    };
    for (const auto& row : rows) {
        const auto& spots = made_->at(row.folder).jam_spots;
        const auto spot = std::find_if(spots.begin(), spots.end(),
                                       [&](const JamSpot& s) { return s.jammer_chart == row.jammer_chart; });
        ASSERT_NE(spot, spots.end()) << row.why;
        EXPECT_EQ(spot->game.stack, row.stack) << row.why;
        EXPECT_EQ(spot->game.jammer_in, row.jammer_in) << row.why;
        EXPECT_EQ(spot->game.caller_in, row.caller_in) << row.why;
        EXPECT_EQ(spot->game.dead, row.dead) << row.why;
    }
}

// The ranges reaching a jam are what the earlier charts send there: the
// 3-bettor jams with the hands it 3-bet, the opener calls with its 4-bets.
TEST_F(ChartsTest, JamRangesComeFromTheEarlierCharts) {
    const auto& charts = made_->at("6max/100bb").charts;
    const auto raised = [&](const std::string& path, int c) {
        const auto& entry = charts.at(path)[c];
        return entry.range * (entry.raise + entry.allin) / 100;
    };
    for (int c = 0; c < kNumClasses; ++c) {
        EXPECT_NEAR(charts.at("CO/BTN/FACING4B.txt")[c].range, raised("CO/BTN/FACINGRFI.txt", c), 1e-12);
        EXPECT_NEAR(charts.at("BTN/CO/FACING5B.txt")[c].range, raised("BTN/CO/FACING3B.txt", c), 1e-12);
    }
}

TEST_F(ChartsTest, EveryChartHasTheFileShape) {
    for (const auto& [folder, made] : *made_) {
        for (const auto& [path, chart] : made.charts) {
            for (const auto& entry : chart) {
                EXPECT_NEAR(entry.allin + entry.raise + entry.call + entry.fold, 100, 1e-9) << folder << path;
                EXPECT_GE(entry.range, 0) << folder << path;
                EXPECT_LE(entry.range, 1) << folder << path;
                for (double share : {entry.allin, entry.raise, entry.call, entry.fold}) {
                    EXPECT_GE(share, -1e-9) << folder << path;
                }
            }
        }
    }
    EXPECT_EQ(made_->at("6max_mtt/20bb").charts.size(), 5u + 4u * 15u);
    EXPECT_EQ(made_->at("9max/100bb").charts.size(), 8u + 4u * 36u);
}

}  // namespace
}  // namespace preflop
