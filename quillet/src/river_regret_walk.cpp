/*
 * Runs one regret iteration for one player over a river subtree as flat passes over scratch blocks
 * instead of a recursion. run first measures the subtree to size three blocks. descend then fills
 * them in preorder: it hands out row and strategy storage by bumping free_, and notes each
 * decision and terminal through the decisions_ and terminals_ cursors. After the terminals are
 * valued in one batch, the noted decisions are combined from last to first. Each RiverRegretWalk
 * serves a single run, because its cursors point into blocks that live only inside run.
 */
#include "quillet/src/river_regret_walk.hpp"

#include <cstddef>

#include "quillet/src/alloc.hpp"
#include "quillet/src/game/batched_evaluation.hpp"
#include "quillet/src/game/walk.hpp"
#include "quillet/src/invariant.hpp"
#include "quillet/src/strategy.hpp"
#include "quillet/src/table_update.hpp"

namespace quillet {

namespace {

// A decision node met on the way down: its children's values, one row per
// action, and where its own values go.
struct PendingDecision {
    GameTreeNode* node;
    float* rows;
    float* result;
};

// What the subtree's walk needs room for.
struct SubtreeSize {
    std::size_t decisions = 0;
    std::size_t terminals = 0;
    std::size_t floats = 0;
};

class RiverRegretWalk {
  public:
    RiverRegretWalk(PostFlopGame& game, int player)
        : game_(game),
          player_(player),
          hands_(game.private_hands[player].size()),
          opp_hands_(game.private_hands[1 - player].size()) {}

    void run(std::span<float> result, GameTreeNode& root, std::span<const float> reach,
             const IterationDiscounts& d) {
        // measure must skip single-action nodes exactly as descend does, since take and the two
        // cursors write into these blocks with no bound check.
        SubtreeSize size;
        measure(root, size);
        ScratchVector<float> floats(size.floats, kUnfilled);
        ScratchVector<PendingDecision> decisions(size.decisions, kUnfilled);
        ScratchVector<PendingTerminal> terminals(size.terminals, kUnfilled);
        free_ = floats.data();
        decisions_ = decisions.data();
        terminals_ = terminals.data();

        descend(root, reach, result.data());
        river_terminal_payoffs(game_, player_, terminals.span());
        // descend notes a parent before its children, so going from the last note to the first
        // combines every child before its parent reads that child's row. For example, the root is
        // note 0 and its children are notes 1 and 2.
        for (std::size_t i = decisions.size(); i-- > 0;) combine(decisions[i], d);
    }

  private:
    void measure(GameTreeNode& start, SubtreeSize& size) const {
        GameTreeNode& node = past_single_actions(start);
        if (node.is_terminal()) {
            ++size.terminals;
            return;
        }
        if (node.is_chance()) broken_invariant("river walk: a chance node below the river");
        ++size.decisions;
        prefetch_tables(node);
        // This mirrors the take calls in descend. With 3 actions and 100 and 120 hands, an own
        // node takes 300 floats and an opponent node takes 300 + 360 = 660.
        size.floats += node.num_actions * hands_;
        if (node.acting_player() != player_) size.floats += node.num_actions * opp_hands_;
        for (std::size_t k = 0; k < node.num_actions; ++k) measure(node.child(k), size);
    }

    // Asks the caches for the node's tables that the later passes read: its
    // regrets, and at the updating player's nodes its accumulated strategy.
    // The walk reads them only after this pass has gone over the subtree, so
    // they arrive while it does instead of one miss at a time. Changes no
    // value.
    void prefetch_tables(const GameTreeNode& node) const {
        constexpr std::size_t kLine = 64;
        // A compressed table of 300 entries is 600 bytes, so it is prefetched at offsets 0, 64,
        // ..., 576, which is ten lines.
        std::size_t bytes = (game_.compression_enabled ? 2 : 4) * node.num_storage;
        const std::byte* regrets = game_.storage2_ptr(node);
        const std::byte* accumulated = game_.storage1_ptr(node);
        bool own = node.acting_player() == player_;
        for (std::size_t offset = 0; offset < bytes; offset += kLine) {
            __builtin_prefetch(regrets + offset, 0, 2);
            if (own) __builtin_prefetch(accumulated + offset, 0, 2);
        }
    }

    float* take(std::size_t n) {
        float* block = free_;
        free_ += n;
        return block;
    }

    void descend(GameTreeNode& start, std::span<const float> reach, float* result) {
        GameTreeNode& node = past_single_actions(start);
        if (node.is_terminal()) {
            *terminals_++ = {&node, reach, {result, hands_}};
            return;
        }
        std::size_t num_actions = node.num_actions;
        float* rows = take(num_actions * hands_);
        *decisions_++ = {&node, rows, result};
        // The opponent's reach does not change here, so every child gets the same span.
        if (node.acting_player() == player_) {
            for (std::size_t k = 0; k < num_actions; ++k)
                descend(node.child(k), reach, rows + k * hands_);
            return;
        }
        // The opponent's node: its current strategy shapes the reach it hands on.
        std::span<float> strategy(take(num_actions * opp_hands_), num_actions * opp_hands_);
        current_strategy_of(strategy, game_, node);
        // Each action's opp_hands_-wide slice of this block is then passed as that child's reach.
        reach_per_action(strategy, reach, num_actions);
        for (std::size_t k = 0; k < num_actions; ++k) {
            descend(node.child(k), strategy.subspan(k * opp_hands_, opp_hands_),
                    rows + k * hands_);
        }
    }

    void combine(const PendingDecision& pending, const IterationDiscounts& d) {
        GameTreeNode& node = *pending.node;
        std::size_t num_actions = node.num_actions;
        std::span<float> rows(pending.rows, num_actions * hands_);
        std::span<float> result(pending.result, hands_);
        if (node.acting_player() != player_) {
            // The opponent's action weights already entered each child through its reach, so here
            // the rows are only summed.
            sum_rows(rows, num_actions, result);
            return;
        }
        // The strategy is computed before update_tables, so the value and the update both use the
        // strategy from before this node's tables change.
        ScratchVector<float> strategy(num_actions * hands_, kUnfilled);
        current_strategy_of(strategy.span(), game_, node);
        strategy_weighted_sum(strategy.span(), rows, num_actions, result);
        update_tables(game_, node, strategy.span(), rows, result, d);
    }

    PostFlopGame& game_;
    int player_;
    std::size_t hands_;
    std::size_t opp_hands_;
    float* free_ = nullptr;
    PendingDecision* decisions_ = nullptr;
    PendingTerminal* terminals_ = nullptr;
};

}  // namespace

void solve_river_subtree(std::span<float> result, PostFlopGame& game, GameTreeNode& root,
                         int player, std::span<const float> reach, const IterationDiscounts& d) {
    RiverRegretWalk(game, player).run(result, root, reach, d);
}

}  // namespace quillet
