/*
 * Checks the seven-card hand evaluator on three fronts. First, hand_value on hand-picked boards
 * where the best five cards are easy to misread, compared field by field against expected masks.
 * Second, the shape and order of hand_rank_table, and that hand_strength maps each entry to its
 * 1-based position and aborts on a value outside the table. Third, the ordering of many random
 * deals against an oracle that picks the best five-card subset.
 */
#include "quillet/src/hand.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "quillet/tests/best_five_oracle.hpp"

namespace quillet {
namespace {

// Builds a 13-bit rank mask with bit r set for each listed rank, so {12, 11} gives 0x1800; a rank
// listed twice sets its bit once.
constexpr std::uint32_t rank_bits(std::initializer_list<int> ranks) {
    std::uint32_t mask = 0;
    for (int r : ranks) mask |= 1u << r;
    return mask;
}

// Ranks: 2=0 3=1 4=2 5=3 6=4 7=5 8=6 9=7 T=8 J=9 Q=10 K=11 A=12.
std::array<Card, 7> seven(const std::string& text) {
    // Reads exactly seven whitespace-separated card words in order, one per slot of the array.
    std::array<Card, 7> cards{};
    std::istringstream in(text);
    std::string word;
    for (Card& card : cards) {
        in >> word;
        card = *card_from_string(word);
    }
    return cards;
}

// Each case gives the expected category and the two 13-bit rank fields: major holds the ranks of
// the made sets (pairs, trips, quads), and minor holds the straight's top rank or the kickers;
// zero means the field is unused for that category.
TEST(HandValue, ReadsTheRightHandOutOfTrickyBoards) {
    struct Case {
        const char* cards;
        HandCategory category;
        std::uint32_t major, minor;
        const char* why;
    };
    const Case cases[] = {
        {"Ac 2d 3h 4s 5c 9d Jh", HandCategory::Straight, 0, rank_bits({3}),
         "the wheel tops at the five"},
        {"Ac 2d 3h 4s 5c 6d Jh", HandCategory::Straight, 0, rank_bits({4}),
         "A-2-3-4-5-6 is the six-high straight, not the wheel"},
        {"9c 9d 9h 6c 6d 6h Ks", HandCategory::FullHouse, rank_bits({7}), rank_bits({4}),
         "two trips: higher over lower, the king plays no part"},
        {"Qc Qd Qh 5c 5d 8c 8d", HandCategory::FullHouse, rank_bits({10}), rank_bits({6}),
         "trips with two pairs take the higher pair"},
        {"Ac Ad Kh Ks Qc Qd Jh", HandCategory::TwoPair, rank_bits({12, 11}), rank_bits({10}),
         "a third pair's rank outranks the jack as kicker"},
        {"Ah Kh 9h 7h 4h 2h 3c", HandCategory::Flush, 0, rank_bits({12, 11, 7, 5, 2}),
         "a six-card flush plays its five highest"},
        {"Ah 2h 3h 4h 5h 6h Kc", HandCategory::StraightFlush, 0, rank_bits({4}),
         "A-6 of one suit is a six-high straight flush"},
        {"Ah 2h 3h 4h 5h Kc Qd", HandCategory::StraightFlush, 0, rank_bits({3}),
         "the wheel straight flush"},
        {"9h 8c 7h 6h 5d 2h Kh", HandCategory::Flush, 0, rank_bits({11, 7, 5, 4, 0}),
         "a flush beats the straight beside it"},
        {"7c 7d 7h 7s Kc Kd Kh", HandCategory::FourOfAKind, rank_bits({5}), rank_bits({11}),
         "quads kick with the highest other rank, even a set"},
        {"Tc Td Th 4s 8c 2d Kh", HandCategory::ThreeOfAKind, rank_bits({8}), rank_bits({11, 6}),
         "trips keep two kickers"},
        {"Jc Jd 9h 4s 8c 2d Kh", HandCategory::OnePair, rank_bits({9}), rank_bits({11, 7, 6}),
         "one pair keeps three kickers"},
        {"9c 8d 7h 5s 4c 3d 2h", HandCategory::HighCard, 0, 0xEC,
         "the weakest possible hand: no straight without the six"},
    };
    // The why text is streamed into each failure, so a broken case names the trap it covers.
    for (const Case& c : cases) {
        HandValue value = hand_value(seven(c.cards));
        EXPECT_EQ(hand_category(value), c.category) << c.cards << ": " << c.why;
        // 0x1FFF keeps exactly 13 bits, one per rank, so the major field is read without the
        // category bits above it. In the high-card case, 0xEC is bits 2, 3, 5, 6 and 7, which are
        // the ranks 4, 5, 7, 8 and 9.
        EXPECT_EQ((value >> kHandMajorShift) & 0x1FFF, c.major) << c.cards << ": " << c.why;
        EXPECT_EQ(value & 0x1FFF, c.minor) << c.cards << ": " << c.why;
    }
}

// The table must be strictly ascending, so no value appears twice, and it must hold a fixed count
// of values per category index: 4824 entries in all.
TEST(HandRankTable, HasTheKnownShape) {
    const auto& table = hand_rank_table();
    std::array<int, 9> per_category{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        ++per_category[static_cast<int>(hand_category(table[i]))];
        if (i > 0) {
            ASSERT_LT(table[i - 1], table[i]) << i;
        }
    }
    EXPECT_EQ(per_category, (std::array<int, 9>{407, 1470, 763, 575, 10, 1277, 156, 156, 10}));
    // The smallest entry is the 9-8-7-5-4 high card from the first test, with no category or major
    // bits.
    EXPECT_EQ(table.front(), 0xECu);
    // The largest entry is category index 8 with only the ace bit in the low field.
    EXPECT_EQ(table.back(), (8u << kHandCategoryShift) | (1u << 12));
}

TEST(HandStrength, IsThePositionInTheTablePlusOne) {
    const auto& table = hand_rank_table();
    // ASSERT stops at the first wrong position rather than reporting thousands of failures.
    for (int i = 0; i < kNumHandValues; ++i) ASSERT_EQ(hand_strength(table[i]), i + 1);
}

TEST(HandStrengthDeathTest, AValueNoHandGivesIsABrokenInvariant) {
    // 0xEB lies below the table's smallest entry 0xEC, so no hand can produce it, and
    // hand_strength must abort with this message rather than return a position.
    EXPECT_DEATH(hand_strength(0xEB), "not in hand_rank_table");
}

TEST(HandValue, OrdersHandsLikeTheBestFiveCardSubset) {
    // The draw count and the fixed seed are passed to the oracle unchanged, so a failure
    // reproduces the same deals.
    oracle::expect_same_order_as_best_five(40000, 20261214);
}

}  // namespace
}  // namespace quillet
