#pragma once
// The size of the calling thread's stack, for tests of the threads that walk
// deep trees.

#include <pthread.h>

#include <cstddef>

namespace quillet::testing {

inline std::size_t thread_stack_bytes() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    std::size_t bytes = 0;
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
    return bytes;
}

}  // namespace quillet::testing
