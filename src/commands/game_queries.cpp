/*
 * Implements the game's query commands. The commands that take a Managed game lock it for their
 * whole body and read from the interpreter. Those given a non-empty append line hand off to
 * read_after_line. It plays the line, runs a read lambda, then calls restore_history to replay the
 * kept history, so the interpreter ends where it began.
 */
#include "src/commands/game_queries.hpp"

#include <array>

#include "src/base/crash_hook.hpp"
#include "src/commands/action_text.hpp"

namespace varnel {

using quillet::PostFlopGame;
using quillet::Result;

namespace detail {

// The history led to a node before, so a failed replay leaves the interpreter at an unknown node;
// panicking stops a command from going on to answer from that state.
void restore_history(PostFlopGame& game, const std::vector<uint64_t>& history) {
    if (auto replayed = game.apply_history(history); !replayed) {
        panic("replaying a history the game stood at failed: " + replayed.error());
    }
}

}  // namespace detail

NodeKind node_kind(const PostFlopGame& game, const quillet::GameTreeNode& node) {
    // A node whose amount equals the effective stack is an all-in and is reported as terminal even
    // if it is a chance node, so the page offers no decision there.
    if (node.is_terminal() || node.amount == game.tree_config.effective_stack) {
        return NodeKind::kTerminal;
    }
    return node.is_chance() ? NodeKind::kChance : NodeKind::kPlayer;
}

Result<std::vector<std::string>> list_game_actions(const PostFlopGame& game) {
    if (!game.is_set_up()) return quillet::fail(quillet::kGameNotInitialized);
    switch (node_kind(game, game.current_node())) {
        case NodeKind::kTerminal:
            return std::vector<std::string>{"terminal"};
        case NodeKind::kChance:
            return std::vector<std::string>{"chance"};
        case NodeKind::kPlayer:
            break;
    }
    auto actions = game.current_actions();
    if (!actions) return quillet::fail(actions.error());
    std::vector<std::string> labels;
    labels.reserve(actions->size());
    for (quillet::Action action : *actions) labels.push_back(action_label(action));
    return labels;
}

Result<std::vector<std::vector<uint16_t>>> game_private_cards(Managed<PostFlopGame>& game) {
    auto locked = game.lock();
    if (!locked->is_set_up()) return quillet::fail(quillet::kGameNotInitialized);
    std::vector<std::vector<uint16_t>> hands(2);
    for (int p = 0; p < 2; ++p) {
        for (auto [first, second] : locked->private_hands[p]) {
            // Packs each hand into one number as first + 256 * second; for example, cards 3 and 40
            // give 3 + 10240 = 10243.
            hands[p].push_back(static_cast<uint16_t>(first + 256 * second));
        }
    }
    return hands;
}

Result<std::vector<uint64_t>> game_memory_usage(Managed<PostFlopGame>& game) {
    // There is no set-up check here; any failure comes from memory_usage itself.
    auto usage = game.lock()->memory_usage();
    if (!usage) return quillet::fail(usage.error());
    return std::vector<uint64_t>{usage->uncompressed, usage->compressed};
}

Result<void> game_apply_history(Managed<PostFlopGame>& game, std::vector<uint64_t> history) {
    auto locked = game.lock();
    if (!locked->is_set_up()) return quillet::fail(quillet::kGameNotInitialized);
    return locked->apply_history(history);
}

Result<std::vector<int32_t>> game_total_bet_amount(Managed<PostFlopGame>& game,
                                                   AppendIndices append) {
    auto locked = game.lock();
    auto totals = [&]() -> Result<std::vector<int32_t>> {
        const std::array<int32_t, 2> bets = locked->bets_at_cursor();
        return std::vector<int32_t>{bets[0], bets[1]};
    };
    // An empty line reads the current node directly without a replay. The totals lambda never
    // fails, so the set-up check happens only inside read_after_line, and an unset game answers
    // its bets here.
    if (append.indices.empty()) return totals();
    return read_after_line(*locked, append.indices, totals);
}

Result<std::vector<std::string>> game_actions_after(Managed<PostFlopGame>& game,
                                                    AppendIndices append) {
    auto locked = game.lock();
    auto actions = [&] { return list_game_actions(*locked); };
    if (append.indices.empty()) return actions();
    return read_after_line(*locked, append.indices, actions);
}

Result<uint64_t> game_possible_cards(Managed<PostFlopGame>& game) {
    auto locked = game.lock();
    if (!locked->is_set_up()) return quillet::fail(quillet::kGameNotInitialized);
    auto cards = locked->dealable_cards();
    if (!cards) return quillet::fail(cards.error());
    return uint64_t{*cards};
}

}  // namespace varnel
