/*
 * Tests the Managed state holders in AppState: get<T>() gives a holder whose lock() takes that
 * state's lock, and a rank check stops the process when a lock is taken out of order. The first
 * test runs through the orders the commands use, then uses death tests to show each reversal
 * crashes with both state names. The second test checks the values states start with.
 */
#include "src/state/app_state.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

// The lock order is checked where locks are taken: the orders the commands
// use pass, anything that could close a circle of waiting stops the process.
TEST(ManagedDeathTest, LocksFollowTheOrderOfTheirChain) {
    // The threadsafe style runs each death statement in a freshly started process, not a fork of
    // one that may already run pool threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    AppState s;
    {
        // Guards end with their block, so each block starts with no locks held.
        auto range = s.get<RangeManager>().lock();
        auto bunching = s.get<std::optional<BunchingData>>().lock();
        auto game = s.get<PostFlopGame>().lock();
        auto pool = s.get<SolverPool>().lock();
    }
    {
        auto setting = s.get<TrainerSetting>().lock();
        auto hand = s.get<trainer::TrainerHand>().lock();
        auto node = s.get<trainer::Node>().lock();
    }
    { auto auth = s.get<AuthManager>().lock(); }  // after the trainer locks were released
    {
        auto game = s.get<PostFlopGame>().lock();
        { auto pool = s.get<SolverPool>().lock(); }
        // The inner pool guard has ended, so taking the pool again beside the game lock is
        // accepted.
        auto pool_again = s.get<SolverPool>().lock();  // released locks are forgotten
    }
    // The message names the state being taken and the one already held.
    EXPECT_DEATH(
        {
            auto game = s.get<PostFlopGame>().lock();
            auto range = s.get<RangeManager>().lock();
        },
        "CRASH: lock order broken: rangeState taken while holding gameState");
    EXPECT_DEATH(
        {
            auto hand = s.get<trainer::TrainerHand>().lock();
            auto auth = s.get<AuthManager>().lock();
        },
        "authState taken while holding trainerState");
    EXPECT_DEATH(
        {
            auto tree = s.get<ActionTree>().lock();
            auto game = s.get<PostFlopGame>().lock();
        },
        "gameState taken while holding treeState");
    EXPECT_DEATH(
        {
            auto game = s.get<PostFlopGame>().lock();
            auto node = s.get<trainer::Node>().lock();
        },
        "nodeState taken while holding gameState");
}

TEST(Managed, StatesStartAtTheirInitialValues) {
    AppState s;
    EXPECT_FALSE(s.get<std::optional<BunchingData>>().lock()->has_value());
    EXPECT_EQ(s.get<PostFlopGame>().lock()->state, quillet::GameState::New);
    // The pool starts at the default size computed from the real environment, the same size
    // set_num_threads(0) gives.
    EXPECT_EQ(s.get<SolverPool>().lock()->num_threads(), default_pool_size(read_pool_size_inputs()));
    EXPECT_EQ(s.get<ActionTree>().lock()->config().starting_pot, 1);
    EXPECT_EQ(s.get<ActionTree>().lock()->config().effective_stack, 1);
}

}  // namespace
}  // namespace varnel
