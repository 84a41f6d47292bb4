/*
 * Holds the out-of-line helpers of the shared walk skeleton: a chance node's reach factor and
 * child reach, an opponent's strategy turned into reach per action, and the three ways a node's
 * child rows combine into its value. Each loop runs inside with_vector_path and writes every
 * element of its output. Rows are action-major and `hands` wide, and sums run row by row in action
 * or child order. sum_chance_rows also counts the cards left out by isomorphism by borrowing a
 * representative row with hands exchanged.
 */
#include "quillet/src/solve/walk.hpp"

#include <utility>

#include "quillet/src/alloc.hpp"
#include "quillet/src/vector_path.hpp"

namespace quillet {

float chance_reach_factor(const PostFlopGame& game, const GameTreeNode& node) {
    // The number of cards this chance node may deal. For example, a river node with
    // bunching_dead_cards at 2 gives 44 - 2 = 42 and a factor of 1/42.
    std::uint64_t cards = node.turn == kNotDealt ? 45 : 44;
    cards -= game.bunching_dead_cards;
    return 1.0f / static_cast<float>(cards);
}

void chance_child_reach(const PostFlopGame& game, const GameTreeNode& node,
                        std::span<const float> reach, std::span<float> child_reach) {
    with_vector_path([&]() __attribute__((always_inline)) {
        float factor = chance_reach_factor(game, node);
        for (std::size_t i = 0; i < reach.size(); ++i) child_reach[i] = reach[i] * factor;
    });
}

void reach_per_action(std::span<float> strategy, std::span<const float> reach,
                      std::size_t num_actions) {
    with_vector_path([&]() __attribute__((always_inline)) {
        std::size_t hands = reach.size();
        for (std::size_t a = 0; a < num_actions; ++a) {
            // Row a starts at a * hands: with 3 actions and 100 hands, row 2 covers entries 200 to
            // 299.
            float* row = strategy.data() + a * hands;
            for (std::size_t h = 0; h < hands; ++h) row[h] = reach[h] * row[h];
        }
    });
}

void sum_rows(std::span<const float> rows, std::size_t num_actions, std::span<float> result) {
    with_vector_path([&]() __attribute__((always_inline)) {
        std::size_t hands = result.size();
        // Row 0 is copied rather than added to zero, so each hand's sum starts from its first
        // action's exact value.
        for (std::size_t h = 0; h < hands; ++h) result[h] = rows[h];
        for (std::size_t a = 1; a < num_actions; ++a) {
            const float* row = rows.data() + a * hands;
            for (std::size_t h = 0; h < hands; ++h) result[h] += row[h];
        }
    });
}

void strategy_weighted_sum(std::span<const float> strategy, std::span<const float> rows,
                           std::size_t num_actions, std::span<float> result) {
    with_vector_path([&]() __attribute__((always_inline)) {
        std::size_t hands = result.size();
        for (std::size_t h = 0; h < hands; ++h) result[h] = strategy[h] * rows[h];
        for (std::size_t a = 1; a < num_actions; ++a) {
            const float* s = strategy.data() + a * hands;
            const float* v = rows.data() + a * hands;
            for (std::size_t h = 0; h < hands; ++h) result[h] += s[h] * v[h];
        }
    });
}

namespace {

void add_swapped_row(std::span<double> acc, std::span<float> row, const SwapList& swaps) {
    // The first pass exchanges the player's hands so the representative's row reads as the
    // left-out card's. The second pass exchanges the same pairs again to return the row to the
    // caller.
    for (auto [i, k] : swaps) std::swap(row[i], row[k]);
    for (std::size_t h = 0; h < acc.size(); ++h) acc[h] += static_cast<double>(row[h]);
    for (auto [i, k] : swaps) std::swap(row[i], row[k]);
}

}  // namespace

void sum_chance_rows(const PostFlopGame& game, const GameTreeNode& node, int player,
                     std::span<float> rows, std::span<float> result) {
    with_vector_path([&]() __attribute__((always_inline)) {
        std::size_t width = result.size();
        // An f64 accumulator lets many child rows add up with a single rounding to f32 at the end.
        ScratchVector<double> acc(width, kUnfilled);
        for (std::size_t h = 0; h < width; ++h) acc[h] = static_cast<double>(rows[h]);
        for (std::size_t k = 1; k < node.num_actions; ++k) {
            const float* row = rows.data() + k * width;
            for (std::size_t h = 0; h < width; ++h) acc[h] += static_cast<double>(row[h]);
        }

        auto row_of = [&](std::size_t k) { return rows.subspan(k * width, width); };
        // Before the turn is dealt, every isomorphic turn card adds its representative child's
        // row.
        if (node.turn == kNotDealt) {
            for (std::size_t i = 0; i < game.turn_iso_refs.size(); ++i) {
                int suit = suit_of(game.turn_iso_cards[i]);
                add_swapped_row(acc.span(), row_of(game.turn_iso_refs[i]),
                                game.turn_suit_swaps[suit][player]);
            }
        } else {
            int turn_suit = suit_of(node.turn);
            // River refs are keyed by the turn card, while the isomorphic cards and swap lists are
            // chosen by the turn's suit and then the river card's suit.
            const auto& refs = game.river_iso_refs[node.turn];
            const auto& cards = game.river_iso_cards[turn_suit];
            for (std::size_t i = 0; i < refs.size(); ++i) {
                add_swapped_row(acc.span(), row_of(refs[i]),
                                game.river_suit_swaps[turn_suit][suit_of(cards[i])][player]);
            }
        }

        for (std::size_t h = 0; h < width; ++h) result[h] = static_cast<float>(acc[h]);
    });
}

}  // namespace quillet
