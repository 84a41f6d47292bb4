/*
 * Each thread keeps its own list of the ranks it holds; every acquire checks that list and every
 * release trims it.
 */
#include "src/state/managed.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "src/base/crash_hook.hpp"

namespace varnel::lock_order {

namespace {
thread_local std::vector<const LockRank*> held;
}

void acquire(const LockRank& rank) {
    for (const LockRank* other : held) {
        // A kAlone rank fails against any held lock, and so does retaking a rank already held;
        // holding gameState (2), poolState (3) passes but bunchingState (1) stops the process.
        bool in_order = rank.chain != LockChain::kAlone && other->chain == rank.chain &&
                        other->place < rank.place;
        if (!in_order) {
            panic(std::string("lock order broken: ") + rank.key + " taken while holding " +
                  other->key);
        }
    }
    held.push_back(&rank);
}

void release(const LockRank& rank) {
    auto it = std::find(held.rbegin(), held.rend(), &rank);
    // Removes the latest entry for this rank, so ranks taken earlier keep their places.
    if (it != held.rend()) held.erase(std::next(it).base());
}

}  // namespace varnel::lock_order
