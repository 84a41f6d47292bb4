#pragma once
// Cards, card sets and hole-card pairs.
//
// A card is one byte, rank * 4 + suit: ranks 0..12 are "2".."A", suits 0..3 are
// "c", "d", "h", "s". 255 means "no card". A card set is a 64-bit mask with bit
// `card` set for each member. The 1,326 two-card hands are numbered by
// card_pair_index in the order (0,1), (0,2), ..., (0,51), (1,2), ..., (50,51);
// every per-hand array of the engine uses that order.

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "result.hpp"

namespace quillet {

using Card = std::uint8_t;
using CardSet = std::uint64_t;

inline constexpr Card kNotDealt = 255;
inline constexpr int kNumCards = 52;
inline constexpr int kNumCardPairs = 1326;

constexpr int rank_of(Card card) { return card >> 2; }
constexpr int suit_of(Card card) { return card & 3; }
constexpr Card make_card(int rank, int suit) { return static_cast<Card>(rank * 4 + suit); }

// The set holding just `card`; "no card" contributes nothing.
constexpr CardSet card_mask(Card card) { return card < 64 ? CardSet{1} << card : 0; }

// Index of the pair of two different cards, given in either order.
constexpr int card_pair_index(Card a, Card b) {
    int c1 = a < b ? a : b;
    int c2 = a < b ? b : a;
    return (101 - c1) * c1 / 2 + c2 - 1;
}

// The pair (c1 < c2) with the given index 0..1325.
std::pair<Card, Card> card_pair_from_index(int index);

Result<int> rank_from_char(char c);
Result<int> suit_from_char(char c);
char rank_to_char(int rank);
char suit_to_char(int suit);

// "Ah" and back. Parsing reads exactly two characters.
std::string card_to_string(Card card);
Result<Card> card_from_string(const std::string& text);

}  // namespace quillet
