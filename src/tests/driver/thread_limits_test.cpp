// A thread count the process cannot start, through the headless driver under
// an address-space limit: every message still gets its reply, the solve runs
// on a pool the process could start, and the driver ends normally.

#include <string>

#include <gtest/gtest.h>

#include "quillet/src/walk_stack.hpp"
#include "src/state/solver_pool.hpp"
#include "src/tests/commands/spot_fixture.hpp"
#include "src/tests/driver/driver_process.hpp"
#include "src/tests/limited_child.hpp"
#include "tests/fakes/scoped_env.hpp"
#include "tests/fakes/socket_io.hpp"

namespace varnel {
namespace {

using testing_support::DriverProcess;

constexpr std::size_t kGiB = std::size_t{1} << 30;

// The driver runs on one processor, so its cap is the page's most (64) on any
// machine the test runs on.
TEST(ThreadLimits, ACountThatCannotStartIsAnErrorReplyAndTheSolveGoesOn) {
    // Room for the page's most threads, each with its stack and the malloc
    // arena it may take (64 MiB of address space), and for the solve.
    const std::size_t room_for_the_cap =
        kPageMaxThreads * (quillet::kWalkStackBytes + (std::size_t{64} << 20)) + 2 * kGiB;
    struct Case {
        std::size_t extra_address_bytes;
        const char* default_threads;  // the driver's pool at start-up
        uint64_t threads;             // then asked for; 0 is the default again
        bool refused;
        const char* why;
    } cases[] = {
        {room_for_the_cap, "2", 65535, false, "the native limit: cut to what the machine can run"},
        {3 * kGiB / 2, "2", 64, true, "the page's most, whose stacks do not fit: refused"},
        {3 * kGiB / 2, "64", 0, true,
         "a default that does not fit: the driver starts with one thread and solves"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        fakes::ScopedEnv env;
        env.set("VARNEL_SOLVER_THREADS", c.default_threads).unset("VARNEL_NUM_THREADS");
        // A driver that failed would send its crash report: only to a closed loopback port.
        env.set("HTTPS_PROXY", "http://127.0.0.1:" + std::to_string(fakes::closed_loopback_port()));
        DriverProcess driver(
            VARNEL_CMD, {.address_space = testing_support::mapped_bytes() + c.extra_address_bytes,
                         .one_processor = true});
        driver.value("range_from_string", {{"player", 0}, {"str", kOopRange}});
        driver.value("range_from_string", {{"player", 1}, {"str", kIpRange}});
        driver.value("game_init", spot_args(kTurnBoard));
        const Answer resized = driver.call("set_num_threads", {{"numThreads", c.threads}});
        EXPECT_EQ(resized.ok, !c.refused) << resized.value;
        if (!resized.ok) {
            EXPECT_TRUE(resized.value.get<std::string>().starts_with("Cannot start "))
                << resized.value;
        }
        driver.value("game_allocate_memory", {{"enableCompression", false}});
        for (int t = 0; t < 4; ++t) driver.value("game_solve_step", {{"currentIteration", t}});
        EXPECT_GT(driver.value("game_exploitability").get<double>(), 0.0);
        driver.value("game_finalize");
    }
}

}  // namespace
}  // namespace varnel
