#pragma once
// Runs a benchmark's body on a thread with the walks' stack, as the page runs
// its solves. The thread that calls WorkerPool::run works in the pool, but
// oneTBB lets a thread take work from the others only while more than half a
// worker's stack lies free below it: on the main thread's 8 MiB it never
// would, and the work would run with one thread fewer than asked.

#include <pthread.h>

#include <functional>

#include "quillet/src/walk_stack.hpp"

namespace quillet {

// Runs body on a new thread with kWalkStackBytes of stack and waits for it;
// false when the thread cannot start.
inline bool run_on_walk_stack(const std::function<void()>& body) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kWalkStackBytes);
    auto run = [](void* f) -> void* {
        (*static_cast<const std::function<void()>*>(f))();
        return nullptr;
    };
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    if (error != 0) return false;
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace quillet
