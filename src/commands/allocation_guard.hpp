#pragma once
// Allocation guard: a command body's way of turning a refused allocation into
// an error text for the page.
//
// The spot comes from the page, and a spot the machine cannot hold (a tree of
// tiny raises, a bunching table of four folded players) must answer the page,
// not end the process. The engine reports the large, predictable allocations
// as error values; what remains is the allocator's std::bad_alloc from deep in
// a build, which the guard catches at the command's edge. The body must leave
// its states consistent when it unwinds: the engine's operations mark a game
// as not set up before they rebuild it, and everything else is built aside and
// swapped in.
//
// Cost: nothing on the path that does not throw.

#include <new>
#include <type_traits>

#include "quillet/src/result.hpp"

namespace varnel {

inline constexpr const char* kAllocationFailed = "Memory allocation failed";

// Runs `body`, which returns a quillet::Result; a std::bad_alloc becomes
// kAllocationFailed.
template <class Body>
auto guard_allocation(Body&& body) -> std::invoke_result_t<Body> {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return quillet::fail(kAllocationFailed);
    }
}

}  // namespace varnel
