/*
 * Ends the regret walk at a node of the updating player. close_own_node first reads the current
 * strategy from the regrets, writes the node's value per hand as the strategy-weighted sum of the
 * action rows, and only then calls update_tables, which overwrites the regrets and needs that
 * value. In 16-bit storage each table is decoded with its old scale, updated in a float buffer
 * (the strategy or the action rows), and re-encoded against the largest magnitude found in the
 * same pass.
 */
#include "quillet/src/solve/table_update.hpp"

#include "quillet/src/alloc.hpp"
#include "quillet/src/game/compression.hpp"
#include "quillet/src/solve/strategy.hpp"
#include "quillet/src/solve/walk.hpp"
#include "quillet/src/vector_path.hpp"

namespace quillet {

void update_tables(PostFlopGame& game, GameTreeNode& node, std::span<float> strategy,
                   std::span<float> cfv, std::span<const float> result,
                   const IterationDiscounts& d) {
    with_vector_path([&]() __attribute__((always_inline)) {
        std::size_t n = node.num_storage;
        std::size_t hands = result.size();
        std::size_t num_actions = node.num_actions;
        if (game.compression_enabled) {
            // Each table's scale is found in the pass that updates its values.
            auto accumulated = table_at<std::uint16_t>(game.storage1_ptr(node), n);
            // Decodes and discounts in one factor; with scale 2 and gamma 0.5, the largest code
            // adds 2 × 0.5 = 1 to the strategy.
            float carried = node.scale1 * d.gamma / kUnsignedCodeMax;
            auto accumulate = [&](std::size_t i) {
                float sum = strategy[i] + carried * static_cast<float>(accumulated[i]);
                strategy[i] = sum;
                return sum;
            };
            // The largest accumulated sum becomes the new scale, and `strategy` now holds the sums
            // that get encoded.
            node.scale1 = lane_max(n, accumulate, identity_key, 0.0f);
            encode_unsigned_scaled(strategy, node.scale1, accumulated);

            auto regrets = table_at<std::int16_t>(game.storage2_ptr(node), n);
            // A code's sign is the regret's sign, so it picks the beta or the alpha factor.
            float positive = node.scale2 * d.alpha / kSignedCodeMax;
            float negative = node.scale2 * d.beta / kSignedCodeMax;
            float largest = 0.0f;
            for (std::size_t a = 0; a < num_actions; ++a) {
                float* values = cfv.data() + a * hands;
                const std::int16_t* q = regrets.data() + a * hands;
                auto regret = [&](std::size_t h) {
                    float sum =
                        values[h] + (q[h] < 0 ? negative : positive) * static_cast<float>(q[h]);
                    sum -= result[h];
                    values[h] = sum;
                    return sum;
                };
                // The largest absolute regret over every action is carried across rows, so one
                // scale covers the whole table.
                largest = lane_max(hands, regret, absolute_key, largest);
            }
            node.scale2 = largest;
            encode_signed_scaled(cfv, node.scale2, regrets);
            return;
        }

        // The discounts as locals: the tables' stores could alias `d`, and
        // reloading it would keep the loops from vectorising.
        const float alpha = d.alpha;
        const float beta = d.beta;
        const float gamma = d.gamma;
        auto accumulated = table_at<float>(game.storage1_ptr(node), n);
        // Float storage needs no scale: the table is updated in place.
        for (std::size_t i = 0; i < n; ++i) accumulated[i] = strategy[i] + gamma * accumulated[i];

        auto regrets = table_at<float>(game.storage2_ptr(node), n);
        for (std::size_t a = 0; a < num_actions; ++a) {
            float* r = regrets.data() + a * hands;
            const float* values = cfv.data() + a * hands;
            for (std::size_t h = 0; h < hands; ++h) {
                // A regret of -0 or a NaN comes out the same under either factor,
                // so comparing stands in for testing the sign bit.
                float discounted = r[h] * (r[h] < 0.0f ? beta : alpha) + values[h];
                // New regret: the discounted old regret plus this action's value, less the node's
                // value under the current strategy.
                r[h] = discounted - result[h];
            }
        }
    });
}

void close_own_node(PostFlopGame& game, GameTreeNode& node, std::span<float> rows,
                    std::span<float> result, const IterationDiscounts& d) {
    ScratchVector<float> strategy(rows.size(), kUnfilled);
    current_strategy_of(strategy.span(), game, node);
    strategy_weighted_sum(strategy.span(), rows, node.num_actions, result);
    update_tables(game, node, strategy.span(), rows, result, d);
}

}  // namespace quillet
