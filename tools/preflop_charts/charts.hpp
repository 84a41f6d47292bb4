#pragma once
// The chart of every preflop spot of one table format and stack depth.
//
// Every jam a hand can reach, and the answer to it, is the equilibrium of the
// push/fold game between the two seats: the tournament 20bb small blind's
// jam against the big blind, the 4-bet jam of a tournament 20bb opener
// facing a 3-bet, and the 5-bet jam at every other depth. Each seat's range
// is what the earlier charts send to the spot: the jammer's, the raise or
// open it faces, the caller's, the raise it made before.
//
// Every other chart is a heuristic: the hands ranked by strength_order (how
// they play after the flop), and each action taking the next slice of that
// ranking, as wide as a table of plausible widths per position and stack
// depth says. Beside a jam, the best hands the equilibrium does not jam
// flat-call, as many as that table says.

#include <map>
#include <string>
#include <vector>

#include "tools/preflop_charts/hand_ranking.hpp"
#include "tools/preflop_charts/push_fold.hpp"

namespace preflop {

struct ChartEntry {
    double allin = 0, raise = 0, call = 0, fold = 100;  // percent of the hand's play
    double range = 0;                                   // the hand's share in the range
};
using Chart = std::array<ChartEntry, kNumClasses>;

struct Format {
    std::string name;                    // "6max", "9max_mtt", "HU"
    std::vector<std::string> positions;  // in preflop order, ending with the big blind
    bool tournament;
};

// A jam and the answer to it, solved as a push/fold game: the jammer's chart
// (its calls kept, every other hand jamming or folding) and the caller's.
struct JamSpot {
    std::string jammer_chart, caller_chart;  // paths as in FormatCharts
    PushFoldGame game;
    double exploitability;  // bb per deal that reaches the spot
};

struct FormatCharts {
    // Paths relative to the format's stack folder ("SB/RFI.txt") to charts.
    std::map<std::string, Chart> charts;
    std::vector<JamSpot> jam_spots;
};

// Every table format the page offers, with its stack depths.
const std::vector<std::pair<Format, std::vector<double>>>& offered_formats();

// Every chart of a format and stack, the jam spots solved to `target` bb.
FormatCharts format_charts(const Format& format, double stack, const EquityTable& equity,
                           double target);

std::string chart_json(const Chart& chart);

}  // namespace preflop
