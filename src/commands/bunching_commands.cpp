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

// The fold slots that hold hands, in slot order.
std::vector<quillet::Range> filled_fold_ranges(const RangeManager& ranges) {
    std::vector<quillet::Range> fold_ranges;
    for (size_t slot = kFirstFoldSlot; slot < kNumRangeSlots; ++slot) {
        if (!all_zero(ranges.ranges[slot])) fold_ranges.push_back(ranges.ranges[slot]);
    }
    return fold_ranges;
}

// Fresh bunching data from the fold ranges, in slot order, and the ascending
// flop; a fold range must be suit-symmetric and one at least must hold hands.
Result<BunchingData> new_bunching_data(const RangeManager& ranges,
                                       const std::vector<uint8_t>& board) {
    std::vector<quillet::Range> fold_ranges = filled_fold_ranges(ranges);
    for (const quillet::Range& range : fold_ranges) {
        if (!range.is_suit_symmetric()) return quillet::fail("Fold ranges must be suit-symmetric");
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

bool same_ranges(const std::vector<quillet::Range>& a, const std::vector<quillet::Range>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const quillet::Range& x, const quillet::Range& y) {
                          return x.weights == y.weights;
                      });
}

// `game_set_bunching` with the data already held: the game must be set up,
// the data complete and made for the game's flop and the fold ranges as they
// are now. The bunching payoffs pay chips, so an ICM game would be solved as
// a chip game while the screens speak of tournament equity: refused.
Result<void> apply_to_game(const BunchingData& data,
                           const std::vector<quillet::Range>& fold_ranges,
                           Managed<quillet::PostFlopGame>& game) {
    auto locked = game.lock();
    if (!locked->is_set_up()) return quillet::fail(quillet::kGameNotInitialized);
    if (locked->icm_enabled) return quillet::fail(kBunchingWithIcm);
    if (!data.complete()) return quillet::fail(kBunchingNotReady);
    std::array<quillet::Card, 3> flop = locked->card_config.flop;
    std::sort(flop.begin(), flop.end());
    if (flop != data.flop()) return quillet::fail("Flop cards do not match");
    if (!same_ranges(data.fold_ranges(), fold_ranges)) return quillet::fail(kFoldRangesChanged);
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

Result<std::optional<std::string>> game_set_bunching(Managed<RangeManager>& ranges,
                                                     Managed<std::optional<BunchingData>>& bunching,
                                                     Managed<quillet::PostFlopGame>& game) {
    // A copy, so that range edits need not wait for the weight lists.
    const std::vector<quillet::Range> fold_ranges = filled_fold_ranges(*ranges.lock());
    auto locked = bunching.lock();
    if (!locked->has_value()) return std::optional<std::string>(kBunchingNotReady);
    Result<void> applied = apply_to_game(**locked, fold_ranges, game);
    if (!applied) return std::optional<std::string>(applied.error());
    return std::optional<std::string>();
}

Result<uint64_t> game_memory_usage_bunching(Managed<quillet::PostFlopGame>& game) {
    return quillet::memory_usage_bunching(*game.lock());
}

}  // namespace varnel
