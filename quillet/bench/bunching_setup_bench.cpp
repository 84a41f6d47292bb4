// apply_bunching on study spots with one folded player (the number of folded
// players changes only the tables, not this work): a full-range turn game and
// a flop game with medium ranges, 8 threads. The counter is the bytes the
// lists keep (memory_usage_bunching). A full-range flop game needs about
// 12 GB and is left out.

#include <benchmark/benchmark.h>

#include <algorithm>

#include "quillet/bench/study_spot.hpp"
#include "quillet/bench/walk_stack_thread.hpp"
#include "quillet/src/action_tree.hpp"
#include "quillet/src/bunching.hpp"
#include "quillet/src/card.hpp"
#include "quillet/src/game/base.hpp"
#include "quillet/src/game/bunching_setup.hpp"
#include "quillet/src/worker_pool.hpp"

namespace quillet {
namespace {

// The study board to the flop or the turn, both players holding `range`.
CardConfig study_cards_holding(bool turn, const char* range) {
    CardConfig cards = study_cards(turn ? 4 : 3);
    for (Range& r : cards.range) r = *Range::from_text(range);
    return cards;
}

void BM_ApplyBunching(benchmark::State& state) {
    const bool turn = state.range(0) == 4;
    const char* range = turn ? "22+,A2+,K2+,Q2+,J2+,T2+,92+,82+,72+,62+,52+,42+,32"
                             : "22+,A2s+,K9s+,Q9s+,J9s+,T9s,ATo+,KJo+";
    PostFlopGame game;
    (void)game.set_up(study_cards_holding(turn, range),
                      *ActionTree::create(study_tree_config(turn ? Street::Turn : Street::Flop)));
    std::array<Card, 3> flop = game.card_config.flop;
    std::sort(flop.begin(), flop.end());
    auto created = WorkerPool::create(8);
    auto pool = std::move(*created);
    BunchingData data({*Range::from_text("22+,A2s+,K9s+,ATo+")}, flop);
    pool->run([&] {
        while (!data.complete()) (void)data.advance_progress(data.phase(), data.percent());
    });
    for (auto _ : state) {
        auto result = pool->run([&] { return apply_bunching(game, data); });
        benchmark::DoNotOptimize(result);
    }
    state.counters["hands_oop"] = double(game.private_hands[0].size());
    state.counters["lists_MB"] = double(*memory_usage_bunching(game)) / 1e6;
}
BENCHMARK(BM_ApplyBunching)->Arg(4)->Arg(3)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillet

// The benchmarks run on a thread with the walks' stack, so that the thread
// that calls the pool works in it (walk_stack_thread.hpp).
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (!quillet::run_on_walk_stack([] { benchmark::RunSpecifiedBenchmarks(); })) return 1;
    benchmark::Shutdown();
    return 0;
}
