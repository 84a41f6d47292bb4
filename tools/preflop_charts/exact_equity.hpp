#pragma once
// Exact all-in equities between the 169 hand classes: every pair of
// combinations of the two classes that share no card, each over all
// 1,712,304 boards of the 48 cards left.
//
// Renaming the suits changes no equity, so of all pairs of combinations only
// one of each renaming class is dealt, weighted by how many pairs it stands
// for. The first combination of every such pair is then one fixed combination
// per class, whose hand values over the 2,118,760 boards of the other 50
// cards are computed once and looked up. Cost: 46,683 pairs, 8e10 hand
// evaluations, about ten minutes on four threads; the result does not depend
// on the thread count (every sum is an integer count).

#include <vector>

#include "tools/preflop_charts/class_equity.hpp"

namespace preflop {

// A pair of combinations dealt for classes a < b, and how many pairs of
// combinations of those classes it stands for.
struct DealtPair {
    int a, b;
    quillet::HoleCards first, second;
    int weight;
};

// One pair per renaming class, grouped by its first combination.
std::vector<DealtPair> dealt_pairs();

EquityTable exact_class_equities(int threads);

}  // namespace preflop
