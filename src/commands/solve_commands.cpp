/*
 * Runs the solve commands on the locked game and wraps each engine call in guard_allocation, so an
 * allocation the system refuses comes back as a result. The three computing commands lock the game
 * before the pool, the same order in each, and run their work through the pool's workers.
 */
#include "src/commands/solve_commands.hpp"

#include "quillet/src/solve/exploitability.hpp"
#include "quillet/src/solve/finalize.hpp"
#include "quillet/src/solve/solver.hpp"
#include "src/base/crash_hook.hpp"
#include "src/commands/allocation_guard.hpp"
#include "src/commands/icm_report.hpp"

namespace varnel {

using quillet::PostFlopGame;
using quillet::Result;

Result<void> game_allocate_memory(Managed<PostFlopGame>& game, bool enable_compression) {
    auto locked = game.lock();
    auto allocated = guard_allocation([&] { return locked->allocate_memory(enable_compression); });
    // The reset runs only when the allocation failed and the game is in SetUp; if returning to the
    // root also fails, its error goes to panic.
    if (!allocated && locked->state == quillet::GameState::SetUp) {
        // The refusal took the old storage too, and the interpreter's line may
        // lead through nodes that need it: every later move replays that line,
        // so it starts again from the root, which needs no storage.
        if (auto root = locked->return_to_root(); !root) panic(root.error());
    }
    return allocated;
}

Result<void> game_solve_step(Managed<PostFlopGame>& game, Managed<SolverPool>& pool,
                             uint32_t current_iteration) {
    auto locked_game = game.lock();
    auto locked_pool = pool.lock();
    return guard_allocation([&] {
        return locked_pool->workers().run(
            [&] { return quillet::solve_iteration(*locked_game, current_iteration); });
    });
}

Result<float> game_exploitability(Managed<PostFlopGame>& game, Managed<SolverPool>& pool) {
    auto locked_game = game.lock();
    auto locked_pool = pool.lock();
    return guard_allocation([&] {
        auto exploit =
            locked_pool->workers().run([&] { return quillet::exploitability(*locked_game); });
        // An engine failure is returned unchanged, before any report or conversion.
        if (!exploit.ok()) return exploit;
        // Printed with the engine's unscaled figure.
        if (locked_game->icm_enabled) print_icm_exploitability(*locked_game, *exploit);
        // Scaled for every game, not only ICM ones; for example, 0.02 at 500 chips per payoff unit
        // gives 10 chips.
        return Result<float>(static_cast<float>(*exploit * locked_game->chips_per_payoff_unit()));
    });
}

Result<void> game_finalize(Managed<PostFlopGame>& game, Managed<SolverPool>& pool) {
    auto locked_game = game.lock();
    auto locked_pool = pool.lock();
    return guard_allocation(
        [&] { return quillet::finalize_game_in_pool(*locked_game, locked_pool->workers()); });
}

}  // namespace varnel
