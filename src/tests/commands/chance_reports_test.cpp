// Chance reports on a small solved turn game, checked card by card against
// the results of the node the page would reach by dealing the card itself.

#include "src/commands/chance_reports.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "src/tests/commands/spot_fixture.hpp"

namespace varnel {
namespace {

// OOP bets 10 and IP calls: the river is to come, OOP then checks or bets.
const Json kBetCalled = {1, 1};
// The river node after the called bet offers OOP two actions: check or bet.
constexpr int kRiverActions = 2;

// The first entry of append stands for the dealt card. The rest is the line of actions after it,
// and num_actions sets how many strategy rows per card are answered.
Answer reports(CommandHarness& app, Json append, uint64_t num_actions) {
    return app.call("game_get_chance_reports",
                    {{"append", std::move(append)}, {"numActions", num_actions}});
}

// The actions and bet amounts at the current node. Comparing them before and after a report checks
// that the interpreter went back to where it stood.
Json node_here(CommandHarness& app) {
    return Json{app.value("game_actions_after", {{"append", Json::array()}}),
                app.value("game_total_bet_amount", {{"append", Json::array()}})};
}

// Σ values × w / Σ w.
double weighted(const Json& values, const Json& w) {
    double sum = 0, total = 0;
    for (size_t h = 0; h < w.size(); ++h) {
        sum += values[h].get<double>() * w[h].get<double>();
        total += w[h].get<double>();
    }
    return sum / total;
}

double sum(const Json& values) {
    double total = 0;
    for (const Json& v : values) total += v.get<double>();
    return total;
}

void expect_close(const Json& got, double expected, const std::string& what) {
    ASSERT_TRUE(got.is_number()) << what << ": " << got;
    EXPECT_NEAR(got.get<double>(), expected, 1e-4 * std::max(1.0, std::abs(expected))) << what;
}

// Each card off the board is dealt for real with the same history, and the report's entries are
// compared with that node's results.
TEST(ChanceReports, EachCardAsTheResultsAfterDealingIt) {
    CommandHarness app;
    solved_game(app, kTurnBoard);
    app.value("game_apply_history", {{"history", kBetCalled}});
    const Json before = node_here(app);
    // 255 and 0 give the same report: the first entry only marks where the card goes, and its
    // value is never read.
    Answer first = reports(app, {255}, kRiverActions);
    ASSERT_TRUE(first.ok) << first.value;
    const Json& r = first.value;
    Answer again = reports(app, {0}, kRiverActions);
    EXPECT_EQ(again.value.dump(), r.dump()) << "the same record, whatever stands for the card";
    EXPECT_EQ(node_here(app), before) << "the interpreter stays at the chance node";

    ASSERT_EQ(r["status"].size(), 52u);
    // The strategy is laid out by action, then card: entry c + 52 × a is action a after card c.
    ASSERT_EQ(r["strategy"].size(), 52u * kRiverActions);
    for (int c = 0; c < 52; ++c) {
        const bool on_board =
            std::find(kTurnBoard.begin(), kTurnBoard.end(), c) != kTurnBoard.end();
        const std::string card = "card " + std::to_string(c);
        // Cards already on the board have status 0, with zero in every field and every strategy
        // row.
        if (on_board) {
            EXPECT_EQ(r["status"][c], 0) << card;
            for (const char* field : {"combos", "equity", "ev", "eqr"}) {
                EXPECT_EQ(r[field][0][c], 0) << field << " " << card;
                EXPECT_EQ(r[field][1][c], 0) << field << " " << card;
            }
            for (int a = 0; a < kRiverActions; ++a) EXPECT_EQ(r["strategy"][c + 52 * a], 0);
            continue;
        }
        ASSERT_EQ(r["status"][c], 2) << card;
        app.value("game_apply_history", {{"history", {1, 1, c}}});
        const Json node = app.value("game_get_results");
        for (int p = 0; p < 2; ++p) {
            const std::string who = card + (p == 0 ? " OOP" : " IP");
            // Combos are the plain sum of the player's weights at the dealt node. Equity and EV
            // are averages weighted by the normalizer.
            expect_close(r["combos"][p][c], sum(node["weights"][p]), "combos " + who);
            const double e = weighted(node["equity"][p], node["normalizer"][p]);
            const double v = weighted(node["ev"][p], node["normalizer"][p]);
            expect_close(r["equity"][p][c], e, "equity " + who);
            expect_close(r["ev"][p][c], v, "ev " + who);
            // Eqr is checked as EV divided by equity times 40.
            expect_close(r["eqr"][p][c], v / (e * 40), "eqr " + who);
        }
        // The node's strategy holds one block of hands per action. Each row is averaged with OOP's
        // normalizer, because OOP acts first on the river.
        const size_t hands = node["weights"][0].size();
        for (int a = 0; a < kRiverActions; ++a) {
            Json row(Json::value_t::array);
            for (size_t h = 0; h < hands; ++h) row.push_back(node["strategy"][a * hands + h]);
            expect_close(r["strategy"][c + 52 * a], weighted(row, node["normalizer"][0]),
                         "strategy " + card);
        }
    }
    // Goes back to the chance node so the terminal check below starts where the reports do.
    app.value("game_apply_history", {{"history", kBetCalled}});

    // A line to a terminal node after the card: values, but no strategy.
    Answer terminal = reports(app, {0, 1, 2, 1}, 0);
    ASSERT_TRUE(terminal.ok) << terminal.value;
    EXPECT_EQ(terminal.value["strategy"], Json::array());
    EXPECT_EQ(terminal.value["status"][k4c], 2);
    EXPECT_GT(terminal.value["equity"][0][k4c].get<double>(), 0.0);
}

TEST(ChanceReports, ACardThatRemovesEveryHandOfAPlayer) {
    // IP holds the aces the board leaves, Ac Ad, and kings too light to show:
    // either ace on the river leaves IP no weight the page can see.
    constexpr uint8_t kAs = 51, kAh = 50, k7d = 21, k2c = 0, kAc = 48, kAd = 49;
    CommandHarness app;
    set_ranges(app, "QQ,JJ,T9s", "AA,KK:0.0004");
    init_game(app, spot_args({kAs, kAh, k7d, k2c}));
    allocate(app);
    solve_steps(app, 0, 10);
    app.value("game_finalize");
    // Check, check on the turn reaches the river chance node.
    app.value("game_apply_history", {{"history", {0, 0}}});
    Answer answer = reports(app, {0}, kRiverActions);
    ASSERT_TRUE(answer.ok) << answer.value;
    const Json& r = answer.value;
    for (uint8_t card : {kAc, kAd}) {
        // Status 1 marks a card after which one player has no weight left: IP's combos are 0 and
        // OOP's values are zeroed, while OOP's combos stay positive.
        EXPECT_EQ(r["status"][card], 1);
        EXPECT_EQ(r["combos"][1][card], 0);
        EXPECT_GT(r["combos"][0][card].get<double>(), 0.0);
        EXPECT_EQ(r["equity"][0][card], 0);
        EXPECT_EQ(r["ev"][0][card], 0);
        EXPECT_EQ(r["eqr"][0][card], 0);
    }
    EXPECT_EQ(r["status"][k4c], 2);
}

// Each refused report must also put the interpreter back at the called-bet chance node.
TEST(ChanceReports, RefusalsComeBeforeAnySizingAndRestoreTheHistory) {
    CommandHarness app;
    solved_game(app, kTurnBoard);
    app.value("game_apply_history", {{"history", kBetCalled}});
    const Json before = node_here(app);
    struct Case {
        Json append;
        uint64_t num_actions;
        std::string error;
        const char* why;
    } cases[] = {
        {{0}, 3, "Too many actions: 3, the node has 2", "one more than the river node has"},
        {{0},
         uint64_t{1} << 62,
         "Too many actions: 4611686018427387904, the node has 2",
         "a count that would size a huge list"},
        {Json::array(), 0, "The line after the dealt card is missing", "no entry for the card"},
        {{0, 5}, 0, "Invalid action", "an action the river node does not have"},
        {{0, 1, 2, 1}, 1, "Too many actions: 1, the node has 0", "a terminal node has none"},
    };
    // A count of 2^62 is refused with text only, so it is checked before any list of that size
    // would be made.
    for (const Case& c : cases) {
        Answer answer = reports(app, c.append, c.num_actions);
        EXPECT_FALSE(answer.ok) << c.why;
        EXPECT_EQ(answer.value, c.error) << c.why;
        EXPECT_EQ(node_here(app), before) << c.why;
    }
}

TEST(ChanceReports, WhereNothingIsDealtAnyCountGetsItsZeros) {
    CommandHarness app;
    solved_game(app, kTurnBoard);
    struct Case {
        Json history;
        uint64_t num_actions;
        std::string error;  // empty: answers all zeros
        const char* why;
    } cases[] = {
        {Json::array(), 5, "", "more actions than the player's node has"},
        {Json({1, 0}), 1, "", "a fold has no actions, yet the count is answered"},
        {Json({1, 0}), 65536, "Too many actions: 65536, no node has more than 65535",
         "more than any node can hold is still refused before anything is sized"},
    };
    // Cases share one harness; each sets its own history from the root first.
    for (const Case& c : cases) {
        app.value("game_apply_history", {{"history", c.history}});
        Answer answer = reports(app, Json::array(), c.num_actions);
        ASSERT_EQ(answer.ok, c.error.empty()) << c.why << ": " << answer.value;
        if (!answer.ok) {
            EXPECT_EQ(answer.value, c.error) << c.why;
            continue;
        }
        // Nothing is dealt here, yet the answer is still sized by the count: 52 zero statuses and
        // 52 × num_actions zero rows. The cap of 65535 actions still applies.
        EXPECT_EQ(answer.value["status"], Json(std::vector<int>(52, 0))) << c.why;
        EXPECT_EQ(answer.value["strategy"], Json(std::vector<double>(52 * c.num_actions, 0.0)))
            << c.why;
    }
}

// At the root, a player node, every field is 52 zeros per player, and the strategy has 52 × 2
// zeros.
TEST(ChanceReports, NothingIsDealtAtAPlayerNode) {
    CommandHarness app;
    solved_game(app, kTurnBoard);
    Answer answer = reports(app, Json::array(), kRiverActions);
    ASSERT_TRUE(answer.ok) << answer.value;
    const Json& r = answer.value;
    EXPECT_EQ(r["status"], Json(std::vector<int>(52, 0)));
    const Json zeros = std::vector<double>(52, 0.0);
    for (const char* field : {"combos", "equity", "ev", "eqr"}) {
        EXPECT_EQ(r[field], Json({zeros, zeros})) << field;
    }
    EXPECT_EQ(r["strategy"], Json(std::vector<double>(52 * kRiverActions, 0.0)));
}

}  // namespace
}  // namespace varnel
