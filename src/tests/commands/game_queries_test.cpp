// The navigation and query commands on a small solved turn game: what they
// answer along a line, and that only `game_apply_history` moves the game.

#include "src/commands/game_queries.hpp"

#include <bit>

#include <gtest/gtest.h>

#include "src/tests/commands/spot_fixture.hpp"

namespace varnel {
namespace {

// Root: OOP checks (0) or bets 10 (1); facing the bet IP folds, calls or goes
// all-in (2); facing the all-in OOP folds or calls (1).
const Json kAllinCalled = {1, 2, 1};

// Looks ahead without moving the game: plays the indices in `append` from the current node and
// returns the actions offered where they lead.
Json actions_after(CommandHarness& app, Json append) {
    return app.value("game_actions_after", {{"append", std::move(append)}});
}

// The same walk as actions_after, but it returns the two players' bet totals at the node reached,
// OOP first: {10, 0} after OOP's bet of 10.
Json totals_after(CommandHarness& app, Json append) {
    return app.value("game_total_bet_amount", {{"append", std::move(append)}});
}

// A fingerprint of the current node, made of its actions and its bet totals with nothing appended;
// comparing it before and after a call shows whether the call moved the game.
Json here(CommandHarness& app) {
    return Json{actions_after(app, Json::array()), totals_after(app, Json::array())};
}

// Before any game_init only the bet totals with an empty append answer, and they answer {0, 0};
// appending even one index, and every other query, is refused as not initialized.
TEST(GameQueries, OnlyBetTotalsAnswerBeforeASetUp) {
    CommandHarness app;
    EXPECT_EQ(totals_after(app, Json::array()), Json({0, 0}));
    expect_not_initialized(app, "game_total_bet_amount", {{"append", {0}}});
    expect_not_initialized(app, "game_actions_after", {{"append", Json::array()}});
    expect_not_initialized(app, "game_actions_after", {{"append", {0}}});
    expect_not_initialized(app, "game_apply_history", {{"history", Json::array()}});
    // These commands take no arguments, so only the command name is sent.
    for (const char* cmd : {"game_private_cards", "game_memory_usage", "game_memory_usage_bunching",
                            "game_possible_cards", "game_get_results"}) {
        expect_not_initialized(app, cmd);
    }
    expect_not_initialized(app, "game_get_chance_reports",
                           {{"append", Json::array()}, {"numActions", 0}});
}

TEST(GameQueries, ActionsAndBetTotalsAlongLinesLeaveTheGameWhereItStood) {
    CommandHarness app;
    solved_game(app, kTurnBoard);
    // Taken once at the root and checked again after every case, since both lookahead commands
    // must leave the game where it stood.
    const Json root = here(app);
    EXPECT_EQ(root, Json({{"Check:0", "Bet:10"}, {0, 0}}));
    // `append` holds action indices, and at a chance node the index is the card byte dealt, so {0,
    // 0, k4c} checks twice and then deals k4c.
    struct Case {
        Json append;
        Json actions;
        Json totals;
        const char* why;
    } cases[] = {
        {{1}, {"Fold:0", "Call:0", "Allin:100"}, {10, 0}, "IP facing a bet"},
        {{1, 2}, {"Fold:0", "Call:0"}, {10, 100}, "OOP facing the all-in"},
        {kAllinCalled,
         {"terminal"},
         {100, 100},
         "all-in and call: nothing to decide, cards to come"},
        {{0, 0}, {"chance"}, {0, 0}, "two checks close the turn"},
        {{0, 0, k4c}, {"Check:0", "Bet:10"}, {0, 0}, "the river dealt"},
        {{1, 0}, {"terminal"}, {10, 0}, "a fold"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(actions_after(app, c.append), c.actions) << c.why;
        EXPECT_EQ(totals_after(app, c.append), c.totals) << c.why;
        EXPECT_EQ(here(app), root) << "back at the root after: " << c.why;
    }
}

// game_possible_cards answers a 64-bit mask in which bit n stands for card byte n; it is nonzero
// only at a chance node.
TEST(GameQueries, DealableCardsOnlyAtAChanceNode) {
    CommandHarness app;
    solved_game(app, kTurnBoard);
    EXPECT_EQ(app.value("game_possible_cards"), Json(0)) << "a player node";
    app.value("game_apply_history", {{"history", {0, 0}}});
    const uint64_t mask = app.value("game_possible_cards").get<uint64_t>();
    // 52 cards less the four on the board leave 48 bits set.
    EXPECT_EQ(std::popcount(mask), 48) << "every card off the four-card board";
    for (uint8_t card : kTurnBoard) EXPECT_EQ(mask >> card & 1, 0u) << int(card);
    // game_apply_history plays from the root rather than from the current node, so this replaces
    // the two checks with all-in called, which is terminal.
    app.value("game_apply_history", {{"history", kAllinCalled}});
    EXPECT_EQ(app.value("game_possible_cards"), Json(0)) << "all-in called: no decision to come";
}

TEST(GameQueries, ARefusedIndexLeavesTheHistory) {
    CommandHarness app;
    solved_game(app, kTurnBoard);
    app.value("game_apply_history", {{"history", {1}}});
    const Json facing_bet = here(app);

    // Indices are relative to the current node: facing the bet, {1, k8d} calls and then tries to
    // deal a card already on the board, and {2, 1, 0} goes all-in, is called, and asks past the
    // terminal node.
    struct Case {
        const char* cmd;
        Json args;
        const char* error;
    } cases[] = {
        {"game_actions_after", {{"append", {7}}}, "Invalid action"},
        {"game_actions_after", {{"append", {1, k8d}}}, "Invalid action"},  // a board card
        {"game_total_bet_amount", {{"append", {2, 1, 0}}}, "Terminal node is not allowed"},
    };
    for (const Case& c : cases) {
        Answer answer = app.call(c.cmd, c.args);
        EXPECT_FALSE(answer.ok) << c.cmd << c.args;
        EXPECT_EQ(answer.value, c.error) << c.cmd << c.args;
        EXPECT_EQ(here(app), facing_bet) << c.cmd << c.args;
    }

    // Applying a history keeps what was played before the refused index.
    Answer partial = app.call("game_apply_history", {{"history", {1, 2, 9}}});
    // Played from the root, {1, 2} are kept and the 9 is refused, so OOP is left facing the
    // all-in.
    EXPECT_FALSE(partial.ok);
    EXPECT_EQ(here(app), Json({{"Fold:0", "Call:0"}, {10, 100}}));
}

TEST(GameQueries, MemoryUsageCountsEachValueAtFourAndAtTwoBytes) {
    CommandHarness app;
    set_ranges(app);
    init_game(app, spot_args(kTurnBoard));
    const auto usage = app.value("game_memory_usage").get<std::vector<uint64_t>>();
    ASSERT_EQ(usage.size(), 2u);
    // [misc + 4 S, misc + 2 S]: the difference is 2 S, the rest is misc > 0.
    EXPECT_GT(usage[0], usage[1]);
    // With usage = [misc + 4 S, misc + 2 S], the gap is 2 S and must be even.
    EXPECT_EQ((usage[0] - usage[1]) % 2, 0u);
    // 2 (misc + 2 S) > misc + 4 S reduces to misc > 0.
    EXPECT_GT(2 * usage[1], usage[0]);
    allocate(app, true);
    // Allocation leaves the answer unchanged, so the figures are computed from the tree and not
    // from the storage held.
    EXPECT_EQ(app.value("game_memory_usage"), Json(usage)) << "an estimate, not what is held";
}

}  // namespace
}  // namespace varnel
