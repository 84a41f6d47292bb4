#pragma once
// The step every strategy rule ends with (regret matching, the average
// strategy): a table of actions x hands values (action-major) normalised per
// hand. A template, so that each rule's value function is inlined into the
// loops and vectorised with them (vector_path.hpp). The sums run in f32 in
// action order, so the result is the same whatever thread computes it.
//
// Cost: one pass over the table for nodes of two to five actions, each hand's
// values held in registers; two for others. The loops are selects that
// vectorise.

#include <cstddef>
#include <span>

#include "quillet/src/alloc.hpp"
#include "quillet/src/vector_path.hpp"

namespace quillet {

namespace detail {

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

}  // namespace detail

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
                return detail::normalise_fixed<2>(strategy, value);
            case 3:
                return detail::normalise_fixed<3>(strategy, value);
            case 4:
                return detail::normalise_fixed<4>(strategy, value);
            case 5:
                return detail::normalise_fixed<5>(strategy, value);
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

}  // namespace quillet
