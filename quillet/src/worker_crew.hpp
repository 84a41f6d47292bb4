#pragma once
// WorkerCrew: the pool's workers held together for a series of short parallel
// loops that follow one another closely, as in a turn game's iteration.
//
// Between two loops of the pool (parallel_for_each) its workers run out of
// work; oneTBB then lets them sleep, and the next loop waits for the system
// to wake them, tens of microseconds each time. A turn game's iteration is
// about a millisecond of such loops, a few microseconds apart. While a crew
// lives, one helper per other worker of the pool waits for the next loop by
// spinning, so every loop starts at once.
//
// A loop: `for_each(count, f)` calls f(i) for every i in [0, count) and
// returns when every call is done. The range is cut into one block per member,
// and each thread of the crew (the one that built it and the helpers) is the
// member of its pool slot: it first takes the indexes of its own block, in
// order, then helps with the others'. So index i goes to the same thread in
// every loop of the same count, whose caches still hold what it used, unless
// that thread is late. Only where a call runs depends on the split: f must
// compute the same whichever thread runs it.
//
// Rules: only the thread that built the crew calls for_each, one loop at a
// time, never from inside f; the crew ends before anything else runs in the
// pool. A helper that the pool starts late, or never, holds nobody up: the
// members that are there share its block.
// Exceptions: the first one thrown by f is thrown again by for_each once every
// call of the loop has ended.
//
// Cost: for_each is a few atomic operations per index. Helpers spin while the
// building thread works alone between loops, and after a few thousand turns
// of the wait (tens to hundreds of microseconds, by processor) give their
// processor up at each turn; the crew takes at most as many members as the
// process has processors, so its spinning does not hold up the threads it
// waits for.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>

#include <oneapi/tbb/task_group.h>

#include "quillet/src/worker_pool.hpp"

namespace quillet {

class WorkerCrew {
  public:
    // Inside a pool, starts a helper on each other worker (up to the
    // process's processors); outside one, a crew of the calling thread alone.
    WorkerCrew();
    // Releases the helpers and waits until each has left.
    ~WorkerCrew();
    WorkerCrew(const WorkerCrew&) = delete;
    WorkerCrew& operator=(const WorkerCrew&) = delete;

    template <class F>
    void for_each(std::size_t count, F&& f);

    std::size_t members() const { return members_; }

  private:
    // A block's state in one word, so that a claim is one compare-and-swap
    // and a member still busy with an earlier loop can claim nothing of this
    // one: the loop's number, the next index to hand out, the block's end.
    struct alignas(64) Block {
        std::atomic<std::uint64_t> word{0};
    };
    static constexpr std::uint32_t kReleased = 0xffffffffu;
    static constexpr std::size_t kMaxCount = 0xffff;

    void run_loop(std::size_t count, void (*call)(void*, std::size_t), void* f);
    void help(std::size_t member);
    void work(std::uint32_t loop, std::size_t member);
    std::size_t own_member() const;

    WorkerPool* pool_;
    std::size_t members_ = 1;
    std::unique_ptr<Block[]> blocks_;
    // The running loop's function; read only by a member that holds one of
    // its indexes, so never while the next loop writes it.
    void (*call_)(void*, std::size_t) = nullptr;
    void* f_ = nullptr;
    std::size_t first_ = 0;  // loops above kMaxCount run in parts
    std::uint32_t loops_ = 0;
    std::exception_ptr failure_;
    std::atomic<bool> failed_{false};
    alignas(64) std::atomic<std::uint32_t> current_loop_{0};
    alignas(64) std::atomic<std::size_t> done_{0};
    tbb::task_group helpers_;
};

template <class F>
void WorkerCrew::for_each(std::size_t count, F&& f) {
    using Function = std::remove_reference_t<F>;
    run_loop(
        count, [](void* g, std::size_t i) { (*static_cast<Function*>(g))(i); },
        const_cast<void*>(static_cast<const void*>(&f)));
}

}  // namespace quillet
