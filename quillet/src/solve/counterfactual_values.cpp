#include "quillet/src/solve/counterfactual_values.hpp"

#include <algorithm>

#include "quillet/src/alloc.hpp"
#include "quillet/src/game/average_strategy.hpp"
#include "quillet/src/game/compression.hpp"
#include "quillet/src/solve/walk.hpp"

namespace quillet {

namespace {

// Writes `values` at `start` as f32, or as i16 with its scale in `scale`.
void store_values(const PostFlopGame& game, std::byte* start, float& scale,
                  std::span<const float> values) {
    if (game.compression_enabled) {
        scale = encode_signed(values, {reinterpret_cast<std::int16_t*>(start), values.size()});
    } else {
        std::copy(values.begin(), values.end(), reinterpret_cast<float*>(start));
    }
}

}  // namespace

void counterfactual_values_recursive(std::span<float> result, PostFlopGame& game,
                                     GameTreeNode& node, int player, std::span<const float> reach,
                                     bool store) {
    // Terminal node.
    if (node.is_terminal()) {
        terminal_values(game, result, node, player, reach);
        return;
    }

    // Child k's values go to `row`, its row of this node's table of values.
    auto walk_child = [&](std::size_t k, std::span<float> row, std::span<const float> child_reach) {
        counterfactual_values_recursive(row, game, node.child(k), player, child_reach, store);
    };

    // Chance node.
    if (node.is_chance()) {
        chance_node_values(game, node, player, reach, result, walk_child);
        if (store && (node.player & kPlayerMask) == 1 - player) {
            store_values(game, game.storage1_ptr(node), node.scale1, result);
        }
        return;
    }

    if (node.acting_player() != player) {
        // The opponent's node.
        if (node.num_actions == 1) {
            walk_child(0, result, reach);
        } else {
            opponent_node_values(game, node, average_strategy_of, reach, result, walk_child);
        }
    } else {
        // The player's node: its own average strategy weights the actions;
        // one row of values per child, every one written whole.
        std::size_t num_actions = node.num_actions;
        std::size_t hands = result.size();
        ScratchVector<float> cfv(num_actions * hands, kUnfilled);
        for_each_child(node, [&](std::size_t k) { walk_child(k, cfv.row(k, hands), reach); });
        ScratchVector<float> strategy(num_actions * hands, kUnfilled);
        average_strategy_of(strategy.span(), game, node);
        strategy_weighted_sum(strategy.span(), cfv.span(), num_actions, result);
        if (store) store_values(game, game.storage2_ptr(node), node.scale2, cfv.span());
    }

    // IP's values at the street roots.
    if (store && node.num_storage3 != 0 && player == 1) {
        store_values(game, game.storage3_ptr(node), game.scale3(node), result);
    }
}

}  // namespace quillet
