#pragma once
// The game set-up command: `game_init` turns the spot the page describes into
// the managed game, in state 2 (set up, no storage) with the interpreter at
// the root and the bunching effect off.
//
// It builds its own action tree from its arguments (the managed tree of the
// tree editor is neither read nor changed), reading the added and removed
// lines in the line text of action_text.hpp, where an empty piece, such as
// the one after a trailing ",", is a bad line. Checks run in a fixed order:
// board length, before any lock; then, under the range lock, the page's
// limits on pot, stack and rake cap; the ICM inputs of a spot with ICM (both
// players' and every other player's stacks positive and within the page's
// limit, no more players than ICM takes, payouts none negative that pay
// something, within 32 bits, and leave some of it contested, an effective
// stack within both players' stacks); the size texts, the tree (which refuses
// a rake with ICM) and its lines, each of which leaves the old game
// untouched; then,
// under the game lock as well, the game is marked not set up before the tree's
// terminals, the cards and the arena are checked, so a failure from there on
// leaves no game ("Game is not successfully initialized") until the next
// successful set-up.
//
// Standard output gets the ICM inputs on every call past the board check, and
// the ICM values after a successful set-up with ICM on: these lines are the
// command's own report, kept apart from the log.
//
// Cost: the tree build and the game's set-up (hand tables and node arena).

#include <optional>
#include <string>

#include "src/commands/tree_args.hpp"
#include "src/state/app_state.hpp"

namespace varnel {

// Null on success, else the text that the page shows; both resolve.
quillet::Result<std::optional<std::string>> game_init(Managed<RangeManager>& ranges,
                                                      Managed<quillet::PostFlopGame>& game,
                                                      GameInitArgs args);

}  // namespace varnel
