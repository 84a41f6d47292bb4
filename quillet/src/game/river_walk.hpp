#pragma once
// A walk below the first node of a river board, where every node has the same
// board and the walk runs on one thread, in three passes instead of one
// recursion: down the subtree, computing the opponent's strategy at its nodes
// and the reach it hands to each child, and noting every decision node and
// every terminal on the way; then the values of all terminals together
// (batched_evaluation.hpp), which share the board's hand lists; then the
// decisions in reverse order, children before parents: an opponent's node
// sums its children's rows in action order, a node of the walking player
// combines them as the walk's rules say.
//
// Each value is computed from the same operands in the same order as by a
// recursive walk with the same rules, so the results are bit-identical to it.
//
// The rules (`Rules`) give:
//   void opponent_strategy(std::span<float> strategy, const GameTreeNode& node);
//   void combine_own(Node& node, std::span<float> rows, std::span<float> result);
//   void prefetch(const GameTreeNode& node);  // the tables the later passes read
// `Node` is GameTreeNode, or const GameTreeNode for walks that change nothing.
//
// Scratch: one block of the thread's StackAllocator for the subtree's rows,
// strategies and notes, sized by a first walk over the subtree's nodes, which
// also asks the caches for the nodes' tables. A subtree that needs more
// (kRiverWalkScratch, kRiverWalkDecisions: a whole river game with many
// sizes and full ranges, or a long line) is not held at once: its root is walked like a node of the
// recursion, holding only its own rows, and each child as a walk of its own,
// so the scratch stays near what the recursion needs.

#include <cstddef>
#include <span>

#include "quillet/src/alloc.hpp"
#include "quillet/src/game/base.hpp"
#include "quillet/src/game/batched_evaluation.hpp"
#include "quillet/src/game/node.hpp"
#include "quillet/src/game/walk.hpp"
#include "quillet/src/invariant.hpp"

namespace quillet {

// The most a river walk holds at once for one subtree: values (512 KiB) and
// decisions. The second bounds the nodes a walk counts before it knows that
// a subtree is too large, which a line of thousands of nodes meets at every
// level.
inline constexpr std::size_t kRiverWalkScratch = std::size_t{1} << 17;
inline constexpr std::size_t kRiverWalkDecisions = 256;

template <class Node, class Rules>
class RiverWalk {
  public:
    RiverWalk(const PostFlopGame& game, int player, Rules& rules)
        : game_(game),
          rules_(rules),
          player_(player),
          hands_(game.private_hands[player].size()),
          opp_hands_(game.private_hands[1 - player].size()) {}

    // The walking player's values at `root` (a decision node whose river card
    // is dealt) against the opponent's `reach`.
    void run(std::span<float> result, Node& root, std::span<const float> reach) {
        SubtreeSize size;
        if (!measure(root, size)) {
            walk_root_alone(result, past_single_actions(root), reach);
            return;
        }
        ScratchVector<float> floats(size.floats, kUnfilled);
        ScratchVector<PendingDecision> decisions(size.decisions, kUnfilled);
        ScratchVector<PendingTerminal> terminals(size.terminals, kUnfilled);
        free_ = floats.data();
        decisions_ = decisions.data();
        terminals_ = terminals.data();

        descend(root, reach, result.data());
        river_terminal_payoffs(game_, player_, terminals.span());
        for (std::size_t i = decisions.size(); i-- > 0;) combine(decisions[i]);
    }

  private:
    // A decision node met on the way down: its children's values, one row per
    // action, and where its own values go.
    struct PendingDecision {
        Node* node;
        float* rows;
        float* result;
    };

    // What the subtree's walk needs room for.
    struct SubtreeSize {
        std::size_t decisions = 0;
        std::size_t terminals = 0;
        std::size_t floats = 0;
    };

    // Counts what the subtree needs; false, as soon as it is known, when it
    // needs more than one walk may hold.
    bool measure(Node& start, SubtreeSize& size) {
        Node& node = past_single_actions(start);
        if (node.is_terminal()) {
            ++size.terminals;
            return true;
        }
        if (node.is_chance()) broken_invariant("river walk: a chance node below the river");
        ++size.decisions;
        size.floats += node.num_actions * hands_;
        if (node.acting_player() != player_) size.floats += node.num_actions * opp_hands_;
        if (size.floats > kRiverWalkScratch || size.decisions > kRiverWalkDecisions) return false;
        rules_.prefetch(node);
        for (std::size_t k = 0; k < node.num_actions; ++k) {
            if (!measure(node.child(k), size)) return false;
        }
        return true;
    }

    // A decision too large to walk at once: its rows only, each child walked
    // on its own, then combined as in the last pass.
    void walk_root_alone(std::span<float> result, Node& node, std::span<const float> reach) {
        std::size_t num_actions = node.num_actions;
        ScratchVector<float> rows(num_actions * hands_, kUnfilled);
        if (node.acting_player() == player_) {
            for (std::size_t k = 0; k < num_actions; ++k) run(rows.row(k, hands_), node.child(k), reach);
        } else {
            ScratchVector<float> strategy(num_actions * opp_hands_, kUnfilled);
            rules_.opponent_strategy(strategy.span(), node);
            reach_per_action(strategy.span(), reach, num_actions);
            for (std::size_t k = 0; k < num_actions; ++k) {
                run(rows.row(k, hands_), node.child(k),
                    std::span<const float>(strategy.row(k, opp_hands_)));
            }
        }
        combine({&node, rows.data(), result.data()});
    }

    float* take(std::size_t n) {
        float* block = free_;
        free_ += n;
        return block;
    }

    void descend(Node& start, std::span<const float> reach, float* result) {
        Node& node = past_single_actions(start);
        if (node.is_terminal()) {
            *terminals_++ = {&node, reach, {result, hands_}};
            return;
        }
        std::size_t num_actions = node.num_actions;
        float* rows = take(num_actions * hands_);
        *decisions_++ = {&node, rows, result};
        if (node.acting_player() == player_) {
            for (std::size_t k = 0; k < num_actions; ++k)
                descend(node.child(k), reach, rows + k * hands_);
            return;
        }
        // The opponent's node: its strategy shapes the reach it hands on.
        std::span<float> strategy(take(num_actions * opp_hands_), num_actions * opp_hands_);
        rules_.opponent_strategy(strategy, node);
        reach_per_action(strategy, reach, num_actions);
        for (std::size_t k = 0; k < num_actions; ++k) {
            descend(node.child(k), strategy.subspan(k * opp_hands_, opp_hands_),
                    rows + k * hands_);
        }
    }

    void combine(const PendingDecision& pending) {
        Node& node = *pending.node;
        std::span<float> rows(pending.rows, node.num_actions * hands_);
        std::span<float> result(pending.result, hands_);
        if (node.acting_player() != player_) {
            sum_rows(rows, node.num_actions, result);
        } else {
            rules_.combine_own(node, rows, result);
        }
    }

    const PostFlopGame& game_;
    Rules& rules_;
    int player_;
    std::size_t hands_;
    std::size_t opp_hands_;
    float* free_ = nullptr;
    PendingDecision* decisions_ = nullptr;
    PendingTerminal* terminals_ = nullptr;
};

// Asks the caches for `bytes` bytes of a table, into the second-level cache.
inline void prefetch_table(const std::byte* table, std::size_t bytes) {
    constexpr std::size_t kLine = 64;
    for (std::size_t offset = 0; offset < bytes; offset += kLine)
        __builtin_prefetch(table + offset, 0, 2);
}

}  // namespace quillet
