#pragma once
// SolverPool: the pool of worker threads on which the solver's parallel loops
// run, held as the managed state `poolState`.
//
// It owns one engine WorkerPool (quillet/src/worker_pool.hpp): run a closure
// inside it and wait, fork-join and parallel for-each from inside, broadcast to
// every worker. Its thread count is fixed when it is built, 1 to the cap
// below, and every one of its threads could be started when it was built.
// Replacing the pool drops the old one; the solver commands only use it under
// the `poolState` lock, so the old pool is idle by then.
//
// Default size (at start-up, and for a requested count of 0):
//  1. VARNEL_SOLVER_THREADS holding a whole number: that number, or the
//     processor count for 0;
//  2. else VARNEL_NUM_THREADS holding a whole number above 0: that number;
//  3. else the processor count: the CPU quota of the process's control group
//     when it has one, else the processors of its affinity set, else the
//     online processors, at least 1.
//
// Cap: the larger of the page's most (64) and the processor count. More
// threads than processors only take turns, and each one holds a walk stack of
// tens of megabytes of address space, so the native limit of 65535 threads
// could never start.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quillet/src/result.hpp"
#include "quillet/src/worker_pool.hpp"
#include "src/state/managed.hpp"

namespace varnel {

using quillet::fail;
using quillet::Result;

inline constexpr const char* kSolverThreadsVariable = "VARNEL_SOLVER_THREADS";
inline constexpr const char* kNumThreadsVariable = "VARNEL_NUM_THREADS";

// What the default size is chosen from; each absent when it could not be read.
struct PoolSizeInputs {
    std::optional<std::string> solver_threads_variable;
    std::optional<std::string> num_threads_variable;
    std::optional<std::size_t> cgroup_quota;    // whole CPUs, at least 1
    std::optional<std::size_t> affinity_count;  // processors the process may run on
    std::size_t online_count = 1;
};

inline constexpr std::size_t kPageMaxThreads = 64;

// The processor count of rule 3 above.
std::size_t processor_count(const PoolSizeInputs& inputs);

std::size_t default_pool_size(const PoolSizeInputs& inputs);

// The most threads a pool may have on a machine of `processors` processors.
std::size_t pool_size_cap(std::size_t processors);

// The inputs of this process: its environment, control group and affinity.
PoolSizeInputs read_pool_size_inputs();

// Whole CPUs of a cgroup v2 "cpu.max" text ("max 100000" has no quota) and of
// cgroup v1's quota and period texts (a quota of -1 has none); at least 1.
std::optional<std::size_t> quota_from_cpu_max(std::string_view cpu_max);
std::optional<std::size_t> quota_from_cfs(std::string_view quota_us, std::string_view period_us);

// The thread count a request asks for: `fallback` for 0, at most `cap`.
std::size_t requested_pool_size(uint64_t requested, std::size_t fallback, std::size_t cap);

class SolverPool {
  public:
    // A pool of `num_threads` threads (0: the default size; above the cap: the
    // cap), both chosen from `inputs`. Fails, starting nothing, when the
    // process cannot run that many more threads now.
    static Result<SolverPool> create(uint64_t num_threads,
                                     const PoolSizeInputs& inputs = read_pool_size_inputs());

    std::size_t num_threads() const { return workers_->num_threads(); }
    quillet::WorkerPool& workers() { return *workers_; }

  private:
    explicit SolverPool(std::unique_ptr<quillet::WorkerPool> workers)
        : workers_(std::move(workers)) {}

    std::unique_ptr<quillet::WorkerPool> workers_;
};

// Command `set_num_threads`: builds the new pool before taking `poolState`, so
// no thread starts under the lock, then swaps it in (waiting for a solver
// operation that holds the pool). On failure the old pool stays.
Result<void> set_num_threads(Managed<SolverPool>& pool, uint64_t num_threads);

}  // namespace varnel
