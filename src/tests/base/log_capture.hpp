#pragma once
// LogCapture: every line logged under any target, kept for a test to read.
//
// Attaches one sink to every target's logger on first use (before the test starts anything
// that logs from another thread) and keeps it for the life of the process; `clear` starts a
// test afresh. Lines logged by a previous test's late network callbacks can still arrive, so
// tests look for their own texts rather than count every line.

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "src/base/log.hpp"

namespace varnel {

class LogCapture {
  public:
    struct Line {
        std::string target;
        spdlog::level::level_enum level;
        std::string text;
    };

    static LogCapture& instance() {
        static LogCapture* capture = new LogCapture;  // never destroyed: loggers keep its sink
        return *capture;
    }

    void clear() {
        std::lock_guard lock(sink_->mutex);
        sink_->lines.clear();
    }

    std::vector<Line> lines() const {
        std::lock_guard lock(sink_->mutex);
        return sink_->lines;
    }

    // The first line whose whole text matches `pattern` (ECMAScript), waiting up to `timeout`.
    std::optional<Line> wait_for(const std::string& pattern,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const std::regex expression(pattern);
        std::unique_lock lock(sink_->mutex);
        std::optional<Line> found;
        sink_->arrived.wait_for(lock, timeout, [&] {
            for (const Line& line : sink_->lines) {
                if (std::regex_match(line.text, expression)) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    // `text` as a pattern that matches exactly it.
    static std::string literal(const std::string& text) {
        static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
        return std::regex_replace(text, kSpecial, R"(\$&)");
    }

  private:
    struct Sink : spdlog::sinks::base_sink<spdlog::details::null_mutex> {
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<Line> lines;

        void sink_it_(const spdlog::details::log_msg& message) override {
            {
                std::lock_guard lock(mutex);
                lines.push_back(
                    {std::string(message.logger_name.data(), message.logger_name.size()),
                     message.level, std::string(message.payload.data(), message.payload.size())});
            }
            arrived.notify_all();
        }
        void flush_() override {}
    };

    LogCapture() : sink_(std::make_shared<Sink>()) {
        for (size_t i = 0; i < kLogTargetNames.size(); ++i) {
            logger(static_cast<LogTarget>(i)).sinks().push_back(sink_);
        }
    }

    std::shared_ptr<Sink> sink_;
};

}  // namespace varnel
