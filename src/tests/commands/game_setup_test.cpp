// The game set-up command through the dispatcher: its order of checks, what a
// failure leaves behind, the line texts it reads and its ICM report.

#include "src/commands/game_setup.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "quillet/src/bet_size.hpp"
#include "src/tests/commands/spot_fixture.hpp"

namespace varnel {
namespace {

// What game_init prints for a spot without ICM: the five ICM inputs at their defaults, one per
// line, which every case past the board-length check prints.
constexpr const char* kIcmInputsOff =
    "using icm: false\npayouts icm: []\nstacks icm: []\noop stack icm: 0\nip stack icm: 0\n";

// game_init's reply, with what it printed.
struct Printed {
    Answer answer;
    std::string out;
};

// Captures standard output around game_init so that the ICM report can be compared with the text
// expected.
Printed init_printing(CommandHarness& app, const Json& args) {
    testing::internal::CaptureStdout();
    Answer answer = app.call("game_init", args);
    return {answer, testing::internal::GetCapturedStdout()};
}

// Each case starts from a solved river game, changes one input, and checks the reply, what was
// printed, and whether the old game survives; refusals made before the new game replaces the old
// one keep it solved, while later refusals leave no game.
TEST(GameInit, FailuresAnswerTheirTextAndKeepOrDropTheOldGame) {
    // The expected text is taken from the bet-size parser itself, so this case follows whatever
    // wording the parser uses.
    const std::string bad_bet = quillet::parse_bet_raise_sizes("abc", "").error();
    struct Case {
        std::function<void(CommandHarness&, Json&)> change;
        std::string reply;
        bool old_game_kept;
        bool prints_inputs;
        const char* why;
    } cases[] = {
        {[](CommandHarness&, Json& a) { a["board"] = {kQs, kJh, k2h, k8d, k3s, k4c}; },
         "Invalid board length", true, false, "six cards, refused before anything is printed"},
        {[](CommandHarness&, Json& a) {
             a["board"] = {kQs, kJh};
         },
         "Invalid board length", true, false, "two cards"},
        {[](CommandHarness&, Json& a) { a["oopFlopBet"] = "abc"; }, bad_bet, true, true,
         "the bet-size parser's own text"},
        {[](CommandHarness&, Json& a) {
             // A thousand repetitions of four sizes make 4000, far above the limit of 8; the reply
             // gives the count and only the start of the text, cut with an ellipsis.
             std::string thousands;
             for (int i = 0; i < 1000; ++i) thousands += "2e,33%,2e3%,16e,";
             a["oopRiverRaise"] = thousands;
         },
         "Too many bet sizes (at most 8): 4000 in 2e,33%,2e3%,16e,2e,33%,2e3%,16e,…", true, true,
         "a raise list longer than a field of the page takes"},
        {[](CommandHarness&, Json& a) { a["startingPot"] = 0; }, "Starting pot must be positive: 0",
         true, true, "the tree refuses its configuration"},
        {[](CommandHarness&, Json& a) { a["addedLines"] = "B15|R45,"; },
         "Failed to add line (loaded broken tree?)", true, true,
         "a trailing comma is an empty line"},
        {[](CommandHarness&, Json& a) { a["addedLines"] = "B15-Q"; },
         "Failed to add line (loaded broken tree?)", true, true, "a token outside the line text"},
        {[](CommandHarness&, Json& a) { a["addedLines"] = "B10"; },
         "Failed to add line (loaded broken tree?)", true, true, "the tree refuses the line"},
        {[](CommandHarness&, Json& a) { a["removedLines"] = "B77"; },
         "Failed to remove line (loaded broken tree?)", true, true, "no such line to remove"},
        {[](CommandHarness&, Json& a) { a["removedLines"] = "X,B10"; },
         "Invalid terminal is found in action tree", false, true,
         "the root without actions: the game is gone"},
        {[](CommandHarness& app, Json&) {
             // The range is emptied through its command, not through the arguments; this check
             // runs on the new game, so by then the old game is already gone.
             app.value("range_clear", {{"player", 0}});
         },
         "OOP range is empty", false, true, "the card check runs on the new game"},
        {[](CommandHarness&, Json& a) {
             // The same queen as the flop's first card dealt on the turn: unlike the board-length
             // cases, this refusal comes after the old game has been replaced.
             a["board"] = {kQs, kJh, k2h, kQs, k3s};
         },
         "Turn card must be different from flop cards: turn = 43", false, true,
         "a turn on the flop"},
    };
    // A fresh harness for each case, so that no game left by one case reaches the next.
    for (const Case& c : cases) {
        CommandHarness app;
        solved_game(app, kRiverBoard);
        const Json old_hands = app.value("game_private_cards");
        const Json old_results = app.value("game_get_results");

        Json args = spot_args(kRiverBoard);
        c.change(app, args);
        Printed init = init_printing(app, args);
        // Success resolves to null and a failure to its text; neither rejects.
        EXPECT_TRUE(init.answer.ok) << c.why;  // a failed set-up still resolves
        EXPECT_EQ(init.answer.value, c.reply) << c.why;
        // Only the board-length refusals print nothing, so the length is checked before the ICM
        // inputs are printed.
        EXPECT_EQ(init.out, c.prints_inputs ? kIcmInputsOff : "") << c.why;
        if (c.old_game_kept) {
            // A kept game is still the solved one: the same hands and the same results.
            EXPECT_EQ(app.value("game_private_cards"), old_hands) << c.why;
            EXPECT_EQ(app.value("game_get_results"), old_results) << "still solved: " << c.why;
        } else {
            // A dropped game answers every command as uninitialized, allocation included.
            expect_not_initialized(app, "game_private_cards");
            expect_not_initialized(app, "game_get_results");
            expect_not_initialized(app, "game_allocate_memory", {{"enableCompression", false}});
            // Dropped whole: its storage (and a failed set-up's tables) freed at once.
            auto game = app.states().get<quillet::PostFlopGame>().lock();
            EXPECT_EQ(game->storage1.size() + game->storage2.size() + game->storage3.size() +
                          game->chance_storage.size(),
                      0u)
                << c.why;
            EXPECT_TRUE(game->nodes.empty()) << c.why;
            EXPECT_TRUE(game->action_root.children.empty()) << c.why;
            EXPECT_TRUE(game->showdown_order.empty()) << c.why;
        }
    }
}

// One harness builds a flop, a turn and a river game in turn; each set-up replaces the previous
// game and starts at its root.
TEST(GameInit, EachBoardLengthSetsUpAFreshGameAtItsRoot) {
    CommandHarness app;
    set_ranges(app);
    expect_not_initialized(app, "game_private_cards");
    for (const auto& board : {kFlop, kTurnBoard, kRiverBoard}) {
        init_game(app, spot_args(board));
        Json hands = app.value("game_private_cards");
        ASSERT_EQ(hands.size(), 2u);
        EXPECT_GT(hands[0].size(), 0u);
        EXPECT_GT(hands[1].size(), 0u);
        for (const Json& player : hands) {
            for (uint16_t packed : player.get<std::vector<uint16_t>>()) {
                // Each hand is packed in a uint16 with the first card in the low byte and the
                // second in the high byte; the smaller card comes first and neither card may be on
                // the board.
                const uint8_t first = packed & 0xff, second = packed >> 8;
                EXPECT_LT(first, second) << "smaller card first";
                for (uint8_t card : board) EXPECT_TRUE(card != first && card != second);
            }
        }
        EXPECT_EQ(app.value("game_actions_after", {{"append", Json::array()}}),
                  Json({"Check:0", "Bet:10"}));
        // Set up, not allocated: a step is refused.
        EXPECT_EQ(app.call("game_solve_step", {{"currentIteration", 0}}).value,
                  "the game is not ready");
    }
}

// Commas separate the lines, and within a line both '|' and '-' separate actions: removing B10
// leaves Bet:15 at the root, X-B12 adds a bet of 12 after the check, and B15|R45 adds a raise of
// 45 over the bet of 15.
TEST(GameInit, LineListsSplitAtCommasAndReadBothSeparators) {
    CommandHarness app;
    set_ranges(app);
    Json args = spot_args(kRiverBoard);
    args["addedLines"] = "B15,B15|R45,X-B12";
    args["removedLines"] = "B10";
    init_game(app, args);
    allocate(app);
    // A lookahead from the root that leaves the game in place.
    auto after = [&](Json append) { return app.value("game_actions_after", {{"append", append}}); };
    EXPECT_EQ(after(Json::array()), Json({"Check:0", "Bet:15"}));
    EXPECT_EQ(after({0}), Json({"Check:0", "Bet:10", "Bet:12"}));
    EXPECT_EQ(after({1}), Json({"Fold:0", "Call:0", "Raise:45", "Allin:100"}));
}

TEST(GameInit, DonkTextsCountOnlyWithTheOptionAndWhenTheyParse) {
    // Donk bets change the tree, and so the memory the game needs. The river's
    // text never parses, so only the turn's can count.
    auto memory = [](bool donk_option, const char* donk) {
        CommandHarness app;
        set_ranges(app);
        Json args = spot_args(kFlop);
        args["donkOption"] = donk_option;
        args["oopTurnDonk"] = donk;
        // This river text never parses, so any change can come only from the turn's donk text.
        args["oopRiverDonk"] = "x";
        Printed init = init_printing(app, args);
        // Every variant still builds, so a donk text that does not parse is dropped rather than
        // refused.
        EXPECT_EQ(init.answer.value, Json(nullptr)) << donk;
        return app.value("game_memory_usage");
    };
    const Json plain = memory(false, "");
    EXPECT_EQ(memory(true, "abc"), plain) << "a bad donk text is ignored, not reported";
    EXPECT_EQ(memory(false, "25%,75%"), plain) << "without the option the text is not read";
    EXPECT_NE(memory(true, "25%,75%"), plain) << "a good donk text with the option adds donk bets";
}

TEST(GameInit, IcmStartStacksAndValuesArePrinted) {
    CommandHarness app;
    set_ranges(app);
    Json args = spot_args(kRiverBoard);
    args["startingPot"] = 21;
    args["usingIcm"] = true;
    args["payoutsIcm"] = {50, 30, 20};
    args["stacksIcm"] = {1000, 500};
    args["oopStackIcm"] = 900;
    args["ipStackIcm"] = 900;
    Printed init = init_printing(app, args);
    EXPECT_EQ(init.answer.value, Json(nullptr));

    std::istringstream lines(init.out);
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    // Eight lines: the five inputs, the total payout, the two ICM values and the sorted stacks.
    ASSERT_EQ(out.size(), 8u) << init.out;
    EXPECT_EQ(out[0], "using icm: true");
    EXPECT_EQ(out[1], "payouts icm: [50, 30, 20]");
    EXPECT_EQ(out[2], "stacks icm: [1000, 500]");
    EXPECT_EQ(out[3], "oop stack icm: 900");
    EXPECT_EQ(out[4], "ip stack icm: 900");
    EXPECT_EQ(out[5], "-----------self.total_payout: 100");
    EXPECT_EQ(out[7], "sorted stacks: [500, 910, 911, 1000]")
        << "900 and the pot of 21 shared 11 to OOP, 10 to IP";
    // OOP holds one chip more than IP: worth a little more.
    const std::string& values = out[6];
    // The values line reads "oop_icm_value: X ip_icm_value: Y", and both "oop_icm_value: " and "
    // ip_icm_value: " are 15 characters long, hence the offsets of 15 below.
    const size_t ip_at = values.find(" ip_icm_value: ");
    ASSERT_EQ(values.rfind("oop_icm_value: ", 0), 0u) << values;
    ASSERT_NE(ip_at, std::string::npos) << values;
    const double oop = std::stod(values.substr(15, ip_at - 15));
    const double ip = std::stod(values.substr(ip_at + 15));
    EXPECT_GT(oop, ip);
    EXPECT_LT(oop - ip, 0.1);
    // Values are in payout units, so each lies between the last payout of 20 and the first of 50.
    EXPECT_GT(ip, 20.0) << "more than the last payout";
    EXPECT_LT(oop, 50.0) << "less than the first";
}

// A player without chips is out of the tournament, and payouts that pay
// nothing, or the same to every player left, leave nothing to play for; more
// players than ICM takes would build for minutes. All are refused before the
// old game goes. No other stacks at all is heads-up, and inputs of a spot
// without ICM are not read.
TEST(GameInit, IcmInputsWithoutChipsOrPrizesAreRefused) {
    const char* kNothingContested =
        "No prize money is contested: every remaining player is paid the same";
    // A null reply means the spot builds. With {1000} and {50, 50, 50}, three players are all paid
    // 50, and a fourth payout cannot change that; 18 others make the 20 players ICM takes, while
    // 19 are refused.
    struct Case {
        bool using_icm;
        Json stacks, payouts;
        Json reply;
    } cases[] = {
        {true, {0}, {70, 30}, "Other players' stacks must be positive: stack 1 is 0"},
        {true, {1000, 0, 500}, {50, 30, 20}, "Other players' stacks must be positive: stack 2 is 0"},
        {true, {-300}, {50, 30, 20}, "Other players' stacks must be positive: stack 1 is -300"},
        {true, {1000}, {0}, "Payouts must total more than 0"},
        {true, {1000}, {0, 0}, "Payouts must total more than 0"},
        {true, {1000}, Json::array(), "Payouts must total more than 0"},
        {true, Json::array(), {100, 100}, kNothingContested},
        {true, {1000}, {50, 50, 50}, kNothingContested},
        {true, {1000}, {50, 50, 50, 50}, kNothingContested},
        {true, {1000}, {50, 50}, nullptr},
        {true, Json(std::vector<int>(19, 1000)), {50, 30, 20},
         "ICM takes at most 20 players: Stacks may list at most 18 others"},
        {true, Json(std::vector<int>(18, 1000)), {50, 30, 20}, nullptr},
        {true, Json::array(), {70, 30}, nullptr},
        {false, {0}, {0}, nullptr},
    };
    // A refused case must keep the old solved game; an accepted one is solved for two steps to
    // show that it builds a game the solver can run.
    for (const Case& c : cases) {
        CommandHarness app;
        solved_game(app, kRiverBoard);
        const Json old_results = app.value("game_get_results");
        Json args = spot_args(kRiverBoard);
        args["usingIcm"] = c.using_icm;
        args["stacksIcm"] = c.stacks;
        args["payoutsIcm"] = c.payouts;
        args["oopStackIcm"] = 100;
        args["ipStackIcm"] = 100;
        const std::string inputs = c.stacks.dump() + " " + c.payouts.dump();
        Printed init = init_printing(app, args);
        EXPECT_EQ(init.answer.value, c.reply) << inputs;
        if (c.reply.is_null()) {
            allocate(app);
            solve_steps(app, 0, 2);
            // Two steps leave a positive exploitability, which shows that the new game was built
            // and stepped.
            EXPECT_GT(app.value("game_exploitability").get<double>(), 0.0) << inputs;
        } else {
            EXPECT_EQ(app.value("game_get_results"), old_results) << "still solved: " << inputs;
        }
    }
}

// Spots the page refuses are refused here too, before the old game goes: a
// pot, stack or rake cap beyond the page's fields, a tournament stack that
// is not set or beyond them, a negative payout (the tree would pay it as a
// prize), payouts beyond 32 bits, an effective stack above a player's
// tournament stack (the hand could cost more than the stack holds), and a
// rake with ICM (folds would pay equity and raked showdowns chips). Each
// limit itself is taken.
TEST(GameInit, SpotsBeyondThePagesLimitsAreRefused) {
    // Each limit is met exactly by one accepted case: a pot and stack of 15000, a rake rate of 1.0
    // with a cap of 45000, payouts totalling 2147483647, an effective stack equal to the ICM
    // stack, and a rake rate with a zero cap under ICM; the last case shows that a spot without
    // ICM ignores ICM inputs that would otherwise be refused.
    struct Case {
        Json changes;
        Json reply;
    } cases[] = {
        {{{"startingPot", 15001}}, "Starting pot must not exceed 15000: 15001"},
        {{{"effectiveStack", 15001}}, "Effective stack must not exceed 15000: 15001"},
        {{{"rakeRate", 0.05}, {"rakeCap", 45000.5}}, "Rake cap must not exceed 45000: 45000.5"},
        {{{"startingPot", 15000}, {"effectiveStack", 15000}, {"rakeRate", 1.0}, {"rakeCap", 45000}},
         nullptr},
        {{{"usingIcm", true}, {"oopStackIcm", 0}}, "OOP ICM stack must be positive: 0"},
        {{{"usingIcm", true}, {"ipStackIcm", -5}}, "IP ICM stack must be positive: -5"},
        {{{"usingIcm", true}, {"ipStackIcm", 15001}}, "IP ICM stack must not exceed 15000: 15001"},
        {{{"usingIcm", true}, {"stacksIcm", {15000, 15001}}},
         "Other players' stacks must not exceed 15000: stack 2 is 15001"},
        {{{"usingIcm", true}, {"payoutsIcm", {50, -10}}},
         "Payouts must not be negative: payout 2 is -10"},
        {{{"usingIcm", true}, {"payoutsIcm", {60, 50, -10}}},
         "Payouts must not be negative: payout 3 is -10"},
        {{{"usingIcm", true}, {"payoutsIcm", {2147483647, 2}}},
         "Payouts' total must not exceed 2147483647: 2147483649"},
        {{{"usingIcm", true}, {"payoutsIcm", {2147483646, 1}}}, nullptr},
        {{{"usingIcm", true}, {"effectiveStack", 1000}, {"oopStackIcm", 300}},
         "Effective stack must not exceed the smaller ICM stack (300): 1000"},
        {{{"usingIcm", true}, {"effectiveStack", 301}, {"ipStackIcm", 300}},
         "Effective stack must not exceed the smaller ICM stack (300): 301"},
        {{{"usingIcm", true}, {"effectiveStack", 300}, {"ipStackIcm", 300}}, nullptr},
        {{{"usingIcm", true}, {"rakeRate", 0.05}, {"rakeCap", 10.0}},
         "Rake cannot be used with ICM: rake rate 0.05, rake cap 10"},
        {{{"usingIcm", true}, {"rakeRate", 0.05}, {"rakeCap", 0.0}}, nullptr},
        {{{"usingIcm", false}, {"rakeRate", 0.05}, {"rakeCap", 10.0}, {"oopStackIcm", 0},
          {"payoutsIcm", {-10}}},
         nullptr},
    };
    for (const Case& c : cases) {
        CommandHarness app;
        solved_game(app, kRiverBoard);
        const Json old_results = app.value("game_get_results");
        Json args = spot_args(kRiverBoard);
        // A tournament of four that the page would build, then the change.
        args["payoutsIcm"] = {50, 30, 20};
        args["stacksIcm"] = {1000, 500};
        args["oopStackIcm"] = 2000;
        args["ipStackIcm"] = 3000;
        args.update(c.changes);
        Printed init = init_printing(app, args);
        EXPECT_EQ(init.answer.value, c.reply) << c.changes.dump();
        // Only a refusal is checked against the old results; an accepted spot replaces the game.
        if (!c.reply.is_null()) {
            EXPECT_TRUE(app.value("game_get_results") == old_results)
                << "still solved: " << c.changes;
        }
    }
}

}  // namespace
}  // namespace varnel
