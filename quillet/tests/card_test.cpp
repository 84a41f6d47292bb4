#include "card.hpp"

#include <gtest/gtest.h>

namespace quillet {
namespace {

TEST(CardPairIndex, KnownValues) {
    struct Case { Card a, b; int index; };
    for (auto [a, b, index] : {Case{0, 1, 0}, Case{0, 51, 50}, Case{1, 2, 51}, Case{50, 51, 1325},
                               Case{51, 50, 1325}}) {
        EXPECT_EQ(card_pair_index(a, b), index) << int(a) << "," << int(b);
    }
}

TEST(CardPairIndex, RoundTripsOverAllPairsInOrder) {
    int expected = 0;
    for (int c1 = 0; c1 < 52; ++c1) {
        for (int c2 = c1 + 1; c2 < 52; ++c2, ++expected) {
            ASSERT_EQ(card_pair_index(c1, c2), expected);
            auto [x, y] = card_pair_from_index(expected);
            ASSERT_EQ(x, c1);
            ASSERT_EQ(y, c2);
        }
    }
    EXPECT_EQ(expected, kNumCardPairs);
}

TEST(CardText, RoundTripsEveryCard) {
    for (int card = 0; card < 52; ++card) {
        auto text = card_to_string(Card(card));
        auto parsed = card_from_string(text);
        ASSERT_TRUE(parsed.ok()) << text;
        EXPECT_EQ(*parsed, card);
    }
    EXPECT_EQ(card_to_string(make_card(12, 2)), "Ah");
    EXPECT_EQ(card_to_string(0), "2c");
}

TEST(CardText, CharacterErrors) {
    EXPECT_EQ(rank_from_char('x').error(), "Expected rank character: x");
    EXPECT_EQ(suit_from_char('S').error(), "Expected suit character: S");
    EXPECT_EQ(*rank_from_char('a'), 12);
    EXPECT_EQ(*rank_from_char('t'), 8);
}

TEST(CardSetMask, NoCardContributesNothing) {
    EXPECT_EQ(card_mask(kNotDealt), 0u);
    EXPECT_EQ(card_mask(51), CardSet{1} << 51);
}

}  // namespace
}  // namespace quillet
