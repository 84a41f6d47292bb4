/*
 * Backs the range commands: each one locks the RangeManager through with_slot, checks the slot
 * number, then reads or rewrites that slot's 1,326 weights. The grid view folds those weights into
 * 169 cell means. It uses a table built on first use that lists every pair index under its cell,
 * so range_grid and range_update walk the same combos. Inversion passes each weight through its
 * shortest decimal text before subtracting.
 */
#include "src/commands/range.hpp"

#include <charconv>
#include <span>
#include <type_traits>

namespace varnel {

namespace {

// Maps a grid number to the engine's rank: row or column 1 gives 12 (the ace) and 13 gives 0 (the
// deuce).
int rank_of_number(int number) {
    return kGridSide - number;
}

// Every pair index once, grouped by cell in row-major order; cell i owns
// entries offsets[i] .. offsets[i + 1].
struct GridTable {
    // Filled in cell order, so each cell's pair indices are contiguous: 13 pair cells of 6, 78
    // suited cells of 4 and 78 off-suit cells of 12 make 78 + 312 + 936 = 1,326 entries.
    std::array<int, quillet::kNumCardPairs> hands{};
    // One more entry than there are cells, so offsets[i + 1] - offsets[i] is each cell's size,
    // including cell 168's.
    std::array<int, kGridCells + 1> offsets{};

    GridTable() {
        int next = 0;
        auto append = [&](const auto& indices) {
            for (int index : indices) hands[next++] = index;
        };
        for (int row = 1; row <= kGridSide; ++row) {
            for (int col = 1; col <= kGridSide; ++col) {
                // Recorded before appending, so it is the index where the cell's first hand lands.
                offsets[(row - 1) * kGridSide + (col - 1)] = next;
                int row_rank = rank_of_number(row);
                int col_rank = rank_of_number(col);
                if (row == col) {
                    append(quillet::pair_hand_indices(row_rank));
                } else if (col > row) {
                    append(quillet::suited_hand_indices(row_rank, col_rank));
                } else {
                    append(quillet::offsuit_hand_indices(row_rank, col_rank));
                }
            }
        }
        // Closing sentinel; here next equals the number of hands written.
        offsets[kGridCells] = next;
    }
};

const GridTable& grid_table() {
    // A function-local static is built once, on the first call, with initialization the language
    // makes thread-safe, and is then only read.
    static const GridTable table;
    return table;
}

// The pair indices of cell (row, col), both 1..13; 6, 4 or 12 of them.
std::span<const int> grid_cell_hands(int row, int col) {
    const GridTable& table = grid_table();
    // Same row-major index as RangeGrid; row 2, col 3 is 1 * 13 + 2 = 15.
    int cell = (row - 1) * kGridSide + (col - 1);
    int begin = table.offsets[cell];
    return std::span<const int>(table.hands).subspan(begin, table.offsets[cell + 1] - begin);
}

float inverted_weight(float weight) {
    char text[32];
    // Writes the shortest text that reads back to the same float, so 0.3f writes "0.3" rather than
    // its longer binary value.
    auto written = std::to_chars(text, text + sizeof text, weight);
    double decimal = 0.0;
    // Read back as a double so the subtraction is done on the decimal value: "0.3" gives 0.7,
    // rounded once to float, and a weight of 1 writes "1" and becomes 0.
    std::from_chars(text, written.ptr, decimal);
    return float(1.0 - decimal);
}

}  // namespace

RangeGrid range_grid(const quillet::Range& range) {
    RangeGrid grid{};
    for (int row = 1; row <= kGridSide; ++row) {
        for (int col = 1; col <= kGridSide; ++col) {
            std::span<const int> hands = grid_cell_hands(row, col);
            // Summed in double and divided by the cell's 4, 6 or 12 combos, so no cell divides by
            // zero; a suited cell with weights 1, 1, 0, 0 gets 0.5.
            double sum = 0.0;
            for (int index : hands) sum += range.weights[index];
            grid[(row - 1) * kGridSide + (col - 1)] = float(sum / double(hands.size()));
        }
    }
    return grid;
}

namespace {

// Runs `body` on the slot under the manager's lock; R is the body's Result type.
template <class F>
auto with_slot(Managed<RangeManager>& state, std::uint64_t player, F&& body) {
    using R = std::invoke_result_t<F, quillet::Range&>;
    // The lock is taken before the slot check, so even a refused call waits for the manager.
    auto manager = state.lock();
    if (player >= kNumRangeSlots)
        return R(quillet::fail("Invalid player: " + std::to_string(player)));
    return body(manager->ranges[player]);
}

quillet::Result<void> check_grid_number(const char* name, int number) {
    if (number >= 1 && number <= kGridSide) return {};
    return quillet::fail(std::string("Invalid ") + name + ": " + std::to_string(number));
}

}  // namespace

quillet::Result<double> range_num_combos(Managed<RangeManager>& state, std::uint64_t player) {
    return with_slot(state, player, [](quillet::Range& range) -> quillet::Result<double> {
        double sum = 0.0;
        // Accumulated in double in pair-index order; a range of all 1.0 weights gives exactly
        // 1326.
        for (float weight : range.weights) sum += weight;
        return sum;
    });
}

quillet::Result<void> range_clear(Managed<RangeManager>& state, std::uint64_t player) {
    return with_slot(state, player, [](quillet::Range& range) -> quillet::Result<void> {
        // Replaced by a default-constructed Range, with whatever weights that holds.
        range = quillet::Range();
        return {};
    });
}

quillet::Result<void> range_invert(Managed<RangeManager>& state, std::uint64_t player) {
    return with_slot(state, player, [](quillet::Range& range) -> quillet::Result<void> {
        for (float& weight : range.weights) weight = inverted_weight(weight);
        return {};
    });
}

quillet::Result<void> range_update(Managed<RangeManager>& state, std::uint64_t player,
                                   std::uint8_t row, std::uint8_t col, float weight) {
    return with_slot(state, player, [&](quillet::Range& range) -> quillet::Result<void> {
        // Checked under the lock but before any weight changes, so a bad row or column writes
        // nothing.
        if (auto check = check_grid_number("row", row); !check) return check;
        if (auto check = check_grid_number("col", col); !check) return check;
        for (int index : grid_cell_hands(row, col)) range.weights[index] = weight;
        return {};
    });
}

quillet::Result<std::optional<std::string>> range_from_string(Managed<RangeManager>& state,
                                                              std::uint64_t player,
                                                              std::string str) {
    using Reply = quillet::Result<std::optional<std::string>>;
    return with_slot(state, player, [&](quillet::Range& range) -> Reply {
        // Parsed into a separate value; the slot is assigned only when parsing succeeds.
        auto parsed = quillet::Range::from_text(str);
        // A parse error travels as a successful reply carrying the message, not as a failure.
        if (!parsed) return std::optional<std::string>(parsed.error());
        range = *parsed;
        return std::optional<std::string>();
    });
}

quillet::Result<std::string> range_to_string(Managed<RangeManager>& state, std::uint64_t player) {
    return with_slot(state, player, [](quillet::Range& range) -> quillet::Result<std::string> {
        return quillet::range_to_text(range);
    });
}

quillet::Result<std::vector<float>> range_get_weights(Managed<RangeManager>& state,
                                                      std::uint64_t player) {
    using Reply = quillet::Result<std::vector<float>>;
    return with_slot(state, player, [](quillet::Range& range) -> Reply {
        // Reuses range_grid, so the 169 values come in the same row-major order.
        RangeGrid grid = range_grid(range);
        return std::vector<float>(grid.begin(), grid.end());
    });
}

quillet::Result<std::vector<float>> range_raw_data(Managed<RangeManager>& state,
                                                   std::uint64_t player) {
    using Reply = quillet::Result<std::vector<float>>;
    return with_slot(state, player, [](quillet::Range& range) -> Reply {
        return std::vector<float>(range.weights.begin(), range.weights.end());
    });
}

}  // namespace varnel
