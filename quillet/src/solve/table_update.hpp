#pragma once
// The end of the regret walk at a node of the updating player: the discounted
// update of its regrets and accumulated strategy from one iteration's
// strategy and action values. In 16-bit storage each table is re-encoded
// against a scale found in the pass that updates its values.
//
// Cost: one pass over each table (two in 16-bit storage: update, encode).

#include <span>

#include "quillet/src/game/base.hpp"
#include "quillet/src/game/node.hpp"
#include "quillet/src/sliceop.hpp"

namespace quillet {

// Updates `node`'s tables from this iteration's `strategy`, the action values
// `cfv` (one row of hands per action; consumed) and the node's value per hand
// `result`.
void update_tables(PostFlopGame& game, GameTreeNode& node, std::span<float> strategy,
                   std::span<float> cfv, std::span<const float> result,
                   const IterationDiscounts& d);

// The updating player's node once its children's values are known (`rows`,
// one row of hands per action; consumed): its value under the current
// strategy into `result`, then the update of its tables.
void close_own_node(PostFlopGame& game, GameTreeNode& node, std::span<float> rows,
                    std::span<float> result, const IterationDiscounts& d);

}  // namespace quillet
