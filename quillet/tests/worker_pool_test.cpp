#include "quillet/src/worker_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <oneapi/tbb/info.h>

#include "quillet/src/walk_stack.hpp"
#include "quillet/tests/pool_fixture.hpp"
#include "quillet/tests/thread_stack.hpp"

namespace quillet {
namespace {

using testing::make_pool;

// Which threads are inside a task at this moment, with how deep a nesting each.
class ThreadCensus {
  public:
    void enter() {
        std::lock_guard lock(mutex_);
        ++depth_[std::this_thread::get_id()];
        max_threads_ = std::max(max_threads_, depth_.size());
        slots_.insert(tbb::this_task_arena::current_thread_index());
    }
    void leave() {
        std::lock_guard lock(mutex_);
        auto it = depth_.find(std::this_thread::get_id());
        if (--it->second == 0) depth_.erase(it);
    }
    std::size_t max_threads() const { return max_threads_; }
    const std::set<int>& slots() const { return slots_; }

  private:
    std::mutex mutex_;
    std::map<std::thread::id, int> depth_;
    std::size_t max_threads_ = 0;
    std::set<int> slots_;
};

// Marks pushed on entering a task and popped on leaving it, per slot: a task
// that finds someone else's mark on top broke last-in, first-out order.
struct MarkStack {
    std::vector<int> marks;
};

using testing::busy_work;

TEST(WorkerPool, RejectsThreadCountsOutsideItsRange) {
    for (std::size_t n : {std::size_t{0}, WorkerPool::kMaxThreads + 1}) {
        auto pool = WorkerPool::create(n);
        ASSERT_FALSE(pool.ok()) << n;
        EXPECT_EQ(pool.error(), "Invalid number of threads: " + std::to_string(n));
    }
}

TEST(WorkerPool, RunReturnsTheResultFromInsideThePool) {
    auto pool = make_pool(3);
    EXPECT_EQ(pool->num_threads(), 3u);
    EXPECT_EQ(pool->run([] { return tbb::this_task_arena::max_concurrency(); }), 3);
    // A run from inside the pool runs at once on the calling thread.
    auto outer = std::this_thread::get_id();
    EXPECT_TRUE(pool->run([&] {
        auto inner = std::this_thread::get_id();
        return pool->run([&] { return std::this_thread::get_id() == inner; }) && inner == outer;
    }));
}

TEST(WorkerPool, NestedLoopsStayWithinTheThreadCountAndKeepEachSlotLastInFirstOut) {
    const std::size_t machine = static_cast<std::size_t>(tbb::info::default_concurrency());
    // Sizes below, at and above the machine's own concurrency.
    for (std::size_t n : {std::size_t{1}, std::size_t{3}, machine + 3}) {
        auto pool = make_pool(n);
        ThreadCensus census;
        std::vector<std::atomic<int>> visits(40 * 40);
        std::atomic<bool> out_of_order{false};
        auto task = [&](auto&& body) {
            census.enter();
            auto& marks = this_worker().get<MarkStack>().marks;
            int mark = static_cast<int>(marks.size()) +
                       1000 * tbb::this_task_arena::current_thread_index();
            marks.push_back(mark);
            body();
            if (marks.empty() || marks.back() != mark) out_of_order = true;
            marks.pop_back();
            census.leave();
        };
        pool->run([&] {
            parallel_for_each(0, 40, [&](std::size_t i) {
                task([&] {
                    parallel_for_each(0, 40, [&](std::size_t j) {
                        task([&] {
                            fork_join([&] { busy_work(); }, [&] { busy_work(); });
                            visits[i * 40 + j].fetch_add(1);
                        });
                    });
                });
            });
        });
        EXPECT_LE(census.max_threads(), n) << n;
        EXPECT_FALSE(out_of_order.load()) << n;
        for (int slot : census.slots()) {
            EXPECT_GE(slot, 0);
            EXPECT_LT(slot, static_cast<int>(n));
        }
        EXPECT_TRUE(std::all_of(visits.begin(), visits.end(), [](auto& v) { return v == 1; }));
    }
}

// The walks recurse once per node of a line: every worker has the stack that
// the deepest line needs, even when oneTBB work outside any pool came first in
// the process and started oneTBB's workers.
TEST(WorkerPool, WorkersHaveTheStackOfTheDeepestWalk) {
    testing::run_onetbb_outside_any_pool();
    auto pool = make_pool(4);
    const auto stacks = testing::worker_stack_bytes(*pool);
    ASSERT_FALSE(stacks.empty()) << "no worker took part";
    for (const auto& [thread, bytes] : stacks) EXPECT_GE(bytes, kWalkStackBytes);
}

TEST(WorkerPool, BroadcastVisitsEverySlotOnceWithItsOwnObjects) {
    struct Counter {
        long count = 0;
    };
    auto pool = make_pool(4);
    std::atomic<long> total{0};
    pool->run([&] {
        parallel_for_each(0, 1000, [&](std::size_t) {
            busy_work();
            ++this_worker().get<Counter>().count;
            total.fetch_add(1);
        });
    });
    // Slots that took part hold counts that add up to every call; the others, 0.
    long seen = 0;
    std::set<Counter*> objects;
    pool->broadcast([&] {
        Counter& counter = this_worker().get<Counter>();
        objects.insert(&counter);
        seen += counter.count;
        counter.count = 0;
    });
    EXPECT_EQ(objects.size(), 4u);
    EXPECT_EQ(seen, total.load());
    // Broadcast also works from inside the pool once no loop runs.
    pool->run([&] { pool->broadcast([&] { EXPECT_EQ(this_worker().get<Counter>().count, 0); }); });
}

TEST(WorkerPool, OutsideAPoolLoopsRunInOrderOnTheCallingThread) {
    std::vector<std::size_t> order;
    parallel_for_each(3, 7, [&](std::size_t i) { order.push_back(i); });
    fork_join([&] { order.push_back(100); }, [&] { order.push_back(200); });
    EXPECT_EQ(order, (std::vector<std::size_t>{3, 4, 5, 6, 100, 200}));
    // Each plain thread has objects of its own.
    WorkerLocal* mine = &this_worker();
    WorkerLocal* other = nullptr;
    std::thread([&] { other = &this_worker(); }).join();
    EXPECT_NE(mine, other);
}

}  // namespace
}  // namespace quillet
