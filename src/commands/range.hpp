#pragma once
// The range commands, and the 13 x 13 grid of hand classes they show a range in.
//
// RangeGrid is the page's view of one range. Rows and columns are numbered
// 1..13 for the ranks A, K, ..., 2 (rank = 13 - number); cell (row, col) holds
// the pair of that rank on the diagonal, the suited hands of the two ranks
// above it (col > row, 4 combos) and the off-suit hands below it (12 combos).
// The flat grid is row-major: entry (row - 1) * 13 + (col - 1). Every combo
// belongs to exactly one cell. Folding a range into the grid reads each of the
// 1,326 weights once.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillet/src/range.hpp"
#include "src/state/managed.hpp"
#include "src/state/range_manager.hpp"

namespace varnel {

inline constexpr int kGridSide = 13;
inline constexpr int kGridCells = kGridSide * kGridSide;

using RangeGrid = std::array<float, kGridCells>;

// Each cell the mean of its combos' weights.
RangeGrid range_grid(const quillet::Range& range);

// The range commands. Each locks the manager for its whole body; `player` is
// the slot 0..5, and a larger one is refused naming it, before anything is
// read or written.

// The sum of the slot's weights in pair-index order, in 64 bits.
quillet::Result<double> range_num_combos(Managed<RangeManager>& state, std::uint64_t player);
quillet::Result<void> range_clear(Managed<RangeManager>& state, std::uint64_t player);
// Every weight w becomes 1 - w, taken from w's shortest decimal text: 0.09
// becomes the float nearest 0.91, not 1.0f - 0.09f (0.90999997).
quillet::Result<void> range_invert(Managed<RangeManager>& state, std::uint64_t player);
// Every combo of cell (row, col) gets `weight`, unchecked: the page sends its
// percent / 100. A row or column outside 1..13 is refused naming it.
quillet::Result<void> range_update(Managed<RangeManager>& state, std::uint64_t player,
                                   std::uint8_t row, std::uint8_t col, float weight);
// Null on success; a text that does not parse leaves the slot as it was and
// answers the parser's message, which is the ordinary outcome, not a failure.
quillet::Result<std::optional<std::string>> range_from_string(Managed<RangeManager>& state,
                                                              std::uint64_t player,
                                                              std::string str);
quillet::Result<std::string> range_to_string(Managed<RangeManager>& state, std::uint64_t player);
// The slot folded into the grid: 169 cell means.
quillet::Result<std::vector<float>> range_get_weights(Managed<RangeManager>& state,
                                                      std::uint64_t player);
// The slot's 1,326 weights in pair-index order.
quillet::Result<std::vector<float>> range_raw_data(Managed<RangeManager>& state,
                                                   std::uint64_t player);

}  // namespace varnel
