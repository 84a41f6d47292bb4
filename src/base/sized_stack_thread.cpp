/*
 * Starts a pthread with a chosen stack size and joins it at most once. The body is kept on the
 * heap in body_, so the pointer handed to the new thread stays valid for as long as this object
 * lives.
 */
#include "src/base/sized_stack_thread.hpp"

#include <system_error>

namespace varnel {

namespace {

void* run_body(void* body) noexcept {
    (*static_cast<std::function<void()>*>(body))();
    return nullptr;
}

}  // namespace

SizedStackThread::SizedStackThread(std::size_t stack_bytes, std::function<void()> body)
    : body_(std::make_unique<std::function<void()>>(std::move(body))) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) {
        throw std::system_error(error, std::generic_category(), "pthread_attr_init");
    }
    int error = pthread_attr_setstacksize(&attributes, stack_bytes);
    // pthread_create is skipped when the stack size is refused. The attributes are destroyed on
    // both paths before either error is thrown.
    if (error == 0) error = pthread_create(&thread_, &attributes, run_body, body_.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) throw std::system_error(error, std::generic_category(), "pthread_create");
    joinable_ = true;
}

SizedStackThread::~SizedStackThread() { join(); }

void SizedStackThread::join() {
    if (!joinable_) return;
    pthread_join(thread_, nullptr);
    joinable_ = false;
}

}  // namespace varnel
