/*
 * Tests whether `count` more threads, each with a stack of `stack_bytes`, can exist at the same
 * time. It starts them all parked at a gate, then opens the gate and joins every one, so no thread
 * outlives the call. A failure to set the stack size or to create a thread is reported under the
 * count that was asked for.
 */
#include "src/state/thread_room.hpp"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace varnel {

namespace {

// Holds the started threads until every one has been asked for, so that all
// of their stacks are mapped at the same time, as the pool's would be.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

void* wait_at_gate(void* gate_ptr) {
    auto* gate = static_cast<Gate*>(gate_ptr);
    std::unique_lock lock(gate->mutex);
    gate->opened.wait(lock, [gate] { return gate->open; });
    return nullptr;
}

}  // namespace

quillet::Result<void> check_threads_can_start(std::size_t count, std::size_t stack_bytes) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) {
        return quillet::fail(std::string("Cannot start the solver threads: ") +
                             std::generic_category().message(error));
    }
    // A failure here skips the loop and is reported like a failed start.
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    Gate gate;
    std::vector<pthread_t> started;
    started.reserve(count);
    while (error == 0 && started.size() < count) {
        pthread_t thread;
        error = pthread_create(&thread, &attributes, &wait_at_gate, &gate);
        if (error == 0) started.push_back(thread);
    }
    pthread_attr_destroy(&attributes);
    {
        std::lock_guard lock(gate.mutex);
        // The flag is set under the mutex before notify_all, so a thread that reaches its wait
        // after the notify still sees the gate open.
        gate.open = true;
    }
    gate.opened.notify_all();
    // Joined even after a failure: if 4 of 7 threads started, those 4 are joined, and the error
    // still names 7.
    for (pthread_t thread : started) pthread_join(thread, nullptr);
    if (error != 0) {
        return quillet::fail("Cannot start " + std::to_string(count) +
                             " solver threads: " + std::generic_category().message(error));
    }
    return {};
}

}  // namespace varnel
