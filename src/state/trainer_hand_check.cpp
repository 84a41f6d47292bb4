/*
 * Validates a decoded trainer hand and stops at the first problem: the deal and its repeated
 * cards, then the seats, then both ranges' weights, then the node tree depth first. Each check
 * receives a Path chain naming where its value sits and returns the problem's text, or nothing.
 * The text is built from the chain only on failure, and check_trainer_hand turns it into the
 * failure reply.
 */
#include "src/state/trainer_hand_check.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel::trainer {

namespace {

using quillet::Card;
using quillet::kNumCards;

// Each check answers the problem with the field's name, or nothing.
using Problem = std::optional<std::string>;

// Where a value sits in the hand ("root.children[0].card"), as a chain of links
// on the checks' stack: a hand holds hundreds of thousands of values, and the
// text is built only for the one that is wrong.
struct Path {
    // Paths are built as temporaries in the caller's argument list, so each parent outlives the
    // checks run beneath it. A Path must not be kept after the call that received it returns.
    const Path* parent;
    std::string_view name;
    std::optional<std::size_t> index = std::nullopt;  // written as "[i]" after the name

    // Example: the links root, .children with index 0, and .card give "root.children[0].card". A
    // link with an empty name and index i adds only "[i]".
    std::string text() const {
        std::string out = parent != nullptr ? parent->text() : std::string();
        out += name;
        if (index) out += "[" + std::to_string(*index) + "]";
        return out;
    }
};

Problem check_card(const Path& field, unsigned card) {
    if (card < static_cast<unsigned>(kNumCards)) return std::nullopt;
    return field.text() + " is " + std::to_string(card) + ", not a card (0 to 51)";
}

Problem check_weight(const Path& field, float weight) {
    if (std::isfinite(weight) && weight >= 0.0f && weight <= 1.0f) return std::nullopt;
    char text[32];
    // to_chars writes the shortest text that reads back as the same float, which fits in 32
    // characters. NaN and the infinities fail isfinite and are printed here too.
    const auto written = std::to_chars(text, text + sizeof text, weight);
    return field.text() + " is " + std::string(text, written.ptr) + ", not a weight within [0, 1]";
}

template <class Floats>
Problem check_weights(const Path& field, const Floats& weights) {
    for (std::size_t i = 0; i < weights.size(); ++i)
        if (auto problem = check_weight({&field, "", i}, weights[i])) return problem;
    return std::nullopt;
}

Problem check_action(const Path& field, Action action) {
    if (action.kind() != quillet::ActionKind::Chance) return std::nullopt;
    // Only a Chance action carries a card, and its path reads like "root.actions[2] card".
    return check_card({&field, " card"}, action.card());
}

Problem check_results(const Path& field, const GameResultsResponse& results) {
    for (std::size_t p = 0; p < 2; ++p) {
        if (auto problem = check_weights({&field, ".weights", p}, results.weights[p]))
            return problem;
        const Path player{&field, ".cards", p};
        const auto& hands = results.cards[p];
        for (std::size_t i = 0; i < hands.size(); ++i) {
            const Path hand{&player, "", i};
            // Each hand packs two cards: 0x0C05 gives first 5 and second 12. Both are
            // range-checked before the equality test.
            const unsigned first = hands[i] & 0xff;
            const unsigned second = hands[i] >> 8;
            if (auto problem = check_card({&hand, " first card"}, first)) return problem;
            if (auto problem = check_card({&hand, " second card"}, second)) return problem;
            if (first == second)
                return hand.text() + " holds the card " + std::to_string(first) + " twice";
        }
    }
    return std::nullopt;
}

Problem check_node(const Path& field, const Node& node) {
    for (std::size_t i = 0; i < node.actions.size(); ++i)
        if (auto problem = check_action({&field, ".actions", i}, node.actions[i])) return problem;
    if (auto problem = check_weights({&field, ".hero_frequencies"}, node.hero_frequencies))
        return problem;
    if (auto problem = check_action({&field, ".villain_action"}, node.villain_action))
        return problem;
    if (node.has_card)
        if (auto problem = check_card({&field, ".card"}, node.card)) return problem;
    if (node.results)
        if (auto problem = check_results({&field, ".results"}, *node.results)) return problem;
    // Children are checked after the node's own fields, depth first, so the reported field is the
    // first bad one in encoding order.
    for (std::size_t i = 0; i < node.children.size(); ++i)
        if (auto problem = check_node({&field, ".children", i}, node.children[i])) return problem;
    return std::nullopt;
}

// The flop and both hole-card pairs: each a card, no card twice.
Problem check_deal(const TrainerHand& hand) {
    struct Seen {
        const char* field;
        std::size_t index;
        Card card;
    };
    std::vector<Seen> dealt;
    // dealt holds at most seven cards, so a linear search for repeats is enough. Cards are
    // range-checked before they are compared, and the error names the first copy's field, for
    // example oop_hand[1] against flop[2].
    auto deal = [&](const char* field, const auto& cards) -> Problem {
        for (std::size_t i = 0; i < cards.size(); ++i) {
            const Path name{nullptr, field, i};
            if (auto problem = check_card(name, cards[i])) return problem;
            for (const Seen& seen : dealt) {
                if (seen.card == cards[i]) {
                    return name.text() + " is " + quillet::card_to_string(cards[i]) +
                           ", already dealt as " + Path{nullptr, seen.field, seen.index}.text();
                }
            }
            dealt.push_back({field, i, cards[i]});
        }
        return std::nullopt;
    };
    if (auto problem = deal("flop", hand.flop)) return problem;
    if (auto problem = deal("oop_hand", hand.oop_hand)) return problem;
    return deal("ip_hand", hand.ip_hand);
}

Problem check_seats(const TrainerHand& hand) {
    for (const auto& [field, seat] :
         {std::pair{"hero_pos", hand.hero_pos}, std::pair{"villain_pos", hand.villain_pos}}) {
        // kMaxTrainerSeats is 9, so seat 8 passes and seat 9 fails.
        if (seat >= kMaxTrainerSeats) {
            return std::string(field) + " is " + std::to_string(seat) + ", not a seat (0 to " +
                   std::to_string(kMaxTrainerSeats - 1) + ")";
        }
    }
    if (hand.hero_pos == hand.villain_pos)
        return "hero_pos and villain_pos are both seat " + std::to_string(hand.hero_pos);
    return std::nullopt;
}

}  // namespace

quillet::Result<void> check_trainer_hand(const TrainerHand& hand) {
    Problem problem = check_deal(hand);
    if (!problem) problem = check_seats(hand);
    // The first problem found skips every later check, so this order decides which error a hand
    // with several bad fields reports.
    for (std::size_t p = 0; p < 2 && !problem; ++p)
        problem = check_weights({nullptr, "ranges", p}, hand.ranges[p].weights);
    if (!problem) problem = check_node({nullptr, "root"}, hand.root);
    if (problem) return quillet::fail(*problem);
    return {};
}

}  // namespace varnel::trainer
