#pragma once
// The chart of every preflop spot of one table format and stack depth.
//
// Only the tournament 20bb small blind against the big blind is solved (the
// push/fold equilibrium). Every other chart is a heuristic: the hands ranked
// by equity against a random hand, and each action taking the next slice of
// that ranking, as wide as a table of plausible widths per position and
// stack depth says. A spot that faces an all-in calls exactly the hands whose
// equity against the jammer's range beats the pot odds.

#include <map>
#include <string>
#include <vector>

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

// Chart paths relative to the format's stack folder ("SB/RFI.txt") to charts.
std::map<std::string, Chart> format_charts(const Format& format, double stack,
                                           const EquityTable& equity,
                                           const PushFoldSolution* push_fold);

std::string chart_json(const Chart& chart);

}  // namespace preflop
