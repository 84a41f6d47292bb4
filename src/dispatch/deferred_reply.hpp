#pragma once
// Deferred<T>: the answer of a command body that may come later, after the work
// it waits on (a network fetch shared with other commands) has ended.
//
// The body returns at once, so it holds no thread while it waits and its turn in
// a serial queue ends when it returns. It either answers at once (a Deferred made
// from a Result<T> or a T, like any body) or hands back `later(start)`: the
// dispatcher then calls `start` with the Promise<T> through which the reply goes
// out, on whatever thread settles it.
//
//   Deferred<OrderedJson> body(...) {
//       if (ready) return value;
//       return Deferred<OrderedJson>::later([](Promise<OrderedJson> promise) {
//           when_done([promise](Outcome outcome) { promise.settle(answer_of(outcome)); });
//       });
//   }
//
// A promise settles once; a later settle is ignored. A promise dropped unsettled
// answers its `if_dropped` error, so every message still gets its one reply.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "quillet/src/result.hpp"

namespace varnel {

template <class T>
class Promise {
  public:
    Promise(std::function<void(quillet::Result<T>)> deliver, std::string if_dropped)
        : core_(std::make_shared<Core>(std::move(deliver), std::move(if_dropped))) {}

    // Sends the reply, from any thread; only the first call counts.
    void settle(quillet::Result<T> result) const { core_->settle(std::move(result)); }

  private:
    class Core {
      public:
        Core(std::function<void(quillet::Result<T>)> deliver, std::string if_dropped)
            : deliver_(std::move(deliver)), if_dropped_(std::move(if_dropped)) {}
        Core(const Core&) = delete;
        Core& operator=(const Core&) = delete;
        ~Core() { settle(quillet::fail(if_dropped_)); }

        void settle(quillet::Result<T> result) {
            std::function<void(quillet::Result<T>)> deliver;
            {
                std::lock_guard lock(mutex_);
                deliver = std::exchange(deliver_, nullptr);
            }
            if (deliver) deliver(std::move(result));
        }

      private:
        std::mutex mutex_;
        std::function<void(quillet::Result<T>)> deliver_;
        std::string if_dropped_;
    };

    std::shared_ptr<Core> core_;
};

template <class T>
class Deferred {
  public:
    Deferred(quillet::Result<T> now) : now_(std::move(now)) {}
    Deferred(T value) : now_(std::move(value)) {}
    Deferred(quillet::Error error) : now_(std::move(error)) {}

    // An answer that `start` gives through its promise, now or later.
    static Deferred later(std::function<void(Promise<T>)> start) {
        return Deferred(std::move(start));
    }

    // Gives the answer through `promise`: at once when it is known, else by
    // starting the work that will.
    void answer(Promise<T> promise) && {
        if (now_) {
            promise.settle(std::move(*now_));
        } else {
            start_(std::move(promise));
        }
    }

  private:
    explicit Deferred(std::function<void(Promise<T>)> start) : start_(std::move(start)) {}

    std::optional<quillet::Result<T>> now_;
    std::function<void(Promise<T>)> start_;
};

}  // namespace varnel
