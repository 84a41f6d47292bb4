#include "quillet/src/worker_pool.hpp"

#include <exception>
#include <string>

#include <oneapi/tbb/info.h>

#include "quillet/src/invariant.hpp"
#include "quillet/src/walk_stack.hpp"

namespace quillet {

WorkerLocal::~WorkerLocal() {
    // Later objects may refer to earlier ones; destroy in reverse order.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) it->destroy(it->object);
}

namespace {

// oneTBB gives its workers the stack size in force when it first starts them
// in the process, and keeps that size while any thread holds oneTBB's state,
// which a thread that once waited for oneTBB work outside any pool does until
// it ends. So the walk stacks are in force from before main to the end of the
// process, and whatever starts oneTBB first starts it with them.
const tbb::global_control walk_stacks(tbb::global_control::thread_stack_size, kWalkStackBytes);

}  // namespace

WorkerPool::WorkerPool(std::size_t num_threads) {
    // oneTBB caps its workers at the machine's concurrency unless told otherwise.
    if (num_threads > static_cast<std::size_t>(tbb::info::default_concurrency())) {
        raised_limit_ = std::make_unique<tbb::global_control>(
            tbb::global_control::max_allowed_parallelism, num_threads);
    }
    // One slot stays reserved for the thread that calls run(), which then
    // counts as one of the pool's threads.
    arena_.initialize(static_cast<int>(num_threads), 1);
    slots_.reserve(num_threads);
    for (std::size_t i = 0; i < num_threads; ++i) slots_.push_back(std::make_unique<WorkerLocal>());
}

WorkerPool::~WorkerPool() {
    check_no_loop_in_flight();
    // Let the workers leave before the slots' objects go away.
    arena_.terminate();
}

Result<std::unique_ptr<WorkerPool>> WorkerPool::create(std::size_t num_threads) {
    if (num_threads == 0 || num_threads > kMaxThreads) {
        return fail("Invalid number of threads: " + std::to_string(num_threads));
    }
    try {
        return std::unique_ptr<WorkerPool>(new WorkerPool(num_threads));
    } catch (const std::exception& e) {
        return fail(std::string("Cannot start the worker threads: ") + e.what());
    }
}

void WorkerPool::check_no_loop_in_flight() const {
    if (loops_in_flight_.load(std::memory_order_relaxed) != 0) {
        broken_invariant("worker pool: broadcast while a parallel loop runs");
    }
}

WorkerLocal& this_worker() {
    if (detail::tls_broadcast_slot != nullptr) return *detail::tls_broadcast_slot;
    WorkerPool* pool = detail::tls_pool;
    if (pool == nullptr) {
        thread_local WorkerLocal own;
        return own;
    }
    int index = tbb::this_task_arena::current_thread_index();
    if (index < 0 || static_cast<std::size_t>(index) >= pool->slots_.size()) {
        broken_invariant("worker pool: thread outside the pool's slots");
    }
    return *pool->slots_[static_cast<std::size_t>(index)];
}

}  // namespace quillet
