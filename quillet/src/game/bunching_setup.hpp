#pragma once
// Bunching set-up of a game: the finished bunching tables (bunching.hpp)
// turned into the game's per-board weight lists, which the payoffs and the
// interpreter read instead of plain card removal.
//
// A weight list belongs to one hand h of player p on one board (the flop, a
// turn card, or a turn and river pair) and holds one f32 per private hand g of
// the opponent, in the opponent's hand order: the total weight of the folded
// players' deals that leave both hands and the board's turn and river cards
// free (avoiding_weights of the set h ∪ g ∪ {turn, river}), 0 where g meets h
// or the board. An equity list has the same shape: the weights spread over
// the cards still to come, +1 where h wins on a runout and -1 where it loses,
// divided by the number of cards that can come.
//
// Layout: all lists live one after another in bunching_values, which starts
// with a single 0 so that offset 0 names no list (a hand the board blocks).
// Order: flop weights (OOP, then IP), turn weights by turn card, river weights
// by card_pair_index of turn and river, turn equities, flop equities; inside
// each entry the hands in order. The offsets are all assigned before any value
// is computed, so the list is allocated once at its final size and filled in
// place by parallel loops, and the layout does not depend on the scheduling.
//
// Boards: the flop level exists only without a fixed turn, the turn level and
// the equities only without a fixed river. A turn card or river card that
// suit isomorphism leaves out gets no weight lists; the equities reach it
// through its canonical card and the suit exchange of the isomorphism tables.
//
// Cost: with two full ranges on a flop the lists take about 12 GB, nearly all
// of it the river level (1,176 boards x 2 players x 1,081^2 hands); each value
// is one table read, the colex index of h ∪ g ∪ board coming from two small
// per-hand tables. memory_usage_bunching gives the bytes beforehand, exactly
// what apply_bunching keeps; its scratch is one row per running task.

#include <cstdint>

#include "quillet/src/bunching.hpp"
#include "quillet/src/game/base.hpp"
#include "quillet/src/result.hpp"

namespace quillet {

inline constexpr const char* kNoValidCombination = "Valid combination not found";

// Replaces the game's bunching lists with ones built from `data`, which must
// be complete and built for the game's flop (any order of its cards). Turns
// the effect off first, so a failure leaves it off: "Game is not successfully
// initialized" before a set-up, kNoValidCombination when the folded players'
// ranges leave no deal for any pair of hands, and a text naming both sizes
// when the lists need more than `available_memory` bytes or the system
// refuses them. Returns the game to the root. Blocking; run it inside the
// solver pool, whose threads share its loops.
Result<void> apply_bunching(PostFlopGame& game, const BunchingData& data,
                            std::uint64_t available_memory = BunchingData::kUnknownMemory);

// The bytes apply_bunching will keep in the game, computed from the game's
// hands and boards alone. Needs a set-up game.
Result<std::uint64_t> memory_usage_bunching(const PostFlopGame& game);

}  // namespace quillet
