#pragma once
// The game interpreter: walks a set-up or solved PostFlopGame like a hand being
// played. From the root it takes actions and deals turn and river cards,
// keeping a cursor (the last entry of node_history, the root when empty), the
// indices that led there (action_history), the chips each player has put in
// (bet_totals) and each player's range weights narrowed by the strategy of
// every action taken and by the cards dealt (current_weights).
//
// Two suit arrangements. The tree holds children only for the canonical card
// of each family of interchangeable cards (isomorphism.hpp). Dealing another
// card moves the cursor to its representative's child and records the suit
// exchange that maps the real cards onto the stored subtree: turn_swap (and
// turn_swapped_suits, the same exchange as the dealable-card query applies it)
// after a non-canonical turn, river_swap after a non-canonical river. The
// weights, the answers and the dealt cards current_turn and current_river are
// in the real arrangement, as the page gives and reads them; the storages,
// value_cache and the bunching lists are in the canonical one; apply_suit_swaps
// converts between them.
//
// River exchange after a non-canonical turn: the stored subtree lies under the
// representative turn, so the river's family is looked up, and its swap list
// taken, for the representative turn's suit: river_swap = (suit of the node's
// turn, suit of the river card once the turn exchange is applied). Taking the
// suit of the real turn instead would pick a swap list of another turn suit,
// which moves the real turn card itself (a dealt K of spades, represented by
// the K of clubs, would come out as the K of diamonds).
//
// What each query needs (states of base.hpp):
//   any state          starting_pot, bets_at_cursor, num_hands
//   state 2 (set up)   return_to_root, current_actions, dealable_cards,
//                      weights_at_cursor, refresh_weight_cache,
//                      normalised_weights_at_cursor, hand_equity
//   state 3 (storage)  play_action, apply_history, current_strategy
//   state 4 (solved)   action_expected_values, hand_expected_values
// The normalised weights, equity and value queries also need
// refresh_weight_cache to have run at the cursor (kWeightsNotCached); every
// move clears it.
// Everything is blocking and runs on the calling thread; the caller holds the
// game exclusively. A failed operation changes nothing.
//
// Cost: a move is linear in both players' hands (one strategy row, the
// dealt-card exclusions); the weight cache is one pass over both players'
// hands with per-card sums; dealable_cards is O(52 x hands).

#include <cstdint>
#include <span>

#include "quillet/src/game/base.hpp"

namespace quillet {

inline constexpr std::uint64_t kLowestDealableCard = ~std::uint64_t{0};
inline constexpr const char* kWeightsNotCached = "Normalized weights are not cached";

// After the root is reached or a card is dealt: zeroes the current weights of
// the hands that the dealt cards exclude, with the cards every hand of the
// other player must hold (or, with the bunching effect, the hands whose
// bunching weights against the other player are all zero).
void apply_dealt_cards_to_weights(PostFlopGame& game);

// Converts one player's per-hand vector between the real and the canonical
// arrangement: towards the canonical one the turn exchange first, then the
// river's; back the other way round.
void apply_suit_swaps(const PostFlopGame& game, std::span<float> values, int player,
                      bool to_canonical);

// A stored 16-bit value table read back as f32 the way the interpreter reads
// every stored value: q x (scale / 32767), the quotient taken first.
void decode_signed_values(std::span<float> out, const std::byte* start, float scale,
                          bool compressed);

}  // namespace quillet
