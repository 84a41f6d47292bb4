#include "src/base/crash_hook.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>

#include "quillet/src/invariant.hpp"
#include "src/base/log.hpp"

namespace varnel {

namespace {

std::mutex reporter_mutex;
CrashReporter installed_reporter;

std::atomic<bool> crashing{false};
thread_local bool inside_hook = false;

std::string location_text(const std::optional<std::source_location>& location) {
    if (!location) return "unknown location";
    return std::string(location->file_name()) + ":" + std::to_string(location->line()) + ":" +
           std::to_string(location->column());
}

// Runs the reporter on a thread of its own and waits for it at most
// kCrashReportWait; the thread is abandoned if it takes longer.
void report(const std::string& message, const std::string& location) {
    CrashReporter reporter;
    {
        std::lock_guard lock(reporter_mutex);
        reporter = installed_reporter;
    }
    if (!reporter) return;
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool finished = false;
    };
    auto done = std::make_shared<Done>();
    try {
        std::thread([done, reporter, message, location] {
            reporter(message, location);
            std::lock_guard lock(done->mutex);
            done->finished = true;
            done->changed.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return;  // no thread for the report: the CRASH line is all there is
    }
    std::unique_lock lock(done->mutex);
    done->changed.wait_for(lock, kCrashReportWait, [&] { return done->finished; });
}

// The text of the exception being handled, when it carries one.
std::optional<std::string> current_exception_text() {
    std::exception_ptr exception = std::current_exception();
    if (!exception) return std::nullopt;
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        return std::string(error.what());
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        return std::string(text);
    } catch (...) {
        return std::nullopt;
    }
}

[[noreturn]] void on_terminate() {
    crash_hook(current_exception_text(), std::nullopt);
    std::abort();
}

}  // namespace

void set_crash_reporter(CrashReporter reporter) {
    std::lock_guard lock(reporter_mutex);
    installed_reporter = std::move(reporter);
}

void crash_hook(const std::optional<std::string>& message,
                const std::optional<std::source_location>& location) {
    if (inside_hook) std::abort();
    inside_hook = true;
    if (crashing.exchange(true)) {
        // Another thread is already reporting; its abort ends this thread too.
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    const std::string text = message.value_or("Unknown panic");
    const std::string where = location_text(location);
    logger(LogTarget::kApp).error("CRASH: {} at {}", text, where);
    report(text, where);
}

void panic(std::string_view message, std::source_location location) {
    crash_hook(std::string(message), location);
    std::abort();
}

void install_crash_hook() {
    std::set_terminate(on_terminate);
    // The engine's own broken rules end here too, with their text and place.
    quillet::set_broken_invariant_handler(
        [](const char* message, std::source_location where) { panic(message, where); });
}

}  // namespace varnel
