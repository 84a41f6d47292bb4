#pragma once
// All-in equities between the 169 hand classes: equity[a][b] is the share of
// the pot class a wins against class b over the five board cards (ties split).
//
// Each matchup is estimated from a fixed number of random deals (combinations
// of both classes that share no card, then a board) with a generator seeded
// by the matchup, so the table is the same on every run and every machine.
// equity[b][a] = 1 - equity[a][b] holds exactly. Cost: a few seconds.

#include "tools/preflop_charts/hand_classes.hpp"

namespace preflop {

using EquityTable = std::array<std::array<double, kNumClasses>, kNumClasses>;

EquityTable class_equities(int deals_per_matchup);

}  // namespace preflop
