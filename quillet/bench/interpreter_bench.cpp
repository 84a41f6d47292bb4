// The interpreter's queries on a study spot with full ranges, as the results
// screen and the chance reports run them: the weight cache, each hand's
// equity (990 boards on the flop, 44 rivers on the turn, one river board),
// and a line replayed with a dealt card, which the chance reports repeat for
// every card.

#include <benchmark/benchmark.h>

#include <vector>

#include "action_tree.hpp"
#include "card.hpp"
#include "game/base.hpp"
#include "game/interpreter.hpp"

namespace quillet {
namespace {

PostFlopGame& study_game(int board_cards) {
    static PostFlopGame games[3];
    PostFlopGame& game = games[board_cards - 3];
    if (game.is_set_up()) return game;
    ActionTreeConfig config;
    config.initial_state = static_cast<Street>(board_cards - 3);
    config.starting_pot = 60;
    config.effective_stack = 970;
    auto sizes = *parse_bet_raise_sizes("33%,75%", "60%");
    config.flop_bet_sizes = config.turn_bet_sizes = config.river_bet_sizes = {sizes, sizes};
    CardConfig cards;
    for (Range& r : cards.range) r.weights.fill(1.0f);
    cards.flop = {*card_from_string("Qs"), *card_from_string("Jh"), *card_from_string("2h")};
    if (board_cards > 3) cards.turn = *card_from_string("8d");
    if (board_cards > 4) cards.river = *card_from_string("3s");
    (void)game.set_up(cards, *ActionTree::create(config));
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
