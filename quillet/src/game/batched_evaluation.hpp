#pragma once
// Terminal payoffs of several terminal nodes of one river board at once.
//
// Below a river card every terminal of a walk reads the same hand lists: the
// same valid hands at a fold, the same strength order at a showdown. Only
// the opponent's reach and the amounts differ. So the sweeps run once for up
// to kPayoffLanes terminals side by side, each terminal a lane of the sums:
// the control of a sweep (the cursor over the opponent's list, the lookups of
// the cards) is paid once for the batch, and the lanes' additions run in one
// vector instruction.
//
// Every lane gives the bits that terminal_payoffs gives for its terminal
// alone. Its sums take the same additions in the same order; the only
// difference is that a showdown lane also adds the opponent hands whose reach
// is 0, which the single sweep leaves out, and adding 0 to a sum of
// non-negative terms changes no bit of it.
//
// Cost: per batch of kPayoffLanes terminals, one pass interleaving their
// opponent reach, then the sweeps of about one terminal: the lanes' sums are
// independent chains of additions, which the processor runs side by side. A
// batch of at most four terminals takes four lanes, and a single terminal is
// evaluated alone; raked showdowns, and every terminal of a game with the
// bunching effect, are evaluated one by one (terminal_payoffs,
// terminal_payoffs_bunching).

#include <cstddef>
#include <span>

#include "quillet/src/game/base.hpp"
#include "quillet/src/game/node.hpp"

namespace quillet {

inline constexpr std::size_t kPayoffLanes = 8;

// One terminal node awaiting its values: `result` gets `player`'s value of
// each private hand against `opp_reach`.
struct PendingTerminal {
    const GameTreeNode* node;
    std::span<const float> opp_reach;
    std::span<float> result;
};

// Values of `player`'s hands at every terminal of `terminals`, all on one
// river board. Equal, bit for bit, to terminal_values on each.
void river_terminal_payoffs(const PostFlopGame& game, int player,
                            std::span<const PendingTerminal> terminals);

}  // namespace quillet
