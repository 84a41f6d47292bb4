#include "quillet/src/worker_crew.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

#include "quillet/tests/pool_fixture.hpp"

namespace quillet {
namespace {

using testing::make_pool;

// Every index of every loop runs exactly once, in loops of every size from
// empty to more than one block word holds, back to back as a walk runs them.
TEST(WorkerCrew, RunsEachIndexOnceInEveryLoop) {
    for (std::size_t threads : {1u, 2u, 3u, 8u}) {
        auto pool = make_pool(threads);
        pool->run([&] {
            WorkerCrew crew;
            EXPECT_LE(crew.members(), threads);
            for (std::size_t count : {0u, 1u, 2u, 7u, 144u, 1000u, 70000u}) {
                std::vector<std::atomic<int>> calls(count);
                crew.for_each(count, [&](std::size_t i) { calls[i].fetch_add(1); });
                for (std::size_t i = 0; i < count; ++i) {
                    ASSERT_EQ(calls[i].load(), 1)
                        << threads << " threads, index " << i << " of " << count;
                }
            }
        });
    }
}

// Every member helps, each in a slot of the pool (whose objects this_worker()
// then names): each call waits until every member has taken one, so a member
// that the pool starts late still finds work left when it comes.
TEST(WorkerCrew, EveryMemberHelpsFromItsPoolSlot) {
    std::size_t threads = std::min<std::size_t>(4, tbb::info::default_concurrency());
    auto pool = make_pool(threads);
    std::set<int> slots;
    std::mutex mutex;
    std::condition_variable arrived;
    pool->run([&] {
        WorkerCrew crew;
        ASSERT_EQ(crew.members(), threads);
        crew.for_each(64, [&](std::size_t) {
            std::unique_lock lock(mutex);
            slots.insert(tbb::this_task_arena::current_thread_index());
            arrived.notify_all();
            arrived.wait_for(lock, std::chrono::minutes(2), [&] { return slots.size() >= threads; });
        });
    });
    EXPECT_EQ(slots.size(), threads);
    EXPECT_GE(*slots.begin(), 0);
    EXPECT_LT(*slots.rbegin(), static_cast<int>(threads));
}

// Outside a pool the crew is the calling thread alone, in index order.
TEST(WorkerCrew, OutsideAPoolRunsInOrder) {
    WorkerCrew crew;
    EXPECT_EQ(crew.members(), 1u);
    std::vector<std::size_t> order;
    crew.for_each(5, [&](std::size_t i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
}

// A call that throws fails its loop once every call has ended; the crew goes
// on serving later loops.
TEST(WorkerCrew, ThrowsTheFirstFailureAfterTheLoop) {
    auto pool = make_pool(std::min<std::size_t>(4, tbb::info::default_concurrency()));
    pool->run([&] {
        WorkerCrew crew;
        std::atomic<int> ran{0};
        EXPECT_THROW(crew.for_each(100,
                                   [&](std::size_t i) {
                                       ran.fetch_add(1);
                                       if (i % 10 == 3) throw std::runtime_error("call failed");
                                   }),
                     std::runtime_error);
        EXPECT_EQ(ran.load(), 100);
        std::atomic<int> later{0};
        crew.for_each(10, [&](std::size_t) { later.fetch_add(1); });
        EXPECT_EQ(later.load(), 10);
    });
}

}  // namespace
}  // namespace quillet
