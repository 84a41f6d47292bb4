// The unit of an ICM spot's values. Its payoffs are changes of tournament
// equity, in payout units; the commands give the page chips, so that the
// solve loop weighs the exploitability against a share of the pot and every
// value shown adds up with the pot.
//
// Oracle: two players, no other stacks and one payout of ten times the chips
// in play. Tournament equity is then linear in chips (one chip is worth 10
// payout units, and no equity is cut by the rule of two decimals), so the ICM
// spot is the chip spot at ten times the scale: every value in chips must be
// the chip spot's.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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

// The page's solve loop: measure, then two steps and a measurement until the
// exploitability is at most the target. Answers the steps taken.
int solve_to_target(CommandHarness& app, double target) {
    testing::internal::CaptureStdout();  // an ICM game's line at each measurement
    int t = 0;
    double exploit = std::max(app.value("game_exploitability").get<double>(), 0.0);
    while (exploit > target && t < 500) {
        solve_steps(app, t, t + 2);
        t += 2;
        exploit = std::max(app.value("game_exploitability").get<double>(), 0.0);
    }
    app.value("game_finalize");
    testing::internal::GetCapturedStdout();
    return t;
}

struct Solved {
    CommandHarness app;
    double first = 0;  // the first exploitability the page gets
    int steps = 0;
};

void solve(Solved& s, const Json& args, bool compressed) {
    set_ranges(s.app);
    testing::internal::CaptureStdout();
    init_game(s.app, args);
    allocate(s.app, compressed);
    s.first = s.app.value("game_exploitability").get<double>();
    testing::internal::GetCapturedStdout();
    s.steps = solve_to_target(s.app, kTarget);
}

// Every number of two replies at the same place, as the page reads them:
// chips within kTolerance; a realisation, EV / (pot x equity), within what
// that tolerance moves it at an equity of 10 % or more.
void expect_same_values(const Json& chips, const Json& icm, const std::string& where,
                        double tolerance = kTolerance) {
    ASSERT_EQ(chips.type(), icm.type()) << where;
    if (chips.is_object()) {
        for (auto it = chips.begin(); it != chips.end(); ++it) {
            const bool shares = it.key() == "eqr";
            expect_same_values(*it, icm.at(it.key()), where + "/" + it.key(),
                               shares ? kTolerance / (kPot * 0.1) : tolerance);
        }
    } else if (chips.is_array()) {
        ASSERT_EQ(chips.size(), icm.size()) << where;
        for (size_t i = 0; i < chips.size(); ++i) {
            expect_same_values(chips[i], icm[i], where + "/" + std::to_string(i), tolerance);
        }
    } else if (chips.is_number()) {
        EXPECT_NEAR(icm.get<double>(), chips.get<double>(), tolerance) << where;
    } else {
        EXPECT_EQ(icm, chips) << where;
    }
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
                        static_cast<float>(10 * chips.first));
        // The page's solve, compressed: the 16-bit codes of values ten times as
        // large round differently, and the two runs drift apart, but reach the
        // target in about as many steps.
        Solved icm;
        solve(icm, linear_icm_args(kTurnBoard), true);
        EXPECT_FLOAT_EQ(static_cast<float>(icm.first), static_cast<float>(chips.first));
        EXPECT_GT(chips.steps, 0);
        EXPECT_LE(std::abs(icm.steps - chips.steps), 0.25 * chips.steps)
            << "steps to the target: chips " << chips.steps << ", ICM " << icm.steps;
    }

    // Uncompressed, the two runs stay together, and so do the values of
    // hands off the equilibrium's path, which the drift of compressed runs
    // moves beyond the tolerance.
    Solved chips, icm;
    solve(chips, spot_args(kTurnBoard), false);
    solve(icm, linear_icm_args(kTurnBoard), false);
    EXPECT_EQ(icm.steps, chips.steps);

    // The results where the page shows values: the root, a river card to
    // come after a bet and a call, and the river dealt; then the chance
    // reports of the river cards.
    const Json lines[] = {Json::array(), {1, 1}, {1, 1, 0}, {1, 1, 0, 1}};
    for (const Json& line : lines) {
        for (Solved* s : {&chips, &icm}) s->app.value("game_apply_history", {{"history", line}});
        expect_same_values(chips.app.value("game_get_results"), icm.app.value("game_get_results"),
                           "results after " + line.dump());
    }
    const Json reports = {{"append", {255}}, {"numActions", 2}};
    for (Solved* s : {&chips, &icm}) s->app.value("game_apply_history", {{"history", {1, 1}}});
    expect_same_values(chips.app.value("game_get_chance_reports", reports),
                       icm.app.value("game_get_chance_reports", reports), "chance reports");
}

// Three paid places and a third player: the equity is no longer linear, and
// a payout unit is worth (2000 + 2010 + 3010) / 100 chips. The first reading
// is far above the target in chips, though below it as payout units.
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
    EXPECT_FLOAT_EQ(static_cast<float>(first), static_cast<float>(engine * 70.2));
    EXPECT_LT(engine, kTarget) << "read as chips, it would end the solve at once";
    EXPECT_GT(first, kTarget);
    const int steps = solve_to_target(app, kTarget);
    EXPECT_GT(steps, 2);
    EXPECT_LT(steps, 500);
}

}  // namespace
}  // namespace varnel
