#pragma once
// Seven-card hand evaluation and the dense strength scale.
//
// hand_value turns seven distinct cards into a 32-bit number; a larger number is
// a stronger poker hand and equal numbers split the pot:
//   bits 26..29  category: 0 high card, 1 one pair, 2 two pair, 3 three of a
//                kind, 4 straight, 5 flush, 6 full house, 7 four of a kind,
//                8 straight flush
//   bits 13..25  major ranks, a mask with bit r for rank r
//   bits  0..12  minor ranks, a mask
// Exactly 4,824 distinct values occur over all seven-card hands. They are kept
// sorted in hand_rank_table, and a hand's strength is its value's position
// there plus one: 1..4,824, so strengths fit 16 bits and leave 0 and 65,535
// free for the sentinels of the showdown lists.
//
// Cost: hand_value is branch-light bit work on the stack (no allocation);
// hand_strength adds a binary search over 4,824 values.

#include <array>
#include <cstdint>
#include <span>

#include "quillet/src/card.hpp"

namespace quillet {

using HandValue = std::uint32_t;

inline constexpr int kNumHandValues = 4824;
inline constexpr int kHandCategoryShift = 26;
inline constexpr int kHandMajorShift = 13;
inline constexpr std::uint16_t kStrengthFloor = 0;
inline constexpr std::uint16_t kStrengthCeiling = 65535;

enum class HandCategory : std::uint8_t {
    HighCard,
    OnePair,
    TwoPair,
    ThreeOfAKind,
    Straight,
    Flush,
    FullHouse,
    FourOfAKind,
    StraightFlush,
};

constexpr HandCategory hand_category(HandValue value) {
    return static_cast<HandCategory>(value >> kHandCategoryShift);
}

// The value of seven distinct cards 0..51.
HandValue hand_value(std::span<const Card, 7> cards);

// Every value hand_value can give, ascending. Built on first use.
const std::array<HandValue, kNumHandValues>& hand_rank_table();

// 1..4,824. A value hand_value cannot produce is a broken invariant and aborts.
std::uint16_t hand_strength(HandValue value);

}  // namespace quillet
