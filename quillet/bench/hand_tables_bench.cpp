// build_hand_tables runs on every game set-up; its worst case is a flop board
// with two full ranges, where every river board is evaluated.

#include <benchmark/benchmark.h>

#include "quillet/src/hand_tables.hpp"

namespace quillet {
namespace {

void BM_BuildHandTablesFlopFullRanges(benchmark::State& state) {
    const std::array<Card, 3> flop = {*card_from_string("Qs"), *card_from_string("Jh"),
                                      *card_from_string("2h")};
    std::array<Range, 2> ranges;
    for (Range& range : ranges) range.weights.fill(1.0f);
    const CardSet dead = card_mask(flop[0]) | card_mask(flop[1]) | card_mask(flop[2]);
    const std::array<PrivateHands, 2> hands = {ranges[0].live_hands(dead),
                                               ranges[1].live_hands(dead)};
    for (auto _ : state) {
        HandTables tables = build_hand_tables(flop, kNotDealt, kNotDealt, hands, ranges);
        benchmark::DoNotOptimize(tables);
    }
}
BENCHMARK(BM_BuildHandTablesFlopFullRanges)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
