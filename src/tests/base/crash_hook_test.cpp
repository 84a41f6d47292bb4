/*
 * Death tests for the crash hook. A panic, an exception that escapes a worker thread, a broken
 * engine invariant and a direct crash_hook call must each print a "CRASH: <message> at <location>"
 * line before the process ends. Where no text or location is known, "Unknown panic" and "unknown
 * location" are printed in their place. A reporter set with set_crash_reporter receives the same
 * two texts, and one that never returns must still not keep the process alive.
 */
#include "src/base/crash_hook.hpp"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "quillet/src/invariant.hpp"

namespace varnel {
namespace {

class CrashHookDeathTest : public testing::Test {
  protected:
    // The threadsafe style runs each death statement in a freshly started copy of the test program
    // rather than a plain fork, which matters because these statements start threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(CrashHookDeathTest, PanicLogsItsMessageAndLocationThenAborts) {
    // The message goes out as it stands: quotes, braces and percent signs too.
    EXPECT_DEATH(panic("bad \"input\" {} 100%"),
                 "CRASH: bad \"input\" \\{\\} 100% at [^ ]*crash_hook_test\\.cpp:[0-9]+:[0-9]+");
}

// Thrown on a thread of its own: nothing catches it there, as on a worker.
template <class E>
void throw_uncaught(E payload) {
    install_crash_hook();
    // The exception leaves the thread's function, so the runtime terminates the process; the hook
    // installed just before must be what prints.
    std::thread([payload] { throw payload; }).join();
}

TEST_F(CrashHookDeathTest, UncaughtExceptionsEndInTheHook) {
    EXPECT_DEATH(throw_uncaught(std::runtime_error("invariant broken")),
                 "CRASH: invariant broken at unknown location");
    EXPECT_DEATH(throw_uncaught(std::string("owned text")),
                 "CRASH: owned text at unknown location");
    EXPECT_DEATH(throw_uncaught("static text"), "CRASH: static text at unknown location");
    // A payload that is not text of any of the three kinds above still ends in the hook, under the
    // fallback message.
    EXPECT_DEATH(throw_uncaught(42), "CRASH: Unknown panic at unknown location");
}

TEST_F(CrashHookDeathTest, EngineInvariantsEndInTheHook) {
    EXPECT_DEATH(
        {
            install_crash_hook();
            quillet::broken_invariant("deallocation error");
        },
        "CRASH: deallocation error at [^ ]*crash_hook_test\\.cpp:[0-9]+");
}

TEST_F(CrashHookDeathTest, ReporterReceivesTheSameTexts) {
    EXPECT_DEATH(
        {
            set_crash_reporter([](const std::string& message, const std::string& location) {
                std::fprintf(stderr, "reported <%s> <%s>\n", message.c_str(), location.c_str());
            });
            crash_hook(std::nullopt, std::nullopt);
            std::abort();
        },
        "CRASH: Unknown panic at unknown location\n.*reported <Unknown panic> <unknown location>");
}

TEST_F(CrashHookDeathTest, AHangingReporterDoesNotHoldTheProcess) {
    EXPECT_DEATH(
        {
            set_crash_reporter([](const std::string&, const std::string&) {
                // The test can pass only if the process dies while this reporter is still asleep.
                std::this_thread::sleep_for(std::chrono::hours(1));
            });
            panic("network down");
        },
        "CRASH: network down");
}

}  // namespace
}  // namespace varnel
