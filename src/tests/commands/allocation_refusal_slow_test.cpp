// A game larger than the system will give: the refused allocation answers its
// text and leaves a game that every command can still use. Slow, and left out
// of the sanitizer run, whose allocator stops the process on such a request.

#include <gtest/gtest.h>

#include "src/tests/commands/spot_fixture.hpp"

namespace varnel {
namespace {

constexpr const char* kEveryHand = "22+,A2+,K2+,Q2+,J2+,T2+,92+,82+,72+,62+,52+,42+,32";

TEST(AllocationRefusal, LeavesTheGameSetUpAtItsRoot) {
    CommandHarness app;
    set_ranges(app, kEveryHand, kEveryHand);
    // About 55 GB with 4-byte values, half of it in one storage.
    Json args = spot_args(kFlop);
    args["effectiveStack"] = 1000;
    for (const char* player : {"oop", "ip"}) {
        for (const char* street : {"Flop", "Turn", "River"}) {
            args[std::string(player) + street + "Bet"] = "25%,50%,75%,100%";
        }
    }
    init_game(app, args);

    // The 2-byte storages, whose pages stay untouched, then a step into the
    // tree, which the interpreter can only take with storage.
    if (!app.call("game_allocate_memory", {{"enableCompression", true}}).ok) {
        GTEST_SKIP() << "this system refuses even the compressed storage";
    }
    app.value("game_apply_history", {{"history", {1}}});
    Answer refused = app.call("game_allocate_memory", {{"enableCompression", false}});
    if (refused.ok) GTEST_SKIP() << "this system gives the whole storage";
    EXPECT_EQ(refused.value.get<std::string>().rfind("Memory allocation failed", 0), 0u)
        << refused.value;

    // Set up without storage, at the root.
    EXPECT_EQ(app.value("game_actions_after", {{"append", Json::array()}}),
              Json({"Check:0", "Bet:5", "Bet:10", "Bet:15", "Bet:20"}));
    Answer step_in = app.call("game_actions_after", {{"append", {1}}});
    EXPECT_FALSE(step_in.ok);
    EXPECT_EQ(step_in.value, "Memory is not allocated");
    EXPECT_EQ(app.call("game_solve_step", {{"currentIteration", 0}}).value,
              "the game is not ready");
    EXPECT_TRUE(app.call("game_private_cards").ok);
}

}  // namespace
}  // namespace varnel
