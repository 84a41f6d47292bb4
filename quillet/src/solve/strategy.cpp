#include "quillet/src/solve/strategy.hpp"

#include <algorithm>
#include <cassert>

#include "quillet/src/alloc.hpp"
#include "quillet/src/vector_path.hpp"

namespace quillet {

namespace {

// normalise_per_hand for nodes of `Actions` actions: each hand's values, sum
// and shares in one pass, held in registers, the same operations in the same
// order.
template <std::size_t Actions, class Value>
[[gnu::always_inline]] inline void normalise_fixed(std::span<float> strategy, Value value) {
    std::size_t hands = strategy.size() / Actions;
    float* out = strategy.data();
    float uniform = 1.0f / static_cast<float>(Actions);
    for (std::size_t h = 0; h < hands; ++h) {
        float values[Actions];
        float sum = values[0] = value(h);
#pragma GCC unroll 8
        for (std::size_t a = 1; a < Actions; ++a) sum += values[a] = value(a * hands + h);
        bool empty = sum == 0.0f;
        float divisor = empty ? 1.0f : sum;
#pragma GCC unroll 8
        for (std::size_t a = 0; a < Actions; ++a) {
            float share = values[a] / divisor;
            out[a * hands + h] = empty ? uniform : share;
        }
    }
}

// What every strategy rule ends with, on the values value(i) gives for the
// entries of `strategy`: each written with its hand's sum taken in f32 in
// action order in the same pass, then each value over its hand's sum, or
// 1 / actions where the sum is exactly 0.
template <class Value>
void normalise_per_hand(std::span<float> strategy, std::size_t num_actions, Value value) {
    with_vector_path([&]() __attribute__((always_inline)) {
        // The usual counts in one pass each; others in two.
        switch (num_actions) {
            case 2:
                return normalise_fixed<2>(strategy, value);
            case 3:
                return normalise_fixed<3>(strategy, value);
            case 4:
                return normalise_fixed<4>(strategy, value);
            case 5:
                return normalise_fixed<5>(strategy, value);
            default:
                break;
        }
        std::size_t hands = strategy.size() / num_actions;
        ScratchVector<float> sums(hands, kUnfilled);
        for (std::size_t h = 0; h < hands; ++h) sums[h] = strategy[h] = value(h);
        for (std::size_t a = 1; a < num_actions; ++a) {
            float* row = strategy.data() + a * hands;
            for (std::size_t h = 0; h < hands; ++h) sums[h] += row[h] = value(a * hands + h);
        }
        // The division runs for every entry, by 1 where the sum is 0, so that the
        // loop is a select the compiler can vectorise.
        float uniform = 1.0f / static_cast<float>(num_actions);
        for (std::size_t a = 0; a < num_actions; ++a) {
            float* row = strategy.data() + a * hands;
            for (std::size_t h = 0; h < hands; ++h) {
                bool empty = sums[h] == 0.0f;
                float share = row[h] / (empty ? 1.0f : sums[h]);
                row[h] = empty ? uniform : share;
            }
        }
    });
}

}  // namespace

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
        return static_cast<float>(std::max<std::int32_t>(regrets[i], 0));
    });
}

void average_strategy(std::span<float> strategy, std::span<const float> accumulated,
                      std::size_t num_actions) {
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

void average_strategy_of(std::span<float> strategy, const PostFlopGame& game,
                         const GameTreeNode& node) {
    std::size_t n = node.num_storage;
    if (game.compression_enabled) {
        average_strategy_compressed(strategy, table_at<std::uint16_t>(game.storage1_ptr(node), n),
                                    node.num_actions);
    } else {
        average_strategy(strategy, table_at<float>(game.storage1_ptr(node), n), node.num_actions);
    }
}

}  // namespace quillet
