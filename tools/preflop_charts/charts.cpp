#include "tools/preflop_charts/charts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace preflop {

namespace {

constexpr double kAllCombos = 1326;
// At this depth or less a tournament small blind jams or folds.
constexpr double kBlindsPushFoldStack = 20;

// The chart of a spot no hand reaches: nothing in range.
const Chart kUnreached{};

// A 4-bet that a 5-bet jam can answer takes at least 21 combinations (aces,
// kings, queens and half the jacks), however narrow the 3-bet: against aces,
// kings and queens alone the jam holds little but aces, and its equilibrium
// folds kings to it most of the time.
constexpr double kMinFourBetWidth = 21 / kAllCombos;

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

// A chart of `range` in which each class calls with the share `call` and
// folds otherwise: the answer to a jam.
Chart call_or_fold(const std::array<double, kNumClasses>& range, const ClassStrategy& call) {
    Chart chart;
    for (int c = 0; c < kNumClasses; ++c) {
        chart[c] = {0, 0, 100 * call[c], 100 - 100 * call[c], range[c]};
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

// The answer to a raise (the response range `range`): a raise of `next` (a
// jam when it is the stack or `next_is_jam`) over the top of the ranking and
// calls below it, both as shares of the raiser's width, the raise at least
// `min_raise_width`. No hand answers a raise that no hand makes.
Chart answer(const std::vector<int>& order, const std::array<double, kNumClasses>& range,
             const std::array<double, kNumClasses>& raiser, double next, bool next_is_jam,
             double stack, double raise_share, double call_share, double min_raise_width = 0) {
    const double width = width_of(raiser);
    if (width == 0) return kUnreached;
    const double raise_width =
        std::min(std::max(raise_share * width, min_raise_width), width_of(range));
    const double call_width =
        std::min(call_share * width, std::max(0.0, 1.0 - raise_width));
    return sliced_chart(order, range, raise_width, call_width, next_is_jam || next >= stack);
}

// The blinds of the seats that are neither `a` nor `b`, left in the pot.
double dead_blinds(const std::string& a, const std::string& b) {
    double dead = 0;
    if (a != "SB" && b != "SB") dead += 0.5;
    if (a != "BB" && b != "BB") dead += 1.0;
    return dead;
}

// Solves the jam of `jammer` against the raise range `caller_range` and
// writes both charts: every hand that reaches the jammer's spot jams or not
// as the push/fold game's equilibrium says, and of those that do not, the
// best by the ranking `order` flat-call as many combinations as the chart
// called before, the rest fold; `caller` becomes the answer to the jam.
// Flat calls take only hands the game folds, so they change neither seat's
// values in it.
JamSpot solve_jam(const EquityTable& equity, const std::vector<int>& order, Chart& jammer,
                  Chart& caller, const std::array<double, kNumClasses>& caller_range,
                  PushFoldGame game, double target) {
    const auto& classes = hand_classes();
    double flat_combos = kAllCombos * width_of(played(jammer, &ChartEntry::call));
    for (int c = 0; c < kNumClasses; ++c) game.jammer_range[c] = jammer[c].range;
    game.caller_range = caller_range;
    const auto solution = solve_push_fold(equity, game, target);
    for (int c : order) {
        const double combos = jammer[c].range * classes[c].combos.size();
        const double flats = std::min(flat_combos, combos * (1 - solution.jam[c]));
        flat_combos -= flats;
        auto& entry = jammer[c];
        entry.allin = 100 * solution.jam[c];
        entry.raise = 0;
        entry.call = combos > 0 ? 100 * flats / combos : 0;
        entry.fold = 100 - entry.allin - entry.call;
    }
    caller = call_or_fold(caller_range, solution.call);
    return {{}, {}, game, solution.exploitability};
}

}  // namespace

const std::vector<std::pair<Format, std::vector<double>>>& offered_formats() {
    static const std::vector<std::string> nine = {"UTG", "UTG1", "UTG2", "LJ", "HJ",
                                                  "CO",  "BTN",  "SB",   "BB"};
    static const std::vector<std::string> six = {"UTG", "HJ", "CO", "BTN", "SB", "BB"};
    static const std::vector<std::pair<Format, std::vector<double>>> formats = {
        {{"HU", {"SB", "BB"}, false}, {100, 50}},
        {{"6max", six, false}, {100, 50}},
        {{"9max", nine, false}, {100}},
        {{"6max_mtt", six, true}, {20, 40}},
        {{"9max_mtt", nine, true}, {20, 40}},
    };
    return formats;
}

FormatCharts format_charts(const Format& format, double stack, const EquityTable& equity,
                           double target) {
    const auto order = strength_order(equity);
    const auto& positions = format.positions;
    const int seats = static_cast<int>(positions.size());
    std::array<double, kNumClasses> everything;
    everything.fill(1.0);
    const std::array<double, kNumClasses> nothing{};
    FormatCharts out;
    auto& charts = out.charts;
    const auto add_spot = [&](JamSpot spot, std::string jammer_chart, std::string caller_chart) {
        spot.jammer_chart = std::move(jammer_chart);
        spot.caller_chart = std::move(caller_chart);
        out.jam_spots.push_back(std::move(spot));
    };
    for (int o = 0; o + 1 < seats; ++o) {
        const auto& opener = positions[o];
        const auto opener_sizes = sizes_of(opener, format.tournament, stack);
        // A short tournament small blind only jams (solved below: the big
        // blind is the one seat left to answer it).
        const bool opener_jams = format.tournament && stack <= kBlindsPushFoldStack && opener == "SB";
        Chart rfi = opener_jams ? call_or_fold(everything, nothing)
                                : sliced_chart(order, everything,
                                               open_width(opener, seats) * depth_factor(stack), 0,
                                               opener_sizes.open >= stack);
        Chart blind_answer;
        if (opener_jams) {
            add_spot(solve_jam(equity, order, rfi, blind_answer, everything, blinds_game(stack), target),
                     "SB/RFI.txt", "SB/BB/FACINGRFI.txt");
        }
        charts[opener + "/RFI.txt"] = rfi;
        const auto opened = raised(rfi);
        for (int r = o + 1; r < seats; ++r) {
            const auto& responder = positions[r];
            const auto responder_sizes = sizes_of(responder, format.tournament, stack);
            const double dead = dead_blinds(opener, responder);
            const std::string pair = opener + "/" + responder, reply = responder + "/" + opener;
            const Chart facing_rfi =
                opener_jams ? blind_answer
                            : answer(order, everything, opened, responder_sizes.three_bet, false,
                                     stack, 0.3,
                                     responder == "BB" ? 1.2 : responder == "SB" ? 0.4 : 0.6);
            charts[pair + "/FACINGRFI.txt"] = facing_rfi;
            const auto three_bets = raised(facing_rfi);
            const bool four_bet_jams = opener_sizes.four_bet >= stack;
            Chart facing_3b = answer(order, opened, three_bets, opener_sizes.four_bet, false,
                                     stack, 0.35, 0.6, four_bet_jams ? 0 : kMinFourBetWidth);
            Chart facing_4b, facing_5b;
            if (four_bet_jams) {
                // The 4-bet is the opener's jam, and nothing is left to 5-bet.
                facing_4b = call_or_fold(three_bets, nothing);
                if (!opener_jams) {
                    const PushFoldGame game{stack, opener_sizes.open, responder_sizes.three_bet, dead};
                    add_spot(solve_jam(equity, order, facing_3b, facing_4b, three_bets, game, target),
                             reply + "/FACING3B.txt", pair + "/FACING4B.txt");
                }
                facing_5b = kUnreached;
            } else {
                const auto four_bets = raised(facing_3b);
                facing_4b = answer(order, three_bets, four_bets, responder_sizes.five_bet, true,
                                   stack, 0.45, 0.3);
                const PushFoldGame game{stack, responder_sizes.three_bet, opener_sizes.four_bet, dead};
                add_spot(solve_jam(equity, order, facing_4b, facing_5b, four_bets, game, target),
                         pair + "/FACING4B.txt", reply + "/FACING5B.txt");
            }
            charts[reply + "/FACING3B.txt"] = facing_3b;
            charts[pair + "/FACING4B.txt"] = facing_4b;
            charts[reply + "/FACING5B.txt"] = facing_5b;
        }
    }
    return out;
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
