#include "tools/preflop_charts/push_fold.hpp"

#include <algorithm>

namespace preflop {

namespace {

constexpr double kSmallBlindFold = -0.5;
constexpr double kBigBlindFold = -1.0;
constexpr int kMaxRounds = 200000;

}  // namespace

ClassStrategy jam_values(const EquityTable& equity, double stack, const ClassStrategy& call) {
    const auto& counts = deal_counts();
    ClassStrategy values{};
    for (int a = 0; a < kNumClasses; ++a) {
        double total = 0, weight = 0;
        for (int b = 0; b < kNumClasses; ++b) {
            const double called = stack * (2 * equity[a][b] - 1);
            total += counts[a][b] * (call[b] * called + (1 - call[b]) * 1.0);
            weight += counts[a][b];
        }
        values[a] = total / weight;
    }
    return values;
}

ClassStrategy call_values(const EquityTable& equity, double stack, const ClassStrategy& jam) {
    const auto& counts = deal_counts();
    ClassStrategy values{};
    for (int b = 0; b < kNumClasses; ++b) {
        double total = 0, weight = 0;
        for (int a = 0; a < kNumClasses; ++a) {
            total += counts[a][b] * jam[a] * stack * (2 * equity[b][a] - 1);
            weight += counts[a][b] * jam[a];
        }
        values[b] = weight > 0 ? total / weight : kBigBlindFold;
    }
    return values;
}

double exploitability(const EquityTable& equity, double stack, const ClassStrategy& jam,
                      const ClassStrategy& call) {
    const auto& counts = deal_counts();
    const auto jam_ev = jam_values(equity, stack, call);
    const auto call_ev = call_values(equity, stack, jam);
    double all = 0, small_gain = 0, big_gain = 0;
    for (int a = 0; a < kNumClasses; ++a) {
        double class_deals = 0, jammed_deals = 0;
        for (int b = 0; b < kNumClasses; ++b) {
            class_deals += counts[a][b];
            jammed_deals += counts[b][a] * jam[b];
        }
        all += class_deals;
        const double played = jam[a] * jam_ev[a] + (1 - jam[a]) * kSmallBlindFold;
        small_gain += class_deals * (std::max(jam_ev[a], kSmallBlindFold) - played);
        const double answered = call[a] * call_ev[a] + (1 - call[a]) * kBigBlindFold;
        big_gain += jammed_deals * (std::max(call_ev[a], kBigBlindFold) - answered);
    }
    return (small_gain + big_gain) / all;
}

PushFoldSolution solve_push_fold(const EquityTable& equity, double stack, double target) {
    PushFoldSolution solution{};
    solution.jam.fill(1.0);
    solution.call.fill(1.0);
    for (int round = 1; round <= kMaxRounds; ++round) {
        const auto jam_ev = jam_values(equity, stack, solution.call);
        const auto call_ev = call_values(equity, stack, solution.jam);
        const double step = 1.0 / (round + 1);
        for (int c = 0; c < kNumClasses; ++c) {
            const double jam = jam_ev[c] > kSmallBlindFold ? 1.0 : 0.0;
            const double call = call_ev[c] > kBigBlindFold ? 1.0 : 0.0;
            solution.jam[c] += step * (jam - solution.jam[c]);
            solution.call[c] += step * (call - solution.call[c]);
        }
        if (round % 100 == 0) {
            solution.exploitability = exploitability(equity, stack, solution.jam, solution.call);
            if (solution.exploitability < target) break;
        }
    }
    return solution;
}

}  // namespace preflop
