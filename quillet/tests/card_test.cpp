/*
 * Checks the card helpers against worked values and brute force: the mapping between unordered
 * card pairs and their index, card text in both directions, single-card masks, the index lists of
 * suited, offsuit, mixed and paired hand classes, and the filter that keeps each player's hand
 * positions not blocked by up to two given cards. Text parsing feeds the class tests, which build
 * their expected indices from written combos.
 */
#include "quillet/src/card.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quillet {
namespace {

TEST(CardPairIndex, KnownValues) {
    struct Case {
        Card a, b;
        int index;
    };
    // Pairs whose lower card is 0 take indices 0 to 50, so (1,2) comes next at 51; (51,50) gets
    // the same 1325 as (50,51), so argument order does not matter.
    for (auto [a, b, index] :
         {Case{0, 1, 0}, Case{0, 51, 50}, Case{1, 2, 51}, Case{50, 51, 1325}, Case{51, 50, 1325}}) {
        EXPECT_EQ(card_pair_index(a, b), index) << int(a) << "," << int(b);
    }
}

TEST(CardPairIndex, RoundTripsOverAllPairsInOrder) {
    int expected = 0;
    for (int c1 = 0; c1 < 52; ++c1) {
        // Walking c1 < c2 in nested order must number every pair consecutively from 0, and
        // card_pair_from_index must return the lower card first.
        for (int c2 = c1 + 1; c2 < 52; ++c2, ++expected) {
            ASSERT_EQ(card_pair_index(c1, c2), expected);
            auto [x, y] = card_pair_from_index(expected);
            ASSERT_EQ(x, c1);
            ASSERT_EQ(y, c2);
        }
    }
    // 52 cards give 52·51/2 = 1326 pairs, which the walk must have counted exactly.
    EXPECT_EQ(expected, kNumCardPairs);
}

TEST(CardText, RoundTripsEveryCard) {
    for (int card = 0; card < 52; ++card) {
        auto text = card_to_string(Card(card));
        auto parsed = card_from_string(text);
        ASSERT_TRUE(parsed.ok()) << text;
        EXPECT_EQ(*parsed, card);
    }
    // Fixing the text of two cards stops the round trip above from passing with a mapping that is
    // consistent but different.
    EXPECT_EQ(card_to_string(make_card(12, 2)), "Ah");
    EXPECT_EQ(card_to_string(0), "2c");
}

TEST(CardText, CharacterErrors) {
    // Ranks also parse in lower case ('a' gives 12, 't' gives 8), while an upper-case 'S' is
    // refused as a suit; each error quotes the offending text.
    EXPECT_EQ(rank_from_char("x").error(), "Expected rank character: x");
    EXPECT_EQ(suit_from_char("S").error(), "Expected suit character: S");
    EXPECT_EQ(*rank_from_char("a"), 12);
    EXPECT_EQ(*rank_from_char("t"), 8);
}

TEST(CardSetMask, NoCardContributesNothing) {
    // kNotDealt adds no bit, so ORing the mask of an undealt card into a set leaves the set
    // unchanged.
    EXPECT_EQ(card_mask(kNotDealt), 0u);
    EXPECT_EQ(card_mask(51), CardSet{1} << 51);
}

// Pair indices of combos written as text, so the expected orders read as the
// definition states them.
template <std::size_t N>
std::array<int, N> indices_of(const std::array<const char*, N>& combos) {
    std::array<int, N> indices{};
    for (std::size_t i = 0; i < N; ++i) {
        std::string text = combos[i];
        // Each combo is four characters; the first two and last two are parsed as separate cards,
        // and parsing is assumed to succeed.
        indices[i] = card_pair_index(*card_from_string(text.substr(0, 2)),
                                     *card_from_string(text.substr(2, 2)));
    }
    return indices;
}

TEST(HandClassIndices, ExactOrders) {
    // Suited hands come in suit order c, d, h, s.
    EXPECT_EQ(suited_hand_indices(12, 11), indices_of<4>({"AcKc", "AdKd", "AhKh", "AsKs"}));
    // Offsuit gives 4·3 = 12 combos, with the second card's suit running fastest and skipping the
    // first card's suit.
    EXPECT_EQ(offsuit_hand_indices(12, 11),
              indices_of<12>({"AcKd", "AcKh", "AcKs", "AdKc", "AdKh", "AdKs", "AhKc", "AhKd",
                              "AhKs", "AsKc", "AsKd", "AsKh"}));
    // The first rank's suit is the outer loop whichever rank is higher.
    EXPECT_EQ(offsuit_hand_indices(0, 5),
              indices_of<12>({"2c7d", "2c7h", "2c7s", "2d7c", "2d7h", "2d7s", "2h7c", "2h7d",
                              "2h7s", "2s7c", "2s7d", "2s7h"}));
    // all_hand_indices gives all 16 combos, the four suited ones included, in the same order with
    // the first rank's suit outermost.
    EXPECT_EQ(all_hand_indices(8, 9),
              indices_of<16>({"TcJc", "TcJd", "TcJh", "TcJs", "TdJc", "TdJd", "TdJh", "TdJs",
                              "ThJc", "ThJd", "ThJh", "ThJs", "TsJc", "TsJd", "TsJh", "TsJs"}));
    EXPECT_EQ(pair_hand_indices(12),
              indices_of<6>({"AcAd", "AcAh", "AcAs", "AdAh", "AdAs", "AhAs"}));
    // The deuces are cards 0 to 3, so their pairs give (0,1)=0, (0,2)=1, (0,3)=2, (1,2)=51,
    // (1,3)=52 and (2,3)=101, matching the index layout tested above.
    EXPECT_EQ(pair_hand_indices(0), (std::array<int, 6>{0, 1, 2, 51, 52, 101}));
}

TEST(UnblockedHandPositions, MatchesBruteForceFilter) {
    // A fixed seed keeps each player's random hand list, about a third of all 1326 pairs, the same
    // on every run.
    std::mt19937 rng(7);
    std::array<PrivateHands, 2> hands;
    for (auto& player : hands) {
        for (int index = 0; index < kNumCardPairs; ++index) {
            if (rng() % 3 == 0) {
                player.cards.push_back(card_pair_from_index(index));
                player.weights.push_back(1.0f);
            }
        }
    }
    // The probes include the extreme cards 0 and 51 and kNotDealt, and every ordered pair of them
    // is tried, a == b included.
    const std::vector<Card> probes = {0, 1, 17, 50, 51, kNotDealt};
    for (Card a : probes) {
        for (Card b : probes) {
            auto positions = unblocked_hand_positions(hands, a, b);
            for (int player = 0; player < 2; ++player) {
                std::vector<std::uint16_t> expected;
                for (std::size_t i = 0; i < hands[player].size(); ++i) {
                    auto [c1, c2] = hands[player].cards[i];
                    // The brute force keeps the position of each hand that shares no card with a
                    // or b.
                    if (c1 != a && c1 != b && c2 != a && c2 != b) expected.push_back(i);
                }
                EXPECT_EQ(positions[player], expected) << int(a) << "," << int(b);
                // Each returned list must also carry no spare capacity.
                EXPECT_EQ(positions[player].capacity(), positions[player].size());
            }
        }
    }
}

}  // namespace
}  // namespace quillet
