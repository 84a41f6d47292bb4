#pragma once
// The stacks of threads, for tests of the threads that walk deep trees.

#include <pthread.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <thread>

#include <oneapi/tbb/parallel_for.h>

#include "quillet/src/worker_pool.hpp"

namespace quillet::testing {

inline std::size_t thread_stack_bytes() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    std::size_t bytes = 0;
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
    return bytes;
}

// Keeps the processor busy for a few microseconds, so that a loop of such
// calls spreads over the threads that can take part.
inline void busy_work() {
    volatile double x = 1;
    for (int i = 0; i < 20000; ++i) x = x * 1.0000001;
}

// oneTBB work outside any pool, as a crew built outside a pool does when it
// waits for its helpers: the first such work in a process starts oneTBB's
// workers.
inline void run_onetbb_outside_any_pool() {
    tbb::parallel_for(0, 64, [](int) { busy_work(); });
}

// The stack of each thread but the caller that took part in a loop of the pool.
inline std::map<std::thread::id, std::size_t> worker_stack_bytes(WorkerPool& pool) {
    const auto caller = std::this_thread::get_id();
    std::mutex mutex;
    std::map<std::thread::id, std::size_t> stacks;
    pool.run([&] {
        parallel_for_each(0, 400, [&](std::size_t) {
            busy_work();
            std::lock_guard lock(mutex);
            stacks[std::this_thread::get_id()] = thread_stack_bytes();
        });
    });
    stacks.erase(caller);
    return stacks;
}

}  // namespace quillet::testing
