// Time and peak memory of the bunching tables, phase by phase, for full fold
// ranges (every hand at weight 1).
//
//   quillet_bunching_bench [threads] [folded players...]
//   (defaults: 8 threads; 1 2 3 4)
//
// Prints, per phase, the wall time and the process CPU time, then the peak
// resident memory of the process so far (run four players alone to read its
// own peak). With uniform ranges every avoiding weight has a closed form,
// (2n)!/2^n × binom(49 - k, 2n), so each run also checks every entry.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "quillet/bench/walk_stack_thread.hpp"
#include "quillet/src/bunching.hpp"
#include "quillet/src/combination.hpp"
#include "quillet/src/worker_pool.hpp"

namespace {

using quillet::BunchingData;

std::uint64_t available_memory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    while (meminfo >> key >> kib) {
        if (key == "MemAvailable:") return kib * 1024;
        meminfo.ignore(256, '\n');
    }
    return BunchingData::kUnknownMemory;
}

double cpu_seconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

double peak_rss_gb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e9;
}

bool run(int folded, quillet::WorkerPool& pool) {
    quillet::Range full;
    full.weights.fill(1.0f);
    BunchingData data(std::vector<quillet::Range>(folded, full), {7, 24, 45});
    std::printf("folded players %d, %zu threads\n", folded, pool.num_threads());
    double total_wall = 0.0, total_cpu = 0.0;
    for (int phase = 0; phase <= 3; ++phase) {
        const auto wall_start = std::chrono::steady_clock::now();
        const double cpu_start = cpu_seconds();
        int steps = 0;
        while (data.phase() == phase && !data.complete()) {
            auto step = pool.run([&] {
                return data.advance_progress(data.phase(), data.percent(), available_memory());
            });
            if (!step.ok()) {
                std::printf("  step (%d, %d) failed: %s\n", data.phase(), data.percent(),
                            step.error().c_str());
                return false;
            }
            ++steps;
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        const double cpu = cpu_seconds() - cpu_start;
        total_wall += wall;
        total_cpu += cpu;
        std::printf("  phase %d: %3d steps  wall %8.3f s  cpu %8.3f s\n", phase, steps, wall, cpu);
    }
    double ways = 1.0;
    for (int i = 1; i <= 2 * folded; ++i) ways *= i;
    for (int i = 0; i < folded; ++i) ways /= 2.0;
    std::uint64_t wrong = 0;
    for (int k = 4; k <= 6; ++k) {
        const float expected = static_cast<float>(ways * quillet::binomial(49 - k, 2 * folded));
        for (float w : data.avoiding_weights(k)) wrong += w != expected;
    }
    std::printf("  total:      wall %8.3f s  cpu %8.3f s  peak rss %.3f GB  wrong entries %llu\n",
                total_wall, total_cpu, peak_rss_gb(), static_cast<unsigned long long>(wrong));
    return wrong == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t threads = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 8;
    std::vector<int> folded;
    for (int i = 2; i < argc; ++i) folded.push_back(std::atoi(argv[i]));
    if (folded.empty()) folded = {1, 2, 3, 4};
    auto pool = quillet::WorkerPool::create(threads);
    if (!pool.ok()) {
        std::printf("%s\n", pool.error().c_str());
        return 1;
    }
    bool ok = true;
    bool started = quillet::run_on_walk_stack([&] {
        for (int n : folded) ok = run(n, **pool) && ok;
    });
    return started && ok ? 0 : 1;
}
