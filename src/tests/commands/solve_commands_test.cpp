// The solve commands through the dispatcher: the order of states they need,
// and a solve that converges.

#include "src/commands/solve_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "quillet/src/action_tree.hpp"
#include "src/tests/commands/spot_fixture.hpp"

namespace varnel {
namespace {

double exploitability(CommandHarness& app) {
    return app.value("game_exploitability").get<double>();
}

void expect_refused(CommandHarness& app, const std::string& cmd, Json args,
                    const std::string& text) {
    Answer answer = app.call(cmd, std::move(args));
    EXPECT_FALSE(answer.ok) << cmd;
    EXPECT_EQ(answer.value, text) << cmd;
}

TEST(SolveCommands, EachStepNeedsTheStateBeforeIt) {
    CommandHarness app;
    const Json step0 = {{"currentIteration", 0}};
    expect_refused(app, "game_allocate_memory", {{"enableCompression", false}},
                   "Game is not successfully initialized");
    expect_refused(app, "game_solve_step", step0, "the game is not ready");

    set_ranges(app);
    init_game(app, spot_args(kRiverBoard));
    expect_refused(app, "game_solve_step", step0, "the game is not ready");
    expect_refused(app, "game_exploitability", {}, "the game is not ready");
    expect_refused(app, "game_finalize", {}, "the game is not ready");
    // Still set up: it allocates and solves from there.
    allocate(app);
    solve_steps(app, 0, 4);
    app.value("game_finalize");

    expect_refused(app, "game_solve_step", {{"currentIteration", 4}}, "the game is already solved");
    expect_refused(app, "game_finalize", {}, "the game is already solved");
    EXPECT_TRUE(app.call("game_get_results").ok) << "a solved game answers its values";
    EXPECT_TRUE(app.call("game_exploitability").ok) << "and its exploitability";

    // Allocating again empties the solution and solves anew.
    allocate(app, true);
    expect_refused(app, "game_get_results", {}, "Game is not solved");
    solve_steps(app, 0, 2);
    app.value("game_finalize");
}

TEST(SolveCommands, ExploitabilityFallsBelowHalfAPercentOfThePot) {
    for (bool compressed : {false, true}) {
        CommandHarness app;
        set_ranges(app);
        init_game(app, spot_args(kRiverBoard));
        app.value("set_num_threads", {{"numThreads", 3}});
        allocate(app, compressed);
        const double first = exploitability(app);
        EXPECT_GT(first, 0.05 * kPot) << "the uniform strategy is far from an equilibrium";
        double last = first;
        int t = 0;
        while (last >= 0.005 * kPot && t < 400) {
            solve_steps(app, t, t + 2);
            t += 2;
            last = exploitability(app);
        }
        EXPECT_LT(last, 0.005 * kPot) << "after " << t << " steps, compressed " << compressed;
        EXPECT_GE(last, 0.0);
        EXPECT_LT(last, first / 100) << "falling over the steps";
        app.value("game_finalize");
        EXPECT_FLOAT_EQ(exploitability(app), last) << "finalisation keeps the strategy";
    }
}

// Raises of one chip over a deep stack: lines as long as the stack, in a tree
// of a few tens of thousands of nodes. The deepest the tree accepts sets up,
// solves and answers its exploitability, its walks recursing on the task's
// thread and the pool's workers; a chip more is refused.
TEST(SolveCommands, TheDeepestLineSolves) {
    CommandHarness app;
    set_ranges(app);
    Json args = spot_args(kRiverBoard);
    args["startingPot"] = 10;
    for (const char* player : {"oop", "ip"}) {
        args[std::string(player) + "RiverBet"] = "1c";
        args[std::string(player) + "RiverRaise"] = "1c";
    }
    args["effectiveStack"] = quillet::kMaxLineDepth - 1;
    const Json refused = app.value("game_init", args);
    ASSERT_TRUE(refused.is_string()) << refused;
    EXPECT_TRUE(refused.get<std::string>().starts_with("Action tree is too large")) << refused;

    args["effectiveStack"] = quillet::kMaxLineDepth - 2;
    init_game(app, args);
    app.value("set_num_threads", {{"numThreads", 3}});
    allocate(app);
    solve_steps(app, 0, 3);
    const double after_three = exploitability(app);
    EXPECT_GT(after_three, 0.0);
    EXPECT_LT(after_three, 10.0) << "at most the pot";
    app.value("game_finalize");
    EXPECT_FLOAT_EQ(exploitability(app), after_three);
}

TEST(SolveCommands, IcmExploitabilityPrintsItsLine) {
    CommandHarness app;
    set_ranges(app);
    Json args = spot_args(kRiverBoard);
    args["usingIcm"] = true;
    args["payoutsIcm"] = {50, 30, 20};
    args["stacksIcm"] = {1000};
    args["oopStackIcm"] = 900;
    args["ipStackIcm"] = 700;
    testing::internal::CaptureStdout();
    init_game(app, args);
    testing::internal::GetCapturedStdout();  // the set-up's own report
    allocate(app);
    solve_steps(app, 0, 4);

    testing::internal::CaptureStdout();
    const float exploit = app.value("game_exploitability").get<float>();
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string prefix = "payout: 100, effective_stack: 700, exploit: ";
    ASSERT_EQ(printed.rfind(prefix, 0), 0u) << printed;
    ASSERT_EQ(printed.back(), '\n') << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    // The page gets it in chips: 1000 + 910 + 710 chips in play over the
    // 100 - 3 x 20 of prize money that the three players still contest.
    EXPECT_FLOAT_EQ(std::stof(printed.substr(prefix.size())) * 65.5f, exploit)
        << "the value the page gets";

    set_ranges(app);
    init_game(app, spot_args(kRiverBoard));
    allocate(app);
    testing::internal::CaptureStdout();
    exploitability(app);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "nothing without ICM";
}

}  // namespace
}  // namespace varnel
