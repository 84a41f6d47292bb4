#pragma once
// The average strategy: a player node's accumulated strategy (storage1)
// normalised per hand, the strategy that converges and that the interpreter's
// queries and the best responses read. The solve accumulates it
// (solve/table_update.hpp); reading it needs nothing of the solve.
//
// `strategy` and the table have actions x hands entries (action-major). Each
// hand's values are normalised to sum 1; a hand whose values sum to exactly 0
// (nothing accumulated) gets 1 / actions everywhere (normalise_per_hand.hpp).
//
// Cost: one pass over the table for nodes of two to five actions; two for
// others.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quillet/src/game/base.hpp"
#include "quillet/src/game/node.hpp"

namespace quillet {

// The accumulated strategy normalised, from f32 or from 16-bit values.
void average_strategy(std::span<float> strategy, std::span<const float> accumulated,
                      std::size_t num_actions);
void average_strategy_compressed(std::span<float> strategy,
                                 std::span<const std::uint16_t> accumulated,
                                 std::size_t num_actions);

// The average strategy of a player node, read from the game's storage in
// whichever width it has.
void average_strategy_of(std::span<float> strategy, const PostFlopGame& game,
                         const GameTreeNode& node);

}  // namespace quillet
