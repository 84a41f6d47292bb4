#pragma once
// Whether the process can run more threads now. oneTBB starts a pool's
// workers lazily, on its first parallel loop, and a worker it cannot start
// (the address space or the task limit used up) ends the process from inside
// oneTBB. Checking when the pool is made turns that into an error reply while
// the old pool still works.
//
// Cost: starts and joins `count` threads, whose stacks are only reserved,
// never touched: about a third of a millisecond per thread of a walk stack
// (20 ms for 64 on an 8-processor machine under load).

#include <cstddef>

#include "quillet/src/result.hpp"

namespace varnel {

// Starts `count` threads with stacks of `stack_bytes`, all alive at once, then
// lets them end. Fails with the system's reason when one cannot start.
quillet::Result<void> check_threads_can_start(std::size_t count, std::size_t stack_bytes);

}  // namespace varnel
