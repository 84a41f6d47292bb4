#include "src/online/pending_token.hpp"

#include <mutex>
#include <utility>

#include "src/online/compact_token.hpp"

namespace varnel::pending_token {

namespace {

using Clock = std::chrono::steady_clock;

// Open and empty: the sign-in is pending. Open with a token: it has ended and
// its token waits. Closed: nothing is pending and nothing waits.
struct Slot {
    std::mutex mutex;
    std::optional<Clock::time_point> open_until;
    std::optional<std::string> token;

    // Under the lock: a window that has passed closes the slot for good.
    bool open() {
        if (open_until && Clock::now() < *open_until) return true;
        open_until.reset();
        token.reset();
        return false;
    }
};

Slot& slot() {
    static Slot* slot = new Slot;  // lives as long as the process; the server thread may outlive main
    return *slot;
}

}  // namespace

void open_sign_in(Clock::duration window) {
    std::lock_guard lock(slot().mutex);
    slot().open_until = Clock::now() + window;
    slot().token.reset();
}

bool sign_in_pending() {
    std::lock_guard lock(slot().mutex);
    return slot().open() && !slot().token;
}

Stored store(std::string token) {
    const bool well_formed = token.size() <= kMaxTokenBytes && read_compact_token(token);
    std::lock_guard lock(slot().mutex);
    if (!slot().open() || slot().token) return Stored::kNotPending;
    if (!well_formed) return Stored::kMalformed;
    slot().token = std::move(token);
    return Stored::kStored;
}

bool token_waiting() {
    std::lock_guard lock(slot().mutex);
    return slot().open() && slot().token;
}

std::optional<std::string> take() {
    std::lock_guard lock(slot().mutex);
    if (!slot().open() || !slot().token) return std::nullopt;
    slot().open_until.reset();
    return std::exchange(slot().token, std::nullopt);
}

void end_sign_in() {
    std::lock_guard lock(slot().mutex);
    slot().open_until.reset();
    slot().token.reset();
}

}  // namespace varnel::pending_token
