#include "src/dispatch/serial_queue.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Jobs posted together run one at a time in the order posted, though the run
// time has a thread for each; a job that leaves its turn lets the next one
// run while it still waits.
TEST(SerialQueue, JobsRunInOrderUnlessOneLeavesItsTurn) {
    TaskRuntime tasks;
    auto queue = SerialQueue::make(tasks);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> started;
    int running = 0;
    int most_running = 0;
    bool released = false;
    bool first_saw_the_last = false;

    constexpr int kJobs = 50;
    for (int i = 0; i < kJobs; ++i) {
        queue->post([&, i] {
            std::unique_lock lock(mutex);
            started.push_back(i);
            most_running = std::max(most_running, ++running);
            if (i == 0) {
                // Waits for the last job, which can only run once this one has left.
                lock.unlock();
                SerialQueue::leave_turn();
                lock.lock();
                --running;
                first_saw_the_last =
                    changed.wait_for(lock, std::chrono::seconds(10), [&] { return released; });
                return;
            }
            if (i == kJobs - 1) {
                released = true;
                changed.notify_all();
            }
            --running;
        });
    }
    tasks.wait_idle();

    std::vector<int> in_order(kJobs);
    for (int i = 0; i < kJobs; ++i) in_order[i] = i;
    EXPECT_EQ(started, in_order);
    EXPECT_EQ(most_running, 1);
    EXPECT_TRUE(first_saw_the_last);

    // Outside a queue's job, leaving is a no-op.
    SerialQueue::leave_turn();
}

}  // namespace
}  // namespace varnel
