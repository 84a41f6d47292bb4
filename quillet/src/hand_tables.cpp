#include "quillet/src/hand_tables.hpp"

#include <algorithm>

#include "quillet/src/hand.hpp"

namespace quillet {

namespace {

PlayerPositions opponent_positions(const std::array<PrivateHands, 2>& hands) {
    PlayerPositions positions;
    for (int player = 0; player < 2; ++player) {
        const auto& own = hands[player].cards;
        const auto& other = hands[player ^ 1].cards;
        auto& out = positions[player];
        out.reserve(own.size());
        // Both lists ascend by pair index, which is the order of (first, second).
        for (const HoleCards& hand : own) {
            auto it = std::lower_bound(other.begin(), other.end(), hand);
            out.push_back(it != other.end() && *it == hand
                              ? static_cast<std::uint16_t>(it - other.begin())
                              : kNoOpponentPosition);
        }
    }
    return positions;
}

// Sorts keys (strength << 16 | position) whose positions already ascend, by
// strength alone with two stable counting passes of 7 and 6 bits (strengths
// are below 8,192): the result is ordered by (strength, position). A comparison
// sort of every board's lists costs more than all the evaluations.
void sort_by_strength(std::vector<std::uint32_t>& keys, std::vector<std::uint32_t>& buffer) {
    buffer.resize(keys.size());
    auto pass = [](const std::vector<std::uint32_t>& from, std::vector<std::uint32_t>& to,
                   int shift, std::uint32_t digits) {
        std::array<std::uint32_t, 129> start{};
        for (std::uint32_t key : from) ++start[((key >> shift) & (digits - 1)) + 1];
        for (std::uint32_t d = 1; d <= digits; ++d) start[d] += start[d - 1];
        for (std::uint32_t key : from) to[start[(key >> shift) & (digits - 1)]++] = key;
    };
    pass(keys, buffer, 16, 128);
    pass(buffer, keys, 23, 64);
}

// The showdown lists of one river board. `strengths` caches the strength of
// each pair index on this board, so a hand both players can hold is evaluated
// once; it must hold zeros on entry.
std::array<std::vector<StrengthRecord>, 2> showdown_lists(
    const std::array<Card, 3>& flop, Card turn, Card river,
    const std::array<PrivateHands, 2>& hands, const PlayerPositions& live,
    std::array<std::uint16_t, kNumCardPairs>& strengths, std::vector<std::uint32_t>& keys,
    std::vector<std::uint32_t>& buffer) {
    std::array<Card, 7> seven = {flop[0], flop[1], flop[2], turn, river, 0, 0};
    std::array<std::vector<StrengthRecord>, 2> lists;
    for (int player = 0; player < 2; ++player) {
        // The hands never hold a flop card, so the hands left by turn and river
        // are exactly those sharing no card with the board.
        keys.clear();
        for (std::uint16_t position : live[player]) {
            auto [c1, c2] = hands[player].cards[position];
            std::uint16_t& strength = strengths[card_pair_index(c1, c2)];
            if (strength == 0) {
                seven[5] = c1;
                seven[6] = c2;
                strength = hand_strength(hand_value(seven));
            }
            keys.push_back(std::uint32_t{strength} << 16 | position);
        }
        sort_by_strength(keys, buffer);

        auto& list = lists[player];
        list.reserve(keys.size() + 2);
        list.push_back({kStrengthFloor, kStrengthFloor});
        for (std::uint32_t key : keys)
            list.push_back(
                {static_cast<std::uint16_t>(key >> 16), static_cast<std::uint16_t>(key)});
        list.push_back({kStrengthCeiling, kStrengthCeiling});
    }
    return lists;
}

}  // namespace

HandTables build_hand_tables(const std::array<Card, 3>& flop, Card turn, Card river,
                             const std::array<PrivateHands, 2>& hands,
                             const std::array<Range, 2>& ranges) {
    HandTables tables;
    const CardSet flop_set = card_mask(flop[0]) | card_mask(flop[1]) | card_mask(flop[2]);
    auto possible_turn = [&](Card card) {
        return (flop_set & card_mask(card)) == 0 && (turn == kNotDealt || card == turn);
    };
    auto possible_river = [&](Card card) {
        return (flop_set & card_mask(card)) == 0 && (river == kNotDealt || card == river);
    };

    // Positions of each hand in the other player's list.
    tables.opponent_position = opponent_positions(hands);

    // No card removed yet.
    if (turn == kNotDealt)
        tables.hands_unblocked_flop = unblocked_hand_positions(hands, kNotDealt, kNotDealt);

    // After each possible turn card.
    tables.hands_unblocked_turn.resize(kNumCards);
    if (river == kNotDealt) {
        for (int c = 0; c < kNumCards; ++c)
            if (possible_turn(Card(c)))
                tables.hands_unblocked_turn[c] =
                    unblocked_hand_positions(hands, Card(c), kNotDealt);
    }

    // After each possible turn and river: the surviving hands and
    // their showdown order. The pair is unordered, so either card may be the
    // fixed turn or river.
    tables.hands_unblocked_river.resize(kNumCardPairs);
    tables.showdown_order.resize(kNumCardPairs);
    std::array<std::uint16_t, kNumCardPairs> strengths;
    std::vector<std::uint32_t> keys, buffer;
    keys.reserve(kNumCardPairs);
    buffer.reserve(kNumCardPairs);
    for (int c1 = 0; c1 < kNumCards; ++c1) {
        for (int c2 = c1 + 1; c2 < kNumCards; ++c2) {
            bool possible = (possible_turn(Card(c1)) && possible_river(Card(c2))) ||
                            (possible_turn(Card(c2)) && possible_river(Card(c1)));
            if (!possible) continue;
            const int index = card_pair_index(Card(c1), Card(c2));
            tables.hands_unblocked_river[index] =
                unblocked_hand_positions(hands, Card(c1), Card(c2));
            strengths.fill(0);
            tables.showdown_order[index] =
                showdown_lists(flop, Card(c1), Card(c2), hands, tables.hands_unblocked_river[index],
                               strengths, keys, buffer);
        }
    }

    // Suit isomorphism.
    tables.iso = build_suit_isomorphism(flop, turn, river, hands, ranges);
    return tables;
}

}  // namespace quillet
