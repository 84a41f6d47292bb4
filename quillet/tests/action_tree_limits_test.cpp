#include "quillet/src/action_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

ActionTreeConfig on_every_street(Street root, std::int32_t pot, std::int32_t stack, const char* bet,
                                 const char* raise) {
    ActionTreeConfig config;
    config.initial_state = root;
    config.starting_pot = pot;
    config.effective_stack = stack;
    auto sizes = parse_bet_raise_sizes(bet, raise);
    EXPECT_TRUE(sizes.ok()) << bet << " / " << raise;
    for (auto* street : {&config.flop_bet_sizes, &config.turn_bet_sizes, &config.river_bet_sizes})
        *street = {*sizes, *sizes};
    return config;
}

// The count before the build against the build itself: the same nodes for
// every tree the build makes, and a refusal, with the build's message, for
// every tree it refuses.
void expect_count_is_the_builds(const ActionTreeConfig& config, const std::string& why) {
    auto tree = ActionTree::create(config);
    auto counted = ActionTree::nodes_to_build(config);
    if (!tree.ok()) {
        ASSERT_FALSE(counted.ok()) << why;
        EXPECT_EQ(counted.error(), tree.error()) << why;
        return;
    }
    ASSERT_TRUE(counted.ok()) << why << ": " << counted.error();
    ASSERT_EQ(*counted, recount(tree->root())) << why;
    ASSERT_EQ(*counted, tree->node_count()) << why;
    // A limit of exactly the tree passes it, one node less refuses it.
    EXPECT_TRUE(ActionTree::nodes_to_build(config, *counted).ok()) << why;
    auto under = ActionTree::nodes_to_build(config, *counted - 1);
    ASSERT_FALSE(under.ok()) << why;
    EXPECT_TRUE(under.error().starts_with("Action tree is too large: more than " +
                                          std::to_string(*counted - 1) + " nodes"))
        << under.error();
}

// A river bet of «.6%» answered by eight raises that land on a few amounts:
// the tree repeats the same subtrees millions of times.
ActionTreeConfig many_equal_raises() {
    return on_every_street(Street::River, 10, 98, ".6%,", "2e,2e2.%,86e,33%,33e,2e3%,16e,75%,");
}

TEST(ActionTreeLimits, TheCountBeforeTheBuildIsTheBuildsNodeCount) {
    struct Case {
        ActionTreeConfig config;
        const char* why;
    };
    auto with = [](ActionTreeConfig config, auto change) {
        change(config);
        return config;
    };
    const std::vector<Case> cases = {
        {on_every_street(Street::Flop, 60, 970, "33%,75%", "60%,2.5x"), "a study tree"},
        {with(on_every_street(Street::Flop, 60, 970, "33%,75%", "60%,2.5x"),
              [](ActionTreeConfig& c) {
                  c.add_allin_threshold = 1.5;
                  c.force_allin_threshold = 0.2;
                  c.merging_threshold = 0.1;
              }),
         "with the page's thresholds"},
        {with(on_every_street(Street::Flop, 10, 200, "50%,a", "a"),
              [](ActionTreeConfig& c) {
                  c.turn_donk_sizes = std::vector{BetSizeSpec::pot_fraction(0.5)};
                  c.river_donk_sizes = std::vector{BetSizeSpec::pot_fraction(1.0)};
              }),
         "donk sizes, which only a call by OOP opens"},
        {on_every_street(Street::Flop, 10, 1000, "a", ""),
         "an all-in on the flop deals the turn and the river with no one to act"},
        {on_every_street(Street::Turn, 20, 500, "e,2e150%", "e,3e"),
         "geometric sizes, whose raises depend on the bets made"},
        {on_every_street(Street::Turn, 20, 300, "10c", "10c2r,25c"), "additive sizes, capped"},
        {chip_by_chip(300, false), "one line as deep as the stack"},
        {chip_by_chip(kMaxLineDepth - 2, false), "the deepest line accepted"},
        {chip_by_chip(kMaxLineDepth - 1, false), "one chip more: too deep"},
        {chip_by_chip(400, true), "over the node limit"},
        {many_equal_raises(), "over it by far, from a few distinct subtrees"},
    };
    for (const Case& c : cases) expect_count_is_the_builds(c.config, c.why);
}

// Random small configurations from every kind of size, root street and
// threshold, against the build.
TEST(ActionTreeLimits, TheCountIsTheBuildsForRandomConfigurations) {
    const std::vector<const char*> bets = {"33%", "75%",   "150%", "a", "e",
                                           "2e",  "1e50%", "20c",  "5c"};
    const std::vector<const char*> raises = {"2x", "3.5x",  "60%",  "a",   "2e",
                                             "e",  "20c2r", "1c1r", "100%"};
    const double thresholds[] = {0.0, 0.0, 0.1, 1.5};
    std::mt19937 random(64);
    auto pick = [&](const std::vector<const char*>& from, int most) {
        std::string text;
        const int n = std::uniform_int_distribution(1, most)(random);
        for (int i = 0; i < n; ++i) text += std::string(from[random() % from.size()]) + ",";
        return text;
    };
    auto pick_sizes = [&] {
        auto sizes = parse_bet_raise_sizes(pick(bets, 3), pick(raises, 3));
        EXPECT_TRUE(sizes.ok());
        return *sizes;
    };
    for (int round = 0; round < 100; ++round) {
        ActionTreeConfig config;
        config.initial_state = Street(random() % 3);
        config.starting_pot = std::uniform_int_distribution(1, 60)(random);
        config.effective_stack = std::uniform_int_distribution(1, 1000)(random);
        for (auto* street :
             {&config.flop_bet_sizes, &config.turn_bet_sizes, &config.river_bet_sizes})
            *street = {pick_sizes(), pick_sizes()};
        if (random() % 2) {
            config.turn_donk_sizes = pick_sizes().bet;
            config.river_donk_sizes = pick_sizes().bet;
        }
        config.add_allin_threshold = thresholds[random() % 4];
        config.force_allin_threshold = thresholds[random() % 3];
        config.merging_threshold = thresholds[random() % 3];
        expect_count_is_the_builds(config, "round " + std::to_string(round));
    }
}

TEST(ActionTreeLimits, DeepButSmallTreesStillBuild) {
    auto tree = ActionTree::create(chip_by_chip(300, false));
    ASSERT_TRUE(tree.ok()) << tree.error();
    EXPECT_GT(depth_of(tree->root()), 250);
}

}  // namespace
}  // namespace quillet
