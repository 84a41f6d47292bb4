#pragma once
// Per-board hand tables of a game: for every board the game can reach, which
// hands of each player the board leaves possible and how they rank at showdown,
// plus the suit-isomorphism tables.
//
// Positions are places in a player's private-hand list (16 bits). Invariants:
// every position list is ascending and sized exactly; a showdown list starts
// with the record (0, 0), ends with (65,535, 65,535) and between them holds one
// record per hand sharing no card with the five board cards, ascending by
// (strength, position). Entries for boards the game cannot reach (a card on the
// flop, or not matching a fixed turn or river) stay empty.
//
// Cost: for a flop with two full ranges, about 2.5 million seven-card
// evaluations (one per live hand and river board) and one sort per board and
// player; built once per game set-up.

#include <array>
#include <cstdint>
#include <vector>

#include "quillet/src/card.hpp"
#include "quillet/src/isomorphism.hpp"
#include "quillet/src/range.hpp"

namespace quillet {

// A pair of 16-bit numbers; the sentinels bracket every showdown list.
struct StrengthRecord {
    std::uint16_t strength;
    std::uint16_t position;

    friend constexpr bool operator==(StrengthRecord, StrengthRecord) = default;
};
static_assert(sizeof(StrengthRecord) == 4);

// One list of hand positions per player.
using PlayerPositions = std::array<std::vector<std::uint16_t>, 2>;

struct HandTables {
    // For each hand of a player, its position in the other player's list, or
    // 65,535 when the other player cannot hold it.
    PlayerPositions opponent_position;
    // All positions; empty when the turn is fixed.
    PlayerPositions hands_unblocked_flop;
    // By turn card (52 entries): the hands not holding it. Every entry is
    // empty when the river is fixed.
    std::vector<PlayerPositions> hands_unblocked_turn;
    // By card_pair_index of turn and river (1,326 entries): the hands holding
    // neither.
    std::vector<PlayerPositions> hands_unblocked_river;
    // Indexed like hands_unblocked_river.
    std::vector<std::array<std::vector<StrengthRecord>, 2>> showdown_order;

    SuitIsomorphismTables iso;
};

inline constexpr std::uint16_t kNoOpponentPosition = 65535;

// Builds every table for the board (turn and river kNotDealt when not fixed)
// from both players' private-hand lists, which were built on this board, and
// the initial ranges they came from. Cannot fail on a board that passed the
// game's card check.
HandTables build_hand_tables(const std::array<Card, 3>& flop, Card turn, Card river,
                             const std::array<PrivateHands, 2>& hands,
                             const std::array<Range, 2>& ranges);

}  // namespace quillet
