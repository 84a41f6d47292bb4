#pragma once
// SizedStackThread: a thread whose stack has a chosen size.
//
// std::thread takes the system's default stack (8 MiB as a rule), and the
// solver's walks over a deep betting tree need more on the thread that calls
// into the worker pool. The thread starts at construction and is joined by
// join() or by the destructor; a thread that cannot start throws
// std::system_error, as std::thread does.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace varnel {

class SizedStackThread {
  public:
    SizedStackThread(std::size_t stack_bytes, std::function<void()> body);
    SizedStackThread(const SizedStackThread&) = delete;
    SizedStackThread& operator=(const SizedStackThread&) = delete;
    ~SizedStackThread();

    void join();

  private:
    std::unique_ptr<std::function<void()>> body_;
    pthread_t thread_{};
    bool joinable_ = false;
};

}  // namespace varnel
