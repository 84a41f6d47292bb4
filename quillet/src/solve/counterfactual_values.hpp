#pragma once
// Counterfactual values of the average strategies: for one player, the value
// of each hand at a node when both players follow their average strategies
// below it, in the payoff units of game/evaluation.hpp, weighted by the
// opponent's reach (not normalised).
//
// With storing on (the finishing step of a solve), the walk also writes what
// the result interpreter reads, node by node, in the storage's width:
//   storage2       at each player node: the acting player's values of each
//                  action per hand (actions x hands), in place of its regrets;
//   storage3       at player nodes that have it (the root and the first node
//                  after each dealt card): IP's values of the node, on IP's walk;
//   chance_storage at each chance node: the values of the player that its low
//                  player bits do not name (bits 0: IP's, bits 1: OOP's).
// With storing off it only reads the storage, so exploitability can ask for
// the current values of a raked game between iterations.
//
// Unlike the regret walk it visits single-action nodes like any other, so
// that their values are stored too. Children are walked as in walk.hpp.
//
// Blocking; run inside the worker pool with the game held exclusively.
// Cost: one walk of the whole tree; O(actions x hands) per player node.

#include <span>

#include "quillet/src/game/base.hpp"
#include "quillet/src/game/node.hpp"

namespace quillet {

void counterfactual_values_recursive(std::span<float> result, PostFlopGame& game,
                                     GameTreeNode& node, int player, std::span<const float> reach,
                                     bool store);

}  // namespace quillet
