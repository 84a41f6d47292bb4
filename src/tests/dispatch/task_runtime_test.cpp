#include "src/dispatch/task_runtime.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "quillet/src/walk_stack.hpp"
#include "quillet/tests/thread_stack.hpp"

namespace varnel {
namespace {

// Tasks that block until all of them run at once can only finish if the run
// time starts a thread for each: a blocked solve step must never hold up a
// network send.
TEST(TaskRuntime, BlockedTasksDoNotStarveLaterOnes) {
    TaskRuntime tasks;
    constexpr int kTasks = 6;
    std::mutex mutex;
    std::condition_variable all_arrived;
    int arrived = 0;
    std::atomic<int> met{0};
    for (int i = 0; i < kTasks; ++i) {
        tasks.spawn([&] {
            std::unique_lock lock(mutex);
            ++arrived;
            all_arrived.notify_all();
            if (all_arrived.wait_for(lock, std::chrono::seconds(10),
                                     [&] { return arrived == kTasks; })) {
                ++met;
            }
        });
    }
    tasks.wait_idle();
    EXPECT_EQ(met.load(), kTasks);
    EXPECT_LE(tasks.num_threads(), static_cast<size_t>(kTasks));

    // Idle threads are reused rather than started anew.
    size_t threads = tasks.num_threads();
    for (int i = 0; i < 20; ++i) {
        tasks.spawn([] {});
        tasks.wait_idle();
    }
    EXPECT_EQ(tasks.num_threads(), threads);
}

// The solver's steps walk the tree on the task's thread, one frame per node
// of a line.
TEST(TaskRuntime, TasksHaveTheStackOfTheDeepestWalk) {
    TaskRuntime tasks;
    std::atomic<std::size_t> stack{0};
    tasks.spawn([&] { stack = quillet::testing::thread_stack_bytes(); });
    tasks.wait_idle();
    EXPECT_GE(stack.load(), quillet::kWalkStackBytes);
}

}  // namespace
}  // namespace varnel
