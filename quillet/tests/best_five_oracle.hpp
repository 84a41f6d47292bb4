#pragma once
// A test oracle for hand_value: a deliberately plain ranker that scores each
// five-card hand from the textbook rules and takes the best of the 21
// five-card subsets of seven cards, and a check that hand_value orders random
// hands the same way. The ranker shares no code with the engine beyond the
// card encoding.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "quillet/src/card.hpp"
#include "quillet/src/hand.hpp"

namespace quillet::oracle {

// Category first, then the tie-break ranks, as base-13 digits: a larger score
// is a stronger hand and equal scores split.
inline std::int64_t score_five(const std::array<Card, 5>& cards) {
    std::array<int, 13> count{};
    bool flush = true;
    for (Card c : cards) {
        ++count[rank_of(c)];
        flush = flush && suit_of(c) == suit_of(cards[0]);
    }
    // (copies, rank), most copies first, then highest rank first.
    std::vector<std::pair<int, int>> groups;
    for (int r = 12; r >= 0; --r)
        if (count[r] > 0) groups.push_back({count[r], r});
    std::stable_sort(groups.begin(), groups.end(),
                     [](auto a, auto b) { return a.first > b.first; });

    bool straight = false;
    int straight_high = -1;
    if (groups.size() == 5) {
        int high = groups.front().second, low = groups.back().second;
        if (high - low == 4) {
            straight = true;
            straight_high = high;
        } else if (high == 12 && groups[1].second == 3 && low == 0) {
            straight = true;  // A-2-3-4-5: the ace plays low
            straight_high = 3;
        }
    }

    int category;
    if (straight && flush)
        category = 8;
    else if (groups[0].first == 4)
        category = 7;
    else if (groups[0].first == 3 && groups[1].first == 2)
        category = 6;
    else if (flush)
        category = 5;
    else if (straight)
        category = 4;
    else if (groups[0].first == 3)
        category = 3;
    else if (groups[0].first == 2 && groups[1].first == 2)
        category = 2;
    else if (groups[0].first == 2)
        category = 1;
    else
        category = 0;

    std::int64_t score = category;
    if (straight) {
        score = score * 13 + straight_high;
    } else {
        for (auto [copies, rank] : groups) score = score * 13 + rank;
    }
    // Pad so that every score has the same number of digits.
    for (std::size_t digits = straight ? 1 : groups.size(); digits < 5; ++digits) score *= 13;
    return score;
}

inline std::int64_t score_best_five_of_seven(const std::array<Card, 7>& cards) {
    std::int64_t best = -1;
    for (int skip1 = 0; skip1 < 7; ++skip1) {
        for (int skip2 = skip1 + 1; skip2 < 7; ++skip2) {
            std::array<Card, 5> five{};
            int n = 0;
            for (int i = 0; i < 7; ++i)
                if (i != skip1 && i != skip2) five[n++] = cards[i];
            best = std::max(best, score_five(five));
        }
    }
    return best;
}

// Half the pairs share five board cards, as at a showdown, so that kickers and
// split pots are exercised; the other half are unrelated hands.
inline void expect_same_order_as_best_five(int pairs, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::array<Card, 52> deck{};
    for (int c = 0; c < 52; ++c) deck[c] = Card(c);
    auto shuffle_front = [&](int n) {
        for (int i = 0; i < n; ++i)
            std::swap(deck[i], deck[std::uniform_int_distribution<int>(i, 51)(rng)]);
    };
    int ties = 0;
    for (int i = 0; i < pairs; ++i) {
        std::array<Card, 7> a{}, b{};
        if (i % 2 == 0) {
            shuffle_front(9);
            std::copy(deck.begin(), deck.begin() + 7, a.begin());
            std::copy(deck.begin() + 2, deck.begin() + 9, b.begin());
        } else {
            shuffle_front(7);
            std::copy(deck.begin(), deck.begin() + 7, a.begin());
            shuffle_front(7);
            std::copy(deck.begin(), deck.begin() + 7, b.begin());
        }
        HandValue va = hand_value(a), vb = hand_value(b);
        auto sa = score_best_five_of_seven(a), sb = score_best_five_of_seven(b);
        ASSERT_EQ(va < vb, sa < sb) << "pair " << i;
        ASSERT_EQ(va == vb, sa == sb) << "pair " << i;
        ASSERT_EQ(hand_strength(va) < hand_strength(vb), va < vb);
        ties += va == vb;
    }
    EXPECT_GT(ties, 0);  // the shared boards must have produced some split pots
}

}  // namespace quillet::oracle
