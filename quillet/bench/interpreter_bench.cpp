// The interpreter's queries on a study spot with full ranges, as the results
// screen and the chance reports run them: the weight cache, each hand's
// equity (990 boards on the flop, 44 rivers on the turn, one river board),
// and a line replayed with a dealt card, which the chance reports repeat for
// every card.

#include <benchmark/benchmark.h>

#include <vector>

#include "quillet/bench/study_spot.hpp"
#include "quillet/src/action_tree.hpp"
#include "quillet/src/card.hpp"
#include "quillet/src/game/base.hpp"
#include "quillet/src/game/interpreter.hpp"

namespace quillet {
namespace {

PostFlopGame& study_game(int board_cards) {
    static PostFlopGame games[3];
    PostFlopGame& game = games[board_cards - 3];
    if (game.is_set_up()) return game;
    (void)game.set_up(study_cards(board_cards),
                      *ActionTree::create(study_tree_config(static_cast<Street>(board_cards - 3))));
    return game;
}

void BM_RefreshWeightCache(benchmark::State& state) {
    PostFlopGame& game = study_game(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        game.weights_cached = false;
        benchmark::DoNotOptimize(game.refresh_weight_cache());
    }
}
BENCHMARK(BM_RefreshWeightCache)->DenseRange(3, 5)->Unit(benchmark::kMicrosecond);

void BM_HandEquity(benchmark::State& state) {
    PostFlopGame& game = study_game(static_cast<int>(state.range(0)));
    (void)game.refresh_weight_cache();
    for (auto _ : state) benchmark::DoNotOptimize(game.hand_equity(0));
}
BENCHMARK(BM_HandEquity)->DenseRange(3, 5)->Unit(benchmark::kMillisecond);

// Check, check, a river card: what a chance report does per card.
void BM_ReplayWithRiver(benchmark::State& state) {
    PostFlopGame& game = study_game(4);
    (void)game.allocate_memory(true);
    std::vector<std::uint64_t> line = {0, 0, *card_from_string("Ac")};
    if (!game.apply_history(line).ok()) state.SkipWithError("the line cannot be played");
    for (auto _ : state) {
        benchmark::DoNotOptimize(game.apply_history(line));
        benchmark::DoNotOptimize(game.refresh_weight_cache());
    }
}
BENCHMARK(BM_ReplayWithRiver)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
