#pragma once
// The regret walk below the first node of a turn board, in three passes like
// the river walk (river_walk.hpp): down the turn's decisions, computing
// the opponent's strategy and the reach it hands on, and stopping at each
// chance node that deals the river; then tasks by river card, each walking
// the subtrees below its card, one under each of a few chance nodes,
// together (their terminals share the board's hand lists and fill the payoff
// batches), and the chance nodes' sums; then the turn's decisions in reverse
// order, children before parents. The turn's folds are tasks of their own.
//
// Each value comes from the same operands in the same order as in the
// recursive walk of solver.hpp, so the results are bit-identical to it, for
// any number of threads.
//
// Scratch: one block of the calling worker's StackAllocator for the turn's
// decisions, sized by a first walk over them, and the rows of the chance
// nodes of one round (turn_regret_walk.cpp) at a time.

#include <span>

#include "quillet/src/game/base.hpp"
#include "quillet/src/game/node.hpp"
#include "quillet/src/sliceop.hpp"
#include "quillet/src/worker_pool.hpp"

namespace quillet {

class WorkerCrew;

// How the walk runs its loops (the river tasks, the sums): on `crew` when
// given (a turn game's iteration holds one for both walks), else as the
// pool's parallel loops, where `affinity`, when given, sends each river card
// back to the worker that walked it the last time.
struct TurnLoops {
    WorkerCrew* crew = nullptr;
    LoopAffinity* affinity = nullptr;
};

// solve_node_recursive at `root`, a decision or a chance node whose turn card
// is dealt and river card is not.
void solve_turn_subtree(std::span<float> result, PostFlopGame& game, GameTreeNode& root, int player,
                        std::span<const float> reach, const IterationDiscounts& d, TurnLoops loops);

}  // namespace quillet
