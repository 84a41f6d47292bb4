/*
 * Scores a two-seat jam-or-fold spot per hand class and solves it. jam_values and call_values each
 * average one seat's payoff over the other seat's classes. They weight each class by the
 * disjoint-combination count from deal_counts and by the game's ranges. exploitability measures
 * both seats against best responses to those values. solve_push_fold runs fictitious play over
 * them, starting from jam-all and call-all. Equity is read as equity[hero][villain], so the caller
 * side reads the table transposed.
 */
#include "tools/preflop_charts/push_fold.hpp"

#include <algorithm>

namespace preflop {

namespace {

// A multiple of 100, so the exploitability check runs on the last round too and the returned value
// is always computed.
constexpr int kMaxRounds = 200000;

double called_value(const PushFoldGame& game, double equity) {
    // Both stacks go in, so the pot is 2 * stack + dead. At stack 20, dead 0 and equity 0.5: 0.5 *
    // 40 - 20 = 0.
    return equity * (2 * game.stack + game.dead) - game.stack;
}

}  // namespace

PushFoldGame blinds_game(double stack) {
    PushFoldGame game{stack, 0.5, 1.0, 0.0, {}, {}};
    game.jammer_range.fill(1.0);
    game.caller_range.fill(1.0);
    return game;
}

ClassStrategy jam_values(const EquityTable& equity, const PushFoldGame& game,
                         const ClassStrategy& call) {
    const auto& counts = deal_counts();
    // What the jammer gains when the caller folds. In the blinds game this is 1.0.
    const double uncalled = game.caller_in + game.dead;
    ClassStrategy values{};
    for (int a = 0; a < kNumClasses; ++a) {
        double total = 0, weight = 0;
        for (int b = 0; b < kNumClasses; ++b) {
            const double deals = counts[a][b] * game.caller_range[b];
            total += deals * (call[b] * called_value(game, equity[a][b]) + (1 - call[b]) * uncalled);
            weight += deals;
        }
        // With no caller hand reaching the spot, every jam goes uncalled.
        values[a] = weight > 0 ? total / weight : uncalled;
    }
    return values;
}

ClassStrategy call_values(const EquityTable& equity, const PushFoldGame& game,
                          const ClassStrategy& jam) {
    const auto& counts = deal_counts();
    ClassStrategy values{};
    for (int b = 0; b < kNumClasses; ++b) {
        double total = 0, weight = 0;
        for (int a = 0; a < kNumClasses; ++a) {
            // Only deals in which the jammer holds a and jams count, so the value is per jammed
            // deal.
            const double deals = counts[a][b] * game.jammer_range[a] * jam[a];
            total += deals * called_value(game, equity[b][a]);
            weight += deals;
        }
        // With no jam reaching the caller, the value equals folding. The strict > in the solver
        // then chooses fold.
        values[b] = weight > 0 ? total / weight : -game.caller_in;
    }
    return values;
}

double exploitability(const EquityTable& equity, const PushFoldGame& game,
                      const ClassStrategy& jam, const ClassStrategy& call) {
    const auto& counts = deal_counts();
    const auto jam_ev = jam_values(equity, game, call);
    const auto call_ev = call_values(equity, game, jam);
    double all = 0, jammer_gain = 0, caller_gain = 0;
    for (int a = 0; a < kNumClasses; ++a) {
        double class_deals = 0, jammed_deals = 0;
        for (int b = 0; b < kNumClasses; ++b) {
            // class_deals counts deals with a as the jammer. jammed_deals counts deals with a as
            // the caller facing a jam.
            class_deals += counts[a][b] * game.jammer_range[a] * game.caller_range[b];
            jammed_deals += counts[b][a] * game.jammer_range[b] * jam[b] * game.caller_range[a];
        }
        all += class_deals;
        const double fold = -game.jammer_in;
        const double played = jam[a] * jam_ev[a] + (1 - jam[a]) * fold;
        // Gain is the best pure action's value minus the value of the mixed play, weighted by how
        // often the class is in that seat.
        jammer_gain += class_deals * (std::max(jam_ev[a], fold) - played);
        const double pass = -game.caller_in;
        const double answered = call[a] * call_ev[a] + (1 - call[a]) * pass;
        caller_gain += jammed_deals * (std::max(call_ev[a], pass) - answered);
    }
    // Normalized by every deal that reaches the spot, jammed or not.
    return all > 0 ? (jammer_gain + caller_gain) / all : 0;
}

PushFoldSolution solve_push_fold(const EquityTable& equity, const PushFoldGame& game,
                                 double target) {
    PushFoldSolution solution{};
    solution.jam.fill(1.0);
    solution.call.fill(1.0);
    for (int round = 1; round <= kMaxRounds; ++round) {
        const auto jam_ev = jam_values(equity, game, solution.call);
        const auto call_ev = call_values(equity, game, solution.jam);
        // With step 1/(round+1), after round r each strategy is the plain mean of the start and
        // the r best responses. Round 1 moves halfway.
        const double step = 1.0 / (round + 1);
        for (int c = 0; c < kNumClasses; ++c) {
            // Strict comparison: a tie with folding folds.
            const double jam = jam_ev[c] > -game.jammer_in ? 1.0 : 0.0;
            const double call = call_ev[c] > -game.caller_in ? 1.0 : 0.0;
            solution.jam[c] += step * (jam - solution.jam[c]);
            solution.call[c] += step * (call - solution.call[c]);
        }
        // The check costs another full pass over the table, so it runs only every 100 rounds.
        if (round % 100 == 0) {
            solution.exploitability = exploitability(equity, game, solution.jam, solution.call);
            if (solution.exploitability < target) break;
        }
    }
    return solution;
}

}  // namespace preflop
