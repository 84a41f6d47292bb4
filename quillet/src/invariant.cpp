/*
 * Keeps one process-wide handler in an atomic; broken_invariant calls it when set, then writes the
 * message with file and line to stderr and aborts.
 */
#include "quillet/src/invariant.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace quillet {

namespace {
std::atomic<BrokenInvariantHandler> installed_handler{nullptr};
}  // namespace

void set_broken_invariant_handler(BrokenInvariantHandler handler) {
    installed_handler.store(handler, std::memory_order_release);
}

void broken_invariant(const char* message, std::source_location where) {
    // A handler that returns still falls through to the stderr line and abort.
    if (auto handler = installed_handler.load(std::memory_order_acquire)) handler(message, where);
    std::fprintf(stderr, "%s at %s:%u\n", message, where.file_name(),
                 static_cast<unsigned>(where.line()));
    std::abort();
}

}  // namespace quillet
