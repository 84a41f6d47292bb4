/*
 * Runs each for_each loop on the building thread and on spinning helpers, which learn of a new
 * loop through current_loop_. run_loop publishes the function and writes every block's packed word
 * before the loop number. Each member claims indexes by compare-and-swap, from its own block first
 * and then from the others, and the builder spins until done_ counts every index of the part.
 */
#include "quillet/src/worker_crew.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include <oneapi/tbb/info.h>
#include <oneapi/tbb/task_arena.h>

namespace quillet {

namespace {

// Spins with the processor's pause hint, then, after a few thousand turns,
// gives the processor up at each turn.
class SpinWait {
  public:
    void once() {
        if (spins_ < kSpinsBeforeYield) {
            ++spins_;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }

  private:
    static constexpr int kSpinsBeforeYield = 4096;
    int spins_ = 0;
};

// The loop number goes in the top 32 bits, the next index in bits 16 to 31 and the end in the low
// 16 bits; both indexes fit because a part holds at most kMaxCount indexes.
std::uint64_t block_word(std::uint32_t loop, std::size_t next, std::size_t end) {
    return (std::uint64_t{loop} << 32) | (std::uint64_t{next} << 16) | std::uint64_t{end};
}

}  // namespace

WorkerCrew::WorkerCrew() : pool_(detail::tls_pool) {
    if (pool_ != nullptr) {
        members_ =
            static_cast<std::size_t>(std::max(1, std::min(tbb::this_task_arena::max_concurrency(),
                                                          tbb::info::default_concurrency())));
    }
    // Outside a pool members_ stays 1, so there is a single block and no helper starts.
    blocks_.reset(new Block[members_]);
    for (std::size_t m = 1; m < members_; ++m) {
        helpers_.run([this] {
            detail::PoolScope scope(pool_);
            help(own_member());
        });
    }
}

WorkerCrew::~WorkerCrew() {
    current_loop_.store(kReleased, std::memory_order_release);
    helpers_.wait();
}

std::size_t WorkerCrew::own_member() const {
    int slot = tbb::this_task_arena::current_thread_index();
    // A thread outside any arena gets a negative index and becomes member 0; the modulo folds
    // slots beyond members_ onto existing blocks.
    return slot < 0 ? 0 : static_cast<std::size_t>(slot) % members_;
}

void WorkerCrew::run_loop(std::size_t count, void (*call)(void*, std::size_t), void* f) {
    for (std::size_t first = 0; first < count; first += kMaxCount) {
        std::size_t part = std::min(kMaxCount, count - first);
        call_ = call;
        f_ = f;
        first_ = first;
        done_.store(0, std::memory_order_relaxed);
        std::uint32_t loop = ++loops_;
        for (std::size_t b = 0; b < members_; ++b) {
            // Block b gets [b·part/members, (b+1)·part/members): 10 indexes over 3 members give
            // [0,3), [3,6) and [6,10).
            blocks_[b].word.store(block_word(loop, b * part / members_, (b + 1) * part / members_),
                                  std::memory_order_release);
        }
        current_loop_.store(loop, std::memory_order_release);
        work(loop, own_member());
        SpinWait wait;
        while (done_.load(std::memory_order_acquire) != part) wait.once();
    }
    // The failure is checked only after every part has run, so later parts still run after a call
    // has thrown.
    if (failed_.load(std::memory_order_relaxed)) {
        failed_.store(false, std::memory_order_relaxed);
        std::rethrow_exception(std::exchange(failure_, nullptr));
    }
}

void WorkerCrew::help(std::size_t member) {
    // current_loop_ starts at 0, so a helper waits until the first loop, numbered 1.
    std::uint32_t seen = 0;
    SpinWait wait;
    for (;;) {
        std::uint32_t loop = current_loop_.load(std::memory_order_acquire);
        if (loop == kReleased) return;
        if (loop == seen) {
            wait.once();
            continue;
        }
        work(loop, member);
        seen = loop;
        wait = SpinWait();
    }
}

void WorkerCrew::work(std::uint32_t loop, std::size_t member) {
    for (std::size_t k = 0; k < members_; ++k) {
        Block& block = blocks_[(member + k) % members_];
        std::uint64_t word = block.word.load(std::memory_order_acquire);
        for (;;) {
            if ((word >> 32) != loop) return;  // a later loop has begun
            std::size_t next = (word >> 16) & 0xffff;
            if (next >= (word & 0xffff)) break;
            // On success the next field advances by one; on failure word is reloaded and checked
            // again.
            if (!block.word.compare_exchange_weak(word, word + (std::uint64_t{1} << 16),
                                                  std::memory_order_acq_rel,
                                                  std::memory_order_acquire)) {
                continue;
            }
            try {
                call_(f_, first_ + next);
            } catch (...) {
                // Only the thread that first sets failed_ writes failure_.
                if (!failed_.exchange(true, std::memory_order_relaxed))
                    failure_ = std::current_exception();
            }
            done_.fetch_add(1, std::memory_order_release);
            word = block.word.load(std::memory_order_acquire);
        }
    }
}

}  // namespace quillet
