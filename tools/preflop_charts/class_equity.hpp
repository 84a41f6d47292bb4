#pragma once
// All-in equities between the 169 hand classes: equity[a][b] is the share of
// the pot class a wins against class b over the five board cards (ties
// split), over every pair of their combinations that share no card.
// equity[b][a] = 1 - equity[a][b], and equity[a][a] = 1/2.
//
// The table is computed by exact_equity (minutes) and kept as a text file,
// tools/preflop_charts/class_equities.txt, which the chart generator reads:
// one line per class in grid order, 169 equities each, apart by spaces.

#include <optional>
#include <string>

#include "tools/preflop_charts/hand_classes.hpp"

namespace preflop {

using EquityTable = std::array<std::array<double, kNumClasses>, kNumClasses>;

std::string equity_table_text(const EquityTable& equity);

// Nothing for text that is not 169 x 169 numbers in 0..1.
std::optional<EquityTable> parse_equity_table(const std::string& text);

// Nothing for a file that cannot be read or holds no table.
std::optional<EquityTable> read_equity_table(const std::string& path);

}  // namespace preflop
