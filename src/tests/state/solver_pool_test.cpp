/*
 * Tests sizing and behaviour of the solver's thread pool. Sizing is split into pure functions
 * tested on given inputs: the default from two environment variables, a cgroup quota, the affinity
 * count and online processors, quota parsing, clamping of a requested size, and the cap.
 * SolverPool::create and set_num_threads are then run on real threads to check how many bodies run
 * at once, each worker's stack, and that resizing waits for whoever holds the pool lock.
 */
#include "src/state/solver_pool.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "quillet/src/walk_stack.hpp"
#include "quillet/tests/thread_stack.hpp"
#include "src/state/app_state.hpp"

namespace varnel {
namespace {

TEST(SolverPool, DefaultSizeFollowsVariablesThenQuotaThenAffinityThenOnline) {
    using S = std::optional<std::string>;
    using N = std::optional<std::size_t>;
    // Precedence traced by the rows: a whole positive number in the first variable wins, and "0"
    // there skips the second variable and goes to the machine. The second variable counts only
    // when positive. After it come the quota, the affinity set, the online count and a floor of 1.
    struct Case {
        S first, second;
        N quota, affinity;
        std::size_t online;
        std::size_t expected;
        const char* why;
    } cases[] = {
        {S("6"), S("3"), N(2), N(4), 8, 6, "the first variable wins"},
        {S("0"), S("3"), N(2), N(4), 8, 2, "0 in the first means the processor count"},
        {S("x"), S("3"), N(2), N(4), 8, 3, "an unreadable first falls to the second"},
        {S(" 6"), S(), N(), N(4), 8, 4, "a whole number has nothing around it"},
        {S(), S("0"), N(), N(4), 8, 4, "0 in the second is ignored"},
        {S(), S("-3"), N(), N(4), 8, 4, "so is a negative number"},
        {S(), S(), N(2), N(4), 8, 2, "the quota comes before the affinity set"},
        {S(), S(), N(), N(4), 8, 4, "then the affinity set"},
        {S(), S(), N(), N(), 8, 8, "then the online processors"},
        {S(), S(), N(), N(), 0, 1, "and at least 1"},
    };
    for (const Case& c : cases) {
        PoolSizeInputs inputs{c.first, c.second, c.quota, c.affinity, c.online};
        EXPECT_EQ(default_pool_size(inputs), c.expected) << c.why;
    }
}

TEST(SolverPool, CgroupQuotasReadAsWholeCpus) {
    // cpu.max holds "quota period", and the result is quota / period rounded down with a floor of
    // 1: 150000 / 100000 gives 1 and 50000 / 100000 gives 0, raised to 1. "max" means no quota.
    EXPECT_EQ(quota_from_cpu_max("max 100000\n"), std::nullopt);
    EXPECT_EQ(quota_from_cpu_max("200000 100000\n"), 2u);
    EXPECT_EQ(quota_from_cpu_max("150000 100000"), 1u);  // whole CPUs only
    EXPECT_EQ(quota_from_cpu_max("50000 100000"), 1u);   // but at least one
    EXPECT_EQ(quota_from_cpu_max("garbage"), std::nullopt);
    // The cfs form reads quota and period from separate files; -1 means no quota, and a zero
    // period gives none instead of a division by zero.
    EXPECT_EQ(quota_from_cfs("-1\n", "100000\n"), std::nullopt);
    EXPECT_EQ(quota_from_cfs("400000\n", "100000\n"), 4u);
    EXPECT_EQ(quota_from_cfs("400000", "0"), std::nullopt);
}

TEST(SolverPool, RequestedSizeIsCutToTheCapAndZeroMeansDefault) {
    // Arguments are the request, the default and the cap. Zero takes the default, and anything
    // above the cap, a large default included, is cut to it.
    EXPECT_EQ(requested_pool_size(0, 7, 64), 7u);
    EXPECT_EQ(requested_pool_size(3, 7, 64), 3u);
    EXPECT_EQ(requested_pool_size(65535, 7, 64), 64u);
    EXPECT_EQ(requested_pool_size(uint64_t{1} << 40, 7, 64), 64u);
    EXPECT_EQ(requested_pool_size(0, 100000, 64), 64u) << "a default from the environment too";
}

// The page offers up to 64 threads on any machine; a machine with more
// processors may use them all; nothing reaches the native limit.
TEST(SolverPool, TheCapIsThePagesMostOrTheProcessors) {
    // The cap is the larger of 64 and the processor count, held at 65535 at most.
    EXPECT_EQ(pool_size_cap(1), 64u);
    EXPECT_EQ(pool_size_cap(64), 64u);
    EXPECT_EQ(pool_size_cap(96), 96u);
    EXPECT_EQ(pool_size_cap(1 << 20), 65535u);
    // A pool asked for the native limit on machines of a given size.
    using N = std::optional<std::size_t>;
    struct Case {
        N quota, affinity;
        std::size_t online;
        std::size_t expected;
        const char* why;
    } cases[] = {
        {N(), N(), 2, 64, "a small machine: the page's most"},
        {N(), N(80), 128, 80, "a larger one: all of its processors"},
        {N(70), N(80), 128, 70, "a quota is the machine's size"},
    };
    for (const Case& c : cases) {
        PoolSizeInputs inputs{std::nullopt, std::nullopt, c.quota, c.affinity, c.online};
        auto pool = SolverPool::create(65535, inputs);
        ASSERT_TRUE(pool.ok()) << c.why << ": " << pool.error();
        EXPECT_EQ(pool->num_threads(), c.expected) << c.why;
    }
}

TEST(SolverPool, SetNumThreadsZeroGivesTheDefaultSize) {
    // Wrapped with its rank so the lock-order check applies, as it does inside AppState.
    Managed<SolverPool> pool(state_rank<SolverPool>(), SolverPool::create(2).value());
    ASSERT_TRUE(set_num_threads(pool, 0).ok());
    EXPECT_EQ(pool.lock()->num_threads(), default_pool_size(read_pool_size_inputs()));
    ASSERT_TRUE(set_num_threads(pool, 3).ok());
    EXPECT_EQ(pool.lock()->num_threads(), 3u);
}

TEST(SolverPool, ParallelLoopUsesAtMostItsThreads) {
    for (uint64_t n : {1, 2, 3}) {
        auto pool = SolverPool::create(n);
        ASSERT_TRUE(pool.ok());
        // `most` keeps the highest number of bodies seen running at once; the sleep keeps bodies
        // overlapping so the peak reflects the threads in use.
        std::atomic<int> running{0}, most{0};
        pool->workers().run([&] {
            quillet::parallel_for_each(0, 400, [&](std::size_t) {
                int now = ++running;
                int seen = most.load();
                // On failure compare_exchange_weak reloads `seen`, so the loop ends once this
                // count is stored or a larger one already is.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --running;
            });
        });
        EXPECT_GE(most.load(), 1);
        EXPECT_LE(most.load(), static_cast<int>(n));
    }
}

// The solver's workers walk the deepest trees, whatever oneTBB work ran in the
// process before the first pool was built.
TEST(SolverPool, WorkersHaveTheWalkStackWhateverRanFirst) {
    // oneTBB work is run outside any pool first; every worker that took part must still report at
    // least kWalkStackBytes of stack.
    quillet::testing::run_onetbb_outside_any_pool();
    auto pool = SolverPool::create(4);
    ASSERT_TRUE(pool.ok()) << pool.error();
    const auto stacks = quillet::testing::worker_stack_bytes(pool->workers());
    ASSERT_FALSE(stacks.empty()) << "no worker took part";
    for (const auto& [thread, bytes] : stacks) EXPECT_GE(bytes, quillet::kWalkStackBytes);
}

// A solver operation holds `poolState`; set_num_threads waits for it to end,
// and the next operation runs on the new pool.
TEST(SolverPool, SetNumThreadsWaitsForTheHolderOfThePool) {
    Managed<SolverPool> pool(state_rank<SolverPool>(), SolverPool::create(2).value());
    std::promise<void> holding;
    std::atomic<bool> step_done{false};
    // `step_done` is set while `held` still owns the lock, so it is already true when
    // set_num_threads returns, but only if it waited.
    std::thread step([&] {
        auto held = pool.lock();
        holding.set_value();
        held->workers().run([] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
        step_done = true;
    });
    // Waits until the step thread holds the lock, so the resize below must block behind it.
    holding.get_future().wait();
    ASSERT_TRUE(set_num_threads(pool, 3).ok());
    EXPECT_TRUE(step_done.load());
    EXPECT_EQ(pool.lock()->num_threads(), 3u);
    step.join();
}

}  // namespace
}  // namespace varnel
