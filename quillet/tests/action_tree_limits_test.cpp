#include "quillet/src/action_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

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

std::uint64_t recount(const BettingNode& root) {
    std::array<std::uint64_t, 3> counts{};
    ActionTree::count_nodes(root, 0, counts);
    return counts[0] + counts[1] + counts[2];
}

// The budget is the whole tree's: each added line used to get a budget of its
// own, so a few lines of a small configuration built millions of nodes.
TEST(ActionTreeLimits, AddedLinesShareTheWholeTreesBudget) {
    ActionTreeConfig config;
    config.starting_pot = 10;
    config.effective_stack = 1000;
    auto sizes = parse_bet_raise_sizes("20%,50%,100%", "50%,100%");
    ASSERT_TRUE(sizes.ok());
    for (auto* street : {&config.flop_bet_sizes, &config.turn_bet_sizes, &config.river_bet_sizes})
        *street = {*sizes, *sizes};
    auto tree = ActionTree::create(config);
    ASSERT_TRUE(tree.ok()) << tree.error();
    ASSERT_LT(tree->node_count(), kMaxBuildNodes / 2);

    // Every opening bet the configuration lacks adds a subtree of tens of
    // thousands of nodes, until the budget refuses one.
    std::string refusal;
    int added = 0;
    for (std::int32_t amount = 1; amount < 100 && refusal.empty(); ++amount) {
        const std::size_t before = tree->node_count();
        auto line = tree->add_line({Action::bet(amount)});
        if (line.ok()) {
            ++added;
        } else if (line.error().starts_with("Action tree is too large")) {
            refusal = line.error();
            EXPECT_EQ(tree->node_count(), before) << "a refused line changes nothing";
        }
        ASSERT_LE(tree->node_count(), kMaxBuildNodes);
    }
    EXPECT_FALSE(refusal.empty()) << "no line was refused after " << added << " lines";
    EXPECT_EQ(tree->node_count(), recount(tree->root()));

    // Removing lines gives their nodes back.
    ASSERT_TRUE(tree->remove_line({Action::bet(1)}).ok());
    ASSERT_TRUE(tree->remove_line({Action::check()}).ok());
    EXPECT_EQ(tree->node_count(), recount(tree->root()));
    EXPECT_TRUE(tree->add_line({Action::bet(1)}).ok()) << "room again after the removals";
    EXPECT_EQ(tree->node_count(), recount(tree->root()));
}

// Both players raise by a chip at a time, so the line of raises is two nodes
// longer than the stack: the deepest tree the limit accepts has a stack of
// kMaxLineDepth - 2 chips. The build keeps its own stack, so this runs on the
// test's thread even under AddressSanitizer, whose frames made a recursive
// build need 6.5 KB a level.
TEST(ActionTreeLimits, TheDeepestLineIsTheDepthLimit) {
    struct Case {
        std::int32_t stack;
        bool accepted;
    };
    for (const Case c : {Case{3000, true}, Case{kMaxLineDepth - 2, true},
                         Case{kMaxLineDepth - 1, false}}) {
        auto tree = ActionTree::create(chip_by_chip(c.stack, false));
        ASSERT_EQ(tree.ok(), c.accepted) << c.stack;
        if (!tree.ok()) {
            EXPECT_EQ(tree.error(), "Action tree is too large: more than 1000000 nodes or lines "
                                    "longer than " + std::to_string(kMaxLineDepth) + " actions");
            continue;
        }
        EXPECT_EQ(depth_of(tree->root()), c.stack + 2);
        EXPECT_EQ(tree->node_count(), recount(tree->root()));
        EXPECT_TRUE(tree->invalid_terminal_lines().empty());
        // Removing the opening bet takes its whole line of raises.
        const std::size_t before = tree->node_count();
        ASSERT_TRUE(tree->remove_line({Action::bet(1)}).ok());
        EXPECT_EQ(tree->node_count(), recount(tree->root()));
        EXPECT_LT(tree->node_count(), before / 2 + 10);
    }
}

TEST(ActionTreeLimits, DeepButSmallTreesStillBuild) {
    auto tree = ActionTree::create(chip_by_chip(300, false));
    ASSERT_TRUE(tree.ok()) << tree.error();
    EXPECT_GT(depth_of(tree->root()), 250);
}

}  // namespace
}  // namespace quillet
