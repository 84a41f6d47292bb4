/*
 * Computes one player's counterfactual values per hand by recursing over the game tree with the
 * opponent's reach. Terminal nodes call terminal_values. Chance nodes scale the reach and fold the
 * child rows together. At opponent nodes the reach is split by the opponent's average strategy and
 * the child rows are added. At the player's own nodes the child rows are weighted by the player's
 * average strategy. With `store`, values are written into node storage as f32 or as scaled i16.
 */
#include "counterfactual_values.hpp"

#include <algorithm>

#include "alloc.hpp"
#include "game/compression.hpp"
#include "game/walk.hpp"
#include "solver.hpp"

namespace quillet {

namespace {

// Writes `values` at `start` as f32, or as i16 with its scale in `scale`.
void store_values(const PostFlopGame& game, std::byte* start, float& scale,
                  std::span<const float> values) {
    // The caller must leave room at `start` for values.size() entries of the chosen width: 2 bytes
    // compressed, 4 otherwise.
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
    // 1. Terminal node.
    if (node.is_terminal()) {
        terminal_values(game, result, node, player, reach);
        return;
    }

    // 2. One row of values per child; every child writes its whole row.
    std::size_t num_actions = node.num_actions;
    std::size_t hands = result.size();
    // Action-major layout: child k writes hands entries starting at k * hands.
    ScratchVector<float> cfv(num_actions * hands, kUnfilled);

    // 3. Chance node.
    if (node.is_chance()) {
        // The reach is scaled once here, and every child sees the same scaled reach.
        float factor = chance_reach_factor(game, node);
        ScratchVector<float> reach_child(reach.size(), kUnfilled);
        for (std::size_t i = 0; i < reach.size(); ++i) reach_child[i] = reach[i] * factor;
        for_each_child(node, [&](std::size_t k) {
            counterfactual_values_recursive(cfv.row(k, hands), game, node.child(k), player,
                                            reach_child.span(), store);
        });
        // sum_chance_rows reduces the num_actions rows of cfv into `result`.
        sum_chance_rows(game, node, player, cfv.span(), result);
        // Values are stored only at chance nodes whose masked player field equals the opponent of
        // `player`.
        if (store && (node.player & kPlayerMask) == 1 - player) {
            store_values(game, game.storage1_ptr(node), node.scale1, result);
        }
        return;
    }

    if (node.acting_player() != player) {
        // 4. The opponent's node.
        if (num_actions == 1) {
            // With a single action the opponent's strategy would be 1 everywhere, so the reach
            // passes unchanged and no strategy is read.
            counterfactual_values_recursive(result, game, node.child(0), player, reach, store);
        } else {
            std::size_t opp_hands = reach.size();
            ScratchVector<float> strategy(num_actions * opp_hands, kUnfilled);
            // The strategy buffer is turned in place into per-action opponent reach, reach[h]
            // times the probability of action a.
            average_strategy_of(strategy.span(), game, node);
            for (std::size_t a = 0; a < num_actions; ++a) {
                float* row = strategy.data() + a * opp_hands;
                for (std::size_t h = 0; h < opp_hands; ++h) row[h] = reach[h] * row[h];
            }
            for_each_child(node, [&](std::size_t k) {
                counterfactual_values_recursive(cfv.row(k, hands), game, node.child(k), player,
                                                strategy.row(k, opp_hands), store);
            });
            // The opponent's choice is already inside each child's reach, so the values are
            // summed, not weighted.
            for (std::size_t h = 0; h < hands; ++h) result[h] = cfv[h];
            for (std::size_t a = 1; a < num_actions; ++a) {
                const float* row = cfv.data() + a * hands;
                for (std::size_t h = 0; h < hands; ++h) result[h] += row[h];
            }
        }
    } else {
        // 5. The player's node: its own average strategy weights the actions.
        for_each_child(node, [&](std::size_t k) {
            // The player's own reach passes unchanged to every child; the player's strategy is
            // applied to the values afterwards.
            counterfactual_values_recursive(cfv.row(k, hands), game, node.child(k), player, reach,
                                            store);
        });
        ScratchVector<float> strategy(num_actions * hands, kUnfilled);
        average_strategy_of(strategy.span(), game, node);
        // Two actions with probabilities 0.25 and 0.75 and child values 4 and 8 give 0.25 * 4 +
        // 0.75 * 8 = 7.
        for (std::size_t h = 0; h < hands; ++h) result[h] = strategy[h] * cfv[h];
        for (std::size_t a = 1; a < num_actions; ++a) {
            const float* s = strategy.data() + a * hands;
            const float* v = cfv.data() + a * hands;
            for (std::size_t h = 0; h < hands; ++h) result[h] += s[h] * v[h];
        }
        // It stores the per-action rows (actions x hands), not the weighted result.
        if (store) store_values(game, game.storage2_ptr(node), node.scale2, cfv.span());
    }

    // 6. IP's values at the street roots.
    if (store && node.num_storage3 != 0 && player == 1) {
        // Only IP's pass stores these, and only at nodes that have storage3.
        store_values(game, game.storage3_ptr(node), node.scale3, result);
    }
}

}  // namespace quillet
