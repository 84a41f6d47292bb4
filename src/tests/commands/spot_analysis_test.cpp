// Spot analysis and the coach prompt: textures, hand classes and strengths checked against the
// worked examples of their rules, seat names for each table, and the prompt's sections.

#include "src/commands/spot_analysis.hpp"

#include <gtest/gtest.h>

#include "src/tests/commands/command_harness.hpp"

namespace varnel {
namespace {

using quillet::Card;

// Builds a flop from three card names such as "Ks" by dereferencing each parsed card; every name
// the tests pass is a real card.
std::array<Card, 3> flop(const char* a, const char* b, const char* c) {
    return {*quillet::card_from_string(a), *quillet::card_from_string(b),
            *quillet::card_from_string(c)};
}

// Builds a two-card hole hand from card names in the same way as `flop`.
std::array<Card, 2> hole(const char* a, const char* b) {
    return {*quillet::card_from_string(a), *quillet::card_from_string(b)};
}

// Each texture is the expected label list, joined by ", " in a fixed order: suit labels first,
// then connected, then high or low, then wet. `why` is printed when a case fails.
TEST(SpotAnalysis, Textures) {
    struct Case {
        std::array<Card, 3> flop;
        const char* texture;
        const char* why;
    };
    // The ranks count only as adjacent numbers: T-6-J has a gap of two and is dry, and A-2-3 is
    // dry because the ace is not counted as one.
    const Case cases[] = {
        {flop("Ah", "Kd", "7c"), "connected, high", "the ace marks slots 12 and 13"},
        {flop("2c", "7d", "Qh"), "dry", "no pair, suits or run"},
        {flop("9h", "8h", "7c"), "flush-draw, connected, low, wet", "two hearts and a run"},
        {flop("5s", "5d", "Kc"), "paired", "a pair alone"},
        {flop("Ks", "Qs", "Js"), "monotone, connected, high, wet", "one suit and a run"},
        {flop("Tc", "6d", "Jh"), "dry", "two ranks apart are not a run"},
        {flop("2c", "3d", "Ah"), "dry", "the ace does not count below the deuce"},
    };
    for (const Case& c : cases) EXPECT_EQ(board_texture(c.flop), c.texture) << c.why;
}

// The class depends on the hole cards and the flop together, while the strength is looked up from
// the class name alone, so both are checked for every case.
TEST(SpotAnalysis, HandClassesAndStrengths) {
    struct Case {
        std::array<Card, 2> hole;
        std::array<Card, 3> flop;
        const char* hand_class;
        const char* strength;
    };
    // K-7-2 and J-7-2 are shared flops: the first sorts pairs into top, middle and bottom, and the
    // second gives straight draws, overcards and air.
    const auto k72 = flop("Ks", "7d", "2c");
    const auto j72 = flop("Jc", "7s", "2h");
    // On K-2-2 the hole deuce still gives bottom pair, and 4h5h on 6h7h gives a combo draw because
    // it has both a straight draw and a flush draw.
    const Case cases[] = {
        {hole("5h", "5c"), flop("5s", "5d", "Kc"), "quads", "strong"},
        {hole("Kh", "Kd"), flop("5s", "5d", "Kc"), "set", "strong"},
        {hole("Ah", "Ad"), k72, "overpair", "strong"},
        {hole("3h", "3d"), k72, "underpair", "weak"},
        {hole("Kh", "7c"), k72, "two pair", "strong"},
        {hole("Ah", "Kc"), k72, "top pair good kicker", "strong-marginal"},
        {hole("9h", "Kc"), k72, "top pair weak kicker", "marginal"},
        {hole("Ah", "7c"), k72, "middle pair", "marginal"},
        {hole("Ah", "2h"), k72, "bottom pair", "weak"},
        {hole("Ah", "2h"), flop("Ks", "2d", "2c"), "bottom pair", "weak"},
        {hole("4h", "5h"), flop("6h", "7h", "Kc"), "combo draw", "strong-marginal"},
        {hole("Ah", "Qd"), j72, "straight draw", "marginal"},
        {hole("Ah", "9h"), flop("Jh", "7h", "2c"), "flush draw", "marginal"},
        {hole("Ah", "9d"), j72, "one overcard", "weak"},
        {hole("Ah", "Kd"), flop("8c", "7s", "2h"), "two overcards", "weak"},
        {hole("4h", "3d"), j72, "air", "weak"},
    };
    for (const Case& c : cases) {
        // The two hole cards are joined into a label that is printed when a case fails.
        const std::string name =
            quillet::card_to_string(c.hole[0]) + quillet::card_to_string(c.hole[1]);
        EXPECT_EQ(hand_class(c.hole, c.flop), c.hand_class) << name;
        EXPECT_EQ(hand_strength(c.hand_class), c.strength) << c.hand_class;
    }
}

// Seat numbers are counted within each table size; a seat past the table's end, or an unknown
// table name such as "8max", gives "?".
TEST(SpotAnalysis, SeatNames) {
    struct Case {
        uint64_t seat;
        const char* table;
        const char* name;
    };
    const Case cases[] = {
        {0, "HU", "SB"},    {1, "HU", "BB"},  {2, "HU", "?"},      {2, "6max", "UTG"},
        {5, "6max", "BTN"}, {6, "6max", "?"}, {3, "9max", "UTG1"}, {5, "9max", "LJ"},
        {8, "9max", "BTN"}, {0, "8max", "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(position_name(c.seat, c.table), c.name);
}

// Every hand shares the flop Ks7d2c, OOP's AhKc and IP's 9h8h, and varies only the seats, the pot
// and the stack.
trainer::TrainerHand hand(uint64_t hero, uint64_t villain, int32_t pot, int32_t stack) {
    trainer::TrainerHand h;
    h.flop = flop("Ks", "7d", "2c");
    h.oop_hand = hole("Ah", "Kc");
    h.ip_hand = hole("9h", "8h");
    h.hero_pos = hero;
    h.villain_pos = villain;
    h.pot = pot;
    h.stack = stack;
    return h;
}

// The hero's position decides which hand they hold: SB against BB heads-up, or BTN, is IP and
// holds 9h8h. SPR is the stack over the pot with one decimal: 90/20 = 4.5, 100/3 = 33.3, 93/7 =
// 13.3, and a pot of 0 gives 0.0.
TEST(SpotAnalysis, PositionsAndTheRatio) {
    struct Case {
        trainer::TrainerHand hand;
        const char* table;
        const char* prompt_head;  // the prompt's second and third lines
    };
    const Case cases[] = {
        {hand(0, 1, 20, 90), "HU",
         "Hero: SB (IP) holding 9h8h (air, weak)\nVillain: BB | Pot: 20 | Stack: 90 | SPR: 4.5"},
        {hand(1, 0, 0, 90), "HU",
         "Hero: BB (OOP) holding AhKc (top pair good kicker, strong-marginal)\n"
         "Villain: SB | Pot: 0 | Stack: 90 | SPR: 0.0"},
        {hand(5, 1, 3, 100), "6max",
         "Hero: BTN (IP) holding 9h8h (air, weak)\nVillain: BB | Pot: 3 | Stack: 100 | SPR: 33.3"},
        {hand(1, 8, 7, 93), "9max",
         "Hero: BB (OOP) holding AhKc (top pair good kicker, strong-marginal)\n"
         "Villain: BTN | Pot: 7 | Stack: 93 | SPR: 13.3"},
    };
    for (const Case& c : cases) {
        const SpotAnalysis spot = analyze_spot(c.hand, c.table);
        const std::string prompt = format_coach_prompt(spot, {});
        // Newlines on both sides make the two expected lines match whole lines of the prompt, not
        // parts of other lines.
        EXPECT_NE(prompt.find("\n" + std::string(c.prompt_head) + "\n"), std::string::npos)
            << prompt;
    }
}

// The prompt orders the texts as history, solver strategy, then user choice, which is not the
// order the argument lists them. An empty breakdown drops its whole section, and the hero's
// section comes before the villain's.
TEST(SpotAnalysis, PromptSections) {
    const SpotAnalysis spot = analyze_spot(hand(5, 1, 20, 90), "6max");
    const std::string head =
        "Board: Ks 7d 2c | Street: Flop | Board texture: dry\n"
        "Hero: BTN (IP) holding 9h8h (air, weak)\n"
        "Villain: BB | Pot: 20 | Stack: 90 | SPR: 4.5\n\n"
        "Hand history:\nBB checks\n\nSolver strategy: Check 60%, Bet 40%\n\nUser chose: Bet 10";
    const std::string hero =
        "\n\nHero range breakdown (% of range, with solver strategy per hand "
        "class):\nair 30%";
    const std::string villain = "\n\nVillain range breakdown (% of range):\npairs 50%";
    const std::string close = "\n\nFollow the instructions to coach the user on this spot.";
    struct Case {
        const char* hero;
        const char* villain;
        std::string expected;
    };
    const Case cases[] = {
        {"", "", head + close},
        {"air 30%", "", head + hero + close},
        {"", "pairs 50%", head + villain + close},
        {"air 30%", "pairs 50%", head + hero + villain + close},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_coach_prompt(
                      spot, {"BB checks", "Bet 10", "Check 60%, Bet 40%", c.hero, c.villain}),
                  c.expected);
    }
}

// `build_coach_prompt` reads the stored hand and the stored `numPlayers`. With "HU" and hero seat
// 1, the hero is BB, out of position.
TEST(SpotAnalysis, BuildCoachPromptReadsTheHandAndTheTableSize) {
    CommandHarness app;
    *app.states().get<trainer::TrainerHand>().lock() = hand(1, 0, 20, 90);
    const Json texts = {{"handHistory", "h"},
                        {"userAction", "u"},
                        {"solverStrategy", "s"},
                        {"heroRangeBreakdown", ""},
                        {"villainRangeBreakdown", ""}};
    // Setting the trainer settings answers null on success.
    EXPECT_EQ(app.value("set_trainer_settings", {{"gameType", "Cash"},
                                                 {"numPlayers", "HU"},
                                                 {"stackSize", "100bb"},
                                                 {"startFrom", "flop"},
                                                 {"villainAlwaysRaise", false}}),
              Json(nullptr));
    const Json prompt = app.value("build_coach_prompt", texts);
    // The prompt must equal a direct call of `format_coach_prompt`, with the JSON texts mapped in
    // key order: history, user action, solver strategy, hero, villain.
    EXPECT_EQ(prompt,
              format_coach_prompt(analyze_spot(hand(1, 0, 20, 90), "HU"), {"h", "u", "s", "", ""}));
    EXPECT_NE(prompt.get<std::string>().find("Hero: BB (OOP)"), std::string::npos);
}

}  // namespace
}  // namespace varnel
