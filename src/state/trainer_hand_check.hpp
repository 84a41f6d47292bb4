#pragma once
// What a decoded trainer hand must satisfy before any command uses it. The
// binary form lets every byte take any value, but the commands render and
// evaluate cards, seats and weights, so a hand from the hand service or from a
// file is checked once, where it is loaded, and refused whole when one field
// is out of its domain:
//   cards       below 52; the flop and both hole-card pairs are seven
//               different cards; a results hand is two different cards
//   seats       hero_pos and villain_pos below kMaxTrainerSeats, and different
//   weights     finite and within [0, 1]: the ranges, each node's results
//               weights and the hero's frequencies
// The error names the field, as a path from the hand ("root.children[0].card"),
// written only for the field that is wrong. Linear in the size of the hand, and
// a sound hand costs no text at all; recursion is as deep as the tree,
// which the decoder bounds.

#include <cstdint>

#include "quillet/src/result.hpp"
#include "src/state/trainer_hand.hpp"

namespace varnel::trainer {

// The largest table ("9max"): seats are 0 to 8 whatever table was asked for.
inline constexpr uint64_t kMaxTrainerSeats = 9;

quillet::Result<void> check_trainer_hand(const TrainerHand& hand);

}  // namespace varnel::trainer
