// The tree editor's commands, driven through the dispatcher with the page's keys.

#include "src/commands/tree.hpp"

#include <gtest/gtest.h>

#include "quillet/src/action_tree.hpp"
#include "src/state/app_state.hpp"
#include "src/tests/commands/command_harness.hpp"
#include "src/tests/limited_child.hpp"

namespace varnel {
namespace {

// The form of `tree_new`: pot 100, stack 1000, no sizes, no lines.
Json tree_args(Json overrides = Json::object()) {
    // Every field tree_new reads is present. The defaults are pot 100, stack 1000 and a flop
    // board.
    Json args = {
        {"boardLen", 3}, {"startingPot", 100}, {"effectiveStack", 1000}, {"donkOption", false}};
    for (const char* key :
         {"oopFlopBet", "oopFlopRaise", "oopTurnBet", "oopTurnRaise", "oopTurnDonk", "oopRiverBet",
          "oopRiverRaise", "oopRiverDonk", "ipFlopBet", "ipFlopRaise", "ipTurnBet", "ipTurnRaise",
          "ipRiverBet", "ipRiverRaise"}) {
        // Empty size texts give no bets or raises anywhere.
        args[key] = "";
    }
    args.update({{"addAllinThreshold", 0.0},
                 {"forceAllinThreshold", 0.0},
                 {"mergingThreshold", 0.0},
                 {"addedLines", ""},
                 {"removedLines", ""},
                 {"usingIcm", false},
                 {"payoutsIcm", Json::array()},
                 {"stacksIcm", Json::array()},
                 {"oopStackIcm", 0},
                 {"ipStackIcm", 0}});
    // The overrides go last, so they replace the matching defaults.
    args.update(overrides);
    return args;
}

Json history(std::vector<std::string> tokens) {
    return {{"line", tokens}};
}

TEST(TreeNew, BoardLengthChoosesTheRootStreet) {
    struct Case {
        int board_len;
        int streets;
        const char* why;
    };
    // boardLen at or below 3, even 0 or negative, gives a flop root with three streets. 4 gives
    // two streets and 5 gives one.
    for (const Case& c :
         {Case{3, 3, "a flop board plays three streets"}, Case{4, 2, "the turn is fixed"},
          Case{5, 1, "only the river is left"}, Case{0, 3, "anything up to 3 is the flop"},
          Case{-1, 3, "a negative length is up to 3 too"}}) {
        CommandHarness app;
        ASSERT_EQ(app.value("tree_new", tree_args({{"boardLen", c.board_len}})), true) << c.why;
        std::vector<std::string> checks;
        // The whole line so far is sent each time, and each street adds a check from both players.
        for (int street = 1; street <= c.streets; ++street) {
            checks.insert(checks.end(), {"X", "X"});
            app.value("tree_apply_history", history(checks));
            bool last = street == c.streets;
            EXPECT_EQ(app.value("tree_is_terminal_node"), last) << c.why << ", street " << street;
            EXPECT_EQ(app.value("tree_is_chance_node"), !last) << c.why << ", street " << street;
            // Off the last street the only listed action is Check:0, since no sizes are set; the
            // last street's end lists none.
            EXPECT_EQ(app.value("tree_actions"), last ? Json::array() : Json{"Check:0"}) << c.why;
        }
    }
}

TEST(TreeNew, RefusesBadInputKeepingTheOldTree) {
    CommandHarness app;
    // This first tree carries an added line, so the refused calls can be shown to keep it.
    ASSERT_EQ(app.value("tree_new", tree_args({{"oopFlopBet", "50%"}, {"addedLines", "B50-R250"}})),
              true);
    struct Case {
        Json overrides;
        const char* error;
    };
    // One case per rule: board longer than 5, a size with no unit, a multiplier of 1, nine sizes
    // against a limit of eight, a pot of 0, and a negative merging threshold.
    const Case cases[] = {
        {{{"boardLen", 6}}, "Invalid board length"},
        {{{"oopFlopBet", "33"}}, "Invalid bet size: 33"},
        {{{"ipRiverRaise", "2.5x,1x"}}, "Multiplier must be greater than 1.0: 1x"},
        {{{"ipRiverRaise", "2x,3x,4x,5x,6x,7x,8x,9x,10x"}},
         "Too many bet sizes (at most 8): 9 in 2x,3x,4x,5x,6x,7x,8x,9x,10x"},
        {{{"startingPot", 0}}, "Starting pot must be positive: 0"},
        {{{"mergingThreshold", -0.5}}, "Merging threshold must be non-negative: -0.5"},
    };
    for (const Case& c : cases) {
        // call answers ok false with the error text in value.
        Answer answer = app.call("tree_new", tree_args(c.overrides));
        EXPECT_FALSE(answer.ok) << c.overrides;
        EXPECT_EQ(answer.value, c.error) << c.overrides;
    }
    EXPECT_EQ(app.value("tree_added_lines"), "B50-R250");
}

// The editor's commands run on the window's thread: the deepest tree the
// builder accepts is built, walked and cut there.
TEST(TreeNew, TheDeepestLineIsEditedOnTheCallersThread) {
    CommandHarness app;
    // With 1-chip sizes each raise is one chip above the last (B1, R2, R3, R4). A stack of
    // kMaxLineDepth - 2 then allows a line of nearly that many actions.
    Json args = tree_args({{"boardLen", 5},
                           {"startingPot", 10},
                           {"effectiveStack", quillet::kMaxLineDepth - 2},
                           {"removedLines", "X-B1-R2-R3"}});
    for (const char* key : {"oopRiverBet", "oopRiverRaise", "ipRiverBet", "ipRiverRaise"})
        args[key] = "1c";
    ASSERT_EQ(app.value("tree_new", args), true);
    // No line ends where a player has nothing left to do.
    EXPECT_EQ(app.value("tree_invalid_terminals"), "");
    app.value("tree_apply_history", history({"B1", "R2", "R3"}));
    EXPECT_EQ(app.value("tree_actions"), (Json{"Fold:0", "Call:0", "Raise:4"}));
    app.value("tree_remove_current_node");
    // The removed line is appended after the configured one.
    EXPECT_EQ(app.value("tree_removed_lines"), "X-B1-R2-R3,B1-R2-R3");
}

TEST(TreeNew, AppliesLineEditsOrKeepsTheOldTree) {
    CommandHarness app;
    Json args = tree_args(
        {{"oopFlopBet", "50%"}, {"addedLines", "B50-R250,X-X|B30,"}, {"removedLines", "X-X|X-X"}});
    ASSERT_EQ(app.value("tree_new", args), true);
    EXPECT_EQ(app.value("tree_added_lines"), "B50-R250,X-X|B30") << "one trailing comma is skipped";
    EXPECT_EQ(app.value("tree_removed_lines"), "X-X|X-X");
    EXPECT_EQ(app.value("tree_invalid_terminals"), "X-X|X") << "IP's only turn action was removed";
    app.value("tree_apply_history", history({"B50"}));
    EXPECT_EQ(app.value("tree_actions"), (Json{"Fold:0", "Call:0", "Raise:250"}));

    struct Case {
        Json overrides;
        const char* why;
    };
    // Each bad line edit must leave the previous tree, its added list and its B50 history in
    // place.
    const Case cases[] = {
        {{{"addedLines", "B50-R7"}}, "the raise is below the minimum"},
        {{{"addedLines", ","}}, "only the last empty piece is skipped"},
        {{{"addedLines", "B50-R250,,X-X|B30"}}, "an empty middle piece"},
        {{{"addedLines", "B50-Q"}}, "a bad token"},
        {{{"addedLines", "(Root)"}}, "the root is no line to add"},
        {{{"removedLines", "B999"}}, "no such bet to remove"},
    };
    for (const Case& c : cases) {
        Json bad = tree_args({{"oopFlopBet", "50%"}});
        bad.update(c.overrides);
        // A failed line edit answers false rather than an error.
        EXPECT_EQ(app.value("tree_new", bad), false) << c.why;
        EXPECT_EQ(app.value("tree_added_lines"), "B50-R250,X-X|B30") << c.why;
        EXPECT_EQ(app.value("tree_total_bet_amount"), (Json{50, 0}))
            << c.why << ": the old tree keeps its history";
    }
}

// IP bets 50 into 100 and OOP calls, so the turn pot is 200 and OOP's 50% donk is 100.
TEST(TreeNew, DonkSizesOnlyWithTheOptionAndAParsableText) {
    struct Case {
        bool donk_option;
        const char* donk;
        Json actions;
        const char* why;
    };
    const Case cases[] = {
        {true, "50%", {"Check:0", "Bet:100"}, "half of the 200 pot"},
        {true, "abc", {"Check:0"}, "a bad donk text only switches donk bets off"},
        {false, "50%", {"Check:0"}, "the option is off"},
    };
    for (const Case& c : cases) {
        CommandHarness app;
        // "x" as the river donk text is never used, because the line stops on the turn.
        Json args = tree_args({{"ipFlopBet", "50%"},
                               {"donkOption", c.donk_option},
                               {"oopTurnDonk", c.donk},
                               {"oopRiverDonk", "x"}});
        ASSERT_EQ(app.value("tree_new", args), true) << c.why;
        app.value("tree_apply_history", history({"X", "B50", "C"}));
        EXPECT_EQ(app.value("tree_actions"), c.actions) << c.why;
    }
}

// A river bet of «.6%» and eight raises that land on a few amounts make a
// tree of 2.6 million nodes from a few thousand distinct subtrees: it is
// refused before any of it is built, in a fraction of the memory the first
// million of its nodes would take (about 70 MB).
TEST(TreeNew, AHugeTreeIsRefusedBeforeItIsBuilt) {
    // The command is called directly, without the dispatcher, so it can run inside a limited
    // child.
    TreeCommandArgs args;
    args.board_len = 5;
    args.tree.starting_pot = 10;
    args.tree.effective_stack = 98;
    const char* raises = "2e,2e2.%,86e,33%,33e,2e3%,16e,75%,";
    // ".6%" of the pot, combined with eight raise sizes, produces the many lines the comment above
    // describes.
    args.tree.sizes.oop_river_bet = args.tree.sizes.ip_river_bet = ".6%,";
    args.tree.sizes.oop_river_raise = args.tree.sizes.ip_river_raise = raises;
    // The state starts from an empty tree that tree_new would replace.
    Managed<quillet::ActionTree> state(state_rank<quillet::ActionTree>(),
                                       std::move(*quillet::ActionTree::create({})));
    // The first limit is 48 << 20 bytes (48 MiB). The child exits 0 only when tree_new returns the
    // exact size error.
    const int code = testing_support::run_limited({48u << 20, 10}, [&] {
        auto replaced = tree_new(state, args);
        return !replaced.ok() && replaced.error() ==
                                     "Action tree is too large: more than 1000000 nodes or "
                                     "lines longer than 10000 actions"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(code, 0) << "1: not refused as too large; above 128: ended by a signal";
}

TEST(TreeNavigation, PlayAnswersTheIndexOrMinusOne) {
    CommandHarness app;
    // "a" adds an all-in of the whole 1000 stack beside the 50 bet.
    ASSERT_EQ(app.value("tree_new", tree_args({{"oopFlopBet", "50%,a"}})), true);
    EXPECT_EQ(app.value("tree_actions"), (Json{"Check:0", "Bet:50", "Allin:1000"}));
    // tree_play answers the action's index in the current list. An action not in the list answers
    // -1 and moves nothing.
    EXPECT_EQ(app.value("tree_play", {{"action", "B50"}}), 1);
    EXPECT_EQ(app.value("tree_play", {{"action", "B999"}}), -1);
    EXPECT_EQ(app.value("tree_total_bet_amount"), (Json{50, 0})) << "history unchanged";
    EXPECT_EQ(app.value("tree_actions"), (Json{"Fold:0", "Call:0"}));
    EXPECT_EQ(app.value("tree_play", {{"action", "C"}}), 1);
    EXPECT_EQ(app.value("tree_total_bet_amount"), (Json{50, 50}));
    EXPECT_EQ(app.value("tree_is_chance_node"), true);
    // At the chance node, X moves past the deal and answers 0.
    EXPECT_EQ(app.value("tree_play", {{"action", "X"}}), 0) << "the chance node is passed";

    Answer bad = app.call("tree_play", {{"action", "Q"}});
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.value, "Invalid line token: Q");

    app.value("tree_back_to_root");
    EXPECT_EQ(app.value("tree_total_bet_amount"), (Json{0, 0}));
    // Back at the root the list is Check, Bet, Allin, so the all-in is index 2.
    EXPECT_EQ(app.value("tree_play", {{"action", "A1000"}}), 2);
}

TEST(TreeNavigation, ChanceBeforeTheShowdownIsNotAChanceForThePage) {
    CommandHarness app;
    // Facing an all-in and a call on the turn, nothing is left to bet. The river deal is then
    // reported as a terminal, not a chance node.
    ASSERT_EQ(app.value("tree_new", tree_args({{"boardLen", 4}, {"oopTurnBet", "a"}})), true);
    app.value("tree_apply_history", history({"A1000", "C"}));
    EXPECT_EQ(app.value("tree_is_chance_node"), false);
    EXPECT_EQ(app.value("tree_is_terminal_node"), true);
    EXPECT_EQ(app.value("tree_actions"), Json::array());
    EXPECT_EQ(app.value("tree_total_bet_amount"), (Json{1000, 1000}));
}

TEST(TreeNavigation, ApplyHistoryKeepsTheActionsBeforeAFailure) {
    CommandHarness app;
    ASSERT_EQ(app.value("tree_new", tree_args({{"oopFlopBet", "50%"}})), true);
    struct Case {
        std::vector<std::string> line;
        const char* error;
        Json totals;
    };
    // Actions before the failing token stay applied. The bet totals show how far each line got: X
    // adds nothing, and B10 fails on the turn after B50-C.
    const Case cases[] = {
        {{"B50", "B999"}, "Action `Bet(999)` is not available", {50, 0}},
        {{"X", "Q", "X"}, "Invalid line token: Q", {0, 0}},
        {{"B50", "C", "B10"}, "Action `Bet(10)` is not available", {50, 50}},
    };
    for (const Case& c : cases) {
        Answer answer = app.call("tree_apply_history", history(c.line));
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, c.error);
        EXPECT_EQ(app.value("tree_total_bet_amount"), c.totals) << c.error;
    }
    app.value("tree_apply_history", history({"X"}));
    // The earlier failed call leaves IP with no bet sizes; with OOP's check applied, IP can only
    // check.
    EXPECT_EQ(app.value("tree_actions"), Json{"Check:0"}) << "IP has no bet sizes";
}

TEST(TreeEditing, AddsAndRemovesLinesAtTheHistory) {
    CommandHarness app;
    ASSERT_EQ(app.value("tree_new", tree_args({{"oopFlopBet", "50%"}})), true);

    // At the root there is no line to remove.
    Answer at_root = app.call("tree_remove_current_node");
    EXPECT_FALSE(at_root.ok);
    EXPECT_EQ(at_root.value, "Empty line");

    app.value("tree_apply_history", history({"B50"}));
    Answer too_small = app.call("tree_add_bet_action", {{"amount", 10}, {"isRaise", true}});
    EXPECT_FALSE(too_small.ok);
    // Facing a 50 bet, the smallest raise is 100 and the largest is the 1000 stack.
    EXPECT_EQ(too_small.value, "Invalid bet amount: 10 (min: 100, max: 1000)");
    app.value("tree_add_bet_action", {{"amount", 250}, {"isRaise", true}});
    EXPECT_EQ(app.value("tree_added_lines"), "B50-R250");
    EXPECT_EQ(app.value("tree_actions"), (Json{"Fold:0", "Call:0", "Raise:250"}));

    // Removing the added raise from its own node forgets it and steps back.
    app.value("tree_play", {{"action", "R250"}});
    app.value("tree_remove_current_node");
    EXPECT_EQ(app.value("tree_added_lines"), "");
    EXPECT_EQ(app.value("tree_removed_lines"), "");
    EXPECT_EQ(app.value("tree_total_bet_amount"), (Json{50, 0}));

    // A configured bet is recorded as removed, and put back from the list.
    app.value("tree_remove_current_node");
    EXPECT_EQ(app.value("tree_removed_lines"), "B50");
    EXPECT_EQ(app.value("tree_actions"), Json{"Check:0"});
    app.value("tree_delete_removed_line", {{"line", "B50"}});
    EXPECT_EQ(app.value("tree_removed_lines"), "");
    EXPECT_EQ(app.value("tree_actions"), (Json{"Check:0", "Bet:50"}));

    app.value("tree_add_bet_action", {{"amount", 1000}, {"isRaise", false}});
    EXPECT_EQ(app.value("tree_added_lines"), "A1000") << "a bet of the whole stack is all-in";
    app.value("tree_delete_added_line", {{"line", "A1000"}});
    EXPECT_EQ(app.value("tree_added_lines"), "");

    for (const char* cmd : {"tree_delete_added_line", "tree_delete_removed_line"}) {
        // A line ending in "-" fails to parse in both delete commands.
        Answer bad = app.call(cmd, {{"line", "B50-"}});
        EXPECT_FALSE(bad.ok) << cmd;
        EXPECT_EQ(bad.value, "Invalid line: B50-") << cmd;
    }
    // A well-formed line that was never added names the missing action.
    Answer absent = app.call("tree_delete_added_line", {{"line", "B70"}});
    EXPECT_FALSE(absent.ok);
    EXPECT_EQ(absent.value, "Action does not exist: Bet(70)");
}

}  // namespace
}  // namespace varnel
