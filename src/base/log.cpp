/*
 * Builds one spdlog logger per target on a single shared stderr sink, created on first use. Their
 * levels and colour come from two environment variables. `parse_log_filter` turns the filter text
 * into per-target levels plus warnings. `setup_logging` prints the warnings, sets the sink's
 * colour mode and copies the levels onto the loggers. `logger` indexes the shared array by the
 * enum's value, so `LogTarget` must list targets in the order of `kLogTargetNames`.
 */
#include "src/base/log.hpp"

#include <cstdlib>
#include <memory>
#include <string>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "src/base/trim.hpp"

namespace varnel {

namespace {

// Exact, case-sensitive match against the six level names, so "ERROR" or "warning" gives nullopt.
std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
    using spdlog::level::level_enum;
    static constexpr std::pair<std::string_view, level_enum> kLevels[] = {
        {"error", level_enum::err},   {"warn", level_enum::warn},   {"info", level_enum::info},
        {"debug", level_enum::debug}, {"trace", level_enum::trace}, {"off", level_enum::off}};
    for (auto [name, level] : kLevels) {
        if (text == name) return level;
    }
    return std::nullopt;
}

// Holds the shared sink and one logger per target, in target order; it is built only through
// `all_loggers`, once.
struct Loggers {
    std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> sink =
        std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    std::array<std::shared_ptr<spdlog::logger>, kLogTargetNames.size()> loggers;

    Loggers() {
        // Timestamps are written in UTC, and %^ %$ mark the span the sink colours by level.
        sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            "[%Y-%m-%dT%H:%M:%SZ %^%-5l%$ %n] %v", spdlog::pattern_time_type::utc));
        for (size_t i = 0; i < loggers.size(); ++i) {
            loggers[i] = std::make_shared<spdlog::logger>(std::string(kLogTargetNames[i]), sink);
            loggers[i]->set_level(spdlog::level::info);
            // A crash line must reach the terminal before the abort.
            loggers[i]->flush_on(spdlog::level::err);
            // Reachable by name too (spdlog::get), and `varnel` serves the
            // plain spdlog::info(...) calls.
            spdlog::register_logger(loggers[i]);
        }
        // Index 0 is `varnel`, the kApp target, so plain spdlog calls log under it.
        spdlog::set_default_logger(loggers[0]);
    }
};

// A function-local static: the first call from `logger` or `setup_logging` constructs it, and the
// language runs that initialisation exactly once even when first calls race.
Loggers& all_loggers() {
    static Loggers loggers;
    return loggers;
}

}  // namespace

LogFilter parse_log_filter(std::optional<std::string_view> filter) {
    LogFilter out;
    // Every target starts at Info; only a `target=level` directive naming it changes its level.
    out.levels.fill(spdlog::level::info);
    if (!filter) return out;
    std::string_view rest = *filter;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view directive = trim(rest.substr(0, comma));
        // With no comma left, this directive was the whole tail and the loop ends next round;
        // empty segments such as "a,,b" or a trailing comma are skipped.
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        if (directive.empty()) continue;
        size_t equals = directive.find('=');
        if (equals == std::string_view::npos) {
            // A global level: always replaced by Info for targets without a
            // directive, so only its spelling is checked.
            if (!parse_level(directive)) {
                out.warnings.push_back("invalid logging spec '" + std::string(directive) +
                                       "', ignoring it");
            }
            continue;
        }
        // Both sides are trimmed: " varnel::auth = debug " gives the target "varnel::auth" at
        // Debug.
        std::string_view target = trim(directive.substr(0, equals));
        auto level = parse_level(trim(directive.substr(equals + 1)));
        if (!level) {
            out.warnings.push_back("invalid logging spec '" + std::string(directive) +
                                   "', ignoring it");
            continue;
        }
        // An unknown target matches nothing and draws no warning; a target named twice keeps its
        // last directive.
        for (size_t i = 0; i < kLogTargetNames.size(); ++i) {
            if (kLogTargetNames[i] == target) out.levels[i] = *level;
        }
    }
    return out;
}

void setup_logging() {
    // An unset variable means an absent filter, so every target stays at Info.
    const char* filter_text = std::getenv(kLogFilterVariable);
    LogFilter filter =
        parse_log_filter(filter_text ? std::optional<std::string_view>(filter_text) : std::nullopt);
    for (const std::string& warning : filter.warnings)
        std::fprintf(stderr, "warning: %s\n", warning.c_str());

    Loggers& loggers = all_loggers();
    const char* style = std::getenv(kLogStyleVariable);
    std::string_view style_text = style ? style : "auto";
    // Any value other than "always" or "never", including an unset variable, selects automatic.
    loggers.sink->set_color_mode(style_text == "always"  ? spdlog::color_mode::always
                                 : style_text == "never" ? spdlog::color_mode::never
                                                         : spdlog::color_mode::automatic);
    for (size_t i = 0; i < loggers.loggers.size(); ++i) {
        loggers.loggers[i]->set_level(filter.levels[i]);
    }
}

// Relies on the enum's value being the index of its name in `kLogTargetNames`.
spdlog::logger& logger(LogTarget target) {
    return *all_loggers().loggers[static_cast<size_t>(target)];
}

}  // namespace varnel
