#include "quillet/src/solve/finalize.hpp"

#include <vector>

#include "quillet/src/alloc.hpp"
#include "quillet/src/game/icm_values.hpp"
#include "quillet/src/invariant.hpp"
#include "quillet/src/solve/counterfactual_values.hpp"
#include "quillet/src/solve/solver.hpp"

namespace quillet {

Result<void> finalize(PostFlopGame& game) {
    // Only an allocated game whose storage reaches the river is finalised.
    if (game.state == GameState::Solved) return fail(kGameAlreadySolved);
    if (game.state != GameState::Allocated || game.storage_street != Street::River) {
        return fail(kGameNotReady);
    }
    fill_icm_values(game);
    // Each player's counterfactual values, stored node by node.
    for (int player = 0; player < 2; ++player) {
        std::vector<float> result(game.private_hands[player].size());
        counterfactual_values_recursive(result, game, game.nodes[0], player,
                                        game.initial_weights[1 - player], true);
    }
    game.state = GameState::Solved;
    // Back to the node the user stood at; the replay reads the action values just stored into value_cache.
    std::vector<std::uint64_t> history = game.action_history;
    if (auto replayed = game.apply_history(history); !replayed) broken_invariant("finalize: the kept history no longer replays");
    return {};
}

Result<void> finalize_game_in_pool(PostFlopGame& game, WorkerPool& pool) {
    if (auto finalized = pool.run([&] { return finalize(game); }); !finalized) return finalized;
    pool.broadcast(release_thread_stack_allocator);
    return {};
}

}  // namespace quillet
