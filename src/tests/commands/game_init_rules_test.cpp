// Every rule by which game_init refuses a spot, each pinned to a case of its
// own: a spot that differs from one that builds in one input, which that rule
// alone refuses, so that the spot builds once the rule is gone. Rules the tree
// itself holds refuse the same spot in tree_new, with the same text, but for
// the rake's, which tree_new does not take.

#include <gtest/gtest.h>

#include "src/tests/commands/spot_fixture.hpp"

namespace varnel {
namespace {

// Card bytes beyond the fixture's (rank x 4 + suit, suits c d h s).
constexpr uint8_t kAh = 50, kAs = 51;

// A tournament of four that builds: the base of every rule on ICM inputs.
Json tournament(const Json& changes) {
    Json args = {{"usingIcm", true},
                 {"payoutsIcm", {50, 30, 20}},
                 {"stacksIcm", {1000, 500}},
                 {"oopStackIcm", 2000},
                 {"ipStackIcm", 3000}};
    args.update(changes);
    return args;
}

struct Rule {
    std::string name;
    Json changes;  // to spot_args(kRiverBoard)
    std::string refusal;
    bool in_tree_new = false;  // the tree's own rule, which tree_new holds as well
    const char* oop_range = kOopRange;
    const char* ip_range = kIpRange;
};

std::vector<Rule> rules() {
    const Json none = Json::object();
    std::vector<Rule> rules = {
        // the board
        {"BoardOfTwoCards", {{"board", {kQs, kJh}}}, "Invalid board length"},
        {"BoardOfSixCards", {{"board", {kQs, kJh, k2h, k8d, k3s, k4c}}}, "Invalid board length",
         true},
        {"FlopCardBeyondTheDeck", {{"board", {kQs, kJh, 60, k8d, k3s}}},
         "Flop cards must be in [0, 52): flop = [43, 38, 60]"},
        {"TurnCardBeyondTheDeck", {{"board", {kQs, kJh, k2h, 60, k3s}}},
         "Turn card must be in [0, 52): turn = 60"},
        {"RiverCardBeyondTheDeck", {{"board", {kQs, kJh, k2h, k8d, 60}}},
         "River card must be in [0, 52): river = 60"},
        {"FlopCardTwice", {{"board", {kQs, kJh, kQs, k8d, k3s}}},
         "Flop cards must be unique: flop = [43, 38, 43]"},
        {"TurnOnTheFlop", {{"board", {kQs, kJh, k2h, kJh, k3s}}},
         "Turn card must be different from flop cards: turn = 38"},
        {"RiverOnTheFlop", {{"board", {kQs, kJh, k2h, k8d, k2h}}},
         "River card must be different from flop cards: river = 2"},
        {"RiverOnTheTurn", {{"board", {kQs, kJh, k2h, k8d, k8d}}},
         "River card must be different from turn card: river = 25"},
        // the ranges
        {"OopRangeEmpty", none, "OOP range is empty", false, "", kIpRange},
        {"IpRangeEmpty", none, "IP range is empty", false, kOopRange, ""},
        {"NoHandsBothCanHold", {{"board", {kAs, kAh, kQs, kJh, k2h}}},
         "Valid card assignment does not exist", false, "AA", "AA"},
        // the page's limits on the stakes
        {"PotBeyondThePage", {{"startingPot", 15001}}, "Starting pot must not exceed 15000: 15001"},
        {"StackBeyondThePage", {{"effectiveStack", 15001}},
         "Effective stack must not exceed 15000: 15001"},
        {"RakeCapBeyondThePage", {{"rakeRate", 0.05}, {"rakeCap", 45000.5}},
         "Rake cap must not exceed 45000: 45000.5"},
        // the tree's configuration
        {"PotNotPositive", {{"startingPot", 0}}, "Starting pot must be positive: 0", true},
        {"StackNotPositive", {{"effectiveStack", -1}}, "Effective stack must be positive: -1",
         true},
        {"RakeRateNegative", {{"rakeRate", -0.5}}, "Rake rate must be non-negative: -0.5"},
        {"RakeRateAboveOne", {{"rakeRate", 1.5}},
         "Rake rate must be less than or equal to 1.0: 1.5"},
        {"RakeCapNegative", {{"rakeCap", -1.0}}, "Rake cap must be non-negative: -1"},
        {"AddAllinThresholdNegative", {{"addAllinThreshold", -0.5}},
         "Add all-in threshold must be non-negative: -0.5", true},
        {"ForceAllinThresholdNegative", {{"forceAllinThreshold", -0.5}},
         "Force all-in threshold must be non-negative: -0.5", true},
        {"MergingThresholdNegative", {{"mergingThreshold", -0.5}},
         "Merging threshold must be non-negative: -0.5", true},
        {"TreeTooLarge",
         {{"startingPot", 10},
          {"effectiveStack", 9999},
          {"oopRiverBet", "1c"},
          {"oopRiverRaise", "1c"},
          {"ipRiverBet", "1c"},
          {"ipRiverRaise", "1c"}},
         "Action tree is too large: more than 1000000 nodes or lines longer than 10000 actions",
         true},
        // the tournament
        {"OopIcmStackNotPositive", tournament({{"oopStackIcm", 0}}),
         "OOP ICM stack must be positive: 0"},
        {"IpIcmStackNotPositive", tournament({{"ipStackIcm", -5}}),
         "IP ICM stack must be positive: -5"},
        {"OopIcmStackBeyondThePage", tournament({{"oopStackIcm", 15001}}),
         "OOP ICM stack must not exceed 15000: 15001"},
        {"IpIcmStackBeyondThePage", tournament({{"ipStackIcm", 15001}}),
         "IP ICM stack must not exceed 15000: 15001"},
        {"OtherStackNotPositive", tournament({{"stacksIcm", {1000, -300}}}),
         "Other players' stacks must be positive: stack 2 is -300"},
        {"OtherStackBeyondThePage", tournament({{"stacksIcm", {15001, 500}}}),
         "Other players' stacks must not exceed 15000: stack 1 is 15001"},
        {"MorePlayersThanIcmTakes", tournament({{"stacksIcm", std::vector<int>(19, 1000)}}),
         "ICM takes at most 20 players: Stacks may list at most 18 others"},
        {"PayoutNegative", tournament({{"payoutsIcm", {60, 50, -10}}}),
         "Payouts must not be negative: payout 3 is -10"},
        {"PayoutsOfNothing", tournament({{"payoutsIcm", {0, 0}}}),
         "Payouts must total more than 0"},
        {"PayoutsBeyond32Bits", tournament({{"payoutsIcm", {2147483647, 2}}}),
         "Payouts' total must not exceed 2147483647: 2147483649"},
        {"NoPrizeContested", tournament({{"stacksIcm", Json::array()}, {"payoutsIcm", {100, 100}}}),
         "No prize money is contested: every remaining player is paid the same"},
        {"StackBeyondAnIcmStack", tournament({{"effectiveStack", 2001}}),
         "Effective stack must not exceed the smaller ICM stack (2000): 2001"},
        {"RakeWithIcm", tournament({{"rakeRate", 0.05}, {"rakeCap", 10.0}}),
         "Rake cannot be used with ICM: rake rate 0.05, rake cap 10"},
        // the line lists
        {"AddedLineTheTreeRefuses", {{"addedLines", "B10"}},
         "Failed to add line (loaded broken tree?)"},
        {"AddedLineNotALine", {{"addedLines", "B15-Q"}}, "Failed to add line (loaded broken tree?)"},
        {"AddedLinesEndingInAComma", {{"addedLines", "B15,"}},
         "Failed to add line (loaded broken tree?)"},
        {"RemovedLineNotInTheTree", {{"removedLines", "B77"}},
         "Failed to remove line (loaded broken tree?)"},
        {"RemovedLinesLeaveNoAction", {{"removedLines", "X,B10"}},
         "Invalid terminal is found in action tree"},
    };
    // Each of the twelve bet and raise texts.
    for (const char* player : {"Oop", "Ip"}) {
        for (const char* street : {"Flop", "Turn", "River"}) {
            for (const char* kind : {"Bet", "Raise"}) {
                std::string key = std::string(player) + street + kind;
                const std::string name = key + "Text";
                key[0] = static_cast<char>(std::tolower(key[0]));
                rules.push_back({name, {{key, "abc"}}, "Invalid bet size: abc", true});
            }
        }
    }
    return rules;
}

// tree_new's arguments for the same spot: game_init's, less the board and the
// rake, which it does not take, plus the board's length.
Json tree_new_args(const Json& game_init_args) {
    Json args = game_init_args;
    args["boardLen"] = args["board"].size();
    for (const char* key : {"board", "rakeRate", "rakeCap"}) args.erase(key);
    return args;
}

// game_init's reply to the spot, its ICM report kept off the test's output.
Answer init_quietly(CommandHarness& app, const Json& args) {
    testing::internal::CaptureStdout();
    Answer answer = app.call("game_init", args);
    testing::internal::GetCapturedStdout();
    return answer;
}

TEST(GameInitRules, TheSpotsTheRulesChangeBuild) {
    CommandHarness app;
    set_ranges(app);
    for (const Json& changes : {Json::object(), tournament(Json::object())}) {
        Json args = spot_args(kRiverBoard);
        args.update(changes);
        EXPECT_EQ(init_quietly(app, args).value, Json(nullptr)) << changes;
    }
}

class GameInitRule : public testing::TestWithParam<Rule> {};

TEST_P(GameInitRule, RefusesASpotThatOnlyItRefuses) {
    const Rule& rule = GetParam();
    CommandHarness app;
    set_ranges(app, rule.oop_range, rule.ip_range);
    Json args = spot_args(kRiverBoard);
    args.update(rule.changes);
    const Answer init = init_quietly(app, args);
    EXPECT_TRUE(init.ok);  // a refused set-up still resolves
    EXPECT_EQ(init.value, rule.refusal);
    if (rule.in_tree_new) {
        const Answer tree = app.call("tree_new", tree_new_args(args));
        EXPECT_FALSE(tree.ok);
        EXPECT_EQ(tree.value, rule.refusal) << "tree_new";
    }
}

INSTANTIATE_TEST_SUITE_P(Each, GameInitRule, testing::ValuesIn(rules()),
                         [](const testing::TestParamInfo<Rule>& info) { return info.param.name; });

}  // namespace
}  // namespace varnel
