#pragma once
// RecordingApp: the window shell as the sign-in server and the deep links see
// it, recording every event, every raise and the close hooks instead of acting.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "src/online/app_handle.hpp"

namespace varnel {

class RecordingApp final : public AppHandle {
  public:
    struct Event {
        std::string window;
        std::string name;
        std::string payload_json;
        bool operator==(const Event&) const = default;
    };

    quillet::Result<void> emit_to(std::string_view window, const std::string& event,
                                  const std::string& payload_json) override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            events_.push_back({std::string(window), event, payload_json});
            hook = std::exchange(event_hook_, nullptr);
        }
        changed_.notify_all();
        if (hook) hook();
        return {};
    }
    std::vector<std::string> windows() override {
        std::lock_guard lock(mutex_);
        return windows_;
    }
    void raise(std::string_view window) override {
        std::lock_guard lock(mutex_);
        raised_.emplace_back(window);
    }
    void on_close(std::string_view, std::function<void()> hook) override {
        std::lock_guard lock(mutex_);
        close_hooks_.push_back(std::move(hook));
    }

    // As the window does when it is closed.
    void close() {
        std::vector<std::function<void()>> hooks;
        {
            std::lock_guard lock(mutex_);
            hooks = close_hooks_;
        }
        for (const auto& hook : hooks) hook();
    }
    // Runs once, on the emitting thread, right after the next event is recorded:
    // for a test that acts while a link is being handled.
    void on_next_event(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        event_hook_ = std::move(hook);
    }
    void set_windows(std::vector<std::string> windows) {
        std::lock_guard lock(mutex_);
        windows_ = std::move(windows);
    }
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> raised() const {
        std::lock_guard lock(mutex_);
        return raised_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        events_.clear();
        raised_.clear();
    }
    // Waits until `count` events arrived; returns them all either way.
    std::vector<Event> wait_for_events(size_t count, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
        return events_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> windows_{std::string(kMainWindow)};
    std::vector<Event> events_;
    std::vector<std::string> raised_;
    std::vector<std::function<void()>> close_hooks_;
    std::function<void()> event_hook_;
};

}  // namespace varnel
