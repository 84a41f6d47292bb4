#pragma once
// Finalisation: the step that ends a solve. One walk per player with the
// average strategies (counterfactual_values.hpp) stores every node's values in
// place of the regrets; the game becomes solved (state 4), which is what the
// interpreter's value queries need; the interpreter stays at the node it stood
// at, its history replayed so that everything it caches along the way is read
// from the stored values. Then every worker gives its scratch chunks back.
//
// A refusal ("the game is already solved", "the game is not ready") changes
// nothing, the workers' chunks included.
//
// Blocking; the caller holds the game exclusively (and, for
// finalize_game_in_pool, the pool after the game). Cost: two walks of the
// whole tree, as one solver iteration without its regret updates.

#include "quillet/src/game/base.hpp"
#include "quillet/src/result.hpp"
#include "quillet/src/worker_pool.hpp"

namespace quillet {

// Stores the values and moves the game from state 3 to 4. Runs the walks in
// whatever pool the caller is inside (in order outside any pool).
Result<void> finalize(PostFlopGame& game);

// finalize inside the pool, then each of the pool's workers releases its
// StackAllocator.
Result<void> finalize_game_in_pool(PostFlopGame& game, WorkerPool& pool);

}  // namespace quillet
