#pragma once
// The study spot that the set-up benchmarks share, so that their numbers
// describe one game: 60 chips in the pot and 970 behind, bets of 33% and 75%
// and a raise of 60% for both players on every street, on the two-tone flop
// Qs Jh 2h, the turn 8d and the river 3s, both players holding every hand.

#include "quillet/src/action_tree.hpp"
#include "quillet/src/card.hpp"
#include "quillet/src/game/base.hpp"
#include "quillet/src/range.hpp"

namespace quillet {

// The study spot's betting from `street` on, with the all-in and merging
// thresholds left at zero.
inline ActionTreeConfig study_tree_config(Street street) {
    ActionTreeConfig config;
    config.initial_state = street;
    config.starting_pot = 60;
    config.effective_stack = 970;
    auto sizes = *parse_bet_raise_sizes("33%,75%", "60%");
    config.flop_bet_sizes = config.turn_bet_sizes = config.river_bet_sizes = {sizes, sizes};
    return config;
}

// The study board's first `board_cards` cards (3 to 5) and two full ranges.
inline CardConfig study_cards(int board_cards) {
    CardConfig cards;
    for (Range& r : cards.range) r.weights.fill(1.0f);
    cards.flop = {*card_from_string("Qs"), *card_from_string("Jh"), *card_from_string("2h")};
    if (board_cards > 3) cards.turn = *card_from_string("8d");
    if (board_cards > 4) cards.river = *card_from_string("3s");
    return cards;
}

}  // namespace quillet
