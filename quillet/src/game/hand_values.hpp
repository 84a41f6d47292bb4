#pragma once
// Equity and expected values at the interpreter's cursor (interpreter.hpp):
// for one player, each hand's share of the pot against the opponent's current
// range, and each hand's expected value in chips, per action at the player's
// own node. Answers are per hand of the player, in private_hands order and in
// the real suit arrangement; a hand that cannot be held at the node (normalised
// weight 0) gets 0.
//
// Equity counts wins 1, ties 1/2 and losses 0 against the opponent's weights,
// averaged over the runouts still to come. Without the bunching effect it is
// computed from the showdown lists of every five-card board that can complete
// the current one (990 turn-and-river pairs on the flop, 44 rivers on the
// turn); with it, from the game's bunching equity and weight lists.
//
// Expected values read what finalisation stored (solver state 4): the action
// values at the player's own node, the node values kept at chance nodes and
// street roots, the payoffs at terminal nodes, and otherwise the value of the
// action the player last took (value_cache). They are scaled from payoff units
// (chips per combination, weighted by the opponent's reach and the chance
// factors above the node) to chips per hand, plus the pot share the player
// already owns.
//
// Cost: equity on the flop is 990 sweeps of two sorted lists, each linear in
// both players' hands; on the river one sweep. Values are one stored table
// (or one terminal payoff) and a pass over the hands.

#include <span>

#include "quillet/src/card.hpp"
#include "quillet/src/game/base.hpp"

namespace quillet {

// Adds one five-card board's mass to `acc`: for each hand of `player`, the
// opponent's current weight on weaker card-disjoint hands less that on
// stronger ones, times `weight`. The board is the flop and c1, c2.
void accumulate_showdown_equity(const PostFlopGame& game, std::span<double> acc, int player,
                                Card c1, Card c2, double weight);

}  // namespace quillet
