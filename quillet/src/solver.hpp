#pragma once
// The solve: one iteration of discounted regret minimisation over a game, the
// regret walk it consists of, and the per-node strategy rules every walk uses.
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

// The value of each of `player`'s hands at `node` against the opponent's
// reach, updating the player's tables below the node.
void solve_node_recursive(std::span<float> result, PostFlopGame& game, GameTreeNode& node,
                          int player, std::span<const float> reach,
                          const IterationDiscounts& discounts);

// Strategy rules: `strategy` and the table have actions x hands entries
// (action-major). Each hand's non-negative values are normalised to sum 1; a
// hand whose values sum to exactly 0 gets 1 / actions everywhere.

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

}  // namespace quillet
