#pragma once
// SerialQueue: jobs that share a state run one at a time, in the order they
// were posted, on the task run time (a strand). A job's turn ends when it
// returns, so whatever it sends before returning (its reply) goes out before
// the next job starts.
//
// A job about to wait on the network ends its turn early (`leave_turn`): the
// jobs after it go ahead at once and it goes on outside the queue. From then on
// it no longer runs in order, so whatever it stores it must check first (the
// sign-in commands keep a generation number for that).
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

    // Runs `job` after every job posted before it has ended or left its turn.
    void post(std::function<void()> job);

    // Called by a job: lets the next job of its queue start now. Does nothing
    // outside a queue's job, or once the job has left.
    static void leave_turn();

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
