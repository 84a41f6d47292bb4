#pragma once
// The skeleton that the game's recursive walks share (the regret walk, the
// best-response walk and the counterfactual-value walk): terminal values,
// where children run, how a chance node averages over the dealt card, and
// how a decision's rows combine into its value.
//
// Children of a node whose river card is not dealt (flop and turn nodes, and
// every chance node) are walked as a parallel for-each on the worker pool;
// river nodes walk theirs in order on the calling worker, since their
// subtrees are too small to pay for a task. Every task writes only its own
// row of its parent's table, and every sum over rows is taken afterwards in a
// fixed order, so a walk's results do not depend on the number of threads.
//
// Cost: a chance node sums its rows in f64 (one pass per row) and exchanges
// the hands of each isomorphic card's swap list twice.

#include <cstddef>
#include <span>

#include "quillet/src/alloc.hpp"
#include "quillet/src/game/base.hpp"
#include "quillet/src/game/evaluation.hpp"
#include "quillet/src/game/node.hpp"
#include "quillet/src/worker_pool.hpp"

namespace quillet {

// Calls walk_child(k) for every child k of the node: in parallel before the
// river card, in order on the river. Given the node's `affinity`, each child
// goes back to the worker that walked it the last time, where it can.
template <class F>
void for_each_child(const GameTreeNode& node, F&& walk_child, LoopAffinity* affinity = nullptr) {
    if (node.river == kNotDealt) {
        if (affinity != nullptr) {
            parallel_for_each(0, node.num_actions, *affinity, walk_child);
        } else {
            parallel_for_each(0, node.num_actions, walk_child);
        }
    } else {
        for (std::size_t k = 0; k < node.num_actions; ++k) walk_child(k);
    }
}

// The first node at or below `node` that is terminal, a chance node or a
// decision with more than one action. A walk that passes single-action nodes
// through this sees the values it would have computed there, without their
// tables.
template <class Node>
Node& past_single_actions(Node& node) {
    Node* n = &node;
    while (!n->is_terminal() && !n->is_chance() && n->num_actions == 1) n = &n->child(0);
    return *n;
}

// The factor a chance node applies to the reach it hands to its children:
// 1 / the number of cards it may deal (45 for the turn, 44 for the river,
// fewer the folded players' cards), the reciprocal taken once in f32.
float chance_reach_factor(const PostFlopGame& game, const GameTreeNode& node);

// The reach a chance node hands to each of its children: `reach` times
// chance_reach_factor, in f32.
void chance_child_reach(const PostFlopGame& game, const GameTreeNode& node,
                        std::span<const float> reach, std::span<float> child_reach);

// Turns the acting opponent's strategy (one row of `reach.size()` values per
// action) into the reach it hands to each child: every row times `reach`, in
// place.
void reach_per_action(std::span<float> strategy, std::span<const float> reach,
                      std::size_t num_actions);

// The way down through a decision node in the walks that go down first and
// combine afterwards (river_walk.hpp, turn_regret_walk.cpp): child k visited
// by descend_child(child, reach, row k of `rows`, `hands` wide) with the
// reach it is handed: the walking player's node hands on its own; the
// opponent's, its strategy (written by opponent_strategy into room from
// take(n)) times `reach`, a row per action.
template <class Node, class Take, class StrategyOf, class Descend>
void descend_children(Node& node, int player, float* rows, std::size_t hands,
                      std::span<const float> reach, Take&& take, StrategyOf&& opponent_strategy,
                      Descend&& descend_child) {
    std::size_t num_actions = node.num_actions;
    if (node.acting_player() == player) {
        for (std::size_t k = 0; k < num_actions; ++k)
            descend_child(node.child(k), reach, rows + k * hands);
        return;
    }
    std::size_t opp_hands = reach.size();
    std::span<float> strategy(take(num_actions * opp_hands), num_actions * opp_hands);
    opponent_strategy(strategy, node);
    reach_per_action(strategy, reach, num_actions);
    for (std::size_t k = 0; k < num_actions; ++k) {
        descend_child(node.child(k),
                      std::span<const float>(strategy.subspan(k * opp_hands, opp_hands)),
                      rows + k * hands);
    }
}

// The value of a node where the opponent acts: its children's rows (one row
// of `result.size()` values per action) summed in f32 in action order.
void sum_rows(std::span<const float> rows, std::size_t num_actions, std::span<float> result);

// The value of a node where the player acts: its children's rows weighted by
// the player's strategy (rows of the same shape) and summed in f32 in action
// order.
void strategy_weighted_sum(std::span<const float> strategy, std::span<const float> rows,
                           std::size_t num_actions, std::span<float> result);

// The value of a chance node from its children's rows (`rows`: one row of
// `result.size()` values per child): the rows summed in f64 in child order,
// then each card left out by isomorphism as its representative's row with the
// hands of `player`'s swap list exchanged; rounded once to f32. The rows are
// exchanged in place and restored.
void sum_chance_rows(const PostFlopGame& game, const GameTreeNode& node, int player,
                     std::span<float> rows, std::span<float> result);

// The value of a chance node: every child walked with the chance reach by
// walk_child(k, row, child_reach), which writes the whole of its row, and the
// rows averaged by sum_chance_rows. `affinity` as for for_each_child.
template <class F>
void chance_node_values(const PostFlopGame& game, const GameTreeNode& node, int player,
                        std::span<const float> reach, std::span<float> result, F&& walk_child,
                        LoopAffinity* affinity = nullptr) {
    std::size_t hands = result.size();
    ScratchVector<float> rows(node.num_actions * hands, kUnfilled);
    ScratchVector<float> child_reach(reach.size(), kUnfilled);
    chance_child_reach(game, node, reach, child_reach.span());
    for_each_child(
        node,
        [&](std::size_t k) {
            walk_child(k, rows.row(k, hands), std::span<const float>(child_reach.span()));
        },
        affinity);
    sum_chance_rows(game, node, player, rows.span(), result);
}

// The value of a node where the opponent acts with the strategy that
// strategy_of writes (current or average): every child walked by
// walk_child(k, row, child_reach) with the opponent's reach along action k,
// and the rows summed. `affinity` as for for_each_child.
template <class StrategyOf, class F>
void opponent_node_values(const PostFlopGame& game, const GameTreeNode& node,
                          StrategyOf&& strategy_of, std::span<const float> reach,
                          std::span<float> result, F&& walk_child,
                          LoopAffinity* affinity = nullptr) {
    std::size_t num_actions = node.num_actions;
    std::size_t hands = result.size();
    std::size_t opp_hands = reach.size();
    ScratchVector<float> rows(num_actions * hands, kUnfilled);
    ScratchVector<float> strategy(num_actions * opp_hands, kUnfilled);
    strategy_of(strategy.span(), game, node);
    reach_per_action(strategy.span(), reach, num_actions);
    for_each_child(
        node,
        [&](std::size_t k) {
            walk_child(k, rows.row(k, hands), std::span<const float>(strategy.row(k, opp_hands)));
        },
        affinity);
    sum_rows(rows.span(), num_actions, result);
}

}  // namespace quillet
