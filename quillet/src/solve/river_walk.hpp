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
// sizes and full ranges, or a long line) is not held at once: its root is
// walked like a node of the recursion, holding only its own rows, and each
// child as a walk of its own, so the scratch stays near what the recursion
// needs. Several subtrees of one board (run_all) are walked together up to
// the same bound.

#include <cstddef>
#include <span>

#include "quillet/src/alloc.hpp"
#include "quillet/src/game/base.hpp"
#include "quillet/src/game/batched_evaluation.hpp"
#include "quillet/src/game/node.hpp"
#include "quillet/src/invariant.hpp"
#include "quillet/src/solve/walk.hpp"

namespace quillet {

// The most a river walk holds at once for one subtree: values (512 KiB) and
// decisions. The second bounds the nodes a walk counts before it knows that
// a subtree is too large, which a line of thousands of nodes meets at every
// level.
inline constexpr std::size_t kRiverWalkScratch = std::size_t{1} << 17;
inline constexpr std::size_t kRiverWalkDecisions = 256;

// A subtree for a river walk: its first node (a decision or a terminal whose
// river card is dealt), the opponent's reach there, and where its values go.
template <class Node>
struct RiverRoot {
    Node* node;
    std::span<const float> reach;
    std::span<float> result;
};

template <class Node, class Rules>
class RiverWalk {
  public:
    using Root = RiverRoot<Node>;

    RiverWalk(const PostFlopGame& game, int player, Rules& rules)
        : game_(game),
          rules_(rules),
          player_(player),
          hands_(game.private_hands[player].size()),
          opp_hands_(game.private_hands[1 - player].size()) {}

    // The walking player's values at `root` (a decision node whose river card
    // is dealt) against the opponent's `reach`.
    void run(std::span<float> result, Node& root, std::span<const float> reach) {
        Root one{&root, reach, result};
        run_all(std::span<const Root>(&one, 1));
    }

    // run() for every root, all on one river board: the subtrees that fit
    // are walked together, up to the scratch bound at a time, so that their
    // terminals fill the payoff batches.
    void run_all(std::span<const Root> roots) {
        ScratchVector<std::size_t> pooled(roots.size(), kUnfilled);
        std::size_t count = 0;
        SubtreeSize total;
        for (std::size_t i = 0; i < roots.size(); ++i) {
            SubtreeSize size;
            if (!measure(*roots[i].node, size)) {
                walk_root_alone(roots[i].result, past_single_actions(*roots[i].node),
                                roots[i].reach);
                continue;
            }
            if (count != 0 && (total + size).exceeds_bounds()) {
                walk_together(roots, std::span<const std::size_t>(pooled.data(), count), total);
                count = 0;
                total = SubtreeSize{};
            }
            pooled[count++] = i;
            total = total + size;
        }
        if (count != 0)
            walk_together(roots, std::span<const std::size_t>(pooled.data(), count), total);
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

        SubtreeSize operator+(const SubtreeSize& o) const {
            return {decisions + o.decisions, terminals + o.terminals, floats + o.floats};
        }
        bool exceeds_bounds() const {
            return floats > kRiverWalkScratch || decisions > kRiverWalkDecisions;
        }
    };

    // The subtrees of `roots` listed in `pooled`, in one walk: down each,
    // then all their terminals, then every decision in reverse order.
    void walk_together(std::span<const Root> roots, std::span<const std::size_t> pooled,
                       const SubtreeSize& size) {
        ScratchVector<float> floats(size.floats, kUnfilled);
        ScratchVector<PendingDecision> decisions(size.decisions, kUnfilled);
        ScratchVector<PendingTerminal> terminals(size.terminals, kUnfilled);
        free_ = floats.data();
        decisions_ = decisions.data();
        terminals_ = terminals.data();
        for (std::size_t i : pooled)
            descend(*roots[i].node, roots[i].reach, roots[i].result.data());
        river_terminal_payoffs(game_, player_, terminals.span());
        for (std::size_t i = decisions.size(); i-- > 0;) combine(decisions[i]);
    }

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
        if (size.exceeds_bounds()) return false;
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
        float* rows = take(node.num_actions * hands_);
        *decisions_++ = {&node, rows, result};
        descend_children(
            node, player_, rows, hands_, reach, [&](std::size_t n) { return take(n); },
            [&](std::span<float> strategy, const GameTreeNode& n) {
                rules_.opponent_strategy(strategy, n);
            },
            [&](Node& child, std::span<const float> child_reach, float* row) {
                descend(child, child_reach, row);
            });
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
