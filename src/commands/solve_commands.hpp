#pragma once
// The solve commands: giving the game its storage, running solver iterations,
// measuring the exploitability and finishing the solve. They run as tasks, so
// the window keeps answering while the solver works.
//
// The three that compute take the game, then the pool, and hold both while
// their work runs inside the pool (WorkerPool::run: the task's thread joins
// the pool and waits), so the engine's parallel loops use every worker and a
// `set_num_threads` sent meanwhile takes effect for the next step.
// `game_allocate_memory` takes the game alone and allocates on the task's own
// thread.
//
// The engine refuses what the game's state does not allow ("the game is not
// ready", "the game is already solved", "Game is not successfully
// initialized") and every refusal leaves the game as it was; an allocation the
// system refuses answers its text too, leaving the game set up without
// storage and the interpreter at the root.
//
// Cost: one solver iteration, or one best-response walk, or the finishing
// walk, plus two lock acquisitions and the hand-over to the pool.

#include <cstdint>

#include "src/state/app_state.hpp"

namespace varnel {

// 16-bit storage with `enable_compression`, 32-bit otherwise; state 3. Also
// from state 3 or 4, which empties the solution.
quillet::Result<void> game_allocate_memory(Managed<quillet::PostFlopGame>& game,
                                           bool enable_compression);

// One iteration of the solve, numbered `current_iteration` from 0.
quillet::Result<void> game_solve_step(Managed<quillet::PostFlopGame>& game,
                                      Managed<SolverPool>& pool, uint32_t current_iteration);

// The exploitability of the current strategy, in chips, so that the page
// weighs it against a share of the pot: an ICM game's, which the engine gives
// in payout units, is converted at the game's chips per payout unit. An ICM
// game also prints its exploitability line, with the engine's own figure
// (icm_report.hpp).
quillet::Result<float> game_exploitability(Managed<quillet::PostFlopGame>& game,
                                           Managed<SolverPool>& pool);

// Stores the values of the solved game (state 4), replays the interpreter's
// history so its cached values are those of the solution, and makes every
// worker give its scratch memory back.
quillet::Result<void> game_finalize(Managed<quillet::PostFlopGame>& game,
                                    Managed<SolverPool>& pool);

}  // namespace varnel
