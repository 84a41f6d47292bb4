/*
 * Tests for editing a built action tree line by line: removing and restoring lines, adding new
 * bets, playing actions along a history, summing each player's chips, listing decision nodes left
 * without actions, and counting nodes per street. Every tree comes from an ActionTreeConfig
 * through the fixture's build, and most tests use flop_config, a 100-chip pot with 1000-chip
 * stacks. same_tree compares two trees node by node and names the first line where they differ, so
 * a test can check that an edit gives back exactly a freshly built tree. The last test applies
 * random edits and checks that replaying the recorded added lines and then the removed lines on a
 * fresh build gives the same tree and the same edit lists.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "quillet/src/action_tree.hpp"
#include "quillet/tests/action_tree_fixture.hpp"

namespace quillet {
namespace {

using testing::build;
using testing::sizes;
using testing::text;

using A = Action;

// Pot 100, stack 1000; OOP bets 50% on the flop, IP raises 100%.
ActionTreeConfig flop_config(const char* oop_bet = "50%", const char* ip_raise = "100%") {
    // Only the flop gets sizes; the turn and river keep the config defaults, which the tests below
    // treat as check-only streets.
    ActionTreeConfig config;
    config.starting_pot = 100;
    config.effective_stack = 1000;
    // OOP's spec has only bets and IP's has only raises, so after OOP checks IP can only check
    // back, and OOP can never re-raise.
    config.flop_bet_sizes = {sizes(oop_bet), sizes("", ip_raise)};
    return config;
}

// Node-by-node equality, naming the first line where two trees differ.
::testing::AssertionResult same_tree(const BettingNode& a, const BettingNode& b, Line& line) {
    // Any mismatch in this node's own fields or in its child count fails here, before the children
    // are visited.
    if (a.actions != b.actions || a.amount != b.amount || a.player != b.player ||
        a.board_state != b.board_state || a.children.size() != b.children.size())
        return ::testing::AssertionFailure() << "trees differ at " << text(line);
    // Actions and children are compared index by index, so the same actions in another order also
    // count as a difference.
    for (size_t i = 0; i < a.children.size(); ++i) {
        // The line is pushed before the recursion and popped after it, so a failure deeper down
        // reports the full path to the differing node.
        line.push_back(a.actions[i]);
        auto same = same_tree(a.children[i], b.children[i], line);
        line.pop_back();
        // The first differing subtree ends the walk and its message is passed up unchanged.
        if (!same) return same;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_tree(const BettingNode& a, const BettingNode& b) {
    // Starts the path empty, so a root mismatch is reported with an empty line.
    Line line;
    return same_tree(a, b, line);
}

// Adding back a line that was removed restores it rather than recording an addition, so both edit
// lists end up empty and the tree matches a fresh build.
TEST(ActionTreeLines, RemovedLineIsRestoredUncheckedAndForgotten) {
    auto tree = build(flop_config());
    const auto fresh = build(flop_config());
    ASSERT_TRUE(tree.remove_line({A::bet(50)}).ok());
    EXPECT_EQ(tree.root().actions, std::vector{A::check()});
    EXPECT_EQ(tree.removed_lines(), std::vector<Line>{{A::bet(50)}});
    ASSERT_TRUE(tree.add_line({A::bet(50)}).ok());
    EXPECT_TRUE(tree.removed_lines().empty());
    EXPECT_TRUE(tree.added_lines().empty());
    EXPECT_TRUE(same_tree(tree.root(), fresh.root())) << "the restored subtree is the built one";
}

TEST(ActionTreeLines, RestoringSkipsAmountChecks) {
    // Fold is never accepted as a new action, but a removed one comes back.
    auto tree = build(flop_config());
    // The fold is removed as a whole line; adding the same line back counts as a restore, not as a
    // new action.
    ASSERT_TRUE(tree.remove_line({A::bet(50), A::fold()}).ok());
    ASSERT_TRUE(tree.add_line({A::bet(50), A::fold()}).ok());
    EXPECT_TRUE(tree.removed_lines().empty());
    EXPECT_TRUE(same_tree(tree.root(), build(flop_config()).root()));
    // Once the fold is restored it is present again, so adding it a second time fails the
    // duplicate check.
    auto refused = tree.add_line({A::bet(50), A::fold()});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "Action already exists: Fold");
}

TEST(ActionTreeLines, WholeStackBetIsStoredAsAllIn) {
    auto tree = build(flop_config());
    // A bet of the whole 1000-chip stack is stored as AllIn(1000) and sorts after Bet(50).
    ASSERT_TRUE(tree.add_line({A::bet(1000)}).ok());
    EXPECT_EQ(tree.root().actions, (std::vector{A::check(), A::bet(50), A::all_in(1000)}));
    EXPECT_EQ(tree.added_lines(), std::vector<Line>{{A::all_in(1000)}});
    // Facing the stored all-in, IP is offered only fold and call.
    EXPECT_EQ(tree.root().children[2].actions, (std::vector{A::fold(), A::call()}));
    // A second whole-stack bet meets the stored all-in.
    for (Action again : {A::bet(1000), A::all_in(1000)}) {
        auto refused = tree.add_line({again});
        ASSERT_FALSE(refused.ok()) << again;
        EXPECT_EQ(refused.error(), "Action already exists: AllIn(1000)");
    }
    // Neither refused attempt added anything; the root still has check, Bet(50) and AllIn(1000).
    EXPECT_EQ(tree.root().actions.size(), 3u);
}

TEST(ActionTreeLines, WholeStackBetRestoresARemovedAllIn) {
    // With "a" in OOP's flop bets, the all-in comes from the config, so removing it records a
    // removal.
    auto config = flop_config("50%,a");
    auto tree = build(config);
    ASSERT_TRUE(tree.remove_line({A::all_in(1000)}).ok());
    // Adding the whole-stack bet finds the removed all-in and restores it, leaving both edit lists
    // empty.
    ASSERT_TRUE(tree.add_line({A::bet(1000)}).ok());
    EXPECT_TRUE(tree.removed_lines().empty());
    EXPECT_TRUE(tree.added_lines().empty());
    EXPECT_TRUE(same_tree(tree.root(), build(config).root()));
}

// Removing an added line drops that line and every recorded edit below it: here the added raise to
// 300 and the removed call after Bet(77). The unrelated added line after Bet(50) stays.
TEST(ActionTreeLines, RemovingAnAddedLineForgetsItAndItsExtensions) {
    auto tree = build(flop_config());
    ASSERT_TRUE(tree.add_line({A::bet(77)}).ok());
    ASSERT_TRUE(tree.add_line({A::bet(77), A::raise(300)}).ok());
    ASSERT_TRUE(tree.add_line({A::bet(50), A::raise(400)}).ok());
    ASSERT_TRUE(tree.remove_line({A::bet(77), A::call()}).ok());
    // Before the removal there are three added lines (Bet(77), its raise, and Raise(400) after
    // Bet(50)) and one removed line.
    ASSERT_EQ(tree.added_lines().size(), 3u);
    ASSERT_EQ(tree.removed_lines().size(), 1u);
    ASSERT_TRUE(tree.remove_line({A::bet(77)}).ok());
    EXPECT_EQ(tree.added_lines(), (std::vector<Line>{{A::bet(50), A::raise(400)}}));
    EXPECT_TRUE(tree.removed_lines().empty()) << "edits below the removed line are dropped";
}

// Removing a configured line is recorded as a removal, while the edits made below it are dropped
// from both lists.
TEST(ActionTreeLines, RemovingAConfiguredLineDropsEditsBelowIt) {
    auto tree = build(flop_config());
    ASSERT_TRUE(tree.add_line({A::bet(50), A::raise(400)}).ok());
    ASSERT_TRUE(tree.remove_line({A::bet(50), A::raise(250), A::call()}).ok());
    ASSERT_TRUE(tree.remove_line({A::bet(50)}).ok());
    EXPECT_TRUE(tree.added_lines().empty());
    EXPECT_EQ(tree.removed_lines(), std::vector<Line>{{A::bet(50)}});
}

// Each case plays a history, then removes a line. If the removed line is a prefix of the history,
// or equal to it, the history is cut back to just before the removed action; otherwise it stays as
// it was.
TEST(ActionTreeLines, HistoryLeavesARemovedSubtree) {
    struct Case {
        Line history;
        Line removed;
        Line expected;
    };
    const std::vector<Case> cases = {
        {{A::bet(50), A::raise(250)}, {A::bet(50)}, {}},
        {{A::bet(50), A::raise(250), A::call()}, {A::bet(50), A::raise(250)}, {A::bet(50)}},
        {{A::bet(50), A::raise(250)}, {A::bet(50), A::raise(250)}, {A::bet(50)}},
        {{A::bet(50), A::raise(250)}, {A::bet(50), A::call()}, {A::bet(50), A::raise(250)}},
        {{A::check()}, {A::bet(50)}, {A::check()}},
    };
    for (const auto& c : cases) {
        auto tree = build(flop_config());
        // The history is built by playing actions, so every case starts from a current node deep
        // in the tree.
        for (Action action : c.history) ASSERT_TRUE(tree.play_action(action).ok());
        ASSERT_TRUE(tree.remove_line(c.removed).ok()) << text(c.removed);
        EXPECT_EQ(tree.history(), c.expected) << "removing " << text(c.removed);
    }
}

TEST(ActionTreeLines, PlayingWalksThroughChanceNodes) {
    // With a 75% bet OOP's only bet is Bet(75), so playing Bet(50) fails and leaves the history
    // empty.
    auto tree = build(flop_config("75%"));
    auto missing = tree.play_action(A::bet(50));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "Action `Bet(50)` is not available");
    EXPECT_TRUE(tree.history().empty());

    ASSERT_TRUE(tree.play_action(A::check()).ok());
    ASSERT_TRUE(tree.play_action(A::check()).ok());
    // After check-check the current node is the turn deal, not a decision node.
    EXPECT_TRUE(tree.current_node().is_chance());
    // The added line names no chance action; the deal between the flop and the turn is passed
    // through.
    ASSERT_TRUE(tree.add_line({A::check(), A::check(), A::bet(30)}).ok());
    // Playing from the chance node steps into the turn first, so the history has no entry for the
    // deal.
    ASSERT_TRUE(tree.play_action(A::bet(30)).ok()) << "the turn bet is reached past the deal";
    EXPECT_EQ(tree.current_node().board_state, Street::Turn);
    EXPECT_EQ(tree.current_node().player, kPlayerIp);
    EXPECT_EQ(tree.history(), (Line{A::check(), A::check(), A::bet(30)}));
    tree.back_to_root();
    // back_to_root points the current node back at the root node itself, not at a copy of it.
    EXPECT_EQ(&tree.current_node(), &tree.root());
}

// Each refused edit must leave the tree, both edit lists and the history exactly as they were. The
// minimum amounts follow from the last raise: facing Bet(50) the minimum is 50 + 50 = 100, and
// after Raise(250) it is 250 + (250 - 50) = 450.
TEST(ActionTreeLines, RefusedEditsNameTheFaultAndChangeNothing) {
    struct Case {
        bool add;
        Line line;
        const char* message;
    };
    const std::vector<Case> cases = {
        {true, {}, "Empty line"},
        {false, {}, "Empty line"},
        {true, {A::bet(999), A::raise(5000)}, "Action does not exist: Bet(999)"},
        {false, {A::bet(51)}, "Action does not exist: Bet(51)"},
        {true, {A::bet(50), A::fold(), A::bet(10)}, "Unexpected terminal node"},
        {false, {A::bet(50), A::fold(), A::call()}, "Unexpected terminal node"},
        {true,
         {A::check(), A::check(), A::check(), A::check(), A::check(), A::check(), A::bet(5)},
         "Unexpected terminal node"},
        {true, {A::bet(50)}, "Action already exists: Bet(50)"},
        {true, {A::all_in(1000), A::raise(2000)}, "Bet action after all-in: Raise(2000)"},
        {true, {A::all_in(1000), A::all_in(1000)}, "Bet action after all-in: AllIn(1000)"},
        {true, {A::all_in(900)}, "Invalid all-in amount: 900 (expected: 1000)"},
        {true, {A::bet(0)}, "Invalid bet amount: 0 (min: 1, max: 1000)"},
        {true, {A::bet(1001)}, "Invalid bet amount: 1001 (min: 1, max: 1000)"},
        {true, {A::raise(60)}, "Invalid bet amount: 60 (min: 1, max: 1000)"},
        {true, {A::bet(50), A::raise(60)}, "Invalid bet amount: 60 (min: 100, max: 1000)"},
        {true, {A::bet(50), A::bet(300)}, "Invalid bet amount: 300 (min: 100, max: 1000)"},
        {true,
         {A::bet(50), A::raise(250), A::raise(449)},
         "Invalid bet amount: 449 (min: 450, max: 1000)"},
        {true, {A::check(), A::fold()}, "Invalid action: Fold"},
        {true, {A::bet(50), A::check()}, "Invalid action: Check"},
    };
    // "a" gives OOP an all-in at the root, which the all-in cases build their lines on.
    const auto config = flop_config("50%,a");
    for (const auto& c : cases) {
        auto tree = build(config);
        // Every case starts from a history of Bet(50), so the test can also check that a refused
        // edit does not move the history.
        ASSERT_TRUE(tree.play_action(A::bet(50)).ok());
        auto result = c.add ? tree.add_line(c.line) : tree.remove_line(c.line);
        ASSERT_FALSE(result.ok()) << text(c.line);
        EXPECT_EQ(result.error(), c.message) << text(c.line);
        EXPECT_TRUE(same_tree(tree.root(), build(config).root())) << text(c.line);
        EXPECT_TRUE(tree.added_lines().empty() && tree.removed_lines().empty()) << text(c.line);
        EXPECT_EQ(tree.history(), Line{A::bet(50)}) << text(c.line);
    }
}

// total_bet_amounts returns the chips each player has put in over the whole line, as {OOP, IP}. A
// fold adds nothing, and a call brings the caller level with the other player's total.
TEST(ActionTreeLines, TotalBetAmounts) {
    auto config = flop_config();
    // The turn gets a 50% OOP bet, so the last two cases have a turn bet to follow the flop
    // action.
    config.turn_bet_sizes = {sizes("50%"), sizes("")};
    const auto tree = build(config);
    struct Case {
        Line line;
        std::array<std::int32_t, 2> expected;
    };
    const std::vector<Case> cases = {
        {{}, {0, 0}},
        {{A::bet(50)}, {50, 0}},
        {{A::bet(50), A::call()}, {50, 50}},
        {{A::bet(50), A::fold()}, {50, 0}},
        {{A::bet(50), A::raise(250)}, {50, 250}},
        {{A::bet(50), A::raise(250), A::call()}, {250, 250}},
        // Turn pot 600: OOP bets 300 on top of the 250 each put in on the flop.
        {{A::bet(50), A::raise(250), A::call(), A::bet(300)}, {550, 250}},
        {{A::check(), A::check(), A::bet(50), A::call()}, {50, 50}},
    };
    // The last case is a 50-chip bet into the turn's 100-chip pot after check-check, called, so
    // each total is 50.
    for (const auto& c : cases)
        EXPECT_EQ(tree.total_bet_amounts(c.line), c.expected) << text(c.line);
}

TEST(ActionTreeLines, InvalidTerminalLines) {
    // The default config only checks, so each street has one check-check line.
    ActionTreeConfig config;  // check-check to showdown
    auto tree = build(config);
    EXPECT_TRUE(tree.invalid_terminal_lines().empty());
    // The third check is OOP's turn check; removing it leaves the turn node with no action at all.
    ASSERT_TRUE(tree.remove_line({A::check(), A::check(), A::check()}).ok());
    EXPECT_EQ(tree.invalid_terminal_lines(), (std::vector<Line>{{A::check(), A::check()}}))
        << "the turn node left without actions, named past the deal";
    ASSERT_TRUE(tree.add_line({A::check(), A::check(), A::check()}).ok());
    EXPECT_TRUE(tree.invalid_terminal_lines().empty());

    // Several, in the order of a depth-first walk that follows actions in order.
    auto flop = build(flop_config());
    // Each removal takes the only action on a turn node: OOP's check after each of the three ways
    // the flop can close.
    for (const Line& line : {Line{A::bet(50), A::raise(250), A::call(), A::check()},
                             Line{A::check(), A::check(), A::check()},
                             Line{A::bet(50), A::call(), A::check()}})
        ASSERT_TRUE(flop.remove_line(line).ok()) << text(line);
    // The root's check comes before Bet(50), and under Bet(50) the call comes before the raise,
    // which gives this order.
    EXPECT_EQ(flop.invalid_terminal_lines(),
              (std::vector<Line>{{A::check(), A::check()},
                                 {A::bet(50), A::call()},
                                 {A::bet(50), A::raise(250), A::call()}}));
}

// Counts nodes by the street each lies on, the oracle for count_nodes: a chance
// node lies on the street before its deal.
void count_by_street(const BettingNode& node, Street root, std::array<std::uint64_t, 3>& counts) {
    // Subtracting the root's street puts the root's own street at index 0, whatever street the
    // tree starts on.
    ++counts[int(node.board_state) - int(root)];
    for (const auto& child : node.children) count_by_street(child, root, counts);
}

TEST(ActionTreeLines, CountNodesPerStreet) {
    ActionTreeConfig all_in;
    all_in.starting_pot = 100;
    all_in.effective_stack = 100;
    // OOP's only bet is all-in, and IP has no sizes, so IP can only check or face the all-in.
    all_in.flop_bet_sizes = {sizes("a"), sizes("")};
    std::array<std::uint64_t, 3> counts{};
    const auto tree = build(all_in);
    ActionTree::count_nodes(tree.root(), 0, counts);
    // Flop: root, IP after a check, its deal, IP facing all-in, the fold and
    // the turn deal after the call; turn: two players, a deal, and the river
    // deal straight after the all-in deal; river: two players, two showdowns.
    EXPECT_EQ(counts, (std::array<std::uint64_t, 3>{6, 4, 4}));

    // OOP may bet 33% or all-in and raise all-in; IP may raise 100% or all-in.
    auto rich = flop_config("33%,a", "100%,a");
    // On the turn and river OOP bets 50% or all-in and raises all-in, while IP bets 75% and raises
    // 2x.
    rich.turn_bet_sizes = {sizes("50%,a", "a"), sizes("75%", "2x")};
    rich.river_bet_sizes = rich.turn_bet_sizes;
    // The same sizes are built from each root street, which changes how many streets of indices
    // count_nodes has to fill.
    for (Street root : {Street::Flop, Street::Turn, Street::River}) {
        rich.initial_state = root;
        const auto big = build(rich);
        std::array<std::uint64_t, 3> counted{}, expected{};
        ActionTree::count_nodes(big.root(), 0, counted);
        count_by_street(big.root(), root, expected);
        EXPECT_EQ(counted, expected) << to_string(root);
    }
}

// A random sequence of edits; after each, rebuilding the tree from its
// configuration and replaying the added and then the removed lines must give
// the same tree and the same edit lists. A refused edit must change nothing.
TEST(ActionTreeLines, EditsReplayFromTheirRecord) {
    // A small stack and all-in sizes keep each tree small enough to rebuild and replay after every
    // step.
    ActionTreeConfig config;
    config.starting_pot = 100;
    config.effective_stack = 400;
    config.flop_bet_sizes = {sizes("50%,a", "100%,a"), sizes("50%", "100%,a")};
    config.turn_bet_sizes = {sizes("a", "a"), sizes("50%,a", "a")};
    config.river_bet_sizes = config.turn_bet_sizes;
    int applied = 0;
    int refused = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        // pick returns a uniform index in [0, n - 1]; each caller makes sure n is above zero
        // first.
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
        auto tree = build(config);
        for (int step = 0; step < 40; ++step) {
            // A random decision node and the line to it.
            Line line;
            const BettingNode* node = &tree.root();
            // A target depth of 0 to 5 decisions; the walk may stop earlier.
            const size_t depth = pick(6);
            for (size_t d = 0;; ++d) {
                while (node->is_chance()) node = &node->children[0];
                // The walk stops at a terminal node, at a node left without actions, or at the
                // target depth.
                if (node->is_terminal() || node->actions.empty() || d == depth) break;
                const size_t i = pick(node->actions.size());
                line.push_back(node->actions[i]);
                node = &node->children[i];
            }
            // A terminal node takes no edit; a decision node with no actions can still receive an
            // added line.
            if (node->is_terminal()) continue;

            // A copy of the whole tree and its edit lists, kept to check that a refused edit
            // changes nothing.
            const ActionTree before = tree;
            Result<void> result;
            std::string edit;
            switch (pick(5)) {
                case 0: {  // a bet or raise of a random amount, or of an existing one
                    // One time in three the amount repeats the node's last amount, to exercise
                    // duplicate refusals; otherwise it is 1 to 400 chips.
                    const std::int32_t amount =
                        !node->actions.empty() && node->actions.back().has_amount() && pick(3) == 0
                            ? node->actions.back().amount()
                            : std::int32_t(1 + pick(400));
                    // Bet or raise is chosen at random, whatever the node faces, so wrong kinds
                    // are also tried.
                    line.push_back(pick(2) ? A::bet(amount) : A::raise(amount));
                    result = tree.add_line(line);
                    edit = "add " + text(line);
                    break;
                }
                case 1:
                case 2: {
                    // Removal takes two of the five choices, which tilts the sequence toward
                    // removals.
                    if (node->actions.empty()) continue;
                    line.push_back(node->actions[pick(node->actions.size())]);
                    result = tree.remove_line(line);
                    edit = "remove " + text(line);
                    break;
                }
                case 3: {
                    // A recorded removal must always restore.
                    if (tree.removed_lines().empty()) continue;
                    const Line restored = tree.removed_lines()[pick(tree.removed_lines().size())];
                    result = tree.add_line(restored);
                    edit = "restore " + text(restored);
                    ASSERT_TRUE(result.ok()) << edit << ": " << result.error();
                    break;
                }
                default: {
                    // A recorded addition must always remove.
                    if (tree.added_lines().empty()) continue;
                    const Line dropped = tree.added_lines()[pick(tree.added_lines().size())];
                    result = tree.remove_line(dropped);
                    edit = "drop " + text(dropped);
                    ASSERT_TRUE(result.ok()) << edit << ": " << result.error();
                    break;
                }
            }
            SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " +
                         edit);
            // A refused edit must leave the tree and both edit lists exactly as they were.
            if (!result.ok()) {
                ++refused;
                ASSERT_TRUE(same_tree(tree.root(), before.root()));
                ASSERT_EQ(tree.added_lines(), before.added_lines());
                ASSERT_EQ(tree.removed_lines(), before.removed_lines());
                continue;
            }
            ++applied;
            // Added lines are replayed first, because a recorded removal can lie below an added
            // line.
            auto replay = build(config);
            for (const auto& added : tree.added_lines()) {
                auto r = replay.add_line(added);
                ASSERT_TRUE(r.ok()) << "replaying " << text(added) << ": " << r.error();
            }
            for (const auto& removed : tree.removed_lines()) {
                auto r = replay.remove_line(removed);
                ASSERT_TRUE(r.ok()) << "replaying removal " << text(removed) << ": " << r.error();
            }
            ASSERT_TRUE(same_tree(tree.root(), replay.root()));
            ASSERT_EQ(tree.added_lines(), replay.added_lines());
            ASSERT_EQ(tree.removed_lines(), replay.removed_lines());
            // The replay must also leave the same decision nodes without actions.
            ASSERT_TRUE(replay.invalid_terminal_lines() == tree.invalid_terminal_lines());
        }
    }
    // The sequence must exercise both outcomes to mean anything.
    EXPECT_GT(applied, 200);
    // At most 24 seeds × 40 steps = 960 edits are tried, so these floors require a real mix of
    // accepted and refused edits.
    EXPECT_GT(refused, 50);
}

}  // namespace
}  // namespace quillet
