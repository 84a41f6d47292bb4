#include "quillet/src/action_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillet {
namespace {

// Bets of one chip answered by raises of one chip: every line is as long as
// the stack allows, and the tree grows with the stack's cube on later streets.
ActionTreeConfig chip_by_chip(std::int32_t stack, bool every_street) {
    ActionTreeConfig config;
    config.initial_state = every_street ? Street::Flop : Street::River;
    config.starting_pot = 10;
    config.effective_stack = stack;
    auto sizes = parse_bet_raise_sizes("1c", "1c");
    EXPECT_TRUE(sizes.ok());
    for (auto* street : {&config.flop_bet_sizes, &config.turn_bet_sizes, &config.river_bet_sizes})
        *street = {*sizes, *sizes};
    return config;
}

int depth_of(const BettingNode& node) {
    int deepest = 0;
    for (const auto& child : node.children) deepest = std::max(deepest, 1 + depth_of(child));
    return deepest;
}

TEST(ActionTreeLimits, LinesLongerThanTheDepthLimitAreRefused) {
    // Before the limit the river alone with a 100,000-chip stack overflowed the
    // call stack; it must now come back as an error.
    auto tree = ActionTree::create(chip_by_chip(100'000, false));
    ASSERT_FALSE(tree.ok());
    EXPECT_NE(tree.error().find("Action tree is too large"), std::string::npos) << tree.error();
}

TEST(ActionTreeLimits, TreesOverTheNodeBudgetAreRefused) {
    auto tree = ActionTree::create(chip_by_chip(400, true));
    ASSERT_FALSE(tree.ok());
    EXPECT_NE(tree.error().find("Action tree is too large"), std::string::npos) << tree.error();
}

TEST(ActionTreeLimits, DeepButSmallTreesStillBuild) {
    auto tree = ActionTree::create(chip_by_chip(300, false));
    ASSERT_TRUE(tree.ok()) << tree.error();
    EXPECT_GT(depth_of(tree->root()), 250);
}

}  // namespace
}  // namespace quillet
