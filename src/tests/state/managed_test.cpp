#include "src/state/app_state.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

// The lock order is checked where locks are taken: the orders the commands
// use pass, anything that could close a circle of waiting stops the process.
TEST(ManagedDeathTest, LocksFollowTheOrderOfTheirChain) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AppState s;
    {
        auto range = s.range.lock();
        auto bunching = s.bunching.lock();
        auto game = s.game.lock();
        auto pool = s.pool.lock();
    }
    {
        auto setting = s.trainer_setting.lock();
        auto hand = s.trainer_hand.lock();
        auto node = s.trainer_node.lock();
    }
    { auto auth = s.auth.lock(); }  // after the trainer locks were released
    {
        auto game = s.game.lock();
        { auto pool = s.pool.lock(); }
        auto pool_again = s.pool.lock();  // released locks are forgotten
    }
    EXPECT_DEATH(
        {
            auto game = s.game.lock();
            auto range = s.range.lock();
        },
        "CRASH: lock order broken: rangeState taken while holding gameState");
    EXPECT_DEATH(
        {
            auto hand = s.trainer_hand.lock();
            auto auth = s.auth.lock();
        },
        "authState taken while holding trainerState");
    EXPECT_DEATH(
        {
            auto tree = s.tree.lock();
            auto game = s.game.lock();
        },
        "gameState taken while holding treeState");
    EXPECT_DEATH(
        {
            auto game = s.game.lock();
            auto node = s.trainer_node.lock();
        },
        "nodeState taken while holding gameState");
}

TEST(Managed, StatesStartAtTheirInitialValues) {
    AppState s;
    EXPECT_FALSE(s.bunching.lock()->has_value());
    EXPECT_EQ(s.game.lock()->state, quillet::GameState::New);
    EXPECT_EQ(s.pool.lock()->num_threads(), default_pool_size(read_pool_size_inputs()));
    EXPECT_EQ(s.tree.lock()->config().starting_pot, 1);
    EXPECT_EQ(s.tree.lock()->config().effective_stack, 1);
}

}  // namespace
}  // namespace varnel
