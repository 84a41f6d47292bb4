// Game set-up (card check, hand tables, arena) and storage allocation for a
// typical flop study spot: full ranges on a two-tone flop, two bet and one
// raise size on every street with the page's default thresholds. The counters
// show the arena's size and the memory estimate the page compares with the
// machine's memory. Last, a solve iteration of the turn spot under ICM, whose
// cost must not grow with the places a tournament pays beyond the players
// left.

#include <benchmark/benchmark.h>

#include "quillet/bench/study_spot.hpp"
#include "quillet/src/action_tree.hpp"
#include "quillet/src/game/base.hpp"
#include "quillet/src/solve/solver.hpp"

namespace quillet {
namespace {

// The study tree with the page's default thresholds.
ActionTree study_tree(Street street) {
    ActionTreeConfig config = study_tree_config(street);
    config.add_allin_threshold = 1.5;
    config.force_allin_threshold = 0.2;
    config.merging_threshold = 0.1;
    return *ActionTree::create(config);
}

void BM_SetUp(benchmark::State& state) {
    const int board_cards = static_cast<int>(state.range(0));
    const ActionTree tree = study_tree(static_cast<Street>(board_cards - 3));
    const CardConfig cards = study_cards(board_cards);
    PostFlopGame game;
    for (auto _ : state) {
        auto result = game.set_up(cards, tree);
        benchmark::DoNotOptimize(result);
    }
    MemoryUsage usage = *game.memory_usage();
    state.counters["nodes"] = double(game.nodes.size());
    state.counters["misc_MB"] = double(game.misc_memory) / 1e6;
    state.counters["estimate_MB"] = double(usage.uncompressed) / 1e6;
    state.counters["compressed_MB"] = double(usage.compressed) / 1e6;
}
BENCHMARK(BM_SetUp)->DenseRange(3, 5)->Unit(benchmark::kMillisecond);

// Zero-filled storages come from untouched pages: allocating costs little
// until the solve writes them.
void BM_AllocateMemory(benchmark::State& state) {
    PostFlopGame game;
    (void)game.set_up(study_cards(4), study_tree(Street::Turn));
    bool compressed = false;
    for (auto _ : state) {
        compressed = !compressed;  // alternate, so that every call allocates
        auto result = game.allocate_memory(compressed);
        benchmark::DoNotOptimize(result);
    }
    state.counters["storage_MB"] =
        double(game.storage1.size() * 2 + game.storage3.size() + game.chance_storage.size()) / 1e6;
}
BENCHMARK(BM_AllocateMemory)->Unit(benchmark::kMillisecond);

// Ten players left, three large prizes and then `state.range(0)` places paid
// 10 each, as a large tournament's list would be pasted whole.
void BM_IcmSolveIteration(benchmark::State& state) {
    ActionTreeConfig config = study_tree_config(Street::Turn);
    config.using_icm = true;
    config.icm_payouts = {5000, 3000, 2000};
    config.icm_payouts.resize(3 + static_cast<std::size_t>(state.range(0)), 10);
    config.icm_stacks = {300, 400, 500, 600, 700, 800, 900, 1000};
    config.oop_icm_stack = config.ip_icm_stack = 970;
    PostFlopGame game;
    (void)game.set_up(study_cards(4), *ActionTree::create(config));
    (void)game.allocate_memory(false);
    std::uint32_t t = 0;
    for (auto _ : state) {
        auto result = solve_iteration(game, t++);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_IcmSolveIteration)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
