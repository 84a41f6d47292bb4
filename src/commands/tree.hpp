#pragma once
// The tree editor's commands: building the one action tree of `treeState` from
// the page's configuration form, walking its history and editing its lines.
//
// Every command but `tree_new` locks the tree for its whole body. `tree_new`
// builds the new tree, lines included, without the lock (a deep tree takes a
// while) and locks only to swap it in, so a refused configuration or a line
// that does not apply leaves the old tree untouched.
//
// Lines and actions travel as the texts of action_text.hpp. Where the history
// reaches a chance node the commands look through it to its one child, as the
// page never stops there. Costs are those of the engine's line operations:
// linear in the history's length, except `tree_new` (the whole build) and
// `tree_invalid_terminals` (a walk over the tree).

#include <cstdint>
#include <string>
#include <vector>

#include "quillet/src/action_tree.hpp"
#include "src/commands/tree_args.hpp"
#include "src/state/managed.hpp"

namespace varnel {

// The messages `tree_new` and `game_init` share.
inline constexpr const char* kInvalidBoardLength = "Invalid board length";
inline constexpr const char* kAddLineFailed = "Failed to add line (loaded broken tree?)";
inline constexpr const char* kRemoveLineFailed = "Failed to remove line (loaded broken tree?)";

// The configuration of a tree starting on `street`, without rake: the six
// bet-and-raise size sets in the order OOP flop, IP flop, OOP turn, IP turn,
// OOP river, IP river, failing with the first parser message; then, with
// `donk_option`, the turn and river donk sizes, a text that does not parse
// leaving that street without them; then the stakes, thresholds and ICM inputs.
quillet::Result<quillet::ActionTreeConfig> tree_config(const TreeFields& fields,
                                                       quillet::Street street);

// Whether an empty last piece of a line list ("a,") is a line: the tree
// editor's lists may end in ",", while `game_init` refuses a line without tokens
// wherever it stands.
enum class EmptyLastPiece { kSkipped, kRefused };

// Adds the lines of `fields.added_lines`, then removes those of
// `fields.removed_lines` (line texts of action_text.hpp joined by ","); an empty
// text has no lines. Fails with kAddLineFailed or kRemoveLineFailed at the
// first line that does not read or apply, the lines before it applied.
quillet::Result<void> apply_line_lists(quillet::ActionTree& tree, const TreeFields& fields,
                                       EmptyLastPiece last);

// True when the new tree replaced the old one; false, keeping the old one,
// when an added or removed line does not apply. Refuses a board length above
// 5, a size text that does not parse and a configuration the tree refuses.
quillet::Result<bool> tree_new(Managed<quillet::ActionTree>& state, TreeCommandArgs args);

// The lines joined with ","; "" when there are none.
quillet::Result<std::string> tree_added_lines(Managed<quillet::ActionTree>& state);
quillet::Result<std::string> tree_removed_lines(Managed<quillet::ActionTree>& state);
quillet::Result<std::string> tree_invalid_terminals(Managed<quillet::ActionTree>& state);

// The labels of the actions at the history's node.
quillet::Result<std::vector<std::string>> tree_actions(Managed<quillet::ActionTree>& state);
quillet::Result<bool> tree_is_terminal_node(Managed<quillet::ActionTree>& state);
// True at a chance node whose street goes on; false after an all-in call on
// the river's way, where the chance node leads straight to the showdown.
quillet::Result<bool> tree_is_chance_node(Managed<quillet::ActionTree>& state);

quillet::Result<void> tree_back_to_root(Managed<quillet::ActionTree>& state);
// Plays the tokens from the root; a token that is bad or not available is
// refused, keeping the ones played before it.
quillet::Result<void> tree_apply_history(Managed<quillet::ActionTree>& state,
                                         std::vector<std::string> line);
// The index of the action among the node's actions, after playing it; -1, with
// the history unchanged, when the node has no such action.
quillet::Result<std::int32_t> tree_play(Managed<quillet::ActionTree>& state, std::string action);
// The chips each player has put in along the history.
quillet::Result<std::vector<std::int32_t>> tree_total_bet_amount(
    Managed<quillet::ActionTree>& state);

// Adds a bet (a raise with `is_raise`) of `amount` after the history.
quillet::Result<void> tree_add_bet_action(Managed<quillet::ActionTree>& state, std::int32_t amount,
                                          bool is_raise);
// Removes the history's last action with its subtree.
quillet::Result<void> tree_remove_current_node(Managed<quillet::ActionTree>& state);
quillet::Result<void> tree_delete_added_line(Managed<quillet::ActionTree>& state, std::string line);
// Puts a removed line back.
quillet::Result<void> tree_delete_removed_line(Managed<quillet::ActionTree>& state,
                                               std::string line);

}  // namespace varnel
