#pragma once
// A worker pool of the given size for a test; a refusal fails the test.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>

#include "quillet/src/worker_pool.hpp"

namespace quillet::testing {

inline std::unique_ptr<WorkerPool> make_pool(std::size_t threads) {
    auto pool = WorkerPool::create(threads);
    EXPECT_TRUE(pool.ok()) << pool.error();
    return std::move(*pool);
}

}  // namespace quillet::testing
