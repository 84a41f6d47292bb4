#pragma once
// The order in which the heuristic charts take hands: a measure of how a hand
// plays after the flop rather than of its all-in equity against any two cards.
//
// A class's strength is its equity against the hands that continue (the top
// fifth of all combinations by this same strength, found by iterating from the
// ranking by equity against a random hand until the order stops changing),
// plus credit for what equity alone undervalues when the hand is played out:
// a pair (sets), two suited cards (flushes) and the number of straights the
// two ranks share. Strengths are then raised so that a hand is never below a
// hand it dominates (same suitedness, neither rank lower), and ties go to
// the higher ranks, so that every slice of the order holds, with a hand,
// every hand that dominates it.
//
// Cost: a few hundred passes over the 169 x 169 equity table.

#include <vector>

#include "tools/preflop_charts/class_equity.hpp"

namespace preflop {

// Classes by falling strength.
std::vector<int> strength_order(const EquityTable& equity);

// A slice of a ranking: the share of combinations past `from` and up to `to`
// (both fractions of all 1,326) that each class holds, so the class on a
// boundary is mixed.
std::array<double, kNumClasses> slice(const std::vector<int>& order, double from, double to);

}  // namespace preflop
