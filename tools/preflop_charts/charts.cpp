#include "tools/preflop_charts/charts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace preflop {

namespace {

constexpr double kAllCombos = 1326;

struct Sizes {
    double open, three_bet, four_bet, five_bet;
};

// The raise sizes of a seat, as the page sizes them.
Sizes sizes_of(const std::string& position, bool tournament, double stack) {
    if (tournament && stack <= 20) {
        return {position == "SB" ? 3.0 : 2.0,
                position == "SB" ? 6.0 : position == "BB" ? 5.5 : 5.0, stack, stack};
    }
    if (tournament && stack <= 40) {
        return {position == "SB" ? 2.5 : 2.0,
                position == "SB" || position == "BB" ? 8.0 : 7.0, 17, stack};
    }
    if (stack <= 50) return {2.5, 7.5, 18, stack};
    return {3, 10, 25, stack};
}

// Share of all combinations a position opens at 100bb: tighter the more
// players are left behind it.
double open_width(const std::string& position, int seats) {
    if (seats == 2) return 0.80;
    static const std::map<std::string, double> nine = {
        {"UTG", 0.13}, {"UTG1", 0.14}, {"UTG2", 0.16}, {"LJ", 0.18},
        {"HJ", 0.21},  {"CO", 0.27},   {"BTN", 0.43},  {"SB", 0.40}};
    static const std::map<std::string, double> six = {
        {"UTG", 0.17}, {"HJ", 0.21}, {"CO", 0.28}, {"BTN", 0.45}, {"SB", 0.42}};
    return (seats == 6 ? six : nine).at(position);
}

// Shorter stacks open a little tighter.
double depth_factor(double stack) {
    return stack <= 20 ? 0.9 : stack <= 50 ? 0.95 : 1.0;
}

// Classes by falling equity against a random hand.
std::vector<int> strength_order(const EquityTable& equity) {
    const auto& counts = deal_counts();
    std::array<double, kNumClasses> strength{};
    for (int a = 0; a < kNumClasses; ++a) {
        double total = 0, weight = 0;
        for (int b = 0; b < kNumClasses; ++b) {
            total += counts[a][b] * equity[a][b];
            weight += counts[a][b];
        }
        strength[a] = total / weight;
    }
    std::vector<int> order(kNumClasses);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return strength[a] > strength[b]; });
    return order;
}

// A slice of the ranking: the share of combinations past `from` and up to
// `to` (both fractions of all 1,326) that each class holds, so the class on a
// boundary is mixed.
std::array<double, kNumClasses> slice(const std::vector<int>& order, double from, double to) {
    std::array<double, kNumClasses> share{};
    double before = 0;
    const auto& classes = hand_classes();
    for (int c : order) {
        const double size = classes[c].combos.size() / kAllCombos;
        const double low = std::max(before, from), high = std::min(before + size, to);
        if (high > low) share[c] = std::min(1.0, (high - low) / size);
        before += size;
    }
    return share;
}

// The combination-weighted width of a range.
double width_of(const std::array<double, kNumClasses>& range) {
    double width = 0;
    for (int c = 0; c < kNumClasses; ++c) width += range[c] * hand_classes()[c].combos.size();
    return width / kAllCombos;
}

// Fold, call, and a raise or a jam taken from the top of the ranking: the
// raise takes the first `raise_width`, the call the next `call_width`.
Chart sliced_chart(const std::vector<int>& order, const std::array<double, kNumClasses>& range,
                   double raise_width, double call_width, bool raise_is_jam) {
    const auto raised = slice(order, 0, raise_width);
    const auto called = slice(order, raise_width, raise_width + call_width);
    Chart chart;
    for (int c = 0; c < kNumClasses; ++c) {
        auto& entry = chart[c];
        entry.range = range[c];
        (raise_is_jam ? entry.allin : entry.raise) = 100 * raised[c];
        entry.call = 100 * called[c];
        entry.fold = 100 - 100 * raised[c] - 100 * called[c];
    }
    return chart;
}

// Calling an all-in of `stack` with `invested` already in pays when the
// hand's equity against the jammer's range beats the pot odds. The blinds of
// other seats are left out: they change the price by under a percent.
Chart call_jam_chart(const EquityTable& equity, const std::array<double, kNumClasses>& range,
                     const std::array<double, kNumClasses>& jams, double stack, double invested) {
    const auto& counts = deal_counts();
    const double needed = (stack - invested) / (2 * stack);
    Chart chart;
    for (int b = 0; b < kNumClasses; ++b) {
        double total = 0, weight = 0;
        for (int a = 0; a < kNumClasses; ++a) {
            total += counts[a][b] * jams[a] * equity[b][a];
            weight += counts[a][b] * jams[a];
        }
        chart[b].range = range[b];
        if (weight > 0 && total / weight >= needed) {
            chart[b].call = 100;
            chart[b].fold = 0;
        }
    }
    return chart;
}

std::array<double, kNumClasses> played(const Chart& chart, double ChartEntry::*action) {
    std::array<double, kNumClasses> share{};
    for (int c = 0; c < kNumClasses; ++c) share[c] = chart[c].range * chart[c].*action / 100;
    return share;
}

std::array<double, kNumClasses> raised(const Chart& chart) {
    auto share = played(chart, &ChartEntry::raise);
    const auto jams = played(chart, &ChartEntry::allin);
    for (int c = 0; c < kNumClasses; ++c) share[c] += jams[c];
    return share;
}

// The answer to a raise of `faced` (the response range `range`): a call-a-jam
// chart when the raise put the responder all in; else a raise of `next` (a
// jam when it is the stack or `next_is_jam`) over the top of the ranking and
// calls below it, both as shares of the raiser's width.
Chart answer(const EquityTable& equity, const std::vector<int>& order,
             const std::array<double, kNumClasses>& range,
             const std::array<double, kNumClasses>& raiser, double faced, double invested,
             double next, bool next_is_jam, double stack, double raise_share, double call_share) {
    if (faced >= stack) return call_jam_chart(equity, range, raiser, stack, invested);
    const double width = width_of(raiser);
    const double raise_width = std::min(raise_share * width, width_of(range));
    const double call_width =
        std::min(call_share * width, std::max(0.0, 1.0 - raise_width));
    return sliced_chart(order, range, raise_width, call_width, next_is_jam || next >= stack);
}

}  // namespace

std::map<std::string, Chart> format_charts(const Format& format, double stack,
                                           const EquityTable& equity,
                                           const PushFoldSolution* push_fold) {
    const auto order = strength_order(equity);
    const auto& positions = format.positions;
    const int seats = static_cast<int>(positions.size());
    std::array<double, kNumClasses> everything;
    everything.fill(1.0);
    std::map<std::string, Chart> charts;
    for (int o = 0; o + 1 < seats; ++o) {
        const auto& opener = positions[o];
        const auto opener_sizes = sizes_of(opener, format.tournament, stack);
        Chart rfi = sliced_chart(order, everything, open_width(opener, seats) * depth_factor(stack),
                                 0, opener_sizes.open >= stack);
        if (push_fold && opener == "SB") {
            for (int c = 0; c < kNumClasses; ++c) {
                rfi[c] = {100 * push_fold->jam[c], 0, 0, 100 - 100 * push_fold->jam[c], 1};
            }
        }
        charts[opener + "/RFI.txt"] = rfi;
        const auto opened = raised(rfi);
        const bool opener_jammed = push_fold && opener == "SB";
        for (int r = o + 1; r < seats; ++r) {
            const auto& responder = positions[r];
            const auto responder_sizes = sizes_of(responder, format.tournament, stack);
            const double blind = responder == "BB" ? 1.0 : responder == "SB" ? 0.5 : 0.0;
            const bool big_blind = responder == "BB";
            Chart facing_rfi =
                answer(equity, order, everything, opened, opener_jammed ? stack : opener_sizes.open,
                       blind, responder_sizes.three_bet, false, stack, 0.3,
                       big_blind ? 1.2 : responder == "SB" ? 0.4 : 0.6);
            if (opener_jammed && big_blind) {
                for (int c = 0; c < kNumClasses; ++c) {
                    facing_rfi[c] = {0, 0, 100 * push_fold->call[c], 100 - 100 * push_fold->call[c], 1};
                }
            }
            charts[opener + "/" + responder + "/FACINGRFI.txt"] = facing_rfi;
            const auto three_bets = raised(facing_rfi);
            const Chart facing_3b =
                answer(equity, order, opened, three_bets, responder_sizes.three_bet,
                       opener_sizes.open, opener_sizes.four_bet, false, stack, 0.35, 0.6);
            charts[responder + "/" + opener + "/FACING3B.txt"] = facing_3b;
            const auto four_bets = raised(facing_3b);
            const Chart facing_4b =
                answer(equity, order, three_bets, four_bets, opener_sizes.four_bet,
                       responder_sizes.three_bet, responder_sizes.five_bet, true, stack, 0.45, 0.3);
            charts[opener + "/" + responder + "/FACING4B.txt"] = facing_4b;
            const auto five_bets = raised(facing_4b);
            charts[responder + "/" + opener + "/FACING5B.txt"] =
                call_jam_chart(equity, four_bets, five_bets, stack, opener_sizes.four_bet);
        }
    }
    return charts;
}

std::string chart_json(const Chart& chart) {
    const auto& classes = hand_classes();
    // Two decimals keep the files small; the fold share absorbs the rounding
    // so that every entry sums to exactly 100.
    const auto round2 = [](double x) { return std::round(x * 100) / 100; };
    std::string text = "[\n";
    char line[200];
    for (int c = 0; c < kNumClasses; ++c) {
        const auto& e = chart[c];
        const double allin = round2(e.allin), raise = round2(e.raise), call = round2(e.call);
        const double fold = std::max(0.0, round2(100 - allin - raise - call));
        std::snprintf(line, sizeof line,
                      "{\"type\":\"%s\",\"Allin\":%g,\"Raise\":%g,\"Call\":%g,\"Fold\":%g,"
                      "\"Range\":%g}%s\n",
                      classes[c].name.c_str(), allin, raise, call, fold, round2(e.range * 100) / 100,
                      c + 1 < kNumClasses ? "," : "");
        text += line;
    }
    return text + "]\n";
}

}  // namespace preflop
