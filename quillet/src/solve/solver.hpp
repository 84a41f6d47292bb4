#pragma once
// The solve: one iteration of discounted regret minimisation over a game, and
// the regret walk it consists of. The strategy rules live in strategy.hpp
// (current) and game/average_strategy.hpp (average).
//
// An iteration t walks the whole game tree once for OOP, then once for IP
// (so IP's walk sees OOP's tables of the same iteration). At each node of the
// updating player it discounts the regrets (positive ones by alpha, negative
// ones by beta) and the accumulated strategy (by gamma) of iteration_discounts
// (t), then adds this iteration's action values and current strategy. The
// opponent plays its current strategy, regret matching of its own regrets.
//
// Determinism: the walk forks over children before the river, but every task
// writes only its own row and nodes, and every sum is taken afterwards in a
// fixed order, so the storages after n iterations are bit-identical for any
// number of threads.
//
// Blocking: solve_iteration blocks until the iteration is done; call it inside
// the worker pool (WorkerPool::run) so that the walk's loops run in parallel,
// with the game held exclusively. Scratch vectors come from the running
// thread's StackAllocator.
//
// Cost per iteration: two walks of the whole tree; per player node O(actions x
// hands), per terminal node linear in both hand counts (game/evaluation.hpp).
// Below a river card the walk takes the whole subtree at once
// (river_regret_walk.hpp), so that its terminals are evaluated in batches.
// A turn game's iteration is the two walks of the turn (turn_regret_walk.hpp),
// each a few short parallel loops: the pool's workers stay together as a crew
// (worker_crew.hpp) for both, so that no loop waits for them to wake up.
// Iteration 0 first writes one byte, in place, in every page of the tables the
// walk updates, in parallel, so that the pages the allocation left untouched
// become the game's before the walk reads them.

#include <cstddef>
#include <cstdint>
#include <span>

#include "quillet/src/game/base.hpp"
#include "quillet/src/game/node.hpp"
#include "quillet/src/result.hpp"
#include "quillet/src/sliceop.hpp"

namespace quillet {

inline constexpr const char* kGameAlreadySolved = "the game is already solved";
inline constexpr const char* kGameNotReady = "the game is not ready";

// Iteration t (counted from 0) of the solve; the game needs its storage
// allocated for every street (state 3, storage street River).
Result<void> solve_iteration(PostFlopGame& game, std::uint32_t t);

class WorkerCrew;

// The value of each of `player`'s hands at `node` against the opponent's
// reach, updating the player's tables below the node. `crew`, when given,
// runs the loops of the turn walk that the node leads to.
void solve_node_recursive(std::span<float> result, PostFlopGame& game, GameTreeNode& node,
                          int player, std::span<const float> reach,
                          const IterationDiscounts& discounts, WorkerCrew* crew = nullptr);

}  // namespace quillet
