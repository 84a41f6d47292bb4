// The unit of an ICM spot's values. Its payoffs are changes of tournament
// equity, in payout units; the commands give the page chips, so that the
// solve loop weighs the exploitability against a share of the pot and every
// value shown adds up with the pot.
//
// Oracle: two players, no other stacks and one payout of ten times the chips
// in play. Tournament equity is then linear in chips (one chip is worth 10
// payout units), so the ICM spot is the chip spot at ten times the scale:
// every value in chips must be the chip spot's.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/tests/commands/page_solve.hpp"
#include "src/tests/commands/spot_fixture.hpp"

namespace varnel {
namespace {

constexpr double kTarget = 0.003 * kPot;  // the page's default target, 0.3 % of the pot
constexpr double kTolerance = 0.005 * kPot;

Json linear_icm_args(const std::vector<uint8_t>& board) {
    Json args = spot_args(board);
    const int start_stack = 100 + kPot / 2;  // the stack behind plus half the pot
    args["usingIcm"] = true;
    args["payoutsIcm"] = {10 * 2 * start_stack};
    args["oopStackIcm"] = 100;
    args["ipStackIcm"] = 100;
    return args;
}

// The engine's own figure, from the line an ICM game prints.
double printed_exploitability(CommandHarness& app) {
    testing::internal::CaptureStdout();
    app.value("game_exploitability");
    const std::string line = testing::internal::GetCapturedStdout();
    const std::string mark = "exploit: ";
    return std::stod(line.substr(line.find(mark) + mark.size()));
}

struct Solved {
    CommandHarness app;
    SolveRun run;
};

// Ranges, set-up, storage and the page's solve loop, with an ICM game's
// lines kept out of the test's output.
void solve(Solved& s, const Json& args, bool compressed) {
    set_ranges(s.app);
    testing::internal::CaptureStdout();
    init_game(s.app, args);
    allocate(s.app, compressed);
    s.run = solve_to_target(s.app, kTarget);
    testing::internal::GetCapturedStdout();
}

void expect_same_values(const Json& chips, const Json& icm, const std::string& where) {
    varnel::expect_same_values(chips, icm, where, kTolerance, kPot);
}

TEST(IcmUnits, LinearTournamentEquityGivesTheChipSpotsValues) {
    // Before the first step the engine measures the same strategies: its
    // figure is ten times the chip spot's; the page gets chips.
    {
        Solved chips;
        solve(chips, spot_args(kTurnBoard), true);
        CommandHarness fresh;
        set_ranges(fresh);
        testing::internal::CaptureStdout();
        init_game(fresh, linear_icm_args(kTurnBoard));
        testing::internal::GetCapturedStdout();
        allocate(fresh, true);
        EXPECT_FLOAT_EQ(static_cast<float>(printed_exploitability(fresh)),
                        static_cast<float>(10 * chips.run.first()));
        // The page's solve, compressed: the 16-bit codes of values ten times as
        // large round differently, and the two runs drift apart, but reach the
        // target in about as many steps.
        Solved icm;
        solve(icm, linear_icm_args(kTurnBoard), true);
        EXPECT_FLOAT_EQ(static_cast<float>(icm.run.first()), static_cast<float>(chips.run.first()));
        EXPECT_GT(chips.run.steps, 0);
        EXPECT_LE(std::abs(icm.run.steps - chips.run.steps), 0.25 * chips.run.steps)
            << "steps to the target: chips " << chips.run.steps << ", ICM " << icm.run.steps;
    }

    // Uncompressed, the values stay together, those of hands off the
    // equilibrium's path included, which the drift of compressed runs moves
    // beyond the tolerance: against the chip spot solved as many steps as
    // the ICM spot took. Which measurement first meets the target is left to
    // rounding, as a reading near the target may fall on either side of it.
    Solved chips, icm;
    solve(chips, spot_args(kTurnBoard), false);
    solve(icm, linear_icm_args(kTurnBoard), false);
    EXPECT_LE(std::abs(icm.run.steps - chips.run.steps), 0.25 * chips.run.steps);
    Solved same_steps;
    set_ranges(same_steps.app);
    init_game(same_steps.app, spot_args(kTurnBoard));
    allocate(same_steps.app);
    solve_steps_as_page(same_steps.app, icm.run.steps);

    // The results where the page shows values: the root, a river card to
    // come after a bet and a call, and the river dealt; then the chance
    // reports of the river cards.
    const Json lines[] = {Json::array(), {1, 1}, {1, 1, 0}, {1, 1, 0, 1}};
    for (const Json& line : lines) {
        for (Solved* s : {&same_steps, &icm}) {
            s->app.value("game_apply_history", {{"history", line}});
        }
        expect_same_values(same_steps.app.value("game_get_results"),
                           icm.app.value("game_get_results"), "results after " + line.dump());
    }
    const Json reports = {{"append", {255}}, {"numActions", 2}};
    for (Solved* s : {&same_steps, &icm}) s->app.value("game_apply_history", {{"history", {1, 1}}});
    expect_same_values(same_steps.app.value("game_get_chance_reports", reports),
                       icm.app.value("game_get_chance_reports", reports), "chance reports");
}

// Three paid places and a third player: the equity is no longer linear, and
// a payout unit is worth (2000 + 2010 + 3010) chips over the 100 - 3 x 20
// that the three still contest. The first reading is far above the target in
// chips, though below it as payout units.
TEST(IcmUnits, ThreePaidPlacesSolveBeyondTheFirstReading) {
    CommandHarness app;
    set_ranges(app);
    Json args = spot_args(kRiverBoard);
    args["usingIcm"] = true;
    args["payoutsIcm"] = {50, 30, 20};
    args["stacksIcm"] = {2000};
    args["oopStackIcm"] = 2000;
    args["ipStackIcm"] = 3000;
    testing::internal::CaptureStdout();
    init_game(app, args);
    testing::internal::GetCapturedStdout();
    allocate(app, true);
    const double engine = printed_exploitability(app);
    testing::internal::CaptureStdout();
    const double first = app.value("game_exploitability").get<double>();
    testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(static_cast<float>(first), static_cast<float>(engine * 175.5));
    EXPECT_LT(engine, kTarget) << "read as chips, it would end the solve at once";
    EXPECT_GT(first, kTarget);
    testing::internal::CaptureStdout();
    const SolveRun run = solve_to_target(app, kTarget);
    testing::internal::GetCapturedStdout();
    EXPECT_GT(run.steps, 2);
    EXPECT_LT(run.steps, 1000);
}

}  // namespace
}  // namespace varnel
