/*
 * Runs posted jobs one at a time on the task runtime. Post starts a job when the queue is idle and
 * queues it otherwise; each job's end_turn starts the next waiting job or marks the queue idle.
 */
#include "src/dispatch/serial_queue.hpp"

namespace varnel {

std::shared_ptr<SerialQueue> SerialQueue::make(TaskRuntime& tasks) {
    return std::shared_ptr<SerialQueue>(new SerialQueue(tasks));
}

void SerialQueue::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    if (running_) {
        waiting_.push_back(std::move(job));
        return;
    }
    running_ = true;
    start(std::move(job));
}

void SerialQueue::start(std::function<void()> job) {
    // The captured shared pointer keeps the queue alive until this job's turn has ended.
    tasks_.spawn([self = shared_from_this(), job = std::move(job)] {
        job();
        self->end_turn();
    });
}

void SerialQueue::end_turn() {
    std::lock_guard lock(mutex_);
    if (waiting_.empty()) {
        running_ = false;
        return;
    }
    std::function<void()> next = std::move(waiting_.front());
    waiting_.pop_front();
    start(std::move(next));
}

}  // namespace varnel
