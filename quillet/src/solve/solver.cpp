#include "quillet/src/solve/solver.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "quillet/src/alloc.hpp"
#include "quillet/src/game/icm_values.hpp"
#include "quillet/src/sliceop.hpp"
#include "quillet/src/solve/river_regret_walk.hpp"
#include "quillet/src/solve/strategy.hpp"
#include "quillet/src/solve/table_update.hpp"
#include "quillet/src/solve/turn_regret_walk.hpp"
#include "quillet/src/solve/walk.hpp"
#include "quillet/src/vector_path.hpp"
#include "quillet/src/worker_crew.hpp"
#include "quillet/src/worker_pool.hpp"

namespace quillet {

// One LoopAffinity per flop and turn node. Both players' walks share them, so
// a river subtree goes to the worker that last walked it for either player,
// whose caches still hold its tables.
struct WalkAffinity {
    explicit WalkAffinity(std::size_t n) : nodes(n), per_node(new LoopAffinity[n]) {}
    std::size_t nodes;
    std::unique_ptr<LoopAffinity[]> per_node;
};

void WalkAffinityDeleter::operator()(WalkAffinity* affinity) const {
    delete affinity;
}

namespace {

// Makes the pages of the tables the walk updates (those of every decision with
// more than one action) the game's own, in parallel, before the first walk. A
// fresh storage's pages are untouched; the walk reads a page before it writes
// it, so the system would first map a shared page of zeros, then on the write
// give the page its own copy and withdraw the shared one from every processor
// that runs the solve: one interruption of all workers per page. An atomic
// "or 0" on a byte of the table in each of its pages is a write that changes
// no byte, so the page comes to the game at once with the values it holds.
// Pages that hold no such table (the values' storages, single actions) stay
// untouched, as they would have.
void claim_table_pages(PostFlopGame& game) {
    constexpr std::uintptr_t kPage = 4096;
    constexpr std::size_t kNodesPerTask = 1024;
    std::size_t width = game.compression_enabled ? 2 : 4;
    auto claim = [](std::byte* table, std::size_t bytes) {
        auto first = reinterpret_cast<std::uintptr_t>(table);
        for (std::uintptr_t at = first; at < first + bytes; at = (at / kPage + 1) * kPage) {
            std::atomic_ref<unsigned char>(*reinterpret_cast<unsigned char*>(at))
                .fetch_or(0, std::memory_order_relaxed);
        }
    };
    std::size_t tasks = (game.nodes.size() + kNodesPerTask - 1) / kNodesPerTask;
    parallel_for_each(0, tasks, [&](std::size_t task) {
        std::size_t end = std::min(game.nodes.size(), (task + 1) * kNodesPerTask);
        for (std::size_t i = task * kNodesPerTask; i < end; ++i) {
            const GameTreeNode& node = game.nodes[i];
            if (node.is_terminal() || node.is_chance() || node.num_actions < 2) continue;
            std::size_t bytes = width * node.num_storage;
            claim(game.storage1_ptr(node), bytes);
            claim(game.storage2_ptr(node), bytes);
        }
    });
}

// The children of a node run in parallel only above the river, at the flop
// and turn nodes, which the arena lists first.
std::size_t looping_nodes(const PostFlopGame& game) {
    return game.node_counts[0] + game.node_counts[1];
}

// The record of a node's parallel loop, or none for a river node.
LoopAffinity* loop_affinity(PostFlopGame& game, const GameTreeNode& node) {
    auto position = static_cast<std::size_t>(&node - game.nodes.data());
    if (game.walk_affinity == nullptr || position >= game.walk_affinity->nodes) return nullptr;
    return &game.walk_affinity->per_node[position];
}

}  // namespace

// ---------------------------------------------------------------------------
// The iteration and the regret walk

Result<void> solve_iteration(PostFlopGame& game, std::uint32_t t) {
    if (game.state == GameState::Solved) return fail(kGameAlreadySolved);
    if (game.state != GameState::Allocated || game.storage_street != Street::River) {
        return fail(kGameNotReady);
    }
    if (t == 0) claim_table_pages(game);
    fill_icm_values(game);
    if (game.walk_affinity == nullptr || game.walk_affinity->nodes != looping_nodes(game)) {
        game.walk_affinity.reset(new WalkAffinity(looping_nodes(game)));
    }
    IterationDiscounts d = iteration_discounts(t);
    std::optional<WorkerCrew> crew;
    if (game.card_config.turn != kNotDealt && game.card_config.river == kNotDealt) crew.emplace();
    for (int player = 0; player < 2; ++player) {
        std::vector<float> result(game.private_hands[player].size());
        solve_node_recursive(result, game, game.nodes[0], player, game.initial_weights[1 - player],
                             d, crew ? &*crew : nullptr);
    }
    return {};
}

void solve_node_recursive(std::span<float> result, PostFlopGame& game, GameTreeNode& start,
                          int player, std::span<const float> reach, const IterationDiscounts& d,
                          WorkerCrew* crew) {
    // A node with a single action is transparent: its tables are never used.
    GameTreeNode* node = &past_single_actions(start);

    // Terminal node.
    if (node->is_terminal()) {
        terminal_values(game, result, *node, player, reach);
        return;
    }

    // Below a river card the walk stays on this thread: the whole subtree
    // at once, its terminals evaluated together.
    if (!node->is_chance() && node->river != kNotDealt) {
        solve_river_subtree(result, game, *node, player, reach, d);
        return;
    }

    // Below a turn card: the turn's nodes at once, and each river card in
    // a task of its own, where the subtrees below that card are walked
    // together; each river card goes back to the worker that walked it the
    // last time (in a turn game, the same member of the iteration's crew).
    LoopAffinity* affinity = loop_affinity(game, *node);
    if (node->turn != kNotDealt) {
        solve_turn_subtree(result, game, *node, player, reach, d, {crew, affinity});
        return;
    }

    // Child k's values go to `row`, its row of this node's table of values;
    // each child goes back to the worker that walked it the last time.
    auto walk_child = [&](std::size_t k, std::span<float> row, std::span<const float> child_reach) {
        solve_node_recursive(row, game, node->child(k), player, child_reach, d);
    };

    // Chance node: the average over the dealt card.
    if (node->is_chance()) {
        chance_node_values(game, *node, player, reach, result, walk_child, affinity);
        return;
    }

    // The opponent's node: its current strategy shapes the reach it hands on.
    if (node->acting_player() != player) {
        opponent_node_values(game, *node, current_strategy_of, reach, result, walk_child,
                             affinity);
        return;
    }

    // The updating player's node: one row of action values per child,
    // every one written whole.
    std::size_t num_actions = node->num_actions;
    std::size_t hands = result.size();
    ScratchVector<float> cfv(num_actions * hands, kUnfilled);
    for_each_child(
        *node, [&](std::size_t k) { walk_child(k, cfv.row(k, hands), reach); }, affinity);
    close_own_node(game, *node, cfv.span(), result, d);
}

}  // namespace quillet
