#pragma once
// A push/fold game between two seats: the jammer puts its whole stack in or
// folds; facing the jam the caller calls or folds. Both hold `stack` big
// blinds at the start of the hand; the jammer has `jammer_in` of it in the
// pot already, the caller `caller_in`, and other seats left `dead` behind.
// Payoffs are the jammer's, in big blinds over the whole hand: fold
// -jammer_in; jam and fold +caller_in + dead; jam and call
// equity * (2 * stack + dead) - stack.
//
// Each seat holds a class with the weight its range gives it (the share of
// the class that reaches the spot, 1 when every hand does), and each deal
// of two classes counts the pairs of their combinations that share no card.
//
// Solved by fictitious play: each round both seats play a best response to
// the other's average strategy, and the averages converge to an equilibrium.

#include "tools/preflop_charts/class_equity.hpp"

namespace preflop {

using ClassStrategy = std::array<double, kNumClasses>;  // probability of jam / call

struct PushFoldGame {
    double stack;
    double jammer_in, caller_in, dead;
    ClassStrategy jammer_range{}, caller_range{};
};

// The small blind against the big blind when everyone else has folded.
PushFoldGame blinds_game(double stack);

struct PushFoldSolution {
    ClassStrategy jam;
    ClassStrategy call;
    double exploitability;  // the sum of both seats' best-response gains, in bb per spot
};

// The jammer's expected value of jamming with each class against `call`.
ClassStrategy jam_values(const EquityTable& equity, const PushFoldGame& game,
                         const ClassStrategy& call);
// The caller's expected value of calling with each class against `jam`, per
// deal in which the jammer jams, beside folding's -caller_in.
ClassStrategy call_values(const EquityTable& equity, const PushFoldGame& game,
                          const ClassStrategy& jam);

// Both seats' gains by deviating from (jam, call), summed, in bb per deal
// that reaches the spot (0 when none does).
double exploitability(const EquityTable& equity, const PushFoldGame& game,
                      const ClassStrategy& jam, const ClassStrategy& call);

PushFoldSolution solve_push_fold(const EquityTable& equity, const PushFoldGame& game,
                                 double target);

}  // namespace preflop
