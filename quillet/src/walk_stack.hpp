#pragma once
// The stack a thread needs to walk the deepest tree the builder accepts.
//
// The game's walks (regret, best response, counterfactual values) recurse
// once per node of a line, and a line may be kMaxLineDepth nodes long.
// Measured per level: about 650 bytes for the regret walk on the river and
// 550 for the best-response walk; about 1,250 where the turn's parallel loop
// adds the scheduler's frames; with AddressSanitizer, up to 5,300. The figure
// below rounds those up with a margin, and the whole is doubled because a
// oneTBB worker may take on other work until half of its stack is in use, and
// that work may then go the whole depth of the tree.
//
// The pool's workers get this stack (worker_pool.cpp); a thread that calls
// WorkerPool::run walks on its own stack and needs as much.

#include <cstddef>

#include "quillet/src/action_tree.hpp"

namespace quillet {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t kWalkStackBytesPerLevel = 8 * 1024;
#else
inline constexpr std::size_t kWalkStackBytesPerLevel = 2 * 1024;
#endif

inline constexpr std::size_t kWalkStackBytes =
    2 * static_cast<std::size_t>(kMaxLineDepth) * kWalkStackBytesPerLevel + (1 << 20);

}  // namespace quillet
