#pragma once
// Small spots for the game commands' tests: the page's `game_init` arguments
// for a board, narrow ranges that set up and solve in milliseconds, and the
// page's order of solver calls.

#include <cstdint>
#include <string>
#include <vector>

#include "src/tests/commands/command_harness.hpp"

namespace varnel {

// Card bytes: rank x 4 + suit, suits c d h s.
inline constexpr uint8_t kQs = 43, kJh = 38, k2h = 2, k8d = 25, k3s = 7, k4c = 8;
inline const std::vector<uint8_t> kFlop = {kQs, kJh, k2h};
inline const std::vector<uint8_t> kTurnBoard = {kQs, kJh, k2h, k8d};
inline const std::vector<uint8_t> kRiverBoard = {kQs, kJh, k2h, k8d, k3s};

inline constexpr const char* kOopRange = "AA,QQ,JJ,AKs,KTs,54s";
inline constexpr const char* kIpRange = "KK,TT,AQs,AJs,KQs,T9s";
inline constexpr int kPot = 20;

// Every key of `game_init`: pot 20, stack 100, one bet size of half the pot
// on every street, no raises but all-in, no rake, no ICM.
inline Json spot_args(const std::vector<uint8_t>& board) {
    Json args = {{"board", board},
                 {"startingPot", kPot},
                 {"effectiveStack", 100},
                 {"rakeRate", 0.0},
                 {"rakeCap", 0.0},
                 {"donkOption", false},
                 {"addAllinThreshold", 0.0},
                 {"forceAllinThreshold", 0.0},
                 {"mergingThreshold", 0.0},
                 {"addedLines", ""},
                 {"removedLines", ""},
                 {"usingIcm", false},
                 {"payoutsIcm", Json::array()},
                 {"stacksIcm", Json::array()},
                 {"oopStackIcm", 0},
                 {"ipStackIcm", 0}};
    for (const char* player : {"oop", "ip"}) {
        for (const char* street : {"Flop", "Turn", "River"}) {
            args[std::string(player) + street + "Bet"] = "50%";
            args[std::string(player) + street + "Raise"] = "a";
        }
    }
    args["oopTurnDonk"] = "";
    args["oopRiverDonk"] = "";
    return args;
}

inline void set_ranges(CommandHarness& app, const char* oop = kOopRange,
                       const char* ip = kIpRange) {
    EXPECT_EQ(app.value("range_from_string", {{"player", 0}, {"str", oop}}), Json(nullptr));
    EXPECT_EQ(app.value("range_from_string", {{"player", 1}, {"str", ip}}), Json(nullptr));
}

// `game_init` must succeed.
inline void init_game(CommandHarness& app, const Json& args) {
    EXPECT_EQ(app.value("game_init", args), Json(nullptr)) << args.dump();
}

inline void allocate(CommandHarness& app, bool compressed = false) {
    app.value("game_allocate_memory", {{"enableCompression", compressed}});
}

inline void solve_steps(CommandHarness& app, int from, int to) {
    for (int t = from; t < to; ++t) app.value("game_solve_step", {{"currentIteration", t}});
}

// Ranges, set-up, storage, `iterations` steps and finalisation.
inline void solved_game(CommandHarness& app, const std::vector<uint8_t>& board,
                        int iterations = 20) {
    set_ranges(app);
    init_game(app, spot_args(board));
    allocate(app);
    solve_steps(app, 0, iterations);
    app.value("game_finalize");
}

inline void expect_not_initialized(CommandHarness& app, const std::string& cmd,
                                   Json args = Json::object()) {
    Answer answer = app.call(cmd, std::move(args));
    EXPECT_FALSE(answer.ok) << cmd;
    EXPECT_EQ(answer.value, "Game is not successfully initialized") << cmd;
}

}  // namespace varnel
