/*
 * Turns a trainer hand into a text prompt for a coach. analyze_spot picks the hero's hole cards by
 * position, labels the flop's texture and the hand's class and strength, and computes the
 * stack-to-pot ratio. format_coach_prompt then writes those fields and the caller's texts into one
 * string. Ranks are the engine's 0 (deuce) to 12 (ace) and are compared as plain integers.
 * build_coach_prompt holds the hand and settings locks only while it analyzes them.
 */
#include "src/commands/spot_analysis.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "src/state/app_state.hpp"

namespace varnel {

using quillet::Card;
using quillet::rank_of;
using quillet::suit_of;

namespace {

// Rank index of the jack; flop cards at or above it count as high, and hole cards at or above it
// as good kickers.
constexpr int kJack = 9;
// Rank index of the nine; a flop is low only when every card is at or below it.
constexpr int kNine = 7;
// Ten windows of five slots fit, starting at slots 0 through 9.
constexpr int kSlots = 14;  // deuce..ace, then the ace again above it

// Slots 0..13 marked for each rank given (an ace in 12 and 13).
std::array<bool, kSlots> rank_marks(std::initializer_list<int> ranks) {
    std::array<bool, kSlots> marks{};
    for (int r : ranks) {
        marks[r] = true;
        // An ace marks both its own slot and slot 13.
        if (r == 12) marks[13] = true;
    }
    return marks;
}

int marks_in_window(const std::array<bool, kSlots>& marks, int start) {
    // Counts marked slots, so a rank given twice still counts once.
    return static_cast<int>(std::count(marks.begin() + start, marks.begin() + start + 5, true));
}

// Some five consecutive slots hold at least three of the flop's ranks.
bool connected(const std::array<int, 3>& ranks) {
    const auto marks = rank_marks({ranks[0], ranks[1], ranks[2]});
    // Ranks 7, 8 and 10 all fall in the window starting at 6, so they are connected; ranks 0, 5
    // and 11 never have three in one five-slot window.
    for (int start = 0; start + 5 <= kSlots; ++start)
        if (marks_in_window(marks, start) >= 3) return true;
    return false;
}

std::array<int, 3> flop_ranks(const std::array<Card, 3>& flop) {
    return {rank_of(flop[0]), rank_of(flop[1]), rank_of(flop[2])};
}

bool flush_draw(const std::array<Card, 2>& hole, const std::array<Card, 3>& flop) {
    std::array<int, 4> suits{};
    for (Card c : hole) ++suits[suit_of(c)];
    for (Card c : flop) ++suits[suit_of(c)];
    // Four or more of the five cards in one suit; five, a made flush, also passes.
    return *std::max_element(suits.begin(), suits.end()) >= 4;
}

// A window of five slots with four of the five cards' distinct ranks, more of
// them than the flop cards in it (the flop counted with repeats, slot 13 not).
bool straight_draw(const std::array<Card, 2>& hole, const std::array<Card, 3>& flop) {
    const auto f = flop_ranks(flop);
    const auto marks = rank_marks({rank_of(hole[0]), rank_of(hole[1]), f[0], f[1], f[2]});
    for (int start = 0; start + 5 <= kSlots; ++start) {
        // Distinct ranks of the hole and flop cards inside this window.
        const int held = marks_in_window(marks, start);
        // Flop ranks are counted with repeats, so a paired flop rank in the window counts twice.
        const int on_flop = static_cast<int>(
            std::count_if(f.begin(), f.end(), [&](int r) { return r >= start && r < start + 5; }));
        // If no hole rank is in the window, held cannot exceed on_flop, so a draw needs a hole
        // card. Hole ranks 6 and 7 on flop ranks 8, 9, 0 fill the window at 5 with four ranks, two
        // from the flop.
        if (held >= 4 && on_flop < held) return true;
    }
    return false;
}

std::string card_pair_text(const std::array<Card, 2>& cards) {
    return quillet::card_to_string(cards[0]) + quillet::card_to_string(cards[1]);
}

}  // namespace

std::string position_name(uint64_t seat, std::string_view num_players) {
    static constexpr const char* kHeadsUp[] = {"SB", "BB"};
    static constexpr const char* kSix[] = {"SB", "BB", "UTG", "HJ", "CO", "BTN"};
    static constexpr const char* kNine[] = {"SB", "BB", "UTG", "UTG1", "UTG2",
                                            "LJ", "HJ", "CO",  "BTN"};
    auto name = [seat](const auto& names) -> std::string {
        // A seat past the table's end gives "?", and so does any table-size text other than the
        // three below.
        return seat < std::size(names) ? names[seat] : "?";
    };
    if (num_players == "HU") return name(kHeadsUp);
    if (num_players == "6max") return name(kSix);
    if (num_players == "9max") return name(kNine);
    return "?";
}

std::string board_texture(const std::array<Card, 3>& flop) {
    const auto r = flop_ranks(flop);
    // Any two equal ranks make the flop paired; three of a kind counts too.
    const bool paired = r[0] == r[1] || r[0] == r[2] || r[1] == r[2];
    const int s0 = suit_of(flop[0]), s1 = suit_of(flop[1]), s2 = suit_of(flop[2]);
    const bool monotone = s0 == s1 && s1 == s2;
    // Also true for monotone flops: the else-if keeps them from also adding "flush-draw", and it
    // lets them count as wet.
    const bool two_suited = s0 == s1 || s0 == s2 || s1 == s2;
    const bool is_connected = connected(r);
    const int high_cards =
        static_cast<int>(std::count_if(r.begin(), r.end(), [](int x) { return x >= kJack; }));
    const bool low = std::all_of(r.begin(), r.end(), [](int x) { return x <= kNine; });

    std::string texture;
    // Labels are joined with ", " in the order they are tested.
    auto add = [&](const char* label) {
        if (!texture.empty()) texture += ", ";
        texture += label;
    };
    if (paired) add("paired");
    if (monotone)
        add("monotone");
    else if (two_suited)
        add("flush-draw");
    if (is_connected) add("connected");
    // High needs two cards at jack or above; low is considered only when that fails.
    if (high_cards >= 2)
        add("high");
    else if (low)
        add("low");
    // One suit with ranks 11, 10 and 9 gives "monotone, connected, high, wet".
    if (!paired && !two_suited && !is_connected)
        add("dry");
    else if (two_suited && is_connected)
        add("wet");
    return texture.empty() ? "neutral" : texture;
}

std::string hand_class(const std::array<Card, 2>& hole, const std::array<Card, 3>& flop) {
    const int r1 = rank_of(hole[0]), r2 = rank_of(hole[1]);
    auto f = flop_ranks(flop);
    auto on_flop = [&](int r) { return std::count(f.begin(), f.end(), r); };
    std::array<int, 3> sorted = f;
    std::sort(sorted.begin(), sorted.end());
    // Taken from the sorted flop; on a paired flop the middle rank equals one of the ends.
    const int top = sorted[2], mid = sorted[1];
    const bool paired_flop = sorted[0] == sorted[1] || sorted[1] == sorted[2];

    if (r1 == r2) {
        // Quads needs the pocket rank twice on a paired flop; once gives a set.
        if (on_flop(r1) > 0) return paired_flop && on_flop(r1) >= 2 ? "quads" : "set";
        // Any pocket pair not above the top card is an underpair, even one between the flop cards.
        return r1 > top ? "overpair" : "underpair";
    }
    if (on_flop(r1) > 0 && on_flop(r2) > 0) return "two pair";
    if (on_flop(r1) > 0 || on_flop(r2) > 0) {
        const int paired = on_flop(r1) > 0 ? r1 : r2;
        const int kicker = on_flop(r1) > 0 ? r2 : r1;
        // Hole ranks 12 and 9 on a flop topped by 12 give top pair good kicker, since 9 is the
        // jack's index.
        if (paired == top) return kicker >= kJack ? "top pair good kicker" : "top pair weak kicker";
        if (paired == mid && mid != 0) return "middle pair";
        // Every other single pairing falls here.
        return "bottom pair";
    }
    // Draws are examined only when no hole card pairs the flop.
    const bool flush = flush_draw(hole, flop);
    const bool straight = straight_draw(hole, flop);
    if (straight) return flush ? "combo draw" : "straight draw";
    if (flush) return "flush draw";
    const int overcards = (r1 > top) + (r2 > top);
    // Counts the hole cards ranked above the flop's top rank.
    return overcards == 2 ? "two overcards" : overcards == 1 ? "one overcard" : "air";
}

std::string hand_strength(std::string_view hand_class) {
    // Exact matches on texts hand_class returns; anything else, including underpair, bottom pair
    // and the overcard classes, is weak.
    for (std::string_view c : {"set", "quads", "overpair", "two pair"})
        if (hand_class == c) return "strong";
    for (std::string_view c : {"combo draw", "top pair good kicker"})
        if (hand_class == c) return "strong-marginal";
    for (std::string_view c :
         {"flush draw", "middle pair", "straight draw", "top pair weak kicker"})
        if (hand_class == c) return "marginal";
    return "weak";
}

SpotAnalysis analyze_spot(const trainer::TrainerHand& hand, std::string_view num_players) {
    // Heads-up, the hero is out of position in seat 1; otherwise the hero is out of position when
    // their seat index is below the villain's.
    const bool hero_out_of_position =
        num_players == "HU" ? hand.hero_pos == 1 : hand.hero_pos < hand.villain_pos;
    const std::array<Card, 2>& hole = hero_out_of_position ? hand.oop_hand : hand.ip_hand;
    SpotAnalysis spot;
    spot.board = quillet::card_to_string(hand.flop[0]) + " " +
                 quillet::card_to_string(hand.flop[1]) + " " +
                 quillet::card_to_string(hand.flop[2]);
    spot.street = "Flop";
    spot.texture = board_texture(hand.flop);
    spot.hero_position = position_name(hand.hero_pos, num_players);
    spot.hero_in_position = !hero_out_of_position;
    spot.hero_hand = card_pair_text(hole);
    spot.hand_class = hand_class(hole, hand.flop);
    spot.strength = hand_strength(spot.hand_class);
    spot.villain_position = position_name(hand.villain_pos, num_players);
    spot.pot = hand.pot;
    spot.stack = hand.stack;
    // A pot below 1 gives an SPR of 0 instead of a division; stack 90 with pot 20 gives 4.5.
    spot.spr = hand.pot < 1 ? 0.0f : static_cast<float>(hand.stack) / static_cast<float>(hand.pot);
    return spot;
}

std::string format_coach_prompt(const SpotAnalysis& spot, const CoachTexts& texts) {
    char spr[64];
    // Printed with one decimal place, for example "4.5".
    std::snprintf(spr, sizeof spr, "%.1f", static_cast<double>(spot.spr));
    std::string prompt =
        "Board: " + spot.board + " | Street: " + spot.street + " | Board texture: " + spot.texture +
        "\nHero: " + spot.hero_position + " (" + (spot.hero_in_position ? "IP" : "OOP") +
        ") holding " + spot.hero_hand + " (" + spot.hand_class + ", " + spot.strength +
        ")\nVillain: " + spot.villain_position + " | Pot: " + std::to_string(spot.pot) +
        " | Stack: " + std::to_string(spot.stack) + " | SPR: " + spr + "\n\nHand history:\n" +
        texts.hand_history + "\n\nSolver strategy: " + texts.solver_strategy +
        "\n\nUser chose: " + texts.user_action;
    // Each range breakdown section is added only when its text is not empty.
    if (!texts.hero_range_breakdown.empty()) {
        prompt += "\n\nHero range breakdown (% of range, with solver strategy per hand class):\n" +
                  texts.hero_range_breakdown;
    }
    if (!texts.villain_range_breakdown.empty()) {
        prompt += "\n\nVillain range breakdown (% of range):\n" + texts.villain_range_breakdown;
    }
    // Every prompt ends with the same instruction line.
    return prompt + "\n\nFollow the instructions to coach the user on this spot.";
}

quillet::Result<std::string> build_coach_prompt(std::string hand_history, std::string user_action,
                                                std::string solver_strategy,
                                                std::string hero_range_breakdown,
                                                std::string villain_range_breakdown,
                                                Managed<trainer::TrainerHand>& hand,
                                                Managed<TrainerSetting>& settings) {
    SpotAnalysis spot;
    {
        // Settings are locked before the hand, and the scope ends before formatting, so no lock is
        // held while the string is built.
        auto s = settings.lock();
        auto h = hand.lock();
        spot = analyze_spot(*h, s->num_players);
    }
    return format_coach_prompt(
        spot, {std::move(hand_history), std::move(user_action), std::move(solver_strategy),
               std::move(hero_range_breakdown), std::move(villain_range_breakdown)});
}

}  // namespace varnel
