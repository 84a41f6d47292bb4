#pragma once
// WorkerPool: the engine's data-parallel pool of worker threads, and the
// per-thread objects (scratch allocators, caches) that its workers own.
//
// This is the engine's threading primitive (a WorkerCrew, worker_crew.hpp,
// holds its workers for a series of short loops). A pool of n threads is a
// oneTBB task arena of concurrency n; the walks run inside it and split their
// work with fork_join and parallel_for_each, which nest freely (work stealing).
//
// Blocking: every entry point blocks its caller until the work is done.
// `run` hands a closure to the pool and waits for its result; the calling
// thread joins the pool as one of its n threads while it waits, and a call from
// inside the pool runs the closure at once. fork_join and parallel_for_each
// return when every task they started has finished; while a thread waits for
// them it may run other tasks of the same pool, and those finish before the
// wait ends, so each thread's scratch allocations stay last-in, first-out.
//
// Thread count: at most n threads run the pool's work at any moment, and each
// of them holds one of the arena's slots 0..n-1 while it does. When n exceeds
// the machine's default concurrency the pool raises the process-wide worker
// limit for its lifetime so that n threads can take part.
//
// Per-thread objects: a thread's objects belong to the slot it holds, not to
// the thread itself; the pool owns one WorkerLocal per slot. A thread finds
// its own through this_worker(): tasks started by run, fork_join and
// parallel_for_each record which pool they belong to in a thread-local, and
// tbb::this_task_arena::current_thread_index() names the slot. A thread keeps
// its slot while any task of the pool is live on it, and a slot is held by one
// thread at a time, so a slot's objects are never used by two threads at once
// and outlive every task that uses them. Outside any pool, this_worker() is a
// WorkerLocal of the calling thread, destroyed when the thread ends.
//
// Stacks: the walks recurse once per node of a line, so every worker thread
// gets kWalkStackBytes of stack (walk_stack.hpp). oneTBB fixes the size when
// it first starts workers in the process, so the size is set for the whole
// process before main runs: oneTBB work that comes before the first pool
// starts them with it too. `run` walks on the calling thread, which needs as
// large a stack: oneTBB lets a thread take work from the others only while
// more than half a worker's stack lies free below it, so a caller on a smaller
// stack (a main thread's 8 MiB) never does, and the pool works with one
// thread fewer whenever the caller's own tasks run out.
//
// Broadcast: oneTBB cannot address a particular worker, so `broadcast` runs its
// closure on the calling thread once per slot, with this_worker() naming that
// slot's objects. It must not run while a parallel loop of the pool is in
// flight (checked); callers hold the game and pool locks, which guarantees it.
//
// Cost: fork_join and parallel_for_each cost one task spawn per piece of work;
// a LoopAffinity, once used, holds 16 two-byte entries per thread of the pool;
// this_worker() is a thread-local read, a slot lookup and a short scan.

#include <atomic>
#include <cstddef>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_invoke.h>
#include <oneapi/tbb/partitioner.h>
#include <oneapi/tbb/task_arena.h>

#include "quillet/src/result.hpp"

namespace quillet {

// The objects of one worker slot, created on first use and owned by the slot.
// Any default-constructible type can be kept here, at most one of each type.
class WorkerLocal {
  public:
    WorkerLocal() = default;
    WorkerLocal(const WorkerLocal&) = delete;
    WorkerLocal& operator=(const WorkerLocal&) = delete;
    ~WorkerLocal();

    template <class T>
    T& get();

  private:
    struct Entry {
        const std::type_info* type;
        void* object;
        void (*destroy)(void*);
    };
    std::vector<Entry> entries_;
};

class WorkerPool {
  public:
    static constexpr std::size_t kMaxThreads = 65535;

    // A pool of num_threads threads (1..kMaxThreads), its threads started.
    static Result<std::unique_ptr<WorkerPool>> create(std::size_t num_threads);

    // Per-thread objects refer to the pool by address.
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    std::size_t num_threads() const { return slots_.size(); }

    // Runs f inside the pool and returns its result; blocks until done.
    template <class F>
    auto run(F&& f) -> decltype(f());

    // Runs f once for every slot of the pool, on the calling thread, with
    // this_worker() naming that slot's objects. No parallel loop of the pool
    // may be in flight.
    template <class F>
    void broadcast(F&& f);

  private:
    explicit WorkerPool(std::size_t num_threads);

    void check_no_loop_in_flight() const;

    friend WorkerLocal& this_worker();
    friend class PoolLoop;

    std::unique_ptr<tbb::global_control> raised_limit_;
    tbb::task_arena arena_;
    std::vector<std::unique_ptr<WorkerLocal>> slots_;
    std::atomic<int> loops_in_flight_{0};
};

// The calling thread's objects: its slot's inside a pool, else its own.
WorkerLocal& this_worker();

// Runs f and g, in parallel inside a pool, one after the other outside; returns
// when both are done.
template <class F, class G>
void fork_join(F&& f, G&& g);

// Calls f(i) for every i in [begin, end), in parallel inside a pool and in
// order outside; returns when every call is done. The split into tasks is the
// pool's; callers must not depend on the order of the calls.
template <class F>
void parallel_for_each(std::size_t begin, std::size_t end, F&& f);

// What a parallel loop that runs again and again over the same data keeps of
// its last run: which worker took which part of the range, so that the next
// run hands each part back to that worker, whose caches still hold the part's
// data. Only where the parts run depends on it, never what they compute. Keep
// one per repeating loop (a game node, say); one loop at a time may use it.
class LoopAffinity {
  public:
    LoopAffinity() = default;
    LoopAffinity(const LoopAffinity&) = delete;
    LoopAffinity& operator=(const LoopAffinity&) = delete;

  private:
    template <class F>
    friend void parallel_for_each(std::size_t begin, std::size_t end, LoopAffinity& affinity,
                                  F&& f);
    tbb::affinity_partitioner partitioner_;
};

// parallel_for_each that splits the range as `affinity` remembers and hands
// each part to the worker that took it in the last run, where it can.
template <class F>
void parallel_for_each(std::size_t begin, std::size_t end, LoopAffinity& affinity, F&& f);

// ---------------------------------------------------------------------------

namespace detail {
// The pool whose task the calling thread is running, if any.
inline thread_local WorkerPool* tls_pool = nullptr;
// Set while broadcast visits a slot: this_worker() answers that slot's objects.
inline thread_local WorkerLocal* tls_broadcast_slot = nullptr;

// Marks the calling thread as running a task of `pool` until destroyed.
class PoolScope {
  public:
    explicit PoolScope(WorkerPool* pool) : saved_(tls_pool) { tls_pool = pool; }
    ~PoolScope() { tls_pool = saved_; }
    PoolScope(const PoolScope&) = delete;
    PoolScope& operator=(const PoolScope&) = delete;

  private:
    WorkerPool* saved_;
};
}  // namespace detail

// Counts a parallel loop of a pool for as long as it runs, so that broadcast
// can tell that none is in flight.
class PoolLoop {
  public:
    explicit PoolLoop(WorkerPool* pool) : pool_(pool) {
        pool_->loops_in_flight_.fetch_add(1, std::memory_order_relaxed);
    }
    ~PoolLoop() { pool_->loops_in_flight_.fetch_sub(1, std::memory_order_relaxed); }
    PoolLoop(const PoolLoop&) = delete;
    PoolLoop& operator=(const PoolLoop&) = delete;

  private:
    WorkerPool* pool_;
};

template <class T>
T& WorkerLocal::get() {
    for (const Entry& entry : entries_) {
        if (*entry.type == typeid(T)) return *static_cast<T*>(entry.object);
    }
    T* object = new T();
    entries_.push_back(Entry{&typeid(T), object, [](void* p) { delete static_cast<T*>(p); }});
    return *object;
}

template <class F>
auto WorkerPool::run(F&& f) -> decltype(f()) {
    return arena_.execute([&]() -> decltype(f()) {
        detail::PoolScope scope(this);
        return f();
    });
}

template <class F>
void WorkerPool::broadcast(F&& f) {
    check_no_loop_in_flight();
    struct Restore {
        WorkerLocal* saved = detail::tls_broadcast_slot;
        ~Restore() { detail::tls_broadcast_slot = saved; }
    } restore;
    for (auto& local : slots_) {
        detail::tls_broadcast_slot = local.get();
        f();
    }
}

template <class F, class G>
void fork_join(F&& f, G&& g) {
    WorkerPool* pool = detail::tls_pool;
    if (pool == nullptr) {
        f();
        g();
        return;
    }
    PoolLoop loop(pool);
    tbb::parallel_invoke(
        [&] {
            detail::PoolScope scope(pool);
            f();
        },
        [&] {
            detail::PoolScope scope(pool);
            g();
        });
}

namespace detail {
// parallel_for_each with the given oneTBB partitioner.
template <class F, class Partitioner>
void pool_for_each(std::size_t begin, std::size_t end, F& f, Partitioner&& partitioner) {
    WorkerPool* pool = tls_pool;
    if (pool == nullptr) {
        for (std::size_t i = begin; i < end; ++i) f(i);
        return;
    }
    if (begin >= end) return;
    PoolLoop loop(pool);
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(begin, end),
        [&](const tbb::blocked_range<std::size_t>& range) {
            PoolScope scope(pool);
            for (std::size_t i = range.begin(); i < range.end(); ++i) f(i);
        },
        std::forward<Partitioner>(partitioner));
}
}  // namespace detail

template <class F>
void parallel_for_each(std::size_t begin, std::size_t end, F&& f) {
    detail::pool_for_each(begin, end, f, tbb::auto_partitioner());
}

template <class F>
void parallel_for_each(std::size_t begin, std::size_t end, LoopAffinity& affinity, F&& f) {
    detail::pool_for_each(begin, end, f, affinity.partitioner_);
}

// Runs f(), whose loops the calling worker then waits for by taking only
// their own tasks, none from outside: a walk that holds scratch while it
// waits never stacks another walk's scratch on top.
template <class F>
void run_isolated(F&& f) {
    tbb::this_task_arena::isolate(std::forward<F>(f));
}

}  // namespace quillet
