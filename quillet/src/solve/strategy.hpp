#pragma once
// The strategy rules: how a player node's stored tables become a strategy.
// Regret matching gives the current strategy, the one the solve plays and
// updates; the accumulated strategy normalised gives the average strategy,
// the one that converges and that the queries and best responses read.
//
// `strategy` and the table have actions x hands entries (action-major). Each
// hand's non-negative values are normalised to sum 1; a hand whose values sum
// to exactly 0 gets 1 / actions everywhere. The per-hand sums run in f32 in
// action order, so a strategy is the same whatever thread computes it.
//
// Cost: one pass over the table for nodes of two to five actions, each hand's
// values held in registers; two for others. The loops are selects that
// vectorise.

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
// The average strategy: the accumulated strategy normalised.
void average_strategy(std::span<float> strategy, std::span<const float> accumulated,
                      std::size_t num_actions);
void average_strategy_compressed(std::span<float> strategy,
                                 std::span<const std::uint16_t> accumulated,
                                 std::size_t num_actions);

// The current strategy (regret matching) or average strategy of a player
// node, read from the game's storage in whichever width it has.
void current_strategy_of(std::span<float> strategy, const PostFlopGame& game,
                         const GameTreeNode& node);
void average_strategy_of(std::span<float> strategy, const PostFlopGame& game,
                         const GameTreeNode& node);

// A node's table of n entries at `start` (one of its storage slices), read
// as the storage's value type.
template <class T>
std::span<T> table_at(std::byte* start, std::size_t n) {
    return {reinterpret_cast<T*>(start), n};
}

template <class T>
std::span<const T> table_at(const std::byte* start, std::size_t n) {
    return {reinterpret_cast<const T*>(start), n};
}

}  // namespace quillet
