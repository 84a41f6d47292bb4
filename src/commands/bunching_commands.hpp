#pragma once
// The bunching commands: preparing the card-removal effect of the players who
// folded before the flop. `bunching_init` takes their ranges from range slots
// 2 to 5 and the flop, and starts fresh bunching data; `bunching_progress`
// advances its computation by one step and says how far it is; `bunching_clear`
// drops it. `game_set_bunching` hands finished data to the game, and
// `game_memory_usage_bunching` tells the page beforehand what that will cost.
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
// `game_set_bunching` reads the fold ranges, then takes the bunching data and
// the game, and builds the game's weight lists on its task's thread: it holds
// no pool, so the engine's loops run one after another there. Tables made from
// other fold ranges than the slots hold now are refused, so that editing a
// folded player's range after the precomputation cannot leave the solve on
// the old tables.
//
// Cost: `bunching_init` is linear in the four ranges; one progress step is one
// percent of its phase (seconds at most with four folded players);
// `game_set_bunching` fills one weight per pair of hands on every board.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/state/app_state.hpp"

namespace varnel {

inline constexpr const char* kBunchingNotReady = "Bunching configuration is not ready";
inline constexpr const char* kFoldRangesChanged = "Fold ranges do not match";
inline constexpr const char* kBunchingWithIcm =
    "The bunching effect cannot be used with ICM: its payoffs are in chips, not tournament equity";

// Null on success, else the text the page shows; both resolve. Only the first
// three cards of `board` are read.
quillet::Result<std::optional<std::string>> bunching_init(
    Managed<RangeManager>& ranges, Managed<std::optional<BunchingData>>& bunching,
    std::vector<uint8_t> board);

void bunching_clear(Managed<std::optional<BunchingData>>& bunching);

// [phase, percent] after one step; [3, 100], without work, once complete.
quillet::Result<std::vector<uint8_t>> bunching_progress(
    Managed<std::optional<BunchingData>>& bunching, Managed<SolverPool>& pool);

// Null on success, else the text the page shows; both resolve. The data must
// be complete, built for the game's flop, in any order of its cards, and for
// the fold ranges that slots 2 to 5 hold now; the game must not use ICM.
quillet::Result<std::optional<std::string>> game_set_bunching(
    Managed<RangeManager>& ranges, Managed<std::optional<BunchingData>>& bunching,
    Managed<quillet::PostFlopGame>& game);

// The bytes the game's bunching lists will take.
quillet::Result<uint64_t> game_memory_usage_bunching(Managed<quillet::PostFlopGame>& game);

}  // namespace varnel
