// The bunching commands through the dispatcher: which fold ranges count, the
// flop they keep, what a failure drops, and the progress the page polls.

#include "src/commands/bunching_commands.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "src/tests/commands/spot_fixture.hpp"

namespace varnel {
namespace {

// Card numbers go up with rank, so the three cards, given out of order in kOtherFlop as 40, 4, 19,
// come back sorted as 4, 19, 40 once the state holds them.
constexpr uint8_t k3c = 4, k6s = 19, kQc = 40;
// A flop that is not the spot fixture's.
const Json kOtherFlop = {kQc, k3c, k6s};

// Returns the command's answer as the tests compare it: null on success, else the error text.
Json init(CommandHarness& app, Json board) {
    return app.value("bunching_init", {{"board", std::move(board)}});
}

// Slot 0 holds a player's own range, and the tests use slots 2 to 5 as the folded players' ranges.
// It expects null, so a text the parser rejects fails the test where it is set.
void set_range(CommandHarness& app, int slot, const char* text) {
    EXPECT_EQ(app.value("range_from_string", {{"player", slot}, {"str", text}}), Json(nullptr));
}

// The fold ranges and flop the bunching state holds; no ranges when empty.
std::pair<std::vector<quillet::Range>, std::array<quillet::Card, 3>> held(CommandHarness& app) {
    // Holds the lock on the shared optional state while reading. An empty optional gives an empty
    // range list, which the failure cases count as dropped data.
    auto data = app.states().get<std::optional<BunchingData>>().lock();
    if (!data->has_value()) return {};
    return {(*data)->fold_ranges(), (*data)->flop()};
}

// Slots 3 and 5 are filled and 4 is left empty, so two ranges in slot order show that empty slots
// are skipped, not kept as gaps.
TEST(BunchingInit, FoldRangesComeFromTheFilledSlotsInOrder) {
    CommandHarness app;
    set_range(app, 3, "AA,KK");
    set_range(app, 5, "QQ+,AKs");
    EXPECT_EQ(init(app, kOtherFlop), Json(nullptr));
    auto [ranges, flop] = held(app);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].weights, quillet::Range::from_text("AA,KK")->weights);
    EXPECT_EQ(ranges[1].weights, quillet::Range::from_text("QQ+,AKs")->weights);
    EXPECT_EQ(flop, (std::array<quillet::Card, 3>{k3c, k6s, kQc})) << "kept ascending";

    // Turn and river play no part.
    EXPECT_EQ(init(app, {kQc, k3c, k6s, 0, 51}), Json(nullptr));
    EXPECT_EQ(held(app).second, (std::array<quillet::Card, 3>{k3c, k6s, kQc}));
}

// 303 polls, the count the progress test below takes to finish with one folded player; the extra
// polls in that test show that polling past the end stays at (3, 100).
void complete(CommandHarness& app) {
    for (int call = 0; call < 303; ++call) app.value("bunching_progress");
}

// Each case starts from finished data for one fold range, applies its edit, then inits again. Only
// the short board leaves that data and its finished progress in place; every other failure empties
// the state.
TEST(BunchingInit, FailuresAnswerTheirTextAndDropEarlierData) {
    struct Case {
        std::function<void(CommandHarness&)> ranges;
        Json board;
        const char* reply;
        bool data_kept;
        const char* why;
    } cases[] = {
        {[](CommandHarness&) {},
         {kQc, k3c},
         "Board must have at least 3 cards",
         true,
         "a short board changes nothing"},
        {[](CommandHarness& app) { set_range(app, 4, "AsKh"); }, kOtherFlop,
         "Fold ranges must be suit-symmetric", false, "one combo of a class"},
        {[](CommandHarness& app) {
             // Slot 2 is the only fold slot filled, so clearing it leaves every fold slot empty.
             app.value("range_clear", {{"player", 2}});
         },
         kOtherFlop, "Fold ranges is empty", false, "every fold slot empty"},
        {[](CommandHarness&) {}, {kQc, k3c, kQc}, "Invalid flop", false, "a card twice"},
        {[](CommandHarness&) {}, {kQc, k3c, 52}, "Invalid flop", false, "no card 52"},
    };
    for (const Case& c : cases) {
        CommandHarness app;
        // Slot 0 is filled only to show it is ignored; the kept data therefore holds exactly one
        // range, from slot 2.
        set_range(app, 0, "AKo");  // the players' own slots are not read
        set_range(app, 2, "22+");
        EXPECT_EQ(init(app, kOtherFlop), Json(nullptr));
        complete(app);
        c.ranges(app);
        EXPECT_EQ(init(app, c.board), c.reply) << c.why;
        EXPECT_EQ(held(app).first.size(), c.data_kept ? 1u : 0u) << c.why;
        Answer progress = app.call("bunching_progress");
        if (c.data_kept) {
            EXPECT_EQ(progress.value, Json({3, 100})) << "still finished: " << c.why;
        } else {
            EXPECT_FALSE(progress.ok) << c.why;
            EXPECT_EQ(progress.value, kBunchingNotReady) << "finished data dropped: " << c.why;
        }
    }
}

// Each phase runs from 0 to 100, which is 101 polls. The first poll moves from (0, 0) to (1, 0),
// so phase 1 ends at poll 101, phase 2 at 202 and phase 3 at 303, giving (3, 100).
TEST(BunchingProgress, OneFoldedPlayerCompletesIn303StepsAndStaysComplete) {
    CommandHarness app;
    set_range(app, 2, "22+,A2s+,KTo+");
    EXPECT_EQ(init(app, kOtherFlop), Json(nullptr));
    std::vector<uint8_t> expected = {0, 0};
    for (int call = 1; call <= 303; ++call) {
        // The next state: phase 0 goes to (1, 0), a finished phase to the next.
        if (expected[0] == 0) {
            expected = {1, 0};
        } else if (expected[1] == 100) {
            expected = {static_cast<uint8_t>(expected[0] + 1), 0};
        } else {
            ++expected[1];
        }
        // Checks each poll's state, so a skipped or repeated step fails at the call where it
        // happens.
        ASSERT_EQ(app.value("bunching_progress"), Json(expected)) << "call " << call;
    }
    EXPECT_EQ(expected, (std::vector<uint8_t>{3, 100}));
    EXPECT_EQ(app.value("bunching_progress"), Json({3, 100}));
    EXPECT_EQ(app.value("bunching_progress"), Json({3, 100}));

    // Clearing drops even finished data, and polling then gets the not-ready answer again.
    app.value("bunching_clear");
    EXPECT_EQ(app.call("bunching_progress").value, kBunchingNotReady);
}

TEST(GameSetBunching, NeedsFinishedDataForTheGamesFlopInAnyOrder) {
    CommandHarness app;
    auto set_bunching = [&] { return app.value("game_set_bunching"); };
    EXPECT_EQ(set_bunching(), kBunchingNotReady) << "no data";
    set_range(app, 2, "22+,A2s+,KTo+");
    // Bunching data is ready to build, but no game is set up yet, so the game check answers first.
    EXPECT_EQ(init(app, {k2h, kQs, kJh}), Json(nullptr));
    EXPECT_EQ(set_bunching(), "Game is not successfully initialized");
    expect_not_initialized(app, "game_memory_usage_bunching");

    set_ranges(app);
    init_game(app, spot_args(kRiverBoard));
    // Init alone does not start the computation; the first progress poll does, and until the last
    // phase ends the data still counts as not ready.
    EXPECT_EQ(set_bunching(), kBunchingNotReady) << "computation not started";
    app.value("bunching_progress");
    EXPECT_EQ(set_bunching(), kBunchingNotReady) << "computation running";
    complete(app);
    EXPECT_EQ(set_bunching(), Json(nullptr)) << "the same flop in another order";
    EXPECT_GT(app.value("game_memory_usage_bunching").get<uint64_t>(), 0u);

    // The game solves with the folded players' card removal.
    allocate(app);
    // Checks only that solving with the bunching effect set cuts exploitability to under a tenth
    // in 60 steps.
    const double first = app.value("game_exploitability").get<double>();
    solve_steps(app, 0, 60);
    EXPECT_LT(app.value("game_exploitability").get<double>(), first / 10);

    // New data for a different flop replaces the finished tables, and the game's own flop no
    // longer matches them.
    EXPECT_EQ(init(app, kOtherFlop), Json(nullptr));
    complete(app);
    EXPECT_EQ(set_bunching(), "Flop cards do not match");
}

// Two folded players with few hands, so that their tables take little time.
constexpr const char* kFirstFolded = "TT+,AKs";
constexpr const char* kSecondFolded = "99-66,KQs";

// Tables for the folded players' ranges now in the slots, on the spot
// fixture's flop.
void prepare(CommandHarness& app) {
    // The tables are built on kFlop while the game uses kRiverBoard. The accepted calls show that
    // the two share a flop.
    EXPECT_EQ(init(app, kFlop), Json(nullptr));
    complete(app);
}

// The tables are built from slots 2 and 3. Each edit is then checked against the tables, so a
// changed fold range is caught at set time.
TEST(GameSetBunching, RefusesTablesMadeFromOtherFoldRangesThanTheSlotsHold) {
    CommandHarness app;
    set_ranges(app);
    set_range(app, 2, kFirstFolded);
    set_range(app, 3, kSecondFolded);
    prepare(app);
    init_game(app, spot_args(kRiverBoard));
    // Puts the fold slots back as they were when the tables were built, including clearing slot 4,
    // which one case fills.
    auto restore = [&] {
        set_range(app, 2, kFirstFolded);
        set_range(app, 3, kSecondFolded);
        app.value("range_clear", {{"player", 4}});
    };
    struct Case {
        std::function<void()> edit;
        Json reply;
        const char* why;
    } cases[] = {
        {[&] { app.value("range_clear", {{"player", 3}}); }, kFoldRangesChanged,
         "a folded player's range cleared"},
        {[&] { set_range(app, 4, "AA"); }, kFoldRangesChanged, "a folded player added"},
        {[&] { set_range(app, 2, "TT+:0.5,AKs"); }, kFoldRangesChanged, "a weight changed"},
        {[&] { app.value("range_invert", {{"player", 3}}); }, kFoldRangesChanged,
         "a range inverted"},
        {[&] { set_range(app, 2, kFirstFolded); }, Json(nullptr), "the same range typed again"},
        {[&] { set_range(app, 0, "AA"); }, Json(nullptr), "a player's own range edited"},
    };
    // After each refusal the slots are restored and the same call succeeds. This shows the refusal
    // comes from the slots at call time, not from a flag left behind.
    for (const Case& c : cases) {
        c.edit();
        EXPECT_EQ(app.value("game_set_bunching"), c.reply) << c.why;
        restore();
        EXPECT_EQ(app.value("game_set_bunching"), Json(nullptr)) << "restored after: " << c.why;
    }
}

TEST(GameSetBunching, RefusesAnIcmGameAndTakesTheSameSpotInChips) {
    CommandHarness app;
    set_ranges(app);
    set_range(app, 2, kFirstFolded);
    prepare(app);
    Json icm = spot_args(kRiverBoard);
    icm["usingIcm"] = true;
    icm["payoutsIcm"] = {50, 30, 20};
    icm["stacksIcm"] = {800};
    icm["oopStackIcm"] = 1000;
    icm["ipStackIcm"] = 1200;
    init_game(app, icm);
    EXPECT_EQ(app.value("game_set_bunching"), kBunchingWithIcm);
    // A refused call must leave the game with no dead cards from bunching.
    EXPECT_EQ(app.states().get<quillet::PostFlopGame>().lock()->bunching_dead_cards, 0u)
        << "the game keeps no bunching effect";

    // Setting up the same spot again without ICM replaces the ICM game, and the same tables are
    // then accepted.
    init_game(app, spot_args(kRiverBoard));
    EXPECT_EQ(app.value("game_set_bunching"), Json(nullptr));
}

// Set-up with the bunching effect, a few steps with their exploitabilities, and
// the finished root's results. One thread, so that the sums of the tables and
// of the solve add up in one order and two runs can be compared bit for bit.
Json solve_with_bunching(CommandHarness& app) {
    // One thread, so the sums come out in a fixed order and the answers can be compared bit for
    // bit, as the test below does.
    app.value("set_num_threads", {{"numThreads", 1}});
    init_game(app, spot_args(kRiverBoard));
    allocate(app);
    // The first entry is the bunching answer, null when set. The six exploitabilities and the
    // root's results follow.
    Json seen = {app.value("game_set_bunching")};
    for (int t = 0; t < 6; ++t) {
        app.value("game_solve_step", {{"currentIteration", t}});
        seen.push_back(app.value("game_exploitability"));
    }
    app.value("game_finalize");
    seen.push_back(app.value("game_get_results"));
    return seen;
}

// One harness builds tables with a single folded player. The other builds them with two, then
// drops one and prepares again. Its solve must then match the first exactly.
TEST(GameSetBunching, TablesPreparedAgainAfterAFoldedPlayerLeavesSolveAsFreshOnes) {
    CommandHarness fresh;
    set_ranges(fresh);
    set_range(fresh, 2, kFirstFolded);
    fresh.value("set_num_threads", {{"numThreads", 1}});
    prepare(fresh);
    const Json expected = solve_with_bunching(fresh);
    ASSERT_EQ(expected[0], Json(nullptr));

    CommandHarness edited;
    set_ranges(edited);
    set_range(edited, 2, kFirstFolded);
    set_range(edited, 3, kSecondFolded);
    edited.value("set_num_threads", {{"numThreads", 1}});
    prepare(edited);
    // Confirms the second folded player changes the solve, so the equality below cannot come from
    // slot 3 having been ignored.
    ASSERT_NE(solve_with_bunching(edited), expected) << "the second folded player plays a part";
    edited.value("range_clear", {{"player", 3}});
    init_game(edited, spot_args(kRiverBoard));
    // Still refused, because the tables on hand were built with slot 3 filled.
    EXPECT_EQ(edited.value("game_set_bunching"), kFoldRangesChanged) << "the two players' tables";
    prepare(edited);
    EXPECT_EQ(solve_with_bunching(edited), expected);
}

}  // namespace
}  // namespace varnel
