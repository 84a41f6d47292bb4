#pragma once
// The 169 preflop hand classes in grid order: entry row * 13 + column, rows and
// columns running from ace down to deuce; the diagonal holds the pairs, above
// it the suited hands (AKs at row 0, column 1), below it the offsuit ones.

#include <array>
#include <string>
#include <vector>

#include "quillet/src/card.hpp"

namespace preflop {

inline constexpr int kNumClasses = 169;

struct HandClass {
    std::string name;                           // "AA", "AKs", "AKo"
    std::vector<quillet::HoleCards> combos;     // 6, 4 or 12
};

const std::array<HandClass, kNumClasses>& hand_classes();

// How many deals give the first player class a and the second class b: the
// combination pairs that share no card.
using PairCounts = std::array<std::array<double, kNumClasses>, kNumClasses>;
const PairCounts& deal_counts();

}  // namespace preflop
