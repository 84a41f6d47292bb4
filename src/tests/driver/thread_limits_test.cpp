// A thread count the process cannot start, through the headless driver under
// an address-space limit: every message still gets its reply, the solve runs
// on a pool the process could start, and the driver ends normally.

#include <string>

#include <gtest/gtest.h>

#include "src/tests/commands/spot_fixture.hpp"
#include "src/tests/driver/driver_process.hpp"
#include "src/tests/limited_child.hpp"
#include "tests/fakes/scoped_env.hpp"

namespace varnel {
namespace {

using testing_support::DriverProcess;

constexpr std::size_t kGiB = std::size_t{1} << 30;

TEST(ThreadLimits, ACountThatCannotStartIsAnErrorReplyAndTheSolveGoesOn) {
    // The pool the driver starts with: two threads, well within every limit below.
    fakes::ScopedEnv env;
    env.set("VARNEL_SOLVER_THREADS", "2").unset("VARNEL_NUM_THREADS");
    struct Case {
        std::size_t extra_address_bytes;
        uint64_t threads;
        bool refused;  // else refused only where even the cap does not fit
        const char* why;
    } cases[] = {
        {12 * kGiB, 65535, false, "the native limit: cut to what the machine can run"},
        {3 * kGiB / 2, 64, true, "the page's most, whose stacks do not fit: refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        DriverProcess driver(VARNEL_CMD, testing_support::mapped_bytes() + c.extra_address_bytes);
        driver.value("range_from_string", {{"player", 0}, {"str", kOopRange}});
        driver.value("range_from_string", {{"player", 1}, {"str", kIpRange}});
        driver.value("game_init", spot_args(kTurnBoard));
        const Answer resized = driver.call("set_num_threads", {{"numThreads", c.threads}});
        EXPECT_TRUE(resized.ok || resized.value.get<std::string>().starts_with("Cannot start "))
            << resized.value;
        if (c.refused) {
            EXPECT_FALSE(resized.ok);
        }
        driver.value("game_allocate_memory", {{"enableCompression", false}});
        for (int t = 0; t < 4; ++t) driver.value("game_solve_step", {{"currentIteration", t}});
        EXPECT_GT(driver.value("game_exploitability").get<double>(), 0.0);
        driver.value("game_finalize");
    }
}

}  // namespace
}  // namespace varnel
