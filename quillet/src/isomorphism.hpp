#pragma once
// Suit isomorphism: suits that are interchangeable on a board.
//
// Two suits are interchangeable at a chance node when exchanging them leaves
// both initial ranges and the board's rank masks unchanged. The game then deals
// only canonical cards (those of suits not replaced) and derives the children
// of the others by exchanging the two suits in every per-hand vector, using the
// swap lists kept here.
//
// Invariants: a replaced suit's partner is a lower suit that is itself not
// replaced, so suit 0 is never replaced; the suit of a dealt turn card is never
// replaced on the river when the turn is not fixed; every reference points to
// a canonical card of the same rank. Swap lists hold (i, k) with i < k, hand k
// being hand i with the two suits exchanged.
//
// Cost: suit classes compare 1,326 weights per player and suit pair; one swap
// list is a pass over a player's hands with a 1,326-entry scratch map; the
// whole set of tables is built in well under a millisecond.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "quillet/src/card.hpp"
#include "quillet/src/range.hpp"

namespace quillet {

using SwapList = std::vector<std::pair<std::uint16_t, std::uint16_t>>;
// One table entry: a swap list per player.
using PlayerSwapLists = std::array<SwapList, 2>;

// For each suit: whether it is replaced, and by which lower suit.
struct SuitIsomorphism {
    std::array<bool, 4> replaced{};
    std::array<std::uint8_t, 4> partner{};

    bool any() const { return replaced[1] || replaced[2] || replaced[3]; }
};

// The isomorphism tables of one game. Lists that are not computed (turn tables
// when the turn is fixed, river tables when the river is fixed, entries of
// cards on the board) stay empty.
struct SuitIsomorphismTables {
    // The non-canonical turn cards, and for each the index of its canonical
    // card among the canonical turn cards in card order.
    std::vector<std::uint8_t> turn_iso_refs;
    std::vector<Card> turn_iso_cards;
    // The same for the river: refs by turn card, cards by the turn card's suit.
    std::array<std::vector<std::uint8_t>, kNumCards> river_iso_refs;
    std::array<std::vector<Card>, 4> river_iso_cards;
    // Swap lists by replaced suit; for the river, by turn suit then replaced suit.
    std::array<PlayerSwapLists, 4> turn_suit_swaps;
    std::array<std::array<PlayerSwapLists, 4>, 4> river_suit_swaps;
};

// Per suit a small number: equal numbers for suits whose exchange leaves both
// ranges unchanged (exact float equality); suit 0 is class 0.
std::array<std::uint8_t, 4> suit_classes(const std::array<Range, 2>& ranges);

// The replaced suits for the board rank masks `masks` (13 bits per suit): a
// suit is replaced by the first lower suit with the same mask and class, and,
// when `also_equal` is given, the same mask there too.
SuitIsomorphism replaced_suits(const std::array<std::uint16_t, 4>& masks,
                               const std::array<std::uint8_t, 4>& classes,
                               const std::array<std::uint16_t, 4>* also_equal = nullptr);

// Fills each player's list of `entry` with the hands exchanged by suits s and
// t, where that list is still empty. `scratch` is a 1,326-entry map reused
// across calls. The hands must be closed under the exchange.
void suit_swap_list(PlayerSwapLists& entry, std::vector<std::uint16_t>& scratch, int s, int t,
                    const std::array<PrivateHands, 2>& hands);

// For one chance node: appends to `refs` the reference of each non-canonical
// card outside `dead`, in card order, and the card itself to `cards` when
// `cards` was empty on entry.
void iso_card_refs(std::vector<std::uint8_t>& refs, std::vector<Card>& cards, CardSet dead,
                   const SuitIsomorphism& iso);

// The hand tables' suit isomorphism: suit classes, turn and river isomorphism.
// `turn` and `river` are kNotDealt when not fixed; `hands` were built on this
// board.
SuitIsomorphismTables build_suit_isomorphism(const std::array<Card, 3>& flop, Card turn, Card river,
                                             const std::array<PrivateHands, 2>& hands,
                                             const std::array<Range, 2>& ranges);

}  // namespace quillet
