// ActionTree::create runs on every tree_new and game_init. The first spot is a
// typical study tree: two bet and two raise sizes on every street with the
// page's default thresholds.

#include <benchmark/benchmark.h>

#include "quillet/src/action_tree.hpp"

namespace quillet {
namespace {

ActionTreeConfig study_config() {
    ActionTreeConfig config;
    config.starting_pot = 60;
    config.effective_stack = 970;
    auto sizes = *parse_bet_raise_sizes("33%,75%", "60%,2.5x");
    config.flop_bet_sizes = config.turn_bet_sizes = config.river_bet_sizes = {sizes, sizes};
    config.add_allin_threshold = 1.5;
    config.force_allin_threshold = 0.2;
    config.merging_threshold = 0.1;
    return config;
}

void BM_BuildStudyTree(benchmark::State& state) {
    const ActionTreeConfig config = study_config();
    std::array<std::uint64_t, 3> counts{};
    for (auto _ : state) {
        auto tree = ActionTree::create(config);
        benchmark::DoNotOptimize(tree);
        counts = {};
        ActionTree::count_nodes(tree->root(), 0, counts);
    }
    state.counters["flop_nodes"] = double(counts[0]);
    state.counters["turn_nodes"] = double(counts[1]);
    state.counters["river_nodes"] = double(counts[2]);
}
BENCHMARK(BM_BuildStudyTree)->Unit(benchmark::kMillisecond);

// A river tree of 2.6 million nodes from a few thousand distinct subtrees:
// eight raises that land on a few amounts. It is refused from its count,
// before any node is built.
void BM_RefuseManyEqualRaises(benchmark::State& state) {
    ActionTreeConfig config;
    config.initial_state = Street::River;
    config.starting_pot = 10;
    config.effective_stack = 98;
    auto sizes = *parse_bet_raise_sizes(".6%,", "2e,2e2.%,86e,33%,33e,2e3%,16e,75%,");
    config.river_bet_sizes = {sizes, sizes};
    for (auto _ : state) {
        auto tree = ActionTree::create(config);
        if (tree.ok()) state.SkipWithError("the tree was not refused");
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BM_RefuseManyEqualRaises)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillet

BENCHMARK_MAIN();
