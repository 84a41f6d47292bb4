#pragma once
// Managed<T>: one long-lived value of the application behind its own mutex.
//
// A command borrows the value by locking it; the returned `Locked` guard holds
// the mutex until it is destroyed. The mutex itself is never replaced, only the
// value inside it (a command may assign a fresh value under the lock).
//
// Lock order. A state that commands take together with others has a place in
// one chain: rangeState, bunchingState, gameState, poolState on the solver side;
// trainerSetting, trainerState, nodeState on the trainer side. A thread may only
// take a state placed after every state it already holds in the same chain;
// treeState and authState are always taken alone. A lock taken out of order is
// a broken invariant and stops the process: it is the only way two commands
// could wait on each other in a circle. The check costs a scan of the few locks
// the thread holds.

#include <mutex>
#include <utility>

namespace varnel {

enum class LockChain { kSolver, kTrainer, kAlone };

struct LockRank {
    LockChain chain;
    int place;  // order within the chain
    const char* key;
};

namespace lock_order {
// Records that the calling thread takes `rank`, stopping the process when the
// order above forbids it; `release` forgets it again.
void acquire(const LockRank& rank);
void release(const LockRank& rank);
}  // namespace lock_order

template <class T>
class Locked {
  public:
    Locked(std::mutex& mutex, T& value, const LockRank& rank) : rank_(&rank), value_(&value) {
        lock_order::acquire(rank);
        lock_ = std::unique_lock(mutex);
    }
    Locked(Locked&&) = delete;
    ~Locked() {
        lock_.unlock();
        lock_order::release(*rank_);
    }

    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

  private:
    const LockRank* rank_;
    T* value_;
    std::unique_lock<std::mutex> lock_;
};

template <class T>
T default_value() {
    return T();
}

// What a Managed<T> starts from: its rank, and the function that makes its
// first value (a plain T() unless given).
template <class T>
struct StateSpec {
    LockRank rank;
    T (*make)() = default_value<T>;
};

template <class T>
class Managed {
  public:
    // The value is built in place from `args`: some states cannot be moved.
    template <class... Args>
    explicit Managed(LockRank rank, Args&&... args)
        : rank_(rank), value_(std::forward<Args>(args)...) {}
    // The value is `spec.make()` itself, never a moved copy of it.
    explicit Managed(const StateSpec<T>& spec) : rank_(spec.rank), value_(spec.make()) {}
    Managed(const Managed&) = delete;
    Managed& operator=(const Managed&) = delete;

    // Blocks until no other command holds this state.
    [[nodiscard]] Locked<T> lock() { return Locked<T>(mutex_, value_, rank_); }

    // The key under which commands name this state ("gameState", ...).
    const char* key() const { return rank_.key; }

  private:
    LockRank rank_;
    std::mutex mutex_;
    T value_;
};

}  // namespace varnel
