#pragma once
// The push/fold game of the two blinds: the small blind (0.5 posted) jams its
// whole stack or folds; facing a jam the big blind (1 posted) calls or folds.
// Both start with `stack` big blinds. Payoffs are the small blind's, in big
// blinds: fold -0.5; jam and fold +1; jam and call stack * (2 * equity - 1).
//
// Solved by fictitious play: each round both seats play a best response to
// the other's average strategy, and the averages converge to an equilibrium.

#include "tools/preflop_charts/class_equity.hpp"

namespace preflop {

using ClassStrategy = std::array<double, kNumClasses>;  // probability of jam / call

struct PushFoldSolution {
    ClassStrategy jam;
    ClassStrategy call;
    double exploitability;  // the sum of both seats' best-response gains, in bb
};

// The small blind's expected value of jamming with each class against `call`.
ClassStrategy jam_values(const EquityTable& equity, double stack, const ClassStrategy& call);
// The big blind's expected value of calling each class against `jam`, per deal
// in which the small blind jams, beside folding's -1.
ClassStrategy call_values(const EquityTable& equity, double stack, const ClassStrategy& jam);

// Both seats' gains by deviating from (jam, call), summed, in bb per hand.
double exploitability(const EquityTable& equity, double stack, const ClassStrategy& jam,
                      const ClassStrategy& call);

PushFoldSolution solve_push_fold(const EquityTable& equity, double stack, double target);

}  // namespace preflop
