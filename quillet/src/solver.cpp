#include "quillet/src/solver.hpp"

#include <algorithm>
#include <cassert>
#include <vector>

#include "quillet/src/alloc.hpp"
#include "quillet/src/game/compression.hpp"
#include "quillet/src/game/walk.hpp"

namespace quillet {

namespace {

// Steps 2 and 3 of every strategy rule, on the values already in `strategy`:
// per-hand sums in f32 in action order, then each value over its hand's sum,
// or 1 / actions where the sum is exactly 0.
void normalise_per_hand(std::span<float> strategy, std::size_t num_actions) {
    std::size_t hands = strategy.size() / num_actions;
    ScratchVector<float> sums(hands, kUnfilled);
    for (std::size_t h = 0; h < hands; ++h) sums[h] = strategy[h];
    for (std::size_t a = 1; a < num_actions; ++a) {
        const float* row = strategy.data() + a * hands;
        for (std::size_t h = 0; h < hands; ++h) sums[h] += row[h];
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
}

template <class T>
std::span<T> table_at(std::byte* start, std::size_t n) {
    return {reinterpret_cast<T*>(start), n};
}

template <class T>
std::span<const T> table_at(const std::byte* start, std::size_t n) {
    return {reinterpret_cast<const T*>(start), n};
}

// Steps 6d and 6e of the regret walk: the updating player's accumulated
// strategy and regrets at its own node, from this iteration's strategy and
// action values (`cfv`, consumed) and the node's value per hand.
void update_tables(PostFlopGame& game, GameTreeNode& node, std::span<float> strategy,
                   std::span<float> cfv, std::span<const float> result,
                   const IterationDiscounts& d) {
    std::size_t n = node.num_storage;
    std::size_t hands = result.size();
    std::size_t num_actions = node.num_actions;
    if (game.compression_enabled) {
        auto accumulated = table_at<std::uint16_t>(game.storage1_ptr(node), n);
        float carried = node.scale1 * d.gamma / 65535.0f;
        for (std::size_t i = 0; i < n; ++i) {
            strategy[i] += carried * static_cast<float>(accumulated[i]);
        }
        node.scale1 = encode_unsigned(strategy, accumulated);

        auto regrets = table_at<std::int16_t>(game.storage2_ptr(node), n);
        float positive = node.scale2 * d.alpha / 32767.0f;
        float negative = node.scale2 * d.beta / 32767.0f;
        for (std::size_t a = 0; a < num_actions; ++a) {
            float* values = cfv.data() + a * hands;
            const std::int16_t* q = regrets.data() + a * hands;
            for (std::size_t h = 0; h < hands; ++h) {
                values[h] += (q[h] < 0 ? negative : positive) * static_cast<float>(q[h]);
                values[h] -= result[h];
            }
        }
        node.scale2 = encode_signed(cfv, regrets);
        return;
    }

    auto accumulated = table_at<float>(game.storage1_ptr(node), n);
    for (std::size_t i = 0; i < n; ++i) accumulated[i] = strategy[i] + d.gamma * accumulated[i];

    auto regrets = table_at<float>(game.storage2_ptr(node), n);
    for (std::size_t a = 0; a < num_actions; ++a) {
        float* r = regrets.data() + a * hands;
        const float* values = cfv.data() + a * hands;
        for (std::size_t h = 0; h < hands; ++h) {
            // A regret of -0 or a NaN comes out the same under either factor,
            // so comparing stands in for testing the sign bit.
            float discounted = r[h] * (r[h] < 0.0f ? d.beta : d.alpha) + values[h];
            r[h] = discounted - result[h];
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Strategy rules

void match_regrets(std::span<float> strategy, std::span<const float> regrets,
                   std::size_t num_actions) {
    assert(strategy.size() == regrets.size());
    // A NaN regret compares false and counts as 0.
    for (std::size_t i = 0; i < regrets.size(); ++i) {
        strategy[i] = regrets[i] > 0.0f ? regrets[i] : 0.0f;
    }
    normalise_per_hand(strategy, num_actions);
}

void match_regrets_compressed(std::span<float> strategy, std::span<const std::int16_t> regrets,
                              std::size_t num_actions) {
    assert(strategy.size() == regrets.size());
    for (std::size_t i = 0; i < regrets.size(); ++i) {
        strategy[i] = static_cast<float>(std::max<std::int32_t>(regrets[i], 0));
    }
    normalise_per_hand(strategy, num_actions);
}

void average_strategy(std::span<float> strategy, std::span<const float> accumulated,
                      std::size_t num_actions) {
    assert(strategy.size() == accumulated.size());
    for (std::size_t i = 0; i < accumulated.size(); ++i) strategy[i] = accumulated[i];
    normalise_per_hand(strategy, num_actions);
}

void average_strategy_compressed(std::span<float> strategy,
                                 std::span<const std::uint16_t> accumulated,
                                 std::size_t num_actions) {
    assert(strategy.size() == accumulated.size());
    for (std::size_t i = 0; i < accumulated.size(); ++i) {
        strategy[i] = static_cast<float>(accumulated[i]);
    }
    normalise_per_hand(strategy, num_actions);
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

// ---------------------------------------------------------------------------
// The iteration and the regret walk

Result<void> solve_iteration(PostFlopGame& game, std::uint32_t t) {
    if (game.state == GameState::Solved) return fail(kGameAlreadySolved);
    if (game.state != GameState::Allocated || game.storage_street != Street::River) {
        return fail(kGameNotReady);
    }
    IterationDiscounts d = iteration_discounts(t);
    for (int player = 0; player < 2; ++player) {
        std::vector<float> result(game.private_hands[player].size());
        solve_node_recursive(result, game, game.nodes[0], player, game.initial_weights[1 - player],
                             d);
    }
    return {};
}

void solve_node_recursive(std::span<float> result, PostFlopGame& game, GameTreeNode& start,
                          int player, std::span<const float> reach, const IterationDiscounts& d) {
    // 1. A node with a single action is transparent: its tables are never used.
    GameTreeNode* node = &past_single_actions(start);

    // 2. Terminal node.
    if (node->is_terminal()) {
        terminal_values(game, result, *node, player, reach);
        return;
    }

    // 3. Child k's values go to `row`, its row of this node's table of values.
    auto walk_child = [&](std::size_t k, std::span<float> row, std::span<const float> child_reach) {
        solve_node_recursive(row, game, node->child(k), player, child_reach, d);
    };

    // 4. Chance node: the average over the dealt card.
    if (node->is_chance()) {
        chance_node_values(game, *node, player, reach, result, walk_child);
        return;
    }

    // 5. The opponent's node: its current strategy shapes the reach it hands on.
    if (node->acting_player() != player) {
        opponent_node_values(game, *node, current_strategy_of, reach, result, walk_child);
        return;
    }

    // 6. The updating player's node: one row of action values per child,
    // every one written whole.
    std::size_t num_actions = node->num_actions;
    std::size_t hands = result.size();
    ScratchVector<float> cfv(num_actions * hands, kUnfilled);
    for_each_child(*node, [&](std::size_t k) { walk_child(k, cfv.row(k, hands), reach); });
    ScratchVector<float> strategy(num_actions * hands, kUnfilled);
    current_strategy_of(strategy.span(), game, *node);
    strategy_weighted_sum(strategy.span(), cfv.span(), num_actions, result);
    update_tables(game, *node, strategy.span(), cfv.span(), result, d);
}

}  // namespace quillet
