#pragma once
// A reply sink for tests: keeps every reply with the thread that sent it.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "src/dispatch/reply_sink.hpp"

namespace varnel {

class CollectingSink : public ReplySink {
  public:
    struct Received {
        Reply reply;
        std::thread::id thread;
    };

    void send(Reply reply) override {
        std::lock_guard lock(mutex_);
        received_.push_back({std::move(reply), std::this_thread::get_id()});
        arrived_.notify_all();
    }

    // Blocks until `count` replies have arrived, then answers all of them.
    std::vector<Received> wait_for(size_t count) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return received_.size() >= count; });
        return received_;
    }

    // Waits at most `limit` for `count` replies; answers those that came.
    std::vector<Received> wait_for(size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, limit, [&] { return received_.size() >= count; });
        return received_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Received> received_;
};

}  // namespace varnel
