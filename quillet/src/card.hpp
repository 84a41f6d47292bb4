#pragma once
// Cards, card sets and hole-card pairs.
//
// A card is one byte, rank * 4 + suit: ranks 0..12 are "2".."A", suits 0..3 are
// "c", "d", "h", "s". 255 means "no card". A card set is a 64-bit mask with bit
// `card` set for each member. The 1,326 two-card hands are numbered by
// card_pair_index in the order (0,1), (0,2), ..., (0,51), (1,2), ..., (50,51);
// every per-hand array of the engine uses that order.
//
// A player's private-hand list (PrivateHands) holds the hands a board leaves
// possible, in ascending pair index; a hand's place in it (a 16-bit hand
// position) indexes every per-hand vector and table of a game.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillet/src/result.hpp"

namespace quillet {

using Card = std::uint8_t;
using CardSet = std::uint64_t;

inline constexpr Card kNotDealt = 255;
inline constexpr int kNumCards = 52;
inline constexpr int kNumCardPairs = 1326;

constexpr int rank_of(Card card) {
    return card >> 2;
}
constexpr int suit_of(Card card) {
    return card & 3;
}
constexpr Card make_card(int rank, int suit) {
    return static_cast<Card>(rank * 4 + suit);
}

// The set holding just `card`; "no card" contributes nothing.
constexpr CardSet card_mask(Card card) {
    return card < 64 ? CardSet{1} << card : 0;
}

// Index of the pair of two different cards, given in either order.
constexpr int card_pair_index(Card a, Card b) {
    int c1 = a < b ? a : b;
    int c2 = a < b ? b : a;
    return (101 - c1) * c1 / 2 + c2 - 1;
}

// The pair (c1 < c2) with the given index 0..1325.
std::pair<Card, Card> card_pair_from_index(int index);

// The rank or suit named by one character, given as its text (a user's text
// may hold characters of several bytes); anything else fails with a message
// that quotes `character` as given.
Result<int> rank_from_char(std::string_view character);
Result<int> suit_from_char(std::string_view character);
char rank_to_char(int rank);
char suit_to_char(int suit);

// The pair indices of one grid cell's hand class, in fixed orders that the range
// text and the range grid rely on. The two ranks differ and may be given in
// either order; the first rank's suit is the outer loop.
// Suited: suits c, d, h, s.
std::array<int, 4> suited_hand_indices(int rank1, int rank2);
// Offsuit: first suit c..s, inside it second suit c..s skipping the first.
std::array<int, 12> offsuit_hand_indices(int rank1, int rank2);
// All: first suit c..s, inside it second suit c..s.
std::array<int, 16> all_hand_indices(int rank1, int rank2);
// The pairs of one rank: (c,d), (c,h), (c,s), (d,h), (d,s), (h,s).
std::array<int, 6> pair_hand_indices(int rank);

using HoleCards = std::pair<Card, Card>;  // first < second

// One player's possible hands. Invariants: `cards` strictly ascending by
// card_pair_index, each with first < second; `weights` parallel to `cards`.
// At most 1,326 entries, so a position fits in 16 bits.
struct PrivateHands {
    std::vector<HoleCards> cards;
    std::vector<float> weights;

    std::size_t size() const { return cards.size(); }
};

// For each player, the ascending positions of the hands holding neither `a` nor
// `b`; kNotDealt blocks nothing. The lists are sized exactly. Cost: one pass
// over both lists.
std::array<std::vector<std::uint16_t>, 2> unblocked_hand_positions(
    const std::array<PrivateHands, 2>& hands, Card a, Card b);

// "Ah" and back. Parsing reads exactly two characters.
std::string card_to_string(Card card);
Result<Card> card_from_string(const std::string& text);

}  // namespace quillet
