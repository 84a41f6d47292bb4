/*
 * Implements the action-tree commands: building a tree from the page's size texts and line lists,
 * reading its lines, and walking and editing it. `tree_new` parses every size field into an
 * ActionTreeConfig, creates the tree, applies the added lines and then the removed ones, and only
 * then replaces the stored tree, so any failure leaves the old tree in place. The navigation
 * commands look past chance nodes through `through_chance`, so the page always sees the next
 * decision. Each command that touches the stored tree holds its lock for the rest of its body.
 */
#include "src/commands/tree.hpp"

#include <optional>
#include <utility>

#include "src/commands/action_text.hpp"

namespace varnel {

using quillet::Action;
using quillet::ActionTree;
using quillet::BettingNode;
using quillet::Line;
using quillet::Result;

namespace {

// The page never stops at a chance node: it shows the decision after it.
const BettingNode& through_chance(const BettingNode& node) {
    const BettingNode* at = &node;
    while (at->is_chance()) at = &at->children.front();
    return *at;
}

// Applies every line of `text` with `edit`; false at the first line that does
// not read or apply.
template <class Edit>
bool apply_line_list(std::string_view text, EmptyLastPiece last, Edit&& edit) {
    // An empty text holds no lines and succeeds without being split.
    if (text.empty()) return true;
    std::vector<std::string_view> pieces = split_line_list(text);
    // With kSkipped, the empty last piece left by a trailing separator is dropped; otherwise it
    // goes to `parse_line_text` like any other piece.
    if (last == EmptyLastPiece::kSkipped && pieces.back().empty()) pieces.pop_back();
    for (std::string_view piece : pieces) {
        auto line = parse_line_text(piece);
        // Stops at the first failure; the lines applied before it stay in the tree.
        if (!line || !edit(*line)) return false;
    }
    return true;
}

Result<void> parse_tree_sizes(const TreeSizeTexts& sizes, bool donk_option,
                              quillet::ActionTreeConfig& config) {
    // Pairs each player's bet and raise texts street by street in OOP, IP order, matching the
    // `targets` slots below index for index.
    const std::pair<const std::string&, const std::string&> texts[] = {
        {sizes.oop_flop_bet, sizes.oop_flop_raise},   {sizes.ip_flop_bet, sizes.ip_flop_raise},
        {sizes.oop_turn_bet, sizes.oop_turn_raise},   {sizes.ip_turn_bet, sizes.ip_turn_raise},
        {sizes.oop_river_bet, sizes.oop_river_raise}, {sizes.ip_river_bet, sizes.ip_river_raise},
    };
    quillet::StreetBetSizes* targets[] = {
        &config.flop_bet_sizes[0], &config.flop_bet_sizes[1],  &config.turn_bet_sizes[0],
        &config.turn_bet_sizes[1], &config.river_bet_sizes[0], &config.river_bet_sizes[1],
    };
    for (int i = 0; i < 6; ++i) {
        auto parsed = quillet::parse_bet_raise_sizes(texts[i].first, texts[i].second);
        // Any bet or raise text that does not parse fails the whole config with the parser's
        // message.
        if (!parsed) return quillet::fail(parsed.error());
        *targets[i] = std::move(*parsed);
    }
    // A donk text that does not parse only switches that street's donk bets
    // off: the page offers them as an optional extra.
    auto donk = [&](const std::string& text) -> std::optional<std::vector<quillet::BetSizeSpec>> {
        // With the option off, both streets' donk sizes are cleared to nullopt.
        if (!donk_option) return std::nullopt;
        auto parsed = quillet::parse_donk_sizes(text);
        if (!parsed) return std::nullopt;
        return std::move(*parsed);
    };
    config.turn_donk_sizes = donk(sizes.oop_turn_donk);
    config.river_donk_sizes = donk(sizes.oop_river_donk);
    return {};
}

}  // namespace

Result<quillet::ActionTreeConfig> tree_config(const TreeFields& fields, quillet::Street street) {
    quillet::ActionTreeConfig config;
    if (auto sizes = parse_tree_sizes(fields.sizes, fields.donk_option, config); !sizes) {
        return quillet::fail(sizes.error());
    }
    config.initial_state = street;
    config.starting_pot = fields.starting_pot;
    config.effective_stack = fields.effective_stack;
    config.add_allin_threshold = fields.add_allin_threshold;
    config.force_allin_threshold = fields.force_allin_threshold;
    config.merging_threshold = fields.merging_threshold;
    config.using_icm = fields.using_icm;
    config.icm_payouts = fields.payouts_icm;
    config.icm_stacks = fields.stacks_icm;
    config.oop_icm_stack = fields.oop_stack_icm;
    config.ip_icm_stack = fields.ip_stack_icm;
    return config;
}

Result<void> apply_line_lists(ActionTree& tree, const TreeFields& fields, EmptyLastPiece last) {
    if (!apply_line_list(fields.added_lines, last,
                         [&](const Line& line) { return tree.add_line(line).ok(); })) {
        // Added lines are applied before removed ones, so a removed line can cut a branch that an
        // added line created.
        return quillet::fail(kAddLineFailed);
    }
    if (!apply_line_list(fields.removed_lines, last,
                         [&](const Line& line) { return tree.remove_line(line).ok(); })) {
        return quillet::fail(kRemoveLineFailed);
    }
    return {};
}

Result<bool> tree_new(Managed<ActionTree>& state, TreeCommandArgs args) {
    // A board longer than five cards is refused before any size text is parsed.
    if (args.board_len > 5) return quillet::fail(kInvalidBoardLength);
    auto config = tree_config(args.tree, quillet::board_street(args.board_len));
    if (!config) return quillet::fail(config.error());
    auto tree = ActionTree::create(*config);
    if (!tree) return quillet::fail(tree.error());
    // A line-list failure answers false rather than an error, and the stored tree stays untouched.
    if (!apply_line_lists(*tree, args.tree, EmptyLastPiece::kSkipped)) return false;

    *state.lock() = std::move(*tree);
    return true;
}

Result<std::string> tree_added_lines(Managed<ActionTree>& state) {
    return lines_to_text(state.lock()->added_lines());
}

Result<std::string> tree_removed_lines(Managed<ActionTree>& state) {
    return lines_to_text(state.lock()->removed_lines());
}

Result<std::string> tree_invalid_terminals(Managed<ActionTree>& state) {
    return lines_to_text(state.lock()->invalid_terminal_lines());
}

Result<std::vector<std::string>> tree_actions(Managed<ActionTree>& state) {
    auto tree = state.lock();
    std::vector<std::string> labels;
    // The labels are those of the decision after any chance node, which is the node the page
    // shows.
    for (Action action : through_chance(tree->current_node()).actions) {
        labels.push_back(action_label(action));
    }
    return labels;
}

Result<bool> tree_is_terminal_node(Managed<ActionTree>& state) {
    auto tree = state.lock();
    return through_chance(tree->current_node()).is_terminal();
}

Result<bool> tree_is_chance_node(Managed<ActionTree>& state) {
    auto tree = state.lock();
    const BettingNode& node = tree->current_node();
    // A chance node counts only when a decision follows it; one that leads to a terminal is
    // reported by `tree_is_terminal_node` instead.
    return node.is_chance() && !through_chance(node).is_terminal();
}

Result<void> tree_back_to_root(Managed<ActionTree>& state) {
    state.lock()->back_to_root();
    return {};
}

Result<void> tree_apply_history(Managed<ActionTree>& state, std::vector<std::string> line) {
    auto tree = state.lock();
    // Replays from the root; a token that fails stops the replay with the actions before it
    // already played.
    tree->back_to_root();
    for (const std::string& token : line) {
        auto action = parse_line_token(token);
        if (!action) return quillet::fail(action.error());
        if (auto played = tree->play_action(*action); !played) return played;
    }
    return {};
}

Result<std::int32_t> tree_play(Managed<ActionTree>& state, std::string action) {
    // The token is parsed before the lock is taken.
    auto parsed = parse_line_token(action);
    if (!parsed) return quillet::fail(parsed.error());
    auto tree = state.lock();
    auto search = quillet::find_action(through_chance(tree->current_node()).actions, *parsed);
    // An action that the shown decision does not offer answers -1 rather than an error; a found
    // action answers its index among that decision's actions.
    if (!search.found) return -1;
    if (auto played = tree->play_action(*parsed); !played) return quillet::fail(played.error());
    return static_cast<std::int32_t>(search.index);
}

Result<std::vector<std::int32_t>> tree_total_bet_amount(Managed<ActionTree>& state) {
    auto tree = state.lock();
    // Two totals, one per player, over the whole history played so far.
    auto totals = tree->total_bet_amounts(tree->history());
    return std::vector<std::int32_t>{totals[0], totals[1]};
}

Result<void> tree_add_bet_action(Managed<ActionTree>& state, std::int32_t amount, bool is_raise) {
    auto tree = state.lock();
    Line line = tree->history();
    // The new line is the current history plus one bet or raise of `amount`.
    line.push_back(is_raise ? Action::raise(amount) : Action::bet(amount));
    return tree->add_line(line);
}

Result<void> tree_remove_current_node(Managed<ActionTree>& state) {
    auto tree = state.lock();
    // A copy: removing the line cuts the history it was read from.
    Line line = tree->history();
    return tree->remove_line(line);
}

Result<void> tree_delete_added_line(Managed<ActionTree>& state, std::string line) {
    auto parsed = parse_line_text(line);
    if (!parsed) return quillet::fail(parsed.error());
    // Deleting an added line removes that line from the tree.
    return state.lock()->remove_line(*parsed);
}

Result<void> tree_delete_removed_line(Managed<ActionTree>& state, std::string line) {
    auto parsed = parse_line_text(line);
    if (!parsed) return quillet::fail(parsed.error());
    // Restoring a removed line adds it back to the tree.
    return state.lock()->add_line(*parsed);
}

}  // namespace varnel
