#pragma once
// The regret walk below the first node of a river board (river_walk.hpp):
// the opponent plays its current strategy; at each node of the updating
// player the value under its current strategy, and the update of its tables.
// Bit-identical to the recursive walk of solver.hpp.

#include <span>

#include "quillet/src/game/base.hpp"
#include "quillet/src/game/node.hpp"
#include "quillet/src/sliceop.hpp"
#include "quillet/src/solve/river_walk.hpp"

namespace quillet {

// solve_node_recursive at `root`, a decision node whose river card is dealt.
void solve_river_subtree(std::span<float> result, PostFlopGame& game, GameTreeNode& root,
                         int player, std::span<const float> reach, const IterationDiscounts& d);

// solve_river_subtree for every root of `roots`, all on one river board,
// their terminals evaluated together.
void solve_river_subtrees(PostFlopGame& game, int player,
                          std::span<const RiverRoot<GameTreeNode>> roots,
                          const IterationDiscounts& d);

}  // namespace quillet
