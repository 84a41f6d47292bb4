#pragma once
// The ICM values of a game's terminals: for every number of chips that a
// terminal of the game moves from one player to the other, both players'
// tournament equities after the move, among the other players' stacks.
//
// A terminal's ICM payoff needs the equities of the stacks after the hand,
// and with a full field one list of stacks takes tens of milliseconds. The
// terminals move few distinct amounts (one per pot size and direction), so
// the table holds one entry for each, filled once per game before its first
// walk, in parallel over the entries, and then read by every worker without a
// lock. Each entry is computed on its own from the game's inputs, so the
// table is the same for any thread count.
//
// Cost: one pass over the arena to list the amounts, then one
// icm_equities_of of both players per entry (about 2^n * n for n players).

#include <array>
#include <cstdint>
#include <vector>

namespace quillet {

struct PostFlopGame;

struct IcmValueTable {
    // What OOP's stack gains (negative: loses) at some terminal, IP's losing
    // as much; ascending, each once.
    std::vector<std::int32_t> oop_gains;
    // Per gain: OOP's and IP's ICM value after it.
    std::vector<std::array<double, 2>> values;
    bool filled = false;

    // The values after `oop_gain`, or null when the table is not filled or
    // no terminal moves that amount that way.
    const std::array<double, 2>* find(std::int32_t oop_gain) const;
};

// OOP's and IP's ICM values after OOP's stack gains `oop_gain` chips from IP,
// computed now.
std::array<double, 2> icm_values_after(const PostFlopGame& game, std::int32_t oop_gain);

// Fills the game's table unless it is filled or the payoffs take no ICM (no
// ICM, or the bunching effect, whose payoffs are chips). Call it
// before a walk, inside the worker pool (the entries are computed in
// parallel there), with the game held exclusively; once per game it costs
// nothing.
void fill_icm_values(PostFlopGame& game);

}  // namespace quillet
