#pragma once
// RangeManager: the ranges the page edits.
//
// It holds six ranges: slot 0 the out-of-position player's, slot 1 the
// in-position player's, slots 2..5 those of up to four players who folded
// before the flop (read by the bunching set-up). All weights start at 0.

#include <array>
#include <cstddef>

#include "quillet/src/range.hpp"

namespace varnel {

inline constexpr std::size_t kNumRangeSlots = 6;

struct RangeManager {
    std::array<quillet::Range, kNumRangeSlots> ranges;
};

}  // namespace varnel
