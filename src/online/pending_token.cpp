#include "src/online/pending_token.hpp"

#include <mutex>
#include <utility>

namespace varnel::pending_token {

namespace {

struct Slot {
    std::mutex mutex;
    std::optional<std::string> token;
};

Slot& slot() {
    static Slot* slot = new Slot;  // lives as long as the process; the server thread may outlive main
    return *slot;
}

}  // namespace

void store(std::string token) {
    std::lock_guard lock(slot().mutex);
    slot().token = std::move(token);
}

std::optional<std::string> peek() {
    std::lock_guard lock(slot().mutex);
    return slot().token;
}

std::optional<std::string> take() {
    std::lock_guard lock(slot().mutex);
    return std::exchange(slot().token, std::nullopt);
}

}  // namespace varnel::pending_token
