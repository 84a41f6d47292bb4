// The results of a node: the rounding every number takes on its way to the
// page, and the results record on a small solved turn game.

#include "src/commands/game_results.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "src/commands/chance_reports.hpp"
#include "src/tests/commands/spot_fixture.hpp"

namespace varnel {
namespace {

// Magnitudes from 1 upward keep six significant digits and those below 1 keep six decimals, so
// 99.999996 rounds to 100.0000 at four decimals; negatives keep six decimals at any size, which is
// why -12345.25 keeps both of its digits.
TEST(RoundForPage, KeepsSixSignificantDigitsOrSixDecimals) {
    struct Case {
        double x;
        double expected;
        const char* why;
    } cases[] = {
        {0.0004, 0.0004, "below 1: six decimals"},
        {0.12345649, 0.123456, "below 1, rounded down"},
        {-1234.56789, -1234.56789, "negatives keep six decimals"},
        {5.5555555, 5.55556, "below 10: five decimals"},
        {99.999996, 100.0, "below 100: four decimals carry into the next power"},
        {12345.678, 12345.7, "from 10,000 on: one decimal"},
        {12345.25, 12345.3, "a half rounds away from zero"},
        {-12345.25, -12345.25, "a negative never loses decimals"},
        {double{0.1f}, 0.1, "a widened float comes back to its short decimal"},
        {double{1234.5677f}, 1234.57, "a widened float below 10,000: two decimals"},
        {0.0, 0.0, "zero"},
    };
    for (const Case& c : cases) EXPECT_EQ(round_for_page(c.x), c.expected) << c.why;
    // NaN passes through unchanged; the message records that it reaches the page as null.
    EXPECT_TRUE(std::isnan(round_for_page(std::nan("")))) << "NaN stays NaN, sent as null";
    EXPECT_TRUE(std::isinf(round_for_page(std::numeric_limits<double>::infinity())));
}

// round_weight_for_page sets weights under 0.0005 to zero, and the comparison is made in float, so
// 0.00049999f drops while 0.0005f stays.
TEST(RoundForPage, WeightsBelowTheCutAreZero) {
    struct Case {
        float weight;
        double expected;
        const char* why;
    } cases[] = {
        {0.0004f, 0.0, "below 0.0005"},
        {0.00049999f, 0.0, "just below, compared as a float"},
        {0.0005f, 0.0005, "the cut itself is kept"},
        {0.75f, 0.75, "an ordinary weight"},
        {1.0f, 1.0, "a full weight"},
    };
    for (const Case& c : cases) EXPECT_EQ(round_weight_for_page(c.weight), c.expected) << c.why;
}

// Worked numbers: a pot of 100 with bets 20 and 60 gives 140 and 180, and with equal bets each
// player gets the pot plus twice the bet, as in 20 + 100 + 100 = 220.
TEST(EqrBase, ThePotAtTheNodePlusEachPlayersBets) {
    EXPECT_EQ(eqr_base(100, {20, 60}), (std::vector<int32_t>{140, 180}));
    EXPECT_EQ(eqr_base(20, {0, 0}), (std::vector<int32_t>{20, 20}));
    EXPECT_EQ(eqr_base(20, {100, 100}), (std::vector<int32_t>{220, 220}));
}

// OrderedJson keeps insertion order, so the keys read back in the order the serialiser wrote them.
std::vector<std::string> keys(const OrderedJson& json) {
    std::vector<std::string> out;
    for (const auto& item : json.items()) out.push_back(item.key());
    return out;
}

// A default-built record still writes every key, so each list pins both which keys are present and
// their order.
TEST(ResultRecords, KeysInTheirFieldOrder) {
    EXPECT_EQ(keys(to_json(GameResultsResponse{})),
              (std::vector<std::string>{"current_player", "num_actions", "is_empty", "eqr_base",
                                        "weights", "normalizer", "equity", "ev", "eqr", "strategy",
                                        "action_ev"}));
    EXPECT_EQ(keys(to_json(GameChanceReportsResponse{})),
              (std::vector<std::string>{"status", "combos", "equity", "ev", "eqr", "strategy"}));
}

// Σ values × w / Σ w.
double weighted(const Json& values, const Json& w) {
    double sum = 0, total = 0;
    for (size_t h = 0; h < w.size(); ++h) {
        sum += values[h].get<double>() * w[h].get<double>();
        total += w[h].get<double>();
    }
    // When every weight is zero this divides 0 by 0 and gives NaN.
    return sum / total;
}

// At the root of the solved turn game OOP is to act with two actions, and every per-hand array has
// the length of that player's list from game_private_cards.
TEST(GameResults, ARootOfASolvedTurnGame) {
    CommandHarness app;
    solved_game(app, kTurnBoard);
    const Json hands = app.value("game_private_cards");
    const Json r = app.value("game_get_results");
    EXPECT_EQ(r["current_player"], "oop");
    EXPECT_EQ(r["num_actions"], 2);
    EXPECT_EQ(r["is_empty"], 0);
    EXPECT_EQ(r["eqr_base"], Json({kPot, kPot}));
    const size_t oop = hands[0].size(), ip = hands[1].size();
    for (const char* field : {"weights", "normalizer", "equity", "ev", "eqr"}) {
        EXPECT_EQ(r[field][0].size(), oop) << field;
        EXPECT_EQ(r[field][1].size(), ip) << field;
    }
    // Strategy and action_ev hold only the acting player's hands, laid out action by action: entry
    // a × oop + h is action a for hand h, so a hand's entries at h and oop + h sum to one.
    ASSERT_EQ(r["strategy"].size(), 2 * oop);
    ASSERT_EQ(r["action_ev"].size(), 2 * oop);
    for (size_t h = 0; h < oop; ++h) {
        EXPECT_NEAR(r["strategy"][h].get<double>() + r["strategy"][oop + h].get<double>(), 1.0,
                    2e-6)
            << "hand " << h;
    }
    // Equities of the two ranges against each other add up to one.
    EXPECT_NEAR(
        weighted(r["equity"][0], r["normalizer"][0]) + weighted(r["equity"][1], r["normalizer"][1]),
        1.0, 1e-4);
    // eqr is ev over the pot times equity; it is compared only where equity exceeds 0.01, because
    // every number arrives rounded and a tiny divisor would inflate the error, and an equity of
    // exactly 0 must give null.
    for (int p = 0; p < 2; ++p) {
        for (size_t h = 0; h < r["eqr"][p].size(); ++h) {
            const double e = r["equity"][p][h].get<double>();
            const Json& eqr = r["eqr"][p][h];
            if (e == 0) {
                EXPECT_TRUE(eqr.is_null()) << "no equity, no realisation";
            } else if (e > 0.01) {
                // The tolerance is 0.1 % of the value plus 1e-4, which covers the rounding of ev,
                // equity and eqr each.
                EXPECT_NEAR(eqr.get<double>(), r["ev"][p][h].get<double>() / (kPot * e),
                            1e-3 * std::abs(eqr.get<double>()) + 1e-4);
            }
        }
    }
}

// After {1, 1}, a bet of 10 and a call, the turn is closed and the node is a chance node: there is
// no strategy, but equities and values are still given.
TEST(GameResults, ChanceAndTerminalNodesHaveNoStrategy) {
    CommandHarness app;
    solved_game(app, kTurnBoard);
    app.value("game_apply_history", {{"history", {1, 1}}});
    Json r = app.value("game_get_results");
    EXPECT_EQ(r["current_player"], "chance");
    EXPECT_EQ(r["num_actions"], 0);
    EXPECT_EQ(r["eqr_base"], Json({40, 40}));
    EXPECT_EQ(r["strategy"], Json::array());
    EXPECT_EQ(r["action_ev"], Json::array());
    EXPECT_GT(r["equity"][0].size(), 0u);
    EXPECT_GT(r["ev"][1].size(), 0u);

    // Bet, all-in and call reach a terminal node; its eqr_base of 220 matches the eqr_base(20,
    // {100, 100}) case above.
    app.value("game_apply_history", {{"history", {1, 2, 1}}});
    r = app.value("game_get_results");
    EXPECT_EQ(r["current_player"], "terminal");
    EXPECT_EQ(r["num_actions"], 0);
    EXPECT_EQ(r["eqr_base"], Json({220, 220}));
    EXPECT_EQ(r["strategy"], Json::array());
    EXPECT_GT(r["equity"][0].size(), 0u);
}

TEST(GameResults, AHandWithoutEquityRealisesNothing) {
    // On the river 3s, OOP's 54s beats none of IP's hands.
    CommandHarness app;
    solved_game(app, kTurnBoard);
    // Check, check, and the river 3s dealt at the chance node.
    app.value("game_apply_history", {{"history", {0, 0, k3s}}});
    const Json r = app.value("game_get_results");
    int without_equity = 0;
    for (size_t h = 0; h < r["eqr"][0].size(); ++h) {
        // Equity is compared exactly with 0, after the page's rounding.
        const bool none = r["equity"][0][h] == 0;
        without_equity += none;
        EXPECT_EQ(r["eqr"][0][h].is_null(), none) << "hand " << h;
    }
    EXPECT_GE(without_equity, 4) << "the four 54s";
}

// Every OOP weight, 0.0004, falls under the cut, so OOP's range reads as empty: is_empty is 1, the
// value arrays of both players are empty and the normalizer equals the weights, yet the solver
// still holds a strategy for OOP's hands.
TEST(GameResults, APlayerWhoseWeightsAreAllCutHasNoValues) {
    CommandHarness app;
    set_ranges(app, "AA:0.0004,KTs:0.0004", kIpRange);
    init_game(app, spot_args(kTurnBoard));
    allocate(app);
    solve_steps(app, 0, 4);
    app.value("game_finalize");
    const Json r = app.value("game_get_results");
    EXPECT_EQ(r["is_empty"], 1);
    EXPECT_EQ(r["normalizer"], r["weights"]);
    for (double w : r["weights"][0]) EXPECT_EQ(w, 0.0);
    for (const char* field : {"equity", "ev", "eqr"}) {
        EXPECT_EQ(r[field], Json({Json::array(), Json::array()})) << field;
    }
    EXPECT_EQ(r["action_ev"], Json::array());
    EXPECT_EQ(r["strategy"].size(), 2 * r["weights"][0].size()) << "OOP still has a strategy";
}

// The game is allocated and stepped twice but never finalized, and in that state the results are
// refused.
TEST(GameResults, ValuesNeedASolvedGame) {
    CommandHarness app;
    set_ranges(app);
    init_game(app, spot_args(kTurnBoard));
    allocate(app);
    solve_steps(app, 0, 2);
    Answer answer = app.call("game_get_results");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Game is not solved");
}

}  // namespace
}  // namespace varnel
