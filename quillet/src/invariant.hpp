#pragma once
// broken_invariant: how the engine stops when its own code breaks a rule it
// relies on (a block freed out of order, a chance node without a child).
// Errors a user's input can cause are values instead (see result.hpp); a
// broken invariant means the engine is wrong, and going on would hand out
// wrong results, so the process stops.
//
// The engine does no I/O of its own beyond a last line on stderr: a program
// that embeds it installs a handler (its crash hook) that logs and reports the
// failure before the process ends. The handler must not return.

#include <source_location>

namespace quillet {

using BrokenInvariantHandler = void (*)(const char* message, std::source_location where);

// Process-wide; set once at start-up, before any engine work runs.
void set_broken_invariant_handler(BrokenInvariantHandler handler);

// Hands `message` and the failing place to the installed handler; without one
// (or should it return) names the rule on stderr and aborts.
[[noreturn]] void broken_invariant(const char* message,
                                   std::source_location where = std::source_location::current());

}  // namespace quillet
