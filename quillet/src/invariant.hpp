#pragma once
// broken_invariant: how the engine stops when its own code breaks a rule it
// relies on (a block freed out of order, a chance node without a child).
// Errors a user's input can cause are values instead (see result.hpp); a
// broken invariant means the engine is wrong, and going on would hand out
// wrong results, so it names the rule on stderr and aborts.

#include <cstdio>
#include <cstdlib>

namespace quillet {

[[noreturn]] inline void broken_invariant(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}

}  // namespace quillet
