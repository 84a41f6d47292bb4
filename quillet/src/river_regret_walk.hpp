#pragma once
// The regret walk below the first node of a river board, where every node
// has the same board and the walk runs on one thread.
//
// The walk does what solve_node_recursive does at every node, in three
// passes instead of one recursion: down the subtree, computing the
// opponent's current strategy at its nodes and the reach it hands to each
// child, and noting every decision node and every terminal on the way; then
// the values of all terminals together (batched_evaluation.hpp), which share
// the board's hand lists; then the decisions in reverse order, children
// before parents, each summing its children's rows and, at the updating
// player's nodes, updating its tables. Every value is computed from the same
// operands in the same order as by the recursion, so the tables and values
// are bit-identical to it.
//
// Scratch: one block of the thread's StackAllocator for the subtree's rows,
// strategies and notes, sized by a first walk over the subtree's nodes.

#include <span>

#include "quillet/src/game/base.hpp"
#include "quillet/src/game/node.hpp"
#include "quillet/src/sliceop.hpp"

namespace quillet {

// solve_node_recursive at `root`, a decision node whose river card is dealt.
void solve_river_subtree(std::span<float> result, PostFlopGame& game, GameTreeNode& root,
                         int player, std::span<const float> reach, const IterationDiscounts& d);

}  // namespace quillet
