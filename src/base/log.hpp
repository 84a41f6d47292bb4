#pragma once
// Logging: one spdlog logger per target of the application, all writing to
// standard error through one shared sink.
//
// Targets: `varnel`, `varnel::auth`, `varnel::auth_server`, `varnel::commands`,
// `varnel::deep_link`, `varnel::log`, `varnel::version_checker`.
//
// Filter (environment variable VARNEL_LOG): comma-separated directives, each
// either `target=level` or a bare `level` (the global level), with the levels
// error, warn, info, debug, trace and off. A directive names one target
// exactly: `varnel=debug` sets `varnel` alone, and `varnel::auth` keeps Info.
// Every target without a directive of its own logs at Info, whatever global
// level the variable gives; a directive that cannot be read is reported on
// standard error and ignored. Colour (VARNEL_LOG_STYLE): always, never or auto
// (colour when standard error is a terminal; the default).
//
// The loggers exist from their first use, at Info, and are registered with
// spdlog under their target names, `varnel` as the default logger;
// `setup_logging` sets them up once, before any other thread logs.

#include <array>
#include <optional>
#include <string_view>

#include <spdlog/spdlog.h>

namespace varnel {

enum class LogTarget { kApp, kAuth, kAuthServer, kCommands, kDeepLink, kLog, kVersionChecker };

inline constexpr std::array<std::string_view, 7> kLogTargetNames = {"varnel",
                                                                    "varnel::auth",
                                                                    "varnel::auth_server",
                                                                    "varnel::commands",
                                                                    "varnel::deep_link",
                                                                    "varnel::log",
                                                                    "varnel::version_checker"};

inline constexpr const char* kLogFilterVariable = "VARNEL_LOG";
inline constexpr const char* kLogStyleVariable = "VARNEL_LOG_STYLE";

// The level of each target once the directives of `filter` (the variable's
// text, or absent) are applied; unreadable directives are reported in `warnings`.
struct LogFilter {
    std::array<spdlog::level::level_enum, kLogTargetNames.size()> levels;
    std::vector<std::string> warnings;
};
LogFilter parse_log_filter(std::optional<std::string_view> filter);

// Reads both variables and configures every logger.
void setup_logging();

spdlog::logger& logger(LogTarget target);

}  // namespace varnel
