#include "quillet/src/solve/river_regret_walk.hpp"

#include "quillet/src/solve/river_walk.hpp"
#include "quillet/src/solve/strategy.hpp"
#include "quillet/src/solve/table_update.hpp"

namespace quillet {

namespace {

// The regret walk's rules: the opponent plays its current strategy, and the
// updating player's nodes take their value under the current strategy and
// update their tables.
class RegretRules {
  public:
    RegretRules(PostFlopGame& game, int player, const IterationDiscounts& d)
        : game_(game), player_(player), d_(d) {}

    void opponent_strategy(std::span<float> strategy, const GameTreeNode& node) {
        current_strategy_of(strategy, game_, node);
    }

    void combine_own(GameTreeNode& node, std::span<float> rows, std::span<float> result) {
        close_own_node(game_, node, rows, result, d_);
    }

    // Every node's regrets, and the updating player's accumulated strategy.
    void prefetch(const GameTreeNode& node) {
        std::size_t bytes = (game_.compression_enabled ? 2 : 4) * node.num_storage;
        prefetch_table(game_.storage2_ptr(node), bytes);
        if (node.acting_player() == player_) prefetch_table(game_.storage1_ptr(node), bytes);
    }

  private:
    PostFlopGame& game_;
    int player_;
    const IterationDiscounts& d_;
};

}  // namespace

void solve_river_subtree(std::span<float> result, PostFlopGame& game, GameTreeNode& root,
                         int player, std::span<const float> reach, const IterationDiscounts& d) {
    RegretRules rules(game, player, d);
    RiverWalk<GameTreeNode, RegretRules>(game, player, rules).run(result, root, reach);
}

void solve_river_subtrees(PostFlopGame& game, int player,
                          std::span<const RiverRoot<GameTreeNode>> roots,
                          const IterationDiscounts& d) {
    RegretRules rules(game, player, d);
    RiverWalk<GameTreeNode, RegretRules>(game, player, rules).run_all(roots);
}

}  // namespace quillet
