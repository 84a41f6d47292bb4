#include "src/state/app_state.hpp"

#include "src/base/crash_hook.hpp"

namespace varnel {

// The tree of the default configuration: a flop root, pot and stack of 1, no
// sizes, no thresholds, no ICM. It passes every check, so a failure here is a
// broken invariant.
ActionTree default_tree() {
    auto tree = ActionTree::create(quillet::ActionTreeConfig{});
    if (!tree) panic("cannot build the default action tree: " + tree.error());
    return std::move(*tree);
}

// A machine that cannot start the default pool's threads still solves, on the
// calling thread alone, which a pool of one needs no more than.
SolverPool default_pool() {
    auto pool = SolverPool::create(0);
    if (!pool) pool = SolverPool::create(1);
    if (!pool) panic("cannot start the solver pool: " + pool.error());
    return std::move(*pool);
}

}  // namespace varnel
