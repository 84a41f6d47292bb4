#include "quillet/src/solve/turn_regret_walk.hpp"

#include <algorithm>

#include "quillet/src/alloc.hpp"
#include "quillet/src/game/batched_evaluation.hpp"
#include "quillet/src/invariant.hpp"
#include "quillet/src/solve/river_regret_walk.hpp"
#include "quillet/src/solve/strategy.hpp"
#include "quillet/src/solve/table_update.hpp"
#include "quillet/src/solve/walk.hpp"
#include "quillet/src/worker_crew.hpp"

namespace quillet {

namespace {

// The most river subtrees one task walks together: enough to fill the
// payoff batches, few enough that a turn board makes many tasks.
constexpr std::size_t kSubtreesPerTask = 4;

class TurnWalk {
  public:
    TurnWalk(PostFlopGame& game, int player, const IterationDiscounts& d, TurnLoops loops)
        : game_(game),
          player_(player),
          d_(d),
          loops_(loops),
          hands_(game.private_hands[player].size()),
          opp_hands_(game.private_hands[1 - player].size()) {}

    void run(std::span<float> result, GameTreeNode& root, std::span<const float> reach) {
        TurnSize size;
        measure(root, size);
        ScratchVector<float> floats(size.floats, kUnfilled);
        ScratchVector<PendingDecision> decisions(size.decisions, kUnfilled);
        ScratchVector<PendingChance> chances(size.chances, kUnfilled);
        ScratchVector<PendingTerminal> terminals(size.terminals, kUnfilled);
        free_ = floats.data();
        decisions_ = decisions.data();
        chances_ = chances.data();
        terminals_ = terminals.data();

        descend(root, reach, result.data());
        walk_below(chances.span(), terminals.span());
        for (std::size_t i = decisions.size(); i-- > 0;) combine(decisions[i]);
    }

  private:
    // A decision met on the way down: its children's values, one row per
    // action, and where its own values go.
    struct PendingDecision {
        GameTreeNode* node;
        float* rows;
        float* result;
    };

    // A chance node that deals the river: the reach it hands to every child,
    // and where its own values go.
    struct PendingChance {
        GameTreeNode* node;
        const float* child_reach;
        float* result;
    };

    struct TurnSize {
        std::size_t decisions = 0;
        std::size_t chances = 0;
        std::size_t terminals = 0;
        std::size_t floats = 0;
    };

    void measure(GameTreeNode& start, TurnSize& size) {
        GameTreeNode& node = past_single_actions(start);
        if (node.is_terminal()) {
            ++size.terminals;
            return;
        }
        if (node.is_chance()) {
            ++size.chances;
            size.floats += opp_hands_;
            return;
        }
        ++size.decisions;
        size.floats += node.num_actions * hands_;
        if (node.acting_player() != player_) size.floats += node.num_actions * opp_hands_;
        for (std::size_t k = 0; k < node.num_actions; ++k) measure(node.child(k), size);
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
        if (node.is_chance()) {
            std::span<float> child_reach(take(opp_hands_), opp_hands_);
            chance_child_reach(game_, node, reach, child_reach);
            *chances_++ = {&node, child_reach.data(), result};
            return;
        }
        float* rows = take(node.num_actions * hands_);
        *decisions_++ = {&node, rows, result};
        descend_children(
            node, player_, rows, hands_, reach, [&](std::size_t n) { return take(n); },
            [&](std::span<float> strategy, const GameTreeNode& n) {
                current_strategy_of(strategy, game_, n);
            },
            [&](GameTreeNode& child, std::span<const float> child_reach, float* row) {
                descend(child, child_reach, row);
            });
    }

    // Everything below the turn's decisions, in rounds of chance nodes: a
    // task per river card and group of up to kSubtreesPerTask of the round's
    // chance nodes walks, below that card, the subtree of each of the group
    // together; then each chance node sums its rows. The chance nodes of one
    // turn board deal the same cards in the same order, so child k is the
    // same card under each. The turn's own terminals (folds) are tasks of the
    // first round.
    //
    // A chance node's rows (a row per card) are held until its round ends.
    // In a turn game this is the only turn walk, and one round takes every
    // chance node, so there are many tasks to share out; in a flop game the
    // turn walks run side by side, the tasks of others fill the workers, and
    // a round takes one group, which bounds the rows each holds.
    void walk_below(std::span<const PendingChance> chances,
                    std::span<const PendingTerminal> terminals) {
        std::size_t cards = chances.empty() ? 0 : chances.front().node->num_actions;
        for (const PendingChance& chance : chances) {
            if (chance.node->num_actions != cards)
                broken_invariant("turn walk: chance nodes of one turn deal different cards");
        }
        bool turn_game = game_.card_config.turn != kNotDealt;
        std::size_t per_round = turn_game ? chances.size() : kSubtreesPerTask;
        std::size_t first = 0;
        do {
            std::span<const PendingChance> round =
                chances.subspan(first, std::min(per_round, chances.size() - first));
            walk_round(round, cards, first == 0 ? terminals : std::span<const PendingTerminal>());
            first += round.size();
        } while (first < chances.size());
    }

    void walk_round(std::span<const PendingChance> round, std::size_t cards,
                    std::span<const PendingTerminal> terminals) {
        std::size_t width = cards * hands_;
        ScratchVector<float> rows(round.size() * width, kUnfilled);
        std::size_t groups = (round.size() + kSubtreesPerTask - 1) / kSubtreesPerTask;
        std::size_t river_tasks = cards * groups;
        auto walk_task = [&](std::size_t task) {
            if (task >= river_tasks) {
                const PendingTerminal& terminal = terminals[task - river_tasks];
                terminal_values(game_, terminal.result, *terminal.node, player_,
                                terminal.opp_reach);
                return;
            }
            std::size_t card = task / groups;
            std::size_t begin = task % groups * kSubtreesPerTask;
            std::size_t end = std::min(begin + kSubtreesPerTask, round.size());
            ScratchVector<RiverRoot<GameTreeNode>> roots(end - begin, kUnfilled);
            for (std::size_t i = begin; i < end; ++i) {
                roots[i - begin] = {&round[i].node->child(card),
                                    {round[i].child_reach, opp_hands_},
                                    rows.span().subspan(i * width + card * hands_, hands_)};
            }
            solve_river_subtrees(game_, player_, roots.span(), d_);
        };
        auto sum_task = [&](std::size_t i) {
            sum_chance_rows(game_, *round[i].node, player_, rows.span().subspan(i * width, width),
                            {round[i].result, hands_});
        };
        std::size_t tasks = river_tasks + terminals.size();
        if (loops_.crew != nullptr) {
            loops_.crew->for_each(tasks, walk_task);
            loops_.crew->for_each(round.size(), sum_task);
            return;
        }
        // Isolated: while it waits for its tasks, this worker takes no other
        // walk's task, which would hold a second turn's rows on top of these.
        run_isolated([&] {
            if (loops_.affinity != nullptr) {
                parallel_for_each(0, tasks, *loops_.affinity, walk_task);
            } else {
                parallel_for_each(0, tasks, walk_task);
            }
            parallel_for_each(0, round.size(), sum_task);
        });
    }

    void combine(const PendingDecision& pending) {
        GameTreeNode& node = *pending.node;
        std::span<float> rows(pending.rows, node.num_actions * hands_);
        std::span<float> result(pending.result, hands_);
        if (node.acting_player() != player_) {
            sum_rows(rows, node.num_actions, result);
        } else {
            close_own_node(game_, node, rows, result, d_);
        }
    }

    PostFlopGame& game_;
    int player_;
    const IterationDiscounts& d_;
    TurnLoops loops_;
    std::size_t hands_;
    std::size_t opp_hands_;
    float* free_ = nullptr;
    PendingDecision* decisions_ = nullptr;
    PendingChance* chances_ = nullptr;
    PendingTerminal* terminals_ = nullptr;
};

}  // namespace

void solve_turn_subtree(std::span<float> result, PostFlopGame& game, GameTreeNode& root, int player,
                        std::span<const float> reach, const IterationDiscounts& d,
                        TurnLoops loops) {
    TurnWalk(game, player, d, loops).run(result, root, reach);
}

}  // namespace quillet
