/*
 * Normalises a player node's accumulated strategy into per-hand action probabilities, from f32 or
 * 16-bit storage. Both forms hand normalise_per_hand an accessor that reads entry i as a float.
 */
#include "quillet/src/game/average_strategy.hpp"

#include <cassert>
#include <cstdint>

#include "quillet/src/normalise_per_hand.hpp"

namespace quillet {

void average_strategy(std::span<float> strategy, std::span<const float> accumulated,
                      std::size_t num_actions) {
    // assert is checked only in builds without NDEBUG; in release builds mismatched sizes go
    // undetected.
    assert(strategy.size() == accumulated.size());
    normalise_per_hand(strategy, num_actions, [&](std::size_t i) { return accumulated[i]; });
}

void average_strategy_compressed(std::span<float> strategy,
                                 std::span<const std::uint16_t> accumulated,
                                 std::size_t num_actions) {
    assert(strategy.size() == accumulated.size());
    normalise_per_hand(strategy, num_actions,
                       [&](std::size_t i) { return static_cast<float>(accumulated[i]); });
}

void average_strategy_of(std::span<float> strategy, const PostFlopGame& game,
                         const GameTreeNode& node) {
    // The node's num_storage entries are read, so the caller's span must be actions x hands long,
    // the same count.
    std::size_t n = node.num_storage;
    if (game.compression_enabled) {
        // Raw 16-bit counts are used without any scale: normalising divides by each hand's sum, so
        // a common factor cancels.
        average_strategy_compressed(strategy, table_at<std::uint16_t>(game.storage1_ptr(node), n),
                                    node.num_actions);
    } else {
        average_strategy(strategy, table_at<float>(game.storage1_ptr(node), n), node.num_actions);
    }
}

}  // namespace quillet
