#pragma once
// AppState: the nine managed states, the long-lived values that commands work
// on, each behind its own mutex (see managed.hpp for the lock order).
//
// Members are declared, and so created, in the order of registration; the
// comment on each gives the key under which commands name it. The states live
// for the whole process and are never torn down; commands borrow them under
// their locks and may replace the value inside, never the mutex.

#include <optional>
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

inline constexpr LockRank kRangeRank{LockChain::kSolver, 0, "rangeState"};
inline constexpr LockRank kTreeRank{LockChain::kAlone, 0, "treeState"};
inline constexpr LockRank kBunchingRank{LockChain::kSolver, 1, "bunchingState"};
inline constexpr LockRank kGameRank{LockChain::kSolver, 2, "gameState"};
inline constexpr LockRank kPoolRank{LockChain::kSolver, 3, "poolState"};
inline constexpr LockRank kTrainerHandRank{LockChain::kTrainer, 1, "trainerState"};
inline constexpr LockRank kTrainerNodeRank{LockChain::kTrainer, 2, "nodeState"};
inline constexpr LockRank kTrainerSettingRank{LockChain::kTrainer, 0, "trainerSetting"};
inline constexpr LockRank kAuthRank{LockChain::kAlone, 0, "authState"};

// The lock rank, and so the key, of the state of type T.
template <class T>
constexpr const LockRank& state_rank() {
    if constexpr (std::is_same_v<T, RangeManager>)
        return kRangeRank;
    else if constexpr (std::is_same_v<T, ActionTree>)
        return kTreeRank;
    else if constexpr (std::is_same_v<T, std::optional<BunchingData>>)
        return kBunchingRank;
    else if constexpr (std::is_same_v<T, PostFlopGame>)
        return kGameRank;
    else if constexpr (std::is_same_v<T, SolverPool>)
        return kPoolRank;
    else if constexpr (std::is_same_v<T, trainer::TrainerHand>)
        return kTrainerHandRank;
    else if constexpr (std::is_same_v<T, trainer::Node>)
        return kTrainerNodeRank;
    else if constexpr (std::is_same_v<T, TrainerSetting>)
        return kTrainerSettingRank;
    else {
        static_assert(std::is_same_v<T, AuthManager>, "not a managed state");
        return kAuthRank;
    }
}

struct AppState {
    // Every state at its initial value; stops through the panic hook when one
    // cannot be built (the default tree, the default pool).
    AppState();

    Managed<RangeManager> range;                    // rangeState
    Managed<ActionTree> tree;                       // treeState
    Managed<std::optional<BunchingData>> bunching;  // bunchingState
    Managed<PostFlopGame> game;                     // gameState
    Managed<SolverPool> pool;                       // poolState
    Managed<trainer::TrainerHand> trainer_hand;     // trainerState
    Managed<trainer::Node> trainer_node;            // nodeState
    Managed<TrainerSetting> trainer_setting;        // trainerSetting
    Managed<AuthManager> auth;                      // authState

    // The state of type T, as commands name it by their parameter types.
    template <class T>
    Managed<T>& get();
};

template <class T>
Managed<T>& AppState::get() {
    if constexpr (std::is_same_v<T, RangeManager>)
        return range;
    else if constexpr (std::is_same_v<T, ActionTree>)
        return tree;
    else if constexpr (std::is_same_v<T, std::optional<BunchingData>>)
        return bunching;
    else if constexpr (std::is_same_v<T, PostFlopGame>)
        return game;
    else if constexpr (std::is_same_v<T, SolverPool>)
        return pool;
    else if constexpr (std::is_same_v<T, trainer::TrainerHand>)
        return trainer_hand;
    else if constexpr (std::is_same_v<T, trainer::Node>)
        return trainer_node;
    else if constexpr (std::is_same_v<T, TrainerSetting>)
        return trainer_setting;
    else {
        static_assert(std::is_same_v<T, AuthManager>, "not a managed state");
        return auth;
    }
}

}  // namespace varnel
