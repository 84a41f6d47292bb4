// Costs of the walks' innermost helpers: a scratch vector's allocate and free,
// and the inner products over a full hand list.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "quillet/src/alloc.hpp"
#include "quillet/src/sliceop.hpp"

namespace {

// C(52,2): every two-card hand, the longest list a walk can see.
constexpr std::size_t kHands = 1326;

// Seeds 1 and 2 give two distinct vectors, the same on every run.
std::vector<float> random_vector(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> v(kHands);
    for (float& x : v) x = value(rng);
    return v;
}

void BM_ScratchVectorPair(benchmark::State& state) {
    for (auto _ : state) {
        // Both vectors are built and destroyed inside the loop, so each iteration times one
        // allocate and one free of each.
        quillet::ScratchVector<float> table(4 * kHands, 0.0f);
        quillet::ScratchVector<double> sums(kHands, 0.0);
        benchmark::DoNotOptimize(table.data());
        benchmark::DoNotOptimize(sums.data());
    }
}
BENCHMARK(BM_ScratchVectorPair);

void BM_InnerProduct(benchmark::State& state) {
    auto a = random_vector(1), b = random_vector(2);
    for (auto _ : state) benchmark::DoNotOptimize(quillet::inner_product(a, b));
}
BENCHMARK(BM_InnerProduct);

void BM_InnerProductCond(benchmark::State& state) {
    auto a = random_vector(1), b = random_vector(2);
    std::vector<std::uint16_t> keys(kHands);
    // The keys step by 7 and wrap once at 4824, so they fall on both sides of 2000.
    for (std::size_t i = 0; i < kHands; ++i) keys[i] = static_cast<std::uint16_t>(i * 7 % 4824);
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillet::inner_product_cond(a, b, keys, 2000, 1.0f, -1.0f, 0.0f));
    }
}
BENCHMARK(BM_InnerProductCond);

}  // namespace

BENCHMARK_MAIN();
