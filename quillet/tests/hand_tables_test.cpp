/*
 * Checks the tables that build_hand_tables makes for a game. These give each hand's position in
 * the opponent's list, the positions not blocked by a turn card or a two-card turn-river index,
 * and per-board showdown orders bracketed by two sentinel records. TableSpot builds hands and
 * tables the way a game set-up does. The tests compare the tables against brute-force filters of
 * the hand lists and against the best-five oracle ranker, for flop, fixed-turn and fixed-river
 * games.
 */
#include "quillet/src/hand_tables.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "quillet/tests/best_five_oracle.hpp"

namespace quillet {
namespace {

Card card(const char* text) {
    return *card_from_string(text);
}

std::array<Card, 3> flop_of(const char* a, const char* b, const char* c) {
    return {card(a), card(b), card(c)};
}

// Union of the board cards' masks; the tests pass kNotDealt for streets not dealt and use the
// result as the dead-card set.
CardSet board_set(const std::array<Card, 3>& flop, Card turn, Card river) {
    return card_mask(flop[0]) | card_mask(flop[1]) | card_mask(flop[2]) | card_mask(turn) |
           card_mask(river);
}

Range range_of(const char* text) {
    return *Range::from_text(text);
}

// Hands and tables as a game set-up builds them.
struct TableSpot {
    std::array<Card, 3> flop;
    Card turn = kNotDealt, river = kNotDealt;
    std::array<Range, 2> ranges;
    std::array<PrivateHands, 2> hands;
    HandTables tables;

    // The board cards are dead, so each player's hands come from live_hands without them, and the
    // tables are built from those lists.
    TableSpot(std::array<Card, 3> f, Card t, Card r, std::array<Range, 2> rs)
        : flop(f), turn(t), river(r), ranges(std::move(rs)) {
        CardSet dead = board_set(flop, turn, river);
        hands = {ranges[0].live_hands(dead), ranges[1].live_hands(dead)};
        tables = build_hand_tables(flop, turn, river, hands, ranges);
    }
};

// True when either hole card is in the given set.
bool holds(HoleCards hand, CardSet cards) {
    return ((card_mask(hand.first) | card_mask(hand.second)) & cards) != 0;
}

// Positions are pushed in increasing order, matching the sorted lists the tables are expected to
// hold.
std::vector<std::uint16_t> positions_without(const PrivateHands& hands, CardSet cards) {
    std::vector<std::uint16_t> positions;
    for (std::size_t i = 0; i < hands.size(); ++i)
        if (!holds(hands.cards[i], cards)) positions.push_back(std::uint16_t(i));
    return positions;
}

// Ranges that differ between the players and leave some hands to one only.
std::array<Range, 2> uneven_ranges(std::uint64_t seed) {
    // The fixed seed makes the ranges reproducible. Each weight is zero when rng() % 3 == 0 and
    // 0.5 otherwise, drawn separately per player, so some hands are live for one player only.
    std::mt19937_64 rng(seed);
    std::array<Range, 2> ranges;
    for (Range& range : ranges)
        for (float& w : range.weights) w = rng() % 3 == 0 ? 0.0f : 0.5f;
    return ranges;
}

TEST(HandTables, OpponentPositionFindsTheSameCardsOrNone) {
    // Only 7c7d and AsKs are in both lists. OOP's 7c7d maps to IP position 0, AhKh has no match
    // (65535), and AsKs maps to 2; IP's QcQd likewise has no match.
    TableSpot spot(flop_of("Qs", "Jh", "2h"), kNotDealt, kNotDealt,
              {range_of("AsKs,AhKh,7c7d"), range_of("AsKs,QcQd,7c7d")});
    // OOP: AhKh, AsKs, 7c7d in pair order is 7c7d, AhKh, AsKs.
    EXPECT_EQ(spot.tables.opponent_position[0], (std::vector<std::uint16_t>{0, 65535, 2}));
    // IP: 7c7d, QcQd, AsKs.
    EXPECT_EQ(spot.tables.opponent_position[1], (std::vector<std::uint16_t>{0, 65535, 2}));
}

// Every list of a flop game against a plain filter of the hand lists, and the
// showdown order of sampled boards against pairwise best-five comparison.
TEST(HandTables, FlopGameMatchesBruteForce) {
    TableSpot spot(flop_of("9h", "8h", "3c"), kNotDealt, kNotDealt, uneven_ranges(11));
    const auto& t = spot.tables;
    const CardSet flop = board_set(spot.flop, kNotDealt, kNotDealt);

    for (int player = 0; player < 2; ++player) {
        const PrivateHands& own = spot.hands[player];
        const PrivateHands& other = spot.hands[player ^ 1];
        ASSERT_EQ(t.opponent_position[player].size(), own.size());
        for (std::size_t i = 0; i < own.size(); ++i) {
            // Plain scan of the opponent's list for identical hole cards, with the no-match value
            // when none is found.
            std::uint16_t expected = kNoOpponentPosition;
            for (std::size_t j = 0; j < other.size(); ++j)
                if (other.cards[j] == own.cards[i]) expected = std::uint16_t(j);
            ASSERT_EQ(t.opponent_position[player][i], expected) << player << " " << i;
        }
        // In a flop game no turn or river is fixed, so the flop list is every position.
        EXPECT_EQ(t.hands_unblocked_flop[player], positions_without(own, 0));
    }

    // One entry per turn card and one per two-card index, 52 * 51 / 2 = 1326.
    ASSERT_EQ(t.hands_unblocked_turn.size(), 52u);
    ASSERT_EQ(t.hands_unblocked_river.size(), 1326u);
    ASSERT_EQ(t.showdown_order.size(), 1326u);
    for (int c = 0; c < 52; ++c) {
        for (int player = 0; player < 2; ++player) {
            // A turn card already on the flop gives empty lists for both players.
            auto expected = (flop & card_mask(Card(c)))
                                ? std::vector<std::uint16_t>{}
                                : positions_without(spot.hands[player], card_mask(Card(c)));
            ASSERT_EQ(t.hands_unblocked_turn[c][player], expected) << c;
        }
    }

    int filled = 0;
    for (int index = 0; index < 1326; ++index) {
        auto [c1, c2] = card_pair_from_index(index);
        const CardSet pair = card_mask(c1) | card_mask(c2);
        // A pair is a possible turn and river only when neither card is on the flop.
        const bool reachable = (pair & flop) == 0;
        filled += reachable;
        for (int player = 0; player < 2; ++player) {
            auto expected = reachable ? positions_without(spot.hands[player], pair)
                                      : std::vector<std::uint16_t>{};
            ASSERT_EQ(t.hands_unblocked_river[index][player], expected) << index;
            const auto& order = t.showdown_order[index][player];
            if (!reachable) {
                ASSERT_TRUE(order.empty()) << index;
                continue;
            }
            // One record per unblocked hand plus a low sentinel {0,0} at the front and a high one
            // {65535,65535} at the back; capacity equal to size means no spare room was kept.
            ASSERT_EQ(order.size(), expected.size() + 2) << index;
            EXPECT_EQ(order.front(), (StrengthRecord{0, 0}));
            EXPECT_EQ(order.back(), (StrengthRecord{65535, 65535}));
            EXPECT_EQ(order.capacity(), order.size());
        }
    }
    // 52 - 3 = 49 cards are off the flop, giving 49 * 48 / 2 = 1176 filled indexes.
    EXPECT_EQ(filled, 49 * 48 / 2);

    // Showdown order of a sample of boards: sorted by (strength, position), one
    // record per surviving hand, and strengths agree with the best-five ranker
    // hand by hand (higher score, higher strength; equal score, equal strength).
    std::mt19937 rng(5);
    for (int sample = 0; sample < 40; ++sample) {
        Card c1, c2;
        // Draws again until the two cards differ and neither is on the flop.
        do {
            c1 = Card(rng() % 52);
            c2 = Card(rng() % 52);
        } while (c1 == c2 || (flop & (card_mask(c1) | card_mask(c2))));
        const int index = card_pair_index(c1, c2);
        for (int player = 0; player < 2; ++player) {
            const auto& order = t.showdown_order[index][player];
            std::vector<std::pair<std::int64_t, const StrengthRecord*>> scored;
            // Skips both sentinels and walks only the hand records.
            for (std::size_t n = 1; n + 1 < order.size(); ++n) {
                const StrengthRecord& r = order[n];
                // Records must rise strictly by strength, with ties broken by increasing position.
                ASSERT_TRUE(
                    order[n - 1].strength < r.strength ||
                    (order[n - 1].strength == r.strength && order[n - 1].position < r.position));
                auto [h1, h2] = spot.hands[player].cards[r.position];
                std::array<Card, 7> seven = {
                    spot.flop[0], spot.flop[1], spot.flop[2], c1, c2, h1, h2};
                scored.push_back({oracle::score_best_five_of_seven(seven), &r});
            }
            ASSERT_EQ(scored.size(), t.hands_unblocked_river[index][player].size());
            for (std::size_t a = 1; a < scored.size(); ++a) {
                auto [sa, ra] = scored[a - 1];
                auto [sb, rb] = scored[a];
                // Along the order the oracle's seven-card scores never fall, and two neighbours
                // share a strength exactly when they share a score.
                ASSERT_LE(sa, sb);
                ASSERT_EQ(sa == sb, ra->strength == rb->strength);
            }
        }
    }
}

TEST(HandTables, FixedTurnAndRiverFillOneBoard) {
    TableSpot spot(flop_of("Ks", "Td", "4c"), card("8h"), card("2s"), uneven_ranges(3));
    const auto& t = spot.tables;
    // With both turn and river fixed, only this one two-card index is reachable.
    const int only = card_pair_index(card("8h"), card("2s"));
    for (int player = 0; player < 2; ++player) {
        EXPECT_TRUE(t.hands_unblocked_flop[player].empty());
        for (const auto& entry : t.hands_unblocked_turn) EXPECT_TRUE(entry[player].empty());
        for (int index = 0; index < 1326; ++index) {
            EXPECT_EQ(t.hands_unblocked_river[index][player].empty(), index != only) << index;
            EXPECT_EQ(t.showdown_order[index][player].empty(), index != only) << index;
        }
        // The hands were built without the board, so nothing more is removed.
        EXPECT_EQ(t.hands_unblocked_river[only][player].size(), spot.hands[player].size());
    }
}

TEST(HandTables, FixedTurnFillsTheBoardsThroughIt) {
    const Card turn = card("8h");
    TableSpot spot(flop_of("Ks", "Td", "4c"), turn, kNotDealt, uneven_ranges(4));
    const auto& t = spot.tables;
    // Only the fixed turn card's entry is filled.
    for (int c = 0; c < 52; ++c) EXPECT_EQ(t.hands_unblocked_turn[c][0].empty(), c != turn) << c;
    int filled = 0;
    for (int index = 0; index < 1326; ++index) {
        auto [c1, c2] = card_pair_from_index(index);
        // The reachable boards are pairs that hold the turn plus a card that is not on the flop.
        bool through_turn =
            (c1 == turn || c2 == turn) &&
            !(board_set(spot.flop, kNotDealt, kNotDealt) & (card_mask(c1) | card_mask(c2)));
        EXPECT_EQ(!t.showdown_order[index][0].empty(), through_turn) << index;
        filled += through_turn;
    }
    // 52 cards minus the three flop cards and the turn itself leave 48 river cards.
    EXPECT_EQ(filled, 48);
    EXPECT_TRUE(t.hands_unblocked_flop[0].empty());
}

TEST(HandTables, APlayerWithNoSurvivingHandGetsOnlyTheSentinels) {
    // The board here is Qs Jh 2h plus the turn-river pair Ah 3c.
    TableSpot spot(flop_of("Qs", "Jh", "2h"), kNotDealt, kNotDealt, {range_of("AhKh"), range_of("QQ+")});
    const auto& order = spot.tables.showdown_order[card_pair_index(card("Ah"), card("3c"))];
    // The pair's Ah blocks OOP's only hand, AhKh, so just the two sentinels remain.
    EXPECT_EQ(order[0], (std::vector<StrengthRecord>{{0, 0}, {65535, 65535}}));
    // QQ without Qs, all of KK, AA without Ah; and the two sentinels.
    EXPECT_EQ(order[1].size(), 3u + 6 + 3 + 2);
}

}  // namespace
}  // namespace quillet
