#pragma once
// SerialQueue: jobs that share a state run one at a time, in the order they
// were posted, on the task run time (a strand). A job's turn ends when it
// returns, so whatever it sends before returning (its reply) goes out before
// the next job starts.
//
// A command that must wait on the network returns without its reply and
// answers later (deferred_reply.hpp): its turn ends when it returns, so the
// jobs after it go ahead at once. From then on it no longer runs in order, so
// whatever it stores it must check first (the sign-in commands keep a ticket
// and a change count for that).
//
// Jobs keep their queue alive: it may outlive whoever made it.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "src/dispatch/task_runtime.hpp"

namespace varnel {

class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
  public:
    static std::shared_ptr<SerialQueue> make(TaskRuntime& tasks);

    // Runs `job` after every job posted before it has ended.
    void post(std::function<void()> job);

  private:
    explicit SerialQueue(TaskRuntime& tasks) : tasks_(tasks) {}

    void start(std::function<void()> job);
    void end_turn();

    TaskRuntime& tasks_;
    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_;
    bool running_ = false;
};

}  // namespace varnel
