/*
 * Tests the text form of a hand range: parsing into 1,326 weights, the exact messages for refused
 * texts, canonical writing, round trips of random ranges, suit symmetry and the list of live
 * hands. Expected weights come from an oracle predicate applied to every pair index through
 * combo_at, so each case states a rule over ranks and suits instead of listing combos.
 * same_weights compares two ranges entry by entry and names the first differing hand. Ranks run
 * from 0 up to A = 12, and the live-hand test numbers the suits c, d, h, s as 0 to 3.
 */
#include "quillet/src/range.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quillet {
namespace {

// A hand seen as a grid player sees it: the higher card first.
struct Combo {
    // Rank indices as the constants below use them: T is 8 and A is 12, so a nine is 7, a six 4
    // and a five 3.
    int high, low;            // ranks
    // Suit indices 0 to 3; for example, suit 3 is the spade of AsKh below and suit 2 its heart.
    int high_suit, low_suit;  // suits of the higher and the lower card

    bool pair() const { return high == low; }
    bool suited() const { return high_suit == low_suit; }
    bool is(int h, int l) const { return high == h && low == l; }
};

// Treats the second card from card_pair_from_index as the higher one; for a pair both ranks match
// and only the suits tell the cards apart.
Combo combo_at(int index) {
    auto [c1, c2] = card_pair_from_index(index);
    return {rank_of(c2), rank_of(c1), suit_of(c2), suit_of(c1)};
}

constexpr int A = 12, K = 11, Q = 10, J = 9, T = 8;
// The one listed round-trip weight with no short exact decimal, so writing must give enough digits
// for parsing to return the same float.
constexpr float kThird = 1.0f / 3.0f;

using Oracle = std::function<float(const Combo&)>;

// The weights a text should give, from a predicate over every hand.
Range expected_range(const Oracle& oracle) {
    // Every index is overwritten below, so the default weights never show through.
    Range range;
    for (int index = 0; index < kNumCardPairs; ++index)
        range.weights[index] = oracle(combo_at(index));
    return range;
}

// Reports the first differing hand instead of printing 1,326 floats.
::testing::AssertionResult same_weights(const Range& actual, const Range& expected) {
    for (int index = 0; index < kNumCardPairs; ++index) {
        float a = actual.weights[index], e = expected.weights[index];
        // Plain equality counts 0 and -0 as equal but NaN as unequal to itself, so NaN on both
        // sides is accepted explicitly; any other mismatch ends the scan.
        if (!(a == e || (std::isnan(a) && std::isnan(e)))) {
            auto [c1, c2] = card_pair_from_index(index);
            return ::testing::AssertionFailure() << card_to_string(c1) << card_to_string(c2)
                                                 << " has " << a << ", expected " << e;
        }
    }
    return ::testing::AssertionSuccess();
}

// Used on every error message, because refused texts may hold any bytes and the messages quote
// them.
bool is_valid_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = text[i];
        // Length from the lead byte: below 0x80 one byte, top bits 110 two, 1110 three, 11110
        // four; a continuation byte or any other lead gives 0 and fails.
        int length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A sequence cut off by the end of the text also fails.
        if (length == 0 || i + length > text.size()) return false;
        for (int k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

// Each text must parse, and its weight must equal the oracle's value at all 1,326 indices, so a
// case also checks that no other hand got weight.
TEST(RangeFromText, ParsesHandsAndWeights) {
    struct Case {
        std::string text;
        Oracle expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {"", [](auto&) { return 0.0f; }, "empty text is the empty range"},
        {"AA,", [](auto& c) { return c.is(A, A) ? 1.0f : 0.0f; }, "one trailing comma is dropped"},
        {"AA:0.5,AA", [](auto& c) { return c.is(A, A) ? 0.5f : 0.0f; }, "the earlier piece wins"},
        {"AA,AA:0.5", [](auto& c) { return c.is(A, A) ? 1.0f : 0.0f; }, "the earlier piece wins"},
        {"aK", [](auto& c) { return c.is(A, K) ? 1.0f : 0.0f; }, "ranks in either case, all 16"},
        {"AK-QJ", [](auto& c) { return c.is(Q, J) || c.is(K, Q) || c.is(A, K) ? 1.0f : 0.0f; },
         "dash along a diagonal"},
        {"AA-TT,A5s+,KQo:0.5",
         [](auto& c) {
             // Pairs from TT (rank 8) up to AA get 1; smaller pairs get 0 and return before the
             // later rules.
             if (c.pair()) return c.high >= T ? 1.0f : 0.0f;
             // A5s+ is every suited ace whose low rank is 3 or more; pairs have already returned
             // above.
             if (c.high == A && c.low >= 3 && c.suited()) return 1.0f;
             // KQ off-suit is the only hand at half weight.
             return c.is(K, Q) && !c.suited() ? 0.5f : 0.0f;
         },
         "pair dash, suited plus, weighted off-suit"},
        {"A2s+", [](auto& c) { return c.high == A && !c.pair() && c.suited() ? 1.0f : 0.0f; },
         "plus over a wide gap raises the low rank up to AK"},
        {"K9+", [](auto& c) { return c.high == K && c.low >= 7 && c.low < K ? 1.0f : 0.0f; },
         "plus without suitedness"},
        {"TT+", [](auto& c) { return c.pair() && c.high >= T ? 1.0f : 0.0f; }, "pairs up"},
        {"T9s+",
         [](auto& c) { return c.high - c.low == 1 && c.high >= T && c.suited() ? 1.0f : 0.0f; },
         "adjacent ranks raise both ranks"},
        {"KQo+",
         [](auto& c) {
             // KQo+ raises both ranks together, which reaches only KQo and AKo.
             return (c.is(K, Q) || c.is(A, K)) && !c.pair() && !c.suited() ? 1.0f : 0.0f;
         },
         "adjacent off-suit plus"},
        {"QJs-76s",
         [](auto& c) {
             // Connectors one rank apart from QJ down to 76, whose low six has rank 4.
             return c.high - c.low == 1 && c.high <= Q && c.low >= 4 && c.suited() ? 1.0f : 0.0f;
         },
         "suited connectors"},
        {"K9s-K6s",
         [](auto& c) {
             // K9s down to K6s covers low ranks 7 to 4.
             return c.high == K && c.low >= 4 && c.low <= 7 && c.suited() ? 1.0f : 0.0f;
         },
         "dash along one high card"},
        {"AsKh:0.25",
         [](auto& c) { return c.is(A, K) && c.high_suit == 3 && c.low_suit == 2 ? 0.25f : 0.0f; },
         "one specific combo"},
        {"AhAs", [](auto& c) { return c.is(A, A) && c.high_suit + c.low_suit == 5 ? 1.0f : 0.0f; },
         "specific pair, lower suit first"},
        {"AsAh", [](auto& c) { return c.is(A, A) && c.high_suit + c.low_suit == 5 ? 1.0f : 0.0f; },
         "specific pair, higher suit first"},
        {"AhKs-AhQs",
         [](auto& c) {
             // The high ace must be the heart (suit 2) and the king or queen the spade (suit 3).
             return c.high == A && (c.low == K || c.low == Q) && c.high_suit == 2 && c.low_suit == 3
                        ? 1.0f
                        : 0.0f;
         },
         "dash of specific combos keeps the suits"},
        {"AA:+.5", [](auto& c) { return c.is(A, A) ? 0.5f : 0.0f; }, "sign and bare fraction"},
        {"AA:1.", [](auto& c) { return c.is(A, A) ? 1.0f : 0.0f; }, "point without fraction"},
        {"AA:25E-2", [](auto& c) { return c.is(A, A) ? 0.25f : 0.0f; }, "exponent"},
        {"AA:0.1", [](auto& c) { return c.is(A, A) ? 0.1f : 0.0f; }, "nearest float"},
        {"AA:-0,KK", [](auto& c) { return c.is(K, K) ? 1.0f : 0.0f; }, "minus zero is in range"},
        {"AA:1e-50", [](auto&) { return 0.0f; }, "underflow reads as zero"},
    };
    for (const auto& [text, oracle, why] : cases) {
        auto range = Range::from_text(text);
        // ASSERT ends the test at the first refused text, so the weight check never dereferences a
        // failed result.
        ASSERT_TRUE(range.ok()) << text << " (" << why << "): " << range.error();
        EXPECT_TRUE(same_weights(*range, expected_range(oracle))) << text << " (" << why << ")";
    }
}

// Each text must be refused with exactly this message. The cases also fix the order of checks: a
// weight after a colon is read before the hand, a second colon is reported before the hand, and in
// a list the last bad piece is the one reported.
TEST(RangeFromText, RefusesBadTextsWithTheirMessage) {
    struct Case {
        std::string text;
        std::string message;
        const char* why;
    };
    // Float parse failures give the parser's own wording, while an out-of-range weight is printed
    // as the float it read, so 1e50 shows as inf.
    const std::vector<Case> cases = {
        {",", "Unexpected end", "only one trailing empty piece is dropped"},
        {"AA,,KK", "Unexpected end", "empty piece in the middle"},
        {"AA, KK", "Expected rank character:  ", "blanks are not trimmed"},
        {"A", "Unexpected end", "one character"},
        {"A+", "Unexpected end", "plus of one character"},
        {"AKs-", "Unexpected end", "dash without a second hand"},
        {"AX", "Expected rank character: X", ""},
        {"AsKS", "Expected suit character: S", "suits are lower case"},
        {"AKss", "Expected suit character: K", "four bytes are a specific combo"},
        {"AKx", "Invalid suitedness: AKx", ""},
        {"AKS", "Invalid suitedness: AKS", "suitedness is lower case"},
        {"KAs", "The first rank must be equal or higher than the second rank: KAs", ""},
        {"KsAh", "The first rank must be equal or higher than the second rank: KsAh", ""},
        {"AAs", "A pair with suitedness is not allowed: AAs", ""},
        {"AsAs", "Duplicate cards are not allowed: AsAs", ""},
        {"AKs-AQo", "Suitedness does not match: AKs-AQo", ""},
        {"AhKs-AhQd", "Suitedness does not match: AhKs-AhQd", "specific suits differ"},
        {"TT-AA", "Range must be in descending order: TT-AA", ""},
        {"KK-KK", "Range must be in descending order: KK-KK", "equal ends"},
        {"K6s-K9s", "Range must be in descending order: K6s-K9s", "one high card"},
        {"AK-Q9", "Invalid range: AK-Q9", "different gaps and high cards"},
        {"AA-KK-QQ", "Invalid range: AA-KK-QQ", "more than two ends"},
        {"AKsXX", "Invalid hand: AKsXX", "trailing characters"},
        {"AA:1.5", "Invalid weight: 1.5", ""},
        {"AA:-0.5", "Invalid weight: -0.5", ""},
        {"AA:1e50", "Invalid weight: inf", "overflow reads as infinity"},
        {"AA:-Infinity", "Invalid weight: -inf", ""},
        {"AA:NaN", "Invalid weight: NaN", ""},
        {"AA:", "cannot parse float from empty string", ""},
        {"AA::", "cannot parse float from empty string", "the weight is checked first"},
        {"AA:0.5:1", "Invalid range: AA", "second colon"},
        {"AA:0.5:", "Invalid range: AA", "second colon with nothing after it"},
        {"AA:1e", "invalid float literal", "exponent without digits"},
        {"AA:1e+", "invalid float literal", ""},
        {"AA:.", "invalid float literal", "no digits"},
        {"AA:nan(1)", "invalid float literal", ""},
        {"AA: 0.5", "invalid float literal", "blanks are not trimmed"},
        {"AA:0x1p-1", "invalid float literal", "no hexadecimal"},
        {"AA:++1", "invalid float literal", ""},
        {"AX:1.5", "Invalid weight: 1.5", "the weight is checked before the hands"},
        {"AX:0.5:1", "Invalid range: AX", "the second colon is checked before the hands"},
        {"AY,AA,AX", "Expected rank character: X", "the last bad piece is met first"},
        // Characters of several bytes are read whole; bytes that are not
        // UTF-8 are quoted escaped.
        {"\xc3\xa9K", "Expected rank character: \xc3\xa9", "a rank"},
        {"AA,K\xe2\x99\xa0", "Expected suit character: \xe2\x99\xa0",
         "four bytes: a specific combo"},
        {"\xc3\xa9", "Unexpected end", "one character of two bytes"},
        {"AKx\xe2\x82\xac", "Invalid suitedness: AKx\xe2\x82\xac", "the text quoted whole"},
        {"AKo\xe2\x82\xac", "Invalid hand: AKo\xe2\x82\xac", "a fourth character"},
        {"AK+\xe2\x99\xa0", "Invalid suitedness: AK+", "a plus range drops its last character"},
        {"AA:0.5\xc3\xa9", "invalid float literal", "in a weight"},
        {"A\xe2\x99", "Expected rank character: \\xE2", "cut sequence is escaped"},
        {"A\xff", "Expected rank character: \\xFF", "invalid byte is escaped"},
        {"\xed\xa0\x80", "Expected rank character: \\xED", "surrogate is escaped"},
        {"AKo\xff\xfe", "Invalid hand: AKo\\xFF\\xFE", "escaped in a quoted text"},
    };
    for (const auto& [text, message, why] : cases) {
        auto range = Range::from_text(text);
        // ASSERT_FALSE stops before error() is read on a text that parsed.
        ASSERT_FALSE(range.ok()) << text << " (" << why << ")";
        EXPECT_EQ(range.error(), message) << text << " (" << why << ")";
        // Escaping must keep every message valid UTF-8, even when the text holds cut sequences or
        // bytes that can never start one.
        EXPECT_TRUE(is_valid_utf8(range.error())) << text;
    }
}

// Writing must give these exact canonical texts: pair groups reaching AA take +, a cell is split
// into suited and off-suit parts only where the kinds differ, diagonal groups are written hand by
// hand, and single combos put the higher suit first and suited combos before off-suit ones.
TEST(RangeToText, WritesFixtures) {
    // Every fixture text parses, so the lambda dereferences the result without a check.
    auto parsed = [](const char* text) { return *Range::from_text(text); };
    struct Case {
        Range range;
        std::string text;
        const char* why;
    };
    const std::vector<Case> cases = {
        {Range{}, "", "empty range"},
        {parsed("AA-TT,A5s+,KQo:0.5"), "TT+,A5s+,KQo:0.5", "a pair group reaching AA takes +"},
        {parsed("AsKh:0.25"), "AsKh:0.25", "single combo"},
        {parsed("AKs,AKo:0.5"), "AKs,AKo:0.5", "suitedness split"},
        {parsed("AK:0.5"), "AK:0.5", "uniform over all 16"},
        {parsed("AKs:0.5,AsKh"), "AKs:0.5,AsKh", "split when only one kind is uniform"},
        {parsed("KK-TT,55:0.1"), "KK-TT,55:0.1", "pair dash and single pair"},
        {parsed("KQo-KTo,K9-K6"), "K9s-K6s,K6o+", "split when one low rank differs"},
        {parsed("K9-K6,KQ"), "KQ,K9-K6", "no split when the kinds agree everywhere"},
        {parsed("QJs-76s"), "QJs,JTs,T9s,98s,87s,76s", "no diagonal groups"},
        {parsed("AhAs,AcAd:0.5"), "AsAh,AdAc:0.5", "pair combos, high suits first"},
        {parsed("AhKs,AsKh,AdKd"), "AdKd,AsKh,AhKs", "suited combos before off-suit"},
        {parsed("AA:0.33333334"), "AA:0.33333334", "shortest round-trip digits"},
        {parsed("22:0.0000000001"), "22:0.0000000001", "no exponent"},
    };
    for (const auto& [range, text, why] : cases) EXPECT_EQ(range_to_text(range), text) << why;
}

// NaN and negative weights are left out of the text, so only the positive queen pair appears,
// written with suit 3 before suit 2.
TEST(RangeToText, NeverWritesNonPositiveOrNaNWeights) {
    Range range;
    range.weights[card_pair_index(make_card(A, 3), make_card(A, 2))] = std::nanf("");
    range.weights[card_pair_index(make_card(K, 3), make_card(K, 2))] = -0.5f;
    range.weights[card_pair_index(make_card(Q, 3), make_card(Q, 2))] = 0.5f;
    EXPECT_EQ(range_to_text(range), "QsQh:0.5");
}

// Random ranges built from grid cells and single combos survive write then
// parse unchanged.
TEST(RangeText, RoundTripsRandomRanges) {
    std::mt19937 rng(2026);
    std::uniform_real_distribution<float> any_weight(0.0f, 1.0f);
    const float weights[] = {0.0f, 0.25f, 0.5f, 1.0f, kThird};
    // One pick in eight is a uniform draw in [0, 1); the rest come from the fixed list, whose 0
    // lets a later edit erase an earlier one.
    auto pick_weight = [&] { return rng() % 8 == 0 ? any_weight(rng) : weights[rng() % 5]; };
    for (int trial = 0; trial < 300; ++trial) {
        Range range;
        // Between 1 and 40 edits, which may overlap and overwrite each other.
        const int edits = 1 + rng() % 40;
        for (int edit = 0; edit < edits; ++edit) {
            const float weight = pick_weight();
            int r1 = rng() % 13, r2 = rng() % 13;
            // Case 0 sets a whole pair cell, cases 1 and 2 the suited or off-suit half of a
            // non-pair cell, skipped when the ranks are equal, and the default one random combo.
            switch (rng() % 4) {
                case 0:
                    for (int i : pair_hand_indices(r1)) range.weights[i] = weight;
                    break;
                case 1:
                    if (r1 != r2)
                        for (int i : suited_hand_indices(r1, r2)) range.weights[i] = weight;
                    break;
                case 2:
                    if (r1 != r2)
                        for (int i : offsuit_hand_indices(r1, r2)) range.weights[i] = weight;
                    break;
                default:
                    range.weights[rng() % kNumCardPairs] = weight;
                    break;
            }
        }
        const std::string text = range_to_text(range);
        auto parsed = Range::from_text(text);
        ASSERT_TRUE(parsed.ok()) << text << ": " << parsed.error();
        // Weights must survive exactly, with two NaNs counted as equal, so the writer may not
        // round any weight.
        ASSERT_TRUE(same_weights(*parsed, range)) << text;
        // Writing the parsed range again must give the same text, so the canonical form is stable
        // after one round trip.
        EXPECT_EQ(range_to_text(*parsed), text);
    }
}

// Suit symmetry is invariance under every exchange of suits.
bool symmetric_by_permutation(const Range& range) {
    // Starts from the sorted identity, so std::next_permutation visits all 24 orderings of the
    // four suits.
    std::array<int, 4> perm = {0, 1, 2, 3};
    do {
        for (int index = 0; index < kNumCardPairs; ++index) {
            auto [c1, c2] = card_pair_from_index(index);
            // For a pair the permuted cards can come out in the other order; card_pair_index is
            // given them as they come.
            Card p1 = make_card(rank_of(c1), perm[suit_of(c1)]);
            Card p2 = make_card(rank_of(c2), perm[suit_of(c2)]);
            // The negated comparison fails on any NaN weight already under the identity
            // permutation, so a range holding NaN never counts as symmetric here.
            if (!(range.weights[card_pair_index(p1, p2)] == range.weights[index])) return false;
        }
    } while (std::next_permutation(perm.begin(), perm.end()));
    return true;
}

// Each trial starts from the same parsed range and writes 0 to 2 random entries of 0.5 or NaN;
// is_suit_symmetric must agree with the brute-force check every time.
TEST(RangeSuitSymmetry, AgreesWithEverySuitPermutation) {
    std::mt19937 rng(11);
    int symmetric = 0;
    for (int trial = 0; trial < 200; ++trial) {
        Range range = *Range::from_text("TT+,A5s+,KQo:0.5,72");
        const int edits = rng() % 3;
        for (int edit = 0; edit < edits; ++edit) {
            int index = rng() % kNumCardPairs;
            range.weights[index] = rng() % 2 ? 0.5f : std::nanf("");
        }
        EXPECT_EQ(range.is_suit_symmetric(), symmetric_by_permutation(range)) << trial;
        symmetric += range.is_suit_symmetric();
    }
    // Both outcomes must occur: trials with no edits keep the parsed range, and a NaN edit always
    // breaks symmetry in the brute-force check.
    EXPECT_GT(symmetric, 0);
    EXPECT_LT(symmetric, 200);
}

// AA has six combos; with Ah dead only AcAd, AcAs and AdAs remain, AsKs adds one at 0.5, and AcKd
// has weight 0 and is left out: four hands.
TEST(RangeLiveHands, KeepsWeightedHandsOffTheDeadCardsInPairOrder) {
    Range range = *Range::from_text("AA,AsKs:0.5,AcKd:0");
    const Card ks = make_card(K, 3), ac = make_card(A, 0), ad = make_card(A, 1),
               ah = make_card(A, 2), as = make_card(A, 3);
    PrivateHands hands = range.live_hands(card_mask(ah) | card_mask(make_card(2, 0)));
    // Hands come in pair-index order with the lower card of each pair first, so KsAs leads.
    EXPECT_EQ(hands.cards, (std::vector<HoleCards>{{ks, as}, {ac, ad}, {ac, as}, {ad, as}}));
    EXPECT_EQ(hands.weights, (std::vector<float>{0.5f, 1.0f, 1.0f, 1.0f}));
    // With no dead cards all six AA combos and AsKs remain: 7.
    EXPECT_EQ(range.live_hands(0).size(), 7u);
}

}  // namespace
}  // namespace quillet
