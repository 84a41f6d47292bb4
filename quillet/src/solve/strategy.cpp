/*
 * Turns a player node's stored regrets into its current strategy by regret matching: each regret
 * is clamped at zero and normalise_per_hand scales every hand's entries to sum 1, while
 * current_strategy_of reads the regret table in the width the game stores it.
 */
#include "quillet/src/solve/strategy.hpp"

#include <algorithm>
#include <cassert>

#include "quillet/src/normalise_per_hand.hpp"

namespace quillet {

void match_regrets(std::span<float> strategy, std::span<const float> regrets,
                   std::size_t num_actions) {
    assert(strategy.size() == regrets.size());
    // A NaN regret compares false and counts as 0.
    normalise_per_hand(strategy, num_actions,
                       [&](std::size_t i) { return regrets[i] > 0.0f ? regrets[i] : 0.0f; });
}

void match_regrets_compressed(std::span<float> strategy, std::span<const std::int16_t> regrets,
                              std::size_t num_actions) {
    assert(strategy.size() == regrets.size());
    normalise_per_hand(strategy, num_actions, [&](std::size_t i) {
        // The code is widened to 32 bits before the clamp; the table's scale is left out because
        // it multiplies every entry of a hand alike and cancels in the normalisation.
        return static_cast<float>(std::max<std::int32_t>(regrets[i], 0));
    });
}

void current_strategy_of(std::span<float> strategy, const PostFlopGame& game,
                         const GameTreeNode& node) {
    std::size_t n = node.num_storage;
    if (game.compression_enabled) {
        match_regrets_compressed(strategy, table_at<std::int16_t>(game.storage2_ptr(node), n),
                                 node.num_actions);
    } else {
        match_regrets(strategy, table_at<float>(game.storage2_ptr(node), n), node.num_actions);
    }
}

}  // namespace quillet
