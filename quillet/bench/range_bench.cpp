// Cost of the range text round trip and of building a private-hand list, on a
// typical opening range with mixed weights and a few single combos.
#include <benchmark/benchmark.h>

#include "quillet/src/range.hpp"

namespace {

constexpr const char* kText =
    "22+,A2s+,K5s+,Q8s+,J8s+,T8s+,97s+,86s+,76s,65s,ATo+,KTo+,QTo+,JTo:0.5,A5o:0.25,"
    "AsKh:0.33,7h6h:0.75";

void BM_RangeFromText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(quillet::Range::from_text(kText));
}
BENCHMARK(BM_RangeFromText);

void BM_RangeToText(benchmark::State& state) {
    const quillet::Range range = *quillet::Range::from_text(kText);
    for (auto _ : state) benchmark::DoNotOptimize(quillet::range_to_text(range));
}
BENCHMARK(BM_RangeToText);

void BM_LiveHands(benchmark::State& state) {
    const quillet::Range range = *quillet::Range::from_text(kText);
    const quillet::CardSet flop =
        quillet::card_mask(0) | quillet::card_mask(21) | quillet::card_mask(50);
    for (auto _ : state) benchmark::DoNotOptimize(range.live_hands(flop));
}
BENCHMARK(BM_LiveHands);

}  // namespace

BENCHMARK_MAIN();
