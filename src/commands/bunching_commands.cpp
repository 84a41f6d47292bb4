#include "src/commands/bunching_commands.hpp"

#include <algorithm>
#include <array>

#include "quillet/src/game/bunching_setup.hpp"
#include "src/commands/allocation_guard.hpp"
#include "src/commands/system_commands.hpp"

namespace varnel {

using quillet::Result;

namespace {

constexpr size_t kFirstFoldSlot = 2;
static_assert(kNumRangeSlots - kFirstFoldSlot <= BunchingData::kMaxFolded,
              "every fold slot can hold a folded player");

bool all_zero(const quillet::Range& range) {
    return std::all_of(range.weights.begin(), range.weights.end(),
                       [](float w) { return w == 0.0f; });
}

// Fresh bunching data from the fold ranges, in slot order, and the ascending
// flop; a fold range must be suit-symmetric and one at least must hold hands.
Result<BunchingData> new_bunching_data(const RangeManager& ranges,
                                       const std::vector<uint8_t>& board) {
    std::vector<quillet::Range> fold_ranges;
    for (size_t slot = kFirstFoldSlot; slot < kNumRangeSlots; ++slot) {
        const quillet::Range& range = ranges.ranges[slot];
        if (all_zero(range)) continue;
        if (!range.is_suit_symmetric()) return quillet::fail("Fold ranges must be suit-symmetric");
        fold_ranges.push_back(range);
    }
    if (fold_ranges.empty()) return quillet::fail("Fold ranges is empty");
    std::array<quillet::Card, 3> flop{board[0], board[1], board[2]};
    std::sort(flop.begin(), flop.end());
    if (flop[0] == flop[1] || flop[1] == flop[2] || flop[2] >= quillet::kNumCards) {
        return quillet::fail("Invalid flop");
    }
    return BunchingData(std::move(fold_ranges), flop);
}

// What the system can still give; unknown when it cannot be read.
uint64_t available_memory() {
    uint64_t available = memory()[0];
    return available == 0 ? BunchingData::kUnknownMemory : available;
}

// `game_set_bunching` with the data already held: the game must be set up,
// the data complete and made for the game's flop.
Result<void> apply_to_game(const BunchingData& data, Managed<quillet::PostFlopGame>& game) {
    auto locked = game.lock();
    if (!locked->is_set_up()) return quillet::fail(quillet::kGameNotInitialized);
    if (!data.complete()) return quillet::fail(kBunchingNotReady);
    std::array<quillet::Card, 3> flop = locked->card_config.flop;
    std::sort(flop.begin(), flop.end());
    if (flop != data.flop()) return quillet::fail("Flop cards do not match");
    // apply_bunching turns the old effect off first, so a failure leaves none.
    return guard_allocation(
        [&] { return quillet::apply_bunching(*locked, data, available_memory()); });
}

}  // namespace

Result<std::optional<std::string>> bunching_init(Managed<RangeManager>& ranges,
                                                 Managed<std::optional<BunchingData>>& bunching,
                                                 std::vector<uint8_t> board) {
    if (board.size() < 3) return std::optional<std::string>("Board must have at least 3 cards");
    auto locked_ranges = ranges.lock();
    auto data = new_bunching_data(*locked_ranges, board);
    auto locked = bunching.lock();
    if (!data) {
        locked->reset();
        return std::optional<std::string>(data.error());
    }
    locked->emplace(std::move(*data));
    return std::optional<std::string>();
}

void bunching_clear(Managed<std::optional<BunchingData>>& bunching) {
    bunching.lock()->reset();
}

Result<std::vector<uint8_t>> bunching_progress(Managed<std::optional<BunchingData>>& bunching,
                                               Managed<SolverPool>& pool) {
    auto locked = bunching.lock();
    if (!locked->has_value()) return quillet::fail(kBunchingNotReady);
    BunchingData& data = **locked;
    auto locked_pool = pool.lock();
    if (!data.complete()) {
        auto step = guard_allocation([&] {
            return locked_pool->workers().run([&] {
                return data.advance_progress(data.phase(), data.percent(), available_memory());
            });
        });
        if (!step) return quillet::fail(step.error());
    }
    return std::vector<uint8_t>{data.phase(), data.percent()};
}

Result<std::optional<std::string>> game_set_bunching(Managed<std::optional<BunchingData>>& bunching,
                                                     Managed<quillet::PostFlopGame>& game) {
    auto locked = bunching.lock();
    if (!locked->has_value()) return std::optional<std::string>(kBunchingNotReady);
    Result<void> applied = apply_to_game(**locked, game);
    if (!applied) return std::optional<std::string>(applied.error());
    return std::optional<std::string>();
}

Result<uint64_t> game_memory_usage_bunching(Managed<quillet::PostFlopGame>& game) {
    return quillet::memory_usage_bunching(*game.lock());
}

}  // namespace varnel
