#pragma once
// The bunching commands: preparing the card-removal effect of the players who
// folded before the flop. `bunching_init` takes their ranges from range slots
// 2 to 5 and the flop, and starts fresh bunching data; `bunching_progress`
// advances its computation by one step and says how far it is; `bunching_clear`
// drops it. `game_set_bunching` (solve_commands.hpp) hands finished data to the
// game.
//
// A failed `bunching_init` also drops the data it would have replaced, so the
// page never solves with the tables of an older configuration; only a board
// too short to hold a flop leaves everything as it was.
//
// `bunching_progress` holds the bunching data and then the pool for its whole
// step, which runs inside the pool; a step never exceeds what the system says
// it can still give (the engine checks each large table against it), and a
// refused step leaves the data where it was.
//
// Cost: `bunching_init` is linear in the four ranges; one progress step is one
// percent of its phase (seconds at most with four folded players).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_state.hpp"

namespace varnel {

inline constexpr const char* kBunchingNotReady = "Bunching configuration is not ready";

// Null on success, else the text the page shows; both resolve. Only the first
// three cards of `board` are read.
quillet::Result<std::optional<std::string>> bunching_init(
    Managed<RangeManager>& ranges, Managed<std::optional<BunchingData>>& bunching,
    std::vector<uint8_t> board);

void bunching_clear(Managed<std::optional<BunchingData>>& bunching);

// [phase, percent] after one step; [3, 100], without work, once complete.
quillet::Result<std::vector<uint8_t>> bunching_progress(
    Managed<std::optional<BunchingData>>& bunching, Managed<SolverPool>& pool);

}  // namespace varnel
