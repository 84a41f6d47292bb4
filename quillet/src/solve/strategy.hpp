#pragma once
// The current strategy: how a player node's stored regrets become the
// strategy the solve plays and updates, by regret matching. The average
// strategy, the one that converges and that the queries and best responses
// read, is the game's (game/average_strategy.hpp).
//
// `strategy` and the table have actions x hands entries (action-major). Each
// hand's positive regrets are normalised to sum 1; a hand whose positive
// regrets sum to exactly 0 gets 1 / actions everywhere (normalise_per_hand.hpp).
//
// Cost: one pass over the table for nodes of two to five actions; two for
// others.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quillet/src/game/base.hpp"
#include "quillet/src/game/node.hpp"

namespace quillet {

// The current strategy: positive regrets normalised (NaN counts as 0).
void match_regrets(std::span<float> strategy, std::span<const float> regrets,
                   std::size_t num_actions);
// The same from 16-bit regrets; the table's scale is common and cancels.
void match_regrets_compressed(std::span<float> strategy, std::span<const std::int16_t> regrets,
                              std::size_t num_actions);

// The current strategy of a player node, read from the game's storage in
// whichever width it has.
void current_strategy_of(std::span<float> strategy, const PostFlopGame& game,
                         const GameTreeNode& node);

}  // namespace quillet
