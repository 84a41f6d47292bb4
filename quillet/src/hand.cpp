#include "quillet/src/hand.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "quillet/src/invariant.hpp"

namespace quillet {

namespace {

constexpr std::uint32_t kWheelMask = 0x100F;  // A, 2, 3, 4, 5
constexpr std::uint32_t kWheelTop = 1u << 3;  // the "5"

constexpr HandValue make_value(HandCategory category, std::uint32_t major, std::uint32_t minor) {
    return (static_cast<std::uint32_t>(category) << kHandCategoryShift) |
           (major << kHandMajorShift) | minor;
}

constexpr std::uint32_t highest_bit(std::uint32_t mask) {
    return std::bit_floor(mask);
}

// The `count` highest ranks of the mask (all of them when it holds fewer).
// Built from the top down: std::popcount is a library call on the baseline
// x86-64 target, and this runs millions of times per game set-up.
constexpr std::uint32_t highest_bits(std::uint32_t mask, int count) {
    std::uint32_t kept = 0;
    for (int i = 0; i < count && mask != 0; ++i) {
        std::uint32_t top = highest_bit(mask);
        kept |= top;
        mask ^= top;
    }
    return kept;
}

constexpr bool has_two_bits(std::uint32_t mask) {
    return (mask & (mask - 1)) != 0;
}

// The bit of the top rank of the highest five consecutive ranks, the wheel
// counting as five-high; 0 when there is no straight.
constexpr std::uint32_t straight_top(std::uint32_t ranks) {
    std::uint32_t tops = ranks & (ranks << 1) & (ranks << 2) & (ranks << 3) & (ranks << 4);
    if (tops != 0) return highest_bit(tops);
    return (ranks & kWheelMask) == kWheelMask ? kWheelTop : 0;
}

[[noreturn]] void missing_value(HandValue value) {
    char message[64];
    std::snprintf(message, sizeof message, "hand value 0x%x is not in hand_rank_table", value);
    broken_invariant(message);
}

}  // namespace

HandValue hand_value(std::span<const Card, 7> cards) {
    // Suit masks, and the ranks seen at least n times for n = 1..4;
    // the masks of ranks seen exactly n times follow from those.
    std::array<std::uint32_t, 4> suit_ranks{};
    std::array<int, 4> suit_counts{};
    std::uint32_t seen1 = 0, seen2 = 0, seen3 = 0, seen4 = 0;
    for (Card card : cards) {
        std::uint32_t bit = 1u << rank_of(card);
        suit_ranks[suit_of(card)] |= bit;
        ++suit_counts[suit_of(card)];
        seen4 |= seen3 & bit;
        seen3 |= seen2 & bit;
        seen2 |= seen1 & bit;
        seen1 |= bit;
    }
    const std::uint32_t all_ranks = seen1;
    const std::uint32_t quads = seen4;
    const std::uint32_t trips = seen3 & ~seen4;
    const std::uint32_t pairs = seen2 & ~seen3;

    // Seven cards hold at most one suit of five, and a flush rules
    // out quads and full houses, so it is decided first.
    for (int suit = 0; suit < 4; ++suit) {
        if (suit_counts[suit] < 5) continue;
        if (std::uint32_t top = straight_top(suit_ranks[suit]))
            return make_value(HandCategory::StraightFlush, 0, top);
        return make_value(HandCategory::Flush, 0, highest_bits(suit_ranks[suit], 5));
    }

    // Without a flush, strongest category first.
    if (quads != 0)
        return make_value(HandCategory::FourOfAKind, quads, highest_bit(all_ranks & ~quads));
    if (has_two_bits(trips)) {
        std::uint32_t high = highest_bit(trips);
        return make_value(HandCategory::FullHouse, high, trips & ~high);
    }
    if (trips != 0 && pairs != 0)
        return make_value(HandCategory::FullHouse, trips, highest_bit(pairs));
    if (std::uint32_t top = straight_top(all_ranks))
        return make_value(HandCategory::Straight, 0, top);
    if (trips != 0)
        return make_value(HandCategory::ThreeOfAKind, trips, highest_bits(all_ranks & ~trips, 2));
    if (has_two_bits(pairs)) {
        std::uint32_t top_two = highest_bits(pairs, 2);
        return make_value(HandCategory::TwoPair, top_two, highest_bit(all_ranks & ~top_two));
    }
    if (pairs != 0)
        return make_value(HandCategory::OnePair, pairs, highest_bits(all_ranks & ~pairs, 3));
    return make_value(HandCategory::HighCard, 0, highest_bits(all_ranks, 5));
}

const std::array<HandValue, kNumHandValues>& hand_rank_table() {
    // Every seven-card hand is either a flush, whose value depends only on the
    // five to seven ranks of its flush suit, or not, when the value depends only
    // on the rank counts. So it is enough to evaluate each rank multiset once
    // with suits dealt so that no suit gets five cards, and each set of five to
    // seven ranks once as a single suit: about 54,000 evaluations instead of
    // 133 million hands.
    static const auto table = [] {
        std::vector<HandValue> values;

        // Ranks in ascending order with repeats; consecutive cards take
        // consecutive suits, so copies of one rank never share a suit and no
        // suit gets more than two cards.
        std::array<Card, 7> cards{};
        auto deal_ranks = [&](auto&& self, int rank, int dealt) -> void {
            if (dealt == 7) {
                values.push_back(hand_value(cards));
                return;
            }
            if (rank == 13) return;
            for (int copies = 0; copies <= 4 && dealt + copies <= 7; ++copies) {
                for (int k = 0; k < copies; ++k)
                    cards[dealt + k] = make_card(rank, (dealt + k) % 4);
                self(self, rank + 1, dealt + copies);
            }
        };
        deal_ranks(deal_ranks, 0, 0);

        for (std::uint32_t suited = 0; suited < (1u << 13); ++suited) {
            int flush_cards = std::popcount(suited);
            if (flush_cards < 5 || flush_cards > 7) continue;
            int dealt = 0;
            for (int rank = 0; rank < 13; ++rank)
                if (suited & (1u << rank)) cards[dealt++] = make_card(rank, 0);
            for (int other = 0; dealt < 7; ++other) cards[dealt++] = make_card(other, 1);
            values.push_back(hand_value(cards));
        }

        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        if (values.size() != kNumHandValues) {
            broken_invariant(
                ("hand_rank_table holds " + std::to_string(values.size()) + " values").c_str());
        }
        std::array<HandValue, kNumHandValues> sorted{};
        std::copy(values.begin(), values.end(), sorted.begin());
        return sorted;
    }();
    return table;
}

std::uint16_t hand_strength(HandValue value) {
    // Halving without a data-dependent branch: the comparison becomes a
    // conditional move, which matters when millions of unrelated values are
    // looked up in a row.
    const auto& table = hand_rank_table();
    const HandValue* base = table.data();
    std::size_t length = table.size();
    while (length > 1) {
        std::size_t half = length / 2;
        base = base[half] <= value ? base + half : base;
        length -= half;
    }
    if (*base != value) missing_value(value);
    return static_cast<std::uint16_t>(base - table.data() + 1);
}

}  // namespace quillet
