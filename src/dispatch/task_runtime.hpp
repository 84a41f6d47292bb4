#pragma once
// TaskRuntime: the asynchronous run time on which commands marked "task" (and
// the telemetry sends) run, apart from the solver's worker pool.
//
// Tasks block: a solve step holds the game for a whole iteration, a network
// send waits on a server. So no task ever waits for a free thread while the
// run time is below its cap: when every thread is busy, `spawn` starts another
// one, up to kMaxThreads (then tasks queue). Idle threads stay for reuse.
// Tasks run in no particular order relative to each other.
//
// `wait_idle` blocks until every spawned task has finished and every reply
// still owed (`owe`) has been sent; the destructor waits likewise, then stops
// the threads.
//
// The solver commands call into the engine's worker pool from these threads,
// and the pool walks a deep tree on its caller's stack: each thread gets the
// stack the engine asks for (quillet/src/walk_stack.hpp).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "src/base/sized_stack_thread.hpp"

namespace varnel {

class TaskRuntime {
  public:
    static constexpr std::size_t kMaxThreads = 64;

    TaskRuntime() = default;
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;
    ~TaskRuntime();

    void spawn(std::function<void()> task);
    // Counts as one unfinished task until the last copy of the token is
    // dropped: a command that answers later, holding no thread, is still
    // waited for.
    std::shared_ptr<void> owe();
    void wait_idle();

    std::size_t num_threads() const;

  private:
    void work();
    void finish_one();

    mutable std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable all_done_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::unique_ptr<SizedStackThread>> threads_;
    std::size_t idle_ = 0;
    std::size_t unfinished_ = 0;
    bool stopping_ = false;
};

}  // namespace varnel
