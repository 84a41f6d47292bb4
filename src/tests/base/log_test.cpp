/*
 * Tests for the per-target log levels. parse_log_filter turns the filter text into one level per
 * target, in kLogTargetNames order, and counts the directives it could not read. Every target's
 * logger is registered under its name, and the app target's logger is the default one. The death
 * test runs app_main with the filter variable set; it checks, through the exit status of the
 * builder app_main hands over to, which targets show debug lines, and it checks that the start is
 * announced.
 */
#include "src/base/log.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "src/startup/app_main.hpp"

namespace varnel {
namespace {

using spdlog::level::level_enum;
constexpr auto I = level_enum::info;
constexpr auto D = level_enum::debug;
constexpr auto O = level_enum::off;

TEST(Log, FilterGivesEachTargetItsLevel) {
    using Levels = std::array<level_enum, kLogTargetNames.size()>;
    struct Case {
        std::optional<std::string_view> filter;
        Levels expected;  // varnel, auth, auth_server, commands, deep_link, log, version_checker
        // How many directives were reported as unreadable and skipped.
        size_t warnings;
        const char* why;
    } cases[] = {
        {std::nullopt, {I, I, I, I, I, I, I}, 0, "unset: every target at Info"},
        {"debug", {I, I, I, I, I, I, I}, 0, "a bare global level is replaced by Info"},
        {"trace,varnel=debug",
         {D, I, I, I, I, I, I},
         0,
         "varnel=debug names varnel alone, not varnel::auth"},
        {"varnel=off", {O, I, I, I, I, I, I}, 0, "off silences the target"},
        {" varnel::auth = debug , varnel::version_checker=off",
         {I, D, I, I, I, I, O},
         0,
         "several directives, spaces around the parts"},
        {"varnel=loud,varnel::log=debug,noise",
         {I, I, I, I, I, D, I},
         2,
         "unreadable directives are reported and skipped"},
        {"other::crate=trace", {I, I, I, I, I, I, I}, 0, "unknown targets change nothing"},
    };
    for (const Case& c : cases) {
        LogFilter filter = parse_log_filter(c.filter);
        EXPECT_EQ(filter.levels, c.expected) << c.why;
        EXPECT_EQ(filter.warnings.size(), c.warnings) << c.why;
    }
}

TEST(Log, EveryTargetIsRegisteredUnderItsName) {
    for (size_t i = 0; i < kLogTargetNames.size(); ++i) {
        auto& mine = logger(static_cast<LogTarget>(i));
        EXPECT_EQ(spdlog::get(std::string(kLogTargetNames[i])).get(), &mine);
    }
    // Logging through spdlog's default functions therefore goes to the app target.
    EXPECT_EQ(spdlog::default_logger_raw(), &logger(LogTarget::kApp));
}

// The start-up of app_main, seen from the builder it hands over to: the exit
// status tells which debug lines would be shown.
void report_debug_levels() {
    // The added 4 marks that this function was the one that exited; 1 and 2 record debug on varnel
    // and on varnel::auth. For example "varnel=debug" gives 1 + 0 + 4 = 5.
    std::exit((logger(LogTarget::kApp).should_log(D) ? 1 : 0) +
              (logger(LogTarget::kAuth).should_log(D) ? 2 : 0) + 4);
}

TEST(LogDeathTest, StartUpAppliesTheEnvironmentAndAnnouncesTheStart) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* filter;
        int status;
        const char* why;
    } cases[] = {
        {nullptr, 4, "no variable: Info everywhere"},
        {"debug", 4, "a global debug shows no debug line"},
        {"varnel=debug", 5, "varnel shows its debug lines, varnel::auth does not"},
    };
    for (const Case& c : cases) {
        if (c.filter) {
            // This is set in the parent before EXPECT_EXIT, so the fresh child process sees it
            // when app_main reads the environment.
            setenv(kLogFilterVariable, c.filter, 1);
        } else {
            unsetenv(kLogFilterVariable);
        }
        // The pattern is matched against the child's stderr, so the start announcement must be
        // written there before the builder exits.
        EXPECT_EXIT(app_main(report_debug_levels), testing::ExitedWithCode(c.status),
                    "Varnel application starting\\.\\.\\.")
            << c.why;
    }
    // Cleared so that later tests run without a filter.
    unsetenv(kLogFilterVariable);
}

}  // namespace
}  // namespace varnel
