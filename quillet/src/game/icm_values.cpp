#include "quillet/src/game/icm_values.hpp"

#include <algorithm>

#include "quillet/src/game/base.hpp"
#include "quillet/src/game/evaluation.hpp"
#include "quillet/src/icm.hpp"
#include "quillet/src/worker_pool.hpp"

namespace quillet {

namespace {

std::int32_t wrapping_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// What OOP's stack gains at the game's terminals whose payoffs take ICM values:
// a fold goes to the player who did not fold, a showdown to either.
std::vector<std::int32_t> terminal_oop_gains(const PostFlopGame& game) {
    std::vector<std::int32_t> gains;
    for (const GameTreeNode& node : game.nodes) {
        if (!node.is_terminal()) continue;
        if (is_fold(node)) {
            gains.push_back(icm_oop_gain(game.tree_config, node, 1 - node.acting_player()));
        } else {
            gains.push_back(icm_oop_gain(game.tree_config, node, kPlayerOop));
            gains.push_back(icm_oop_gain(game.tree_config, node, kPlayerIp));
        }
    }
    std::sort(gains.begin(), gains.end());
    gains.erase(std::unique(gains.begin(), gains.end()), gains.end());
    return gains;
}

}  // namespace

const std::array<double, 2>* IcmValueTable::find(std::int32_t oop_gain) const {
    if (!filled) return nullptr;
    auto at = std::lower_bound(oop_gains.begin(), oop_gains.end(), oop_gain);
    if (at == oop_gains.end() || *at != oop_gain) return nullptr;
    return &values[static_cast<std::size_t>(at - oop_gains.begin())];
}

std::array<double, 2> icm_values_after(const PostFlopGame& game, std::int32_t oop_gain) {
    const std::array<std::int32_t, 2> after = {
        wrapping_add(game.icm_start_stacks[0], oop_gain),
        wrapping_add(game.icm_start_stacks[1], wrapping_add(0, -oop_gain))};
    std::vector<std::int32_t> stacks = game.tree_config.icm_stacks;
    stacks.push_back(after[0]);
    stacks.push_back(after[1]);
    std::sort(stacks.begin(), stacks.end());
    // Equal stacks are different players; each player's value is the one at
    // the first place that holds its stack.
    std::vector<std::size_t> positions;
    for (std::int32_t stack : after) {
        auto at = std::find(stacks.begin(), stacks.end(), stack);
        positions.push_back(static_cast<std::size_t>(at - stacks.begin()));
    }
    std::vector<double> values = icm_equities_of(game.icm_reachable_payouts, stacks, positions);
    // Without payouts there are no values: every stack is worth nothing.
    if (values.empty()) return {0.0, 0.0};
    return {values[0], values[1]};
}

void fill_icm_values(PostFlopGame& game) {
    IcmValueTable& table = game.icm_values;
    if (!game.pays_icm() || table.filled) return;
    table.oop_gains = terminal_oop_gains(game);
    table.values.assign(table.oop_gains.size(), {});
    parallel_for_each(0, table.oop_gains.size(), [&](std::size_t i) {
        table.values[i] = icm_values_after(game, table.oop_gains[i]);
    });
    table.filled = true;
}

}  // namespace quillet
