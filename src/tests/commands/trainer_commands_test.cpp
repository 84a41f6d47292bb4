// The trainer's settings and stepping commands, reached through the dispatcher
// as the page reaches them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "src/commands/trainer_steps.hpp"
#include "src/state/trainer_hand_codec.hpp"
#include "src/tests/commands/command_harness.hpp"
#include "src/tests/trainer_hands_dir.hpp"

namespace varnel {
namespace {

using quillet::Action;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using trainer::Node;
using trainer::TrainerHand;


// A node with no actions, no children and no card, whose villain action is none; `process_node`
// reports such a node as the end of the hand.
Node end_node() {
    Node node;
    node.villain_action = Action::none();
    return node;
}

// Wraps a single child under a villain action, so the child is reached with action index 0.
Node villain(Action action, Node next) {
    Node node = end_node();
    node.villain_action = action;
    node.children = {std::move(next)};
    return node;
}

// A hero decision (fold, call, raise 25) whose children end the hand, deal a
// card before a villain bet, and meet a villain all-in.
TrainerHand small_hand() {
    TrainerHand hand;
    Node& root = hand.root;
    root.villain_action = Action::none();
    root.actions = {Action::fold(), Action::call(), Action::raise(25)};
    root.hero_frequencies = {0.25f, 0.5f, 0.25f};
    root.hero_evs = {0.0f, 1.5f, -2.0f};
    trainer::GameResultsResponse results;
    results.current_player = "ip";
    results.num_actions = 3;
    // The weights and the normalizer are grouped by player, in the same nesting as `process_node`
    // echoes them back.
    results.weights = {{{1.0f, 0.5f}, {0.25f}}};
    results.normalizer = {{{0.5f, 0.25f}, {1.0f}}};
    results.strategy = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    // Each hand packs its cards as first + 256 × second: 0 + 256 = 256, 4 + 2048 = 2052 and 50 +
    // 13056 = 13106, matching the numbers in the reply.
    results.cards = {{{0 + 256 * 1, 4 + 256 * 8}, {50 + 256 * 51}}};
    root.results = results;
    Node chance = end_node();
    chance.has_card = true;
    chance.card = 12;
    chance.children = {villain(Action::bet(10), end_node())};
    // The children follow the order of the actions: the fold ends the hand, the call leads to card
    // 12 and then a villain bet of 10, and the raise meets a villain all-in of 100.
    root.children = {end_node(), chance, villain(Action::all_in(100), end_node())};
    hand.flop = {51, 44, 20};
    hand.pot = 20;
    hand.stack = 90;
    hand.oop_hand = {3, 7};
    hand.ip_hand = {48, 49};
    hand.hero_pos = 5;
    hand.villain_pos = 1;
    return hand;
}

// When decoding fails, the test records a failure and returns an empty hand, so later checks fail
// instead of dereferencing a bad result.
TrainerHand example_hand() {
    std::ifstream file(kTrainerHandsDir / "trainer_hand_example.bin", std::ios::binary);
    auto hand = trainer::decode_trainer_hand(file);
    EXPECT_TRUE(hand.ok()) << hand.error();
    return hand.ok() ? std::move(*hand) : TrainerHand{};
}

// The hand in `trainerState`, its root the current node.
void load(CommandHarness& app, TrainerHand hand) {
    *app.states().get<TrainerHand>().lock() = std::move(hand);
    // `restart_hand` answers null once the stored hand has been reset.
    EXPECT_EQ(app.value("restart_hand"), Json(nullptr));
}

// The settings are answered as an array in the order gameType, numPlayers, stackSize, startFrom,
// villainAlwaysRaise. Any text is stored verbatim, so even " preflop " keeps its spaces; only a
// missing key is refused, and the refusal names that key.
TEST(TrainerSettings, StartAtTheirInitialValuesAndKeepAnyTexts) {
    CommandHarness app;
    EXPECT_EQ(app.value("get_trainer_settings"),
              Json::parse(R"(["Cash","6max","100bb","flop",false])"));
    const Json texts = {{"gameType", "MTT"},
                        {"numPlayers", "12max"},
                        {"stackSize", ""},
                        {"startFrom", " preflop "},
                        {"villainAlwaysRaise", true}};
    EXPECT_EQ(app.value("set_trainer_settings", texts), Json(nullptr));
    EXPECT_EQ(app.value("get_trainer_settings"),
              Json::parse(R"(["MTT","12max",""," preflop ",true])"));

    Json missing = texts;
    missing.erase("villainAlwaysRaise");
    Answer refused = app.call("set_trainer_settings", missing);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value,
              "command set_trainer_settings missing required key villainAlwaysRaise");
}

// Bets, raises and all-ins show their amount after their name, while a chance action is named
// "Chance Error".
TEST(TrainerSteps, ActionNames) {
    const std::pair<Action, const char*> cases[] = {
        {Action::none(), "None"},
        {Action::fold(), "Fold"},
        {Action::check(), "Check"},
        {Action::call(), "Call"},
        {Action::bet(7), "Bet 7"},
        {Action::raise(25), "Raise 25"},
        {Action::all_in(100), "All In 100"},
        {Action::chance(12), "Chance Error"},
    };
    for (const auto& [action, name] : cases) EXPECT_EQ(action_name(action), name);
}

// Before any hand is loaded, the default hand answers zeros, and its root answers the villain
// action "Check" with card -1 and empty results.
TEST(TrainerSteps, BeforeAnyHandTheInitialHandAnswers) {
    CommandHarness app;
    EXPECT_EQ(app.value("get_hand_info"), Json::parse("[[0,0,0],[0,0],[0,0],0,0,0,0]"));
    EXPECT_EQ(app.value("process_node"),
              Json::parse(R"([[],[],[],"Check",-1,["",0,0,[[],[]],[[],[]],[],[[],[]]]])"));
}

// `process_node` answers [hero frequencies, action names, hero EVs, villain action, dealt card or
// -1, results]. Only a node with results prints its action count and its action names.
TEST(TrainerSteps, EachKindOfNodeAnswersAsThePageReadsIt) {
    CommandHarness app;
    load(app, small_hand());
    EXPECT_EQ(app.value("get_hand_info"), Json::parse("[[51,44,20],[3,7],[48,49],5,1,90,20]"))
        << "the stack comes before the pot";

    CaptureStdout();
    const Json decision = app.value("process_node");
    EXPECT_EQ(GetCapturedStdout(),
              "num actions: 3\nhero actions: [\"Fold\", \"Call\", \"Raise 25\"]\n");
    EXPECT_EQ(decision,
              Json::parse(R"([[0.25,0.5,0.25],["Fold","Call","Raise 25"],[0,1.5,-2],"None",-1,
        ["ip",3,0,[[1,0.5],[0.25]],[[0.5,0.25],[1]],[0.1,0.2,0.3,0.4,0.5,0.6],[[256,2052],[13106]]]])"));

    const Json no_results = R"(["",0,0,[[],[]],[[],[]],[],[[],[]]])"_json;
    // Index 1 (call) moves to the chance node; from then on, index 0 follows each node's only
    // child.
    EXPECT_EQ(app.value("process_action", {{"actionIndex", 1}}), Json(nullptr));
    CaptureStdout();
    EXPECT_EQ(app.value("process_node"),
              Json::array({Json::array(), Json::array(), Json::array(), "None", 12, no_results}))
        << "a dealt card";
    EXPECT_EQ(GetCapturedStdout(), "") << "a node without results prints nothing";
    EXPECT_EQ(app.value("process_action", {{"actionIndex", 0}}), Json(nullptr));
    EXPECT_EQ(app.value("process_node"),
              Json::array({Json::array(), Json::array(), Json::array(), "Bet 10", -1, no_results}))
        << "a villain action";
    EXPECT_EQ(app.value("process_action", {{"actionIndex", 0}}), Json(nullptr));
    EXPECT_EQ(app.value("process_node"),
              Json::array({Json::array(), Json::array(), Json::array(), "None", -1, no_results}))
        << "the end of the hand";

    EXPECT_EQ(app.value("restart_hand"), Json(nullptr));
    // Restarting returns to the root, and index 2 (raise) reaches the villain's all-in.
    EXPECT_EQ(app.value("process_action", {{"actionIndex", 2}}), Json(nullptr));
    EXPECT_EQ(app.value("process_node")[3], "All In 100");
}

// An index past the last child is printed, then refused with the child count, and the current node
// stays unchanged.
TEST(TrainerSteps, AnIndexPastTheChildrenKeepsTheNode) {
    CommandHarness app;
    load(app, small_hand());
    const Json before = app.value("process_node");
    CaptureStdout();
    Answer refused = app.call("process_action", {{"actionIndex", 3}});
    EXPECT_EQ(GetCapturedStdout(), "action_index: 3\n");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "action index 3 is out of range: the node has 3 children");
    EXPECT_EQ(app.value("process_node"), before);

    // -1 is refused because the index must parse as an unsigned 64-bit number. After index 0
    // (fold), the end node has no children, so even index 0 is refused.
    EXPECT_FALSE(app.call("process_action", {{"actionIndex", -1}}).ok) << "not a uint64";
    EXPECT_EQ(app.value("process_action", {{"actionIndex", 0}}), Json(nullptr));
    EXPECT_EQ(app.call("process_action", {{"actionIndex", 0}}).value,
              "action index 0 is out of range: the node has 0 children");
}

// The reply is [packed cards, weights, normalizer], each split per player. Hands that touch a flop
// card, or that have no weight, are left out, and a count is printed for each player.
TEST(TrainerSteps, RangesLeaveOutFlopCardsAndEmptyHands) {
    CommandHarness app;
    const TrainerHand hand = example_hand();
    load(app, hand);
    CaptureStdout();
    const Json reply = app.value("get_trainer_ranges");
    const std::string printed = GetCapturedStdout();
    quillet::CardSet dead = 0;
    for (quillet::Card card : hand.flop) dead |= quillet::card_mask(card);
    ASSERT_EQ(reply.size(), 3u);
    for (int player = 0; player < 2; ++player) {
        const quillet::PrivateHands live = hand.ranges[player].live_hands(dead);
        ASSERT_FALSE(live.cards.empty());
        ASSERT_EQ(reply[0][player].size(), live.cards.size()) << player;
        for (size_t i = 0; i < live.cards.size(); ++i) {
            const auto packed = reply[0][player][i].get<int>();
            EXPECT_EQ(packed, live.cards[i].first + 256 * live.cards[i].second);
            // `% 256` and `/ 256` undo the packing into the two hole cards, and neither card may
            // lie on the flop.
            EXPECT_EQ(dead & (quillet::card_mask(packed % 256) | quillet::card_mask(packed / 256)),
                      0u);
            EXPECT_EQ(reply[1][player][i].get<float>(), live.weights[i]);
            EXPECT_GT(live.weights[i], 0.0f);
        }
        EXPECT_NE(printed.find("Range[" + std::to_string(player) + "] has " +
                               std::to_string(live.cards.size()) + " hands\n"),
                  std::string::npos);
    }
    EXPECT_EQ(reply[1], reply[2]) << "the normalizer repeats the weights";
    EXPECT_TRUE(printed.starts_with("Getting trainer ranges with dead_cards_mask based on flop: [" +
                                    std::to_string(hand.flop[0]) + ", "))
        << printed;
}

TEST(TrainerSteps, TheExampleHandPlaysToItsEnd) {
    // Follow the hero's most frequent action, move on after cards and villain
    // actions, until a node ends the hand; see each kind of node on the way.
    CommandHarness app;
    load(app, example_hand());
    bool saw_decision = false, saw_card = false, saw_villain = false;
    for (int step = 0;; ++step) {
        // Caps the walk at 100 steps, so a hand that never ends fails the test instead of looping
        // forever.
        ASSERT_LT(step, 100) << "the hand does not end";
        const Json node = app.value("process_node");
        size_t index = 0;
        // The kind of node is read from the reply: a decision has frequencies, a chance node has a
        // card other than -1, a villain node has an action other than "None", and anything else
        // ends the hand. Non-decision nodes move on with index 0.
        if (!node[0].empty()) {
            saw_decision = true;
            EXPECT_EQ(node[0].size(), node[1].size());
            EXPECT_EQ(node[5][0], "ip") << "the first hand's hero is in position";
            const auto& f = node[0];
            // `max_element` picks the first of any equal largest frequencies, so the walk is
            // repeatable.
            index = std::max_element(f.begin(), f.end()) - f.begin();
        } else if (node[4] != -1) {
            saw_card = true;
        } else if (node[3] != "None") {
            saw_villain = true;
        } else {
            break;
        }
        ASSERT_EQ(app.value("process_action", {{"actionIndex", index}}), Json(nullptr));
    }
    EXPECT_TRUE(saw_decision && saw_card && saw_villain);
}

}  // namespace
}  // namespace varnel
