/*
 * Tests for action tree configuration checks, the shape of built trees, the actions offered at
 * chosen nodes, and find_action. Configurations come from config_with, set_all_sizes and donk, and
 * follow walks a line of actions to its node, passing through chance nodes, so each case can
 * compare that node's actions. ActionsAtNodes holds worked examples for each size kind and
 * threshold. TreeWalk recomputes every node of a whole tree from the chips each player has put in
 * and asserts the builder's fold, call, bet, all-in, merging and street-closing rules. FindAction
 * checks that the lookup returns the index of a match or the position where the action would be
 * inserted.
 */
#include "quillet/src/action_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quillet/tests/action_tree_fixture.hpp"

namespace quillet {
namespace {

using testing::build;
using testing::sizes;
using testing::text;

// A parse failure is reported against the given text, and the result falls back to an empty list
// so the test can go on.
std::vector<BetSizeSpec> donk(const char* text) {
    auto parsed = parse_donk_sizes(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? *parsed : std::vector<BetSizeSpec>{};
}

// Every other field keeps its default from ActionTreeConfig.
ActionTreeConfig config_with(std::int32_t pot, std::int32_t stack) {
    ActionTreeConfig config;
    config.starting_pot = pot;
    config.effective_stack = stack;
    return config;
}

// Every street and both players get the same sizes.
void set_all_sizes(ActionTreeConfig& config, const char* bet, const char* raise) {
    for (auto* street : {&config.flop_bet_sizes, &config.turn_bet_sizes, &config.river_bet_sizes})
        *street = {sizes(bet, raise), sizes(bet, raise)};
}

// The node at the end of a line, chance nodes passed through to their child.
const BettingNode& follow(const BettingNode& root, const Line& line) {
    const BettingNode* node = &root;
    for (Action action : line) {
        while (node->is_chance()) node = &node->children[0];
        auto found = find_action(node->actions, action);
        EXPECT_TRUE(found.found) << action << " on " << text(line);
        // A missing action has already been reported, and returning the root lets the caller's
        // comparison fail instead of reading past the end.
        if (!found.found) return root;
        node = &node->children[found.index];
    }
    while (node->is_chance()) node = &node->children[0];
    return *node;
}

using A = Action;

// The checks run in a fixed order and the first failure is reported: with pot -5 and stack 0 only
// the pot is named, and with ICM, rake and a negative merging threshold only the merging threshold
// is named.
TEST(ActionTreeConfigCheck, MessagesInOrder) {
    struct Case {
        void (*change)(ActionTreeConfig&);
        const char* message;
    };
    const std::vector<Case> cases = {
        {[](auto& c) { c.starting_pot = 0; }, "Starting pot must be positive: 0"},
        {[](auto& c) { c.starting_pot = -5, c.effective_stack = 0; },
         "Starting pot must be positive: -5"},
        {[](auto& c) { c.effective_stack = 0; }, "Effective stack must be positive: 0"},
        {[](auto& c) { c.rake_rate = -0.1; }, "Rake rate must be non-negative: -0.1"},
        {[](auto& c) { c.rake_rate = 1.5; }, "Rake rate must be less than or equal to 1.0: 1.5"},
        {[](auto& c) { c.rake_rate = 2, c.rake_cap = -1; },
         "Rake rate must be less than or equal to 1.0: 2"},
        {[](auto& c) { c.rake_cap = -1; }, "Rake cap must be non-negative: -1"},
        {[](auto& c) { c.add_allin_threshold = -0.5; },
         "Add all-in threshold must be non-negative: -0.5"},
        {[](auto& c) { c.force_allin_threshold = -0.25; },
         "Force all-in threshold must be non-negative: -0.25"},
        // Plain decimals, never an exponent.
        {[](auto& c) { c.merging_threshold = -1e-20; },
         "Merging threshold must be non-negative: -0.00000000000000000001"},
        {[](auto& c) { c.rake_rate = 1e20; },
         "Rake rate must be less than or equal to 1.0: 100000000000000000000"},
        {[](auto& c) { c.rake_cap = -1.5e-7; }, "Rake cap must be non-negative: -0.00000015"},
        // ICM pays folds in equity; a raked showdown would pay chips.
        {[](auto& c) { c.using_icm = true, c.rake_rate = 0.05, c.rake_cap = 10; },
         "Rake cannot be used with ICM: rake rate 0.05, rake cap 10"},
        {[](auto& c) { c.using_icm = true, c.rake_rate = 0.05, c.merging_threshold = -1; },
         "Merging threshold must be non-negative: -1"},
    };
    for (const auto& c : cases) {
        ActionTreeConfig config;
        // Each case changes a default config, so only the fields it sets can fail.
        c.change(config);
        auto tree = ActionTree::create(config);
        ASSERT_FALSE(tree.ok()) << c.message;
        EXPECT_EQ(tree.error(), c.message);
    }
    ActionTreeConfig edge;
    edge.rake_rate = 1.0;
    EXPECT_TRUE(ActionTree::create(edge).ok()) << "a rake of 100% is allowed";
    // No rake is taken unless both the rate and the cap are above 0.
    edge.using_icm = true;
    EXPECT_TRUE(ActionTree::create(edge).ok()) << "ICM with a rate but no cap";
    edge.rake_rate = 0.0;
    edge.rake_cap = 10.0;
    EXPECT_TRUE(ActionTree::create(edge).ok()) << "ICM with a cap but no rate";
}

TEST(ActionTreeBuild, DefaultTreeChecksThroughToShowdown) {
    auto tree = build(ActionTreeConfig{});
    const BettingNode* node = &tree.root();
    // Nine nodes in a check-down: OOP, IP, then the deal, whose player holds the chance flag with
    // IP, who closed the street; the river ends with the showdown value 8.
    const std::vector<std::uint8_t> expected_players = {0, 1, 4 | 1, 0, 1, 4 | 1, 0, 1, 8};
    for (size_t i = 0; i < expected_players.size(); ++i) {
        ASSERT_EQ(node->player, expected_players[i]) << "step " << i;
        // Three nodes per street, capped at the river; a deal node still lies on the street before
        // its card.
        EXPECT_EQ(node->board_state, Street(std::min<int>(i / 3, 2))) << "step " << i;
        if (node->is_terminal()) break;
        ASSERT_EQ(node->actions.size(), 1u) << "step " << i;
        // A deal node has the single action chance(0); every other node in the check-down has only
        // Check.
        EXPECT_EQ(node->actions[0], node->is_chance() ? A::chance(0) : A::check());
        node = &node->children[0];
    }
    EXPECT_TRUE(node->is_terminal());
    EXPECT_TRUE(node->actions.empty());
}

// Worked examples of the tree rules and of each size kind, as
// {configuration, line, expected actions}.
TEST(ActionTreeBuild, ActionsAtNodes) {
    struct Case {
        const char* why;
        ActionTreeConfig config;
        Line line;
        std::vector<Action> expected;
    };
    // OOP may bet and raise on the flop, while IP gets raises only, so after OOP checks IP can
    // only check back.
    auto flop = [](std::int32_t pot, std::int32_t stack, const char* oop_bet,
                   const char* ip_raise = "", const char* oop_raise = "") {
        auto config = config_with(pot, stack);
        config.flop_bet_sizes = {sizes(oop_bet, oop_raise), sizes("", ip_raise)};
        return config;
    };
    auto thresholds = [](ActionTreeConfig config, double add, double force, double merge) {
        config.add_allin_threshold = add;
        config.force_allin_threshold = force;
        config.merging_threshold = merge;
        return config;
    };
    // OOP bets 75% on the turn normally and 33% as a donk; IP has no turn bets.
    auto with_donk = [&] {
        auto config = config_with(100, 1000);
        config.flop_bet_sizes = {sizes("50%"), sizes("50%")};
        config.turn_bet_sizes = {sizes("75%"), sizes("")};
        config.turn_donk_sizes = donk("33%");
        return config;
    }();
    const std::vector<Case> cases = {
        {"root of a 50% bet", flop(100, 1000, "50%", "100%"), {}, {A::check(), A::bet(50)}},
        {"raise of 100% over 50: pot after call 200",
         flop(100, 1000, "50%", "100%"),
         {A::bet(50)},
         {A::fold(), A::call(), A::raise(250)}},
        {"IP check closes the street", flop(100, 1000, "50%"), {A::check()}, {A::check()}},
        {"pot 25: 12.5 rounds away from zero", flop(25, 1000, "50%"), {}, {A::check(), A::bet(13)}},
        {"add all-in 1.5 with stacks 100",
         thresholds(flop(100, 100, ""), 1.5, 0, 0),
         {},
         {A::check(), A::all_in(100)}},
        {"add all-in 1.5 also for IP and raises",
         thresholds(flop(100, 100, "25%"), 1.5, 0, 0),
         {A::bet(25)},
         {A::fold(), A::call(), A::all_in(100)}},
        {"add all-in below the threshold",
         thresholds(flop(100, 1000, ""), 1.5, 0, 0),
         {},
         {A::check()}},
        {"force all-in 0.2: 75 + 50 >= 100",
         thresholds(flop(100, 100, "75%"), 0, 0.2, 0),
         {},
         {A::check(), A::all_in(100)}},
        {"force all-in at equality: 50 + 0.25 x 200 = 100",
         thresholds(flop(100, 100, "50%"), 0, 0.25, 0),
         {},
         {A::check(), A::all_in(100)}},
        {"add all-in at equality: nearest(1.0 x 100) = 100",
         thresholds(flop(100, 100, ""), 1.0, 0, 0),
         {},
         {A::check(), A::all_in(100)}},
        {"force all-in 0.2: 50 + 40 < 100",
         thresholds(flop(100, 100, "50%"), 0, 0.2, 0),
         {},
         {A::check(), A::bet(50)}},
        {"merging 0.1 drops 60 for 66",
         thresholds(flop(100, 1000, "60%,66%"), 0, 0, 0.1),
         {},
         {A::check(), A::bet(66)}},
        {"no merging keeps both",
         flop(100, 1000, "60%,66%"),
         {},
         {A::check(), A::bet(60), A::bet(66)}},
        {"merging keeps distant sizes",
         thresholds(flop(100, 1000, "30%,60%,a"), 0, 0, 0.1),
         {},
         {A::check(), A::bet(30), A::bet(60), A::all_in(1000)}},
        {"a huge merging threshold keeps the largest bet",
         thresholds(flop(100, 1000, "30%,60%,a"), 0, 0, 1e300),
         {},
         {A::check(), A::all_in(1000)}},
        {"a huge merging threshold keeps the largest raise",
         thresholds(flop(100, 1000, "50%", "100%,3x"), 0, 0, 1e300),
         {A::bet(50)},
         {A::fold(), A::call(), A::raise(250)}},
        {"a stack of 2^31 - 1 keeps its all-in",
         flop(2147483647, 2147483647, "a"),
         {},
         {A::check(), A::all_in(2147483647)}},
        {"duplicate amounts collapse",
         flop(100, 1000, "50%,50c,a,a"),
         {},
         {A::check(), A::bet(50), A::all_in(1000)}},
        {"bet clamped up to 1 chip", flop(100, 1000, "0%,0c"), {}, {A::check(), A::bet(1)}},
        {"raise clamped up to the minimum raise",
         flop(100, 1000, "50%", "10c"),
         {A::bet(50)},
         {A::fold(), A::call(), A::raise(100)}},
        {"relative raise",
         flop(100, 1000, "50%", "2.5x"),
         {A::bet(50)},
         {A::fold(), A::call(), A::raise(125)}},
        {"raise cap 1 allows the first raise",
         flop(100, 1000, "50%", "30c1r"),
         {A::bet(50)},
         {A::fold(), A::call(), A::raise(100)}},
        {"raise cap 1 refuses a re-raise",
         flop(100, 1000, "50%", "30c1r", "30c1r"),
         {A::bet(50), A::raise(100)},
         {A::fold(), A::call()}},
        {"raise cap 2 allows a re-raise",
         flop(100, 1000, "50%", "30c2r", "30c2r"),
         {A::bet(50), A::raise(100)},
         {A::fold(), A::call(), A::raise(150)}},
        {"geometric over the 3 streets left: (1+2f)^3 = 21",
         flop(100, 1000, "e"),
         {},
         {A::check(), A::bet(88)}},
        {"geometric over 2 streets: (1+2f)^2 = 21",
         flop(100, 1000, "2e"),
         {},
         {A::check(), A::bet(179)}},
        {"geometric over 1 street reaches all-in",
         flop(100, 1000, "1e"),
         {},
         {A::check(), A::all_in(1000)}},
        {"geometric capped at half the pot", flop(100, 1000, "e50%"), {}, {A::check(), A::bet(50)}},
        // Facing Bet(88): O = 276, 912 behind; k = 3 + 1 - 1 = 3, so (1 + 2f)^3 = 2100 / 276.
        {"geometric raise",
         flop(100, 1000, "e", "e"),
         {A::bet(88)},
         {A::fold(), A::call(), A::raise(88 + 133)}},
        {"facing all-in only fold and call",
         flop(100, 100, "a", "50%,a"),
         {A::all_in(100)},
         {A::fold(), A::call()}},
        {"donk sizes after OOP called",
         with_donk,
         {A::check(), A::bet(50), A::call()},
         {A::check(), A::bet(66)}},
        {"normal turn sizes after check-check",
         with_donk,
         {A::check(), A::check()},
         {A::check(), A::bet(75)}},
        {"normal turn sizes after IP called",
         with_donk,
         {A::bet(50), A::call()},
         {A::check(), A::bet(150)}},
        {"donk flag cleared by a turn check",
         with_donk,
         {A::check(), A::bet(50), A::call(), A::check()},
         {A::check()}},
    };
    // follow passes through the deals, so the turn cases read the turn decision node. For example,
    // after Bet(50) and a call the turn pot is 200, so the donk 33% gives 66 and the normal 75%
    // gives 150.
    for (const auto& c : cases) {
        auto tree = build(c.config);
        EXPECT_EQ(follow(tree.root(), c.line).actions, c.expected)
            << c.why << " at " << text(c.line);
    }
}

TEST(ActionTreeBuild, AllInCallDealsBothCardsThenShowdown) {
    auto config = config_with(100, 100);
    config.flop_bet_sizes = {sizes("a"), sizes("")};
    auto tree = build(config);
    // The root's second action is OOP's all-in, so this node is IP facing it.
    const BettingNode& facing = tree.root().children[1];
    ASSERT_EQ(facing.actions, (std::vector{A::fold(), A::call()}));
    // The fold node carries the fold flag with the player who folded.
    EXPECT_EQ(facing.children[0].player, kPlayerFoldFlag | kPlayerIp);
    const BettingNode& turn_deal = facing.children[1];
    EXPECT_EQ(turn_deal.player, kPlayerChanceFlag | kPlayerIp);
    EXPECT_EQ(turn_deal.board_state, Street::Flop);
    // The amount is what each player has matched, the whole 100-chip stack after the call.
    EXPECT_EQ(turn_deal.amount, 100);
    ASSERT_EQ(turn_deal.children.size(), 1u);
    // With both players all-in nobody acts on the turn, so the turn deal leads straight to the
    // river deal.
    const BettingNode& river_deal = turn_deal.children[0];
    EXPECT_TRUE(river_deal.is_chance());
    EXPECT_EQ(river_deal.board_state, Street::Turn);
    EXPECT_EQ(river_deal.actions, std::vector{A::chance(0)});
    ASSERT_EQ(river_deal.children.size(), 1u);
    const BettingNode& showdown = river_deal.children[0];
    EXPECT_EQ(showdown.player, kPlayerTerminalFlag);
    EXPECT_EQ(showdown.board_state, Street::River);
    EXPECT_EQ(showdown.amount, 100);
}

TEST(ActionTreeBuild, RootFollowsTheInitialStreet) {
    auto config = config_with(10, 10);
    config.initial_state = Street::River;
    auto tree = build(config);
    EXPECT_EQ(tree.root().board_state, Street::River);
    // On the river, OOP's check then IP's check lead to a terminal node, with no deal in between.
    const BettingNode& end = tree.root().children[0].children[0];
    EXPECT_EQ(end.player, kPlayerTerminalFlag) << "check-check on the river is a showdown";
}

// Walks a whole tree and checks every node against rules written from the
// chips each player has put in, not from the builder's remaining stacks.
class TreeWalk {
  public:
    // Only a reference is kept, so the config must outlive the walker.
    explicit TreeWalk(const ActionTreeConfig& config) : config_(config) {}

    void check(const BettingNode& root) {
        Line line;
        // Both players start at zero chips for the hand and for the street.
        walk(root, {}, {}, line);
        EXPECT_GT(nodes_, 0);
    }
    int nodes() const { return nodes_; }

  private:
    using Chips = std::array<std::int64_t, 2>;

    // hand holds each player's chips for the whole hand and street holds their chips on the
    // current street, so node.amount must be the smaller of the two hand totals.
    void walk(const BettingNode& node, Chips hand, Chips street, Line& line) {
        ++nodes_;
        ASSERT_EQ(node.actions.size(), node.children.size()) << text(line);
        ASSERT_EQ(node.amount, std::min(hand[0], hand[1])) << text(line);
        const std::int64_t stack = config_.effective_stack;
        const bool someone_all_in = hand[0] == stack || hand[1] == stack;
        if (node.is_terminal()) {
            ASSERT_TRUE(node.actions.empty()) << text(line);
            return;
        }
        if (node.is_chance()) {
            ASSERT_EQ(node.actions, std::vector{Action::chance(0)}) << text(line);
            // A deal never follows the river.
            ASSERT_NE(node.board_state, Street::River) << text(line);
            const BettingNode& child = node.children[0];
            ASSERT_EQ(int(child.board_state), int(node.board_state) + 1) << text(line);
            std::uint8_t expected = kPlayerOop;
            // After an all-in the turn deal leads to a river deal that no one acts on, and the
            // river deal leads to the showdown; otherwise OOP acts first on the new street.
            if (someone_all_in)
                expected = child.board_state == Street::Turn ? kPlayerChanceFlag | kPlayerNobody
                                                             : kPlayerTerminalFlag;
            ASSERT_EQ(child.player, expected) << text(line);
            // Street chips start again from zero on the new street, while hand chips carry over.
            walk(child, hand, {}, line);
            return;
        }

        const int p = node.acting_player();
        const int q = 1 - p;
        ASSERT_LE(p, 1) << text(line);
        // p faces a bet only when q has put in more on this street; h is the street total p would
        // call up to.
        const bool facing = street[q] > street[p];
        const std::int64_t h = street[q];
        // p's all-in as a street total. It is written with q's chips because both hand totals were
        // level when the street began, so street[q] - hand[q] equals street[p] - hand[p].
        const std::int64_t all_in = street[q] + (stack - hand[q]);
        // The minimum bet or raise is q's total plus the last increment. Facing Bet(50): 50 + 50 =
        // 100. After Bet(50) and Raise(250): 250 + 200 = 450. With nothing to face it is at least
        // 1, and never more than the all-in.
        const std::int64_t min_amount =
            std::min(std::max<std::int64_t>(h + street[q] - street[p], 1), all_in);
        // The pot once p has called: the starting pot plus q's hand twice. A 100 pot facing
        // Bet(50) gives 200.
        const double pot = double(config_.starting_pot + 2 * hand[q]);

        const auto& actions = node.actions;
        // Strictly increasing order means the actions are sorted with no duplicates.
        for (size_t i = 1; i < actions.size(); ++i)
            ASSERT_LT(actions[i - 1], actions[i]) << "sorted and unique at " << text(line);
        if (facing) {
            ASSERT_GE(actions.size(), 2u) << text(line);
            ASSERT_EQ(actions[0], Action::fold()) << text(line);
            ASSERT_EQ(actions[1], Action::call()) << text(line);
            // When q has put in the whole stack, there is nothing to raise.
            if (hand[q] == stack) {
                ASSERT_EQ(actions.size(), 2u) << "after all-in " << text(line);
            }
        } else {
            ASSERT_EQ(actions[0], Action::check()) << text(line);
        }

        // Walks from the largest amount down, comparing each amount with the next larger one kept.
        // Every amount must lie below ((kept - h) / pot - m) / (1 + m) as a pot fraction, or it
        // would have merged. With m = 0.1 and kept 66 into 100, the bound is 0.509, so 60 (0.6)
        // fails, as in the "merging 0.1" case. The factor leaves room for floating-point rounding.
        double kept = -1;  // the next larger kept amount, walking down
        for (size_t i = actions.size(); i-- > 0;) {
            const Action action = actions[i];
            if (!action.has_amount()) continue;
            const auto kind = action.kind();
            if (kind == ActionKind::AllIn) {
                ASSERT_EQ(action.amount(), all_in) << text(line);
            } else {
                ASSERT_EQ(kind, facing ? ActionKind::Raise : ActionKind::Bet) << text(line);
                ASSERT_GE(action.amount(), min_amount) << action << " at " << text(line);
                // Only the all-in may reach the all-in total; a smaller bet or raise stays
                // strictly below it.
                ASSERT_LT(action.amount(), all_in) << action << " at " << text(line);
            }
            const double m = config_.merging_threshold;
            const double x = action.amount();
            if (kept >= 0) {
                ASSERT_GT(((kept - h) / pot - m) / (1 + m) * 0.999999999999, (x - h) / pot)
                    << action << " should have merged at " << text(line);
            }
            kept = x;
        }

        for (size_t i = 0; i < actions.size(); ++i) {
            const Action action = actions[i];
            const BettingNode& child = node.children[i];
            ASSERT_EQ(child.board_state, node.board_state) << text(line);
            Chips next_hand = hand;
            Chips next_street = street;
            const bool river = node.board_state == Street::River;
            // A check or call that ends the street leads to a deal marked with the closing player,
            // or on the river to the showdown.
            const std::uint8_t closes = river ? kPlayerTerminalFlag : kPlayerChanceFlag | p;
            switch (action.kind()) {
                case ActionKind::Fold:
                    ASSERT_EQ(child.player, kPlayerFoldFlag | p) << text(line);
                    break;
                case ActionKind::Check:
                    // OOP's check passes the action to IP; IP's check ends the street.
                    ASSERT_EQ(child.player, p == kPlayerOop ? kPlayerIp : closes) << text(line);
                    break;
                case ActionKind::Call:
                    next_hand[p] = hand[q];
                    next_street[p] = street[q];
                    ASSERT_EQ(child.player, closes) << text(line);
                    break;
                default:
                    // A bet, raise or all-in is a street total, so only its excess over p's street
                    // chips is added to p's hand.
                    next_hand[p] += action.amount() - street[p];
                    next_street[p] = action.amount();
                    ASSERT_EQ(child.player, q) << text(line);
                    break;
            }
            line.push_back(action);
            walk(child, next_hand, next_street, line);
            line.pop_back();
            // A failed ASSERT inside a recursive call only returns from that call, so each level
            // has to stop here on its own.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }

    const ActionTreeConfig& config_;
    int nodes_ = 0;
};

TEST(ActionTreeBuild, InvariantsHoldOnEveryNode) {
    struct Case {
        const char* why;
        ActionTreeConfig config;
    };
    std::vector<Case> cases;
    {
        auto c = config_with(20, 100);
        set_all_sizes(c, "33%,75%", "60%,2.5x");
        // The same three thresholds ActionsAtNodes calls the page's values.
        c.add_allin_threshold = 1.5, c.force_allin_threshold = 0.2, c.merging_threshold = 0.1;
        cases.push_back({"page default thresholds", c});
    }
    {
        auto c = config_with(100, 1000);
        set_all_sizes(c, "e,2e50%,100c", "3x,50c2r,e,a");
        cases.push_back({"geometric, additive and relative sizes", c});
    }
    {
        auto c = config_with(60, 500);
        set_all_sizes(c, "50%,150%", "100%");
        c.turn_donk_sizes = donk("33%,a");
        c.river_donk_sizes = donk("e");
        c.merging_threshold = 0.3;
        cases.push_back({"donk sizes", c});
    }
    {
        auto c = config_with(10, 1);
        set_all_sizes(c, "50%,a", "2x,a");
        cases.push_back({"tiny stack", c});
    }
    {
        auto c = config_with(3, 2);
        set_all_sizes(c, "1c,2c", "1c,1.5x");
        c.initial_state = Street::Turn;
        cases.push_back({"turn root, chip-sized bets", c});
    }
    {
        // A percentage of 300 nines, far beyond any stack, which must clamp to the all-in.
        const std::string huge = std::string(300, '9') + "%";
        // Pot and stack at the largest int32; the walker adds chips in 64-bit integers, so its own
        // totals cannot overflow.
        auto c = config_with(2147483647, 2147483647);
        set_all_sizes(c, ("1e50%,2147483647c," + huge).c_str(),
                      ("2147483647c,1e50%,1.5x," + huge).c_str());
        cases.push_back({"pot and stack at 2^31 - 1", c});
    }
    {
        auto c = config_with(1, 2147483647);
        set_all_sizes(c, "2147483647c,e", "2147483647c,1000x");
        c.add_allin_threshold = 1e300, c.force_allin_threshold = 1e300;
        cases.push_back({"huge stack, tiny pot, huge thresholds", c});
    }
    {
        auto c = config_with(2147483647, 1);
        set_all_sizes(c, "1e50%,e", "e");
        c.merging_threshold = 1e300;
        cases.push_back({"huge pot, tiny stack, huge merging", c});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        auto tree = build(c.config);
        TreeWalk walk(c.config);
        walk.check(tree.root());
    }
}

// find_action returns the index of a match, or, when the action is absent, the index at which
// inserting it would keep the list sorted. Check sorts between Fold and Call, raises sort by
// amount, and chance(0) sorts after AllIn.
TEST(FindAction, IndexOrInsertionPoint) {
    const std::vector<Action> actions = {A::fold(), A::call(), A::raise(100), A::all_in(500)};
    struct Case {
        Action action;
        size_t index;
        bool found;
    };
    for (auto [action, index, found] :
         {Case{A::fold(), 0, true}, Case{A::check(), 1, false}, Case{A::raise(100), 2, true},
          Case{A::raise(99), 2, false}, Case{A::raise(101), 3, false},
          Case{A::all_in(500), 3, true}, Case{A::chance(0), 4, false}}) {
        auto got = find_action(actions, action);
        EXPECT_EQ(got.index, index) << action;
        EXPECT_EQ(got.found, found) << action;
    }
    // An empty list never finds anything.
    EXPECT_FALSE(find_action({}, A::fold()).found);
}

}  // namespace
}  // namespace quillet
