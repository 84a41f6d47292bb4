/*
 * A thread pool that grows on demand. Spawn queues a task and may add a thread, up to kMaxThreads.
 * Unfinished_ counts queued, running and owed work, and wait_idle blocks until it reaches zero.
 */
#include "src/dispatch/task_runtime.hpp"

#include "quillet/src/walk_stack.hpp"

namespace varnel {

TaskRuntime::~TaskRuntime() {
    // Waiting first lets every queued task and owed reply finish before the workers are told to
    // stop.
    wait_idle();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_ready_.notify_all();
    for (auto& thread : threads_) thread->join();
}

void TaskRuntime::spawn(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    ++unfinished_;
    // Example: with no idle thread and one queued task, 0 < 1, so a thread starts if below the
    // cap; otherwise a waiting thread is woken.
    if (idle_ < queue_.size() && threads_.size() < kMaxThreads) {
        threads_.push_back(
            std::make_unique<SizedStackThread>(quillet::kWalkStackBytes, [this] { work(); }));
    } else {
        work_ready_.notify_one();
    }
}

std::shared_ptr<void> TaskRuntime::owe() {
    {
        std::lock_guard lock(mutex_);
        ++unfinished_;
    }
    // The pointer itself is never used; its deleter counts the debt paid when the last copy drops.
    return std::shared_ptr<void>(static_cast<void*>(this), [this](void*) { finish_one(); });
}

void TaskRuntime::finish_one() {
    std::lock_guard lock(mutex_);
    if (--unfinished_ == 0) all_done_.notify_all();
}

void TaskRuntime::wait_idle() {
    std::unique_lock lock(mutex_);
    all_done_.wait(lock, [&] { return unfinished_ == 0; });
}

std::size_t TaskRuntime::num_threads() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void TaskRuntime::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        --idle_;
        // An empty queue after waking means stopping_ is set, so queued tasks are always drained
        // before a thread exits.
        if (queue_.empty()) return;  // stopping
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // release captured state before counting the task done
        finish_one();
        lock.lock();
    }
}

}  // namespace varnel
