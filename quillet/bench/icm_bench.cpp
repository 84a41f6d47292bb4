// ICM equities run once per distinct list of stacks after a hand, for the two
// players of the spot only, when a game's first walk fills its table, and once
// when a game is set up. The engine sums over the sets of players finishing
// ahead (about 2^n * n work); the reference enumerates every ordered choice
// of them, whose cost grows with the factorial of n. Nine places paid, as in
// a final table, among 9 to 20 players; the enumeration stops at 16 players
// (some 45 s an evaluation), as 20 would take hours.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "quillet/src/icm.hpp"
#include "quillet/tests/icm_enumeration.hpp"

namespace quillet {
namespace {

const std::vector<std::int32_t> kNinePaid = {2500, 1700, 1200, 900, 700, 500, 300, 200, 100};

std::vector<std::int32_t> field_of(std::int64_t players) {
    std::vector<std::int32_t> stacks;
    for (std::int64_t i = 0; i < players; ++i) stacks.push_back(static_cast<std::int32_t>(1000 + 137 * i));
    return stacks;
}

void BM_IcmEquities(benchmark::State& state) {
    const std::vector<std::int32_t> stacks = field_of(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(icm_equities(kNinePaid, stacks));
}
BENCHMARK(BM_IcmEquities)->Arg(9)->Arg(12)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

// Every player paid, the most work a game may ask of one evaluation.
void BM_IcmEquitiesEveryPlacePaid(benchmark::State& state) {
    const std::vector<std::int32_t> stacks = field_of(state.range(0));
    const std::vector<std::int32_t> payouts = field_of(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(icm_equities(payouts, stacks));
}
BENCHMARK(BM_IcmEquitiesEveryPlacePaid)
    ->Arg(16)
    ->Arg(static_cast<std::int64_t>(kMaxIcmPlayers))
    ->Unit(benchmark::kMillisecond);

// The two players of a spot, every place paid: one entry of a game's table.
void BM_IcmEquitiesOfTwoPlayers(benchmark::State& state) {
    const std::vector<std::int32_t> stacks = field_of(state.range(0));
    const std::vector<std::int32_t> payouts = field_of(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(icm_equities_of(payouts, stacks, {3, 11}));
}
BENCHMARK(BM_IcmEquitiesOfTwoPlayers)
    ->Arg(16)
    ->Arg(static_cast<std::int64_t>(kMaxIcmPlayers))
    ->Unit(benchmark::kMillisecond);

void BM_IcmEquitiesByEnumeration(benchmark::State& state) {
    const std::vector<std::int32_t> stacks = field_of(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(oracle::icm_equities_by_enumeration(kNinePaid, stacks));
}
BENCHMARK(BM_IcmEquitiesByEnumeration)
    ->Arg(9)
    ->Arg(12)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
