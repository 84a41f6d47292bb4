#pragma once
// AppState: the nine managed states, the long-lived values that commands work
// on, each behind its own mutex (see managed.hpp for the lock order).
//
// The states live for the whole process and are never torn down; commands
// borrow them under their locks and may replace the value inside, never the
// mutex.

#include <optional>
#include <tuple>
#include <type_traits>

#include "quillet/src/action_tree.hpp"
#include "quillet/src/bunching.hpp"
#include "quillet/src/game/base.hpp"
#include "src/state/auth_manager.hpp"
#include "src/state/managed.hpp"
#include "src/state/range_manager.hpp"
#include "src/state/solver_pool.hpp"
#include "src/state/trainer_hand.hpp"
#include "src/state/trainer_setting.hpp"

namespace varnel {

using quillet::ActionTree;
using quillet::BunchingData;
using quillet::PostFlopGame;

// The first values that a plain T() is not: the tree of the default
// configuration and the pool of the default size. Each stops through the
// panic hook when it cannot be built.
ActionTree default_tree();
SolverPool default_pool();

// The nine states in order of creation, each with its rank (its place in the
// lock order and the key under which commands name it).
inline constexpr std::tuple kStateSpecs{
    StateSpec<RangeManager>{{LockChain::kSolver, 0, "rangeState"}},
    StateSpec<ActionTree>{{LockChain::kAlone, 0, "treeState"}, default_tree},
    StateSpec<std::optional<BunchingData>>{{LockChain::kSolver, 1, "bunchingState"}},
    StateSpec<PostFlopGame>{{LockChain::kSolver, 2, "gameState"}},
    StateSpec<SolverPool>{{LockChain::kSolver, 3, "poolState"}, default_pool},
    StateSpec<trainer::TrainerHand>{{LockChain::kTrainer, 1, "trainerState"}},
    StateSpec<trainer::Node>{{LockChain::kTrainer, 2, "nodeState"}},
    StateSpec<TrainerSetting>{{LockChain::kTrainer, 0, "trainerSetting"}},
    StateSpec<AuthManager>{{LockChain::kAlone, 0, "authState"}},
};

// The lock rank, and so the key, of the state of type T; a type that is not a
// managed state does not compile.
template <class T>
constexpr const LockRank& state_rank() {
    return std::get<StateSpec<T>>(kStateSpecs).rank;
}

template <class Specs>
struct ManagedStates;
template <class... T>
struct ManagedStates<std::tuple<StateSpec<T>...>> {
    using type = std::tuple<Managed<T>...>;
};

class AppState {
  public:
    // Every state at its first value.
    AppState() : states_(kStateSpecs) {}

    // The state of type T, as commands name it by their parameter types.
    template <class T>
    Managed<T>& get() {
        return std::get<Managed<T>>(states_);
    }

  private:
    ManagedStates<std::remove_const_t<decltype(kStateSpecs)>>::type states_;
};

}  // namespace varnel
