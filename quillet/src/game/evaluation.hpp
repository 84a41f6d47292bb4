#pragma once
// Terminal payoffs: the value of each of one player's hands at a fold or a
// showdown, against the opponent's current reach, with rake, ICM payoffs and
// exact card removal between the two players' hands (or, with the bunching
// effect on, the opponent's hands weighted by the game's bunching lists).
//
// Values are in chips per combination: every amount is divided by the game's
// combination total, so a walk's values sum to expected chips once weighted
// by the player's own initial weights.
//
// Card removal costs two lookups per hand: the opponent's reach is summed per
// card (52 f64 sums on the stack), and the reach of the opponent hands that
// share no card with (c1, c2) is total - sum[c1] - sum[c2] + the reach of the
// opponent hand made of exactly c1 and c2, which both sums removed.
//
// Invariants: `result` has one entry per private hand of the player,
// `opp_reach` one per private hand of the opponent; hands the node's board
// blocks get 0.
//
// Cost: linear in both players' hand counts (the showdown sweeps walk the
// strength-sorted lists built at set-up); no allocation. An ICM payoff reads
// its values from the game's table (icm_values.hpp), which covers every
// terminal of the game; for a node of another amount it computes them.

#include <cstdint>
#include <span>

#include "quillet/src/card.hpp"
#include "quillet/src/game/base.hpp"
#include "quillet/src/game/node.hpp"
#include "quillet/src/hand_tables.hpp"

namespace quillet {

// Values of `player`'s hands at a terminal node; the game's bunching effect
// must be off. Reads the game only, so walks call it from any worker.
void terminal_payoffs(const PostFlopGame& game, std::span<float> result, const GameTreeNode& node,
                      int player, std::span<const float> opp_reach);

// The same with the bunching effect on: the opponent's hands are weighted by
// the bunching lists of the node's board. No ICM.
void terminal_payoffs_bunching(const PostFlopGame& game, std::span<float> result,
                               const GameTreeNode& node, int player,
                               std::span<const float> opp_reach);

// The payoffs of a terminal node, with or without the bunching effect.
inline void terminal_values(const PostFlopGame& game, std::span<float> result,
                            const GameTreeNode& node, int player, std::span<const float> reach) {
    if (game.bunching_dead_cards != 0) {
        terminal_payoffs_bunching(game, result, node, player, reach);
    } else {
        terminal_payoffs(game, result, node, player, reach);
    }
}

// What a terminal node without the bunching effect pays `player` per
// combination: at a fold `amount` (negative for the folder); at a showdown
// `win` and `lose`, and with rake `tie` as well (ICM applies to folds and
// unraked showdowns).
struct TerminalStakes {
    bool fold;
    bool raked;
    double amount;
    double win;
    double lose;
    double tie;
};
TerminalStakes terminal_stakes(const PostFlopGame& game, const GameTreeNode& node, int player);

// Whether a terminal node is a fold; every other terminal is a showdown.
bool is_fold(const GameTreeNode& node);

// What OOP's tournament stack gains at a terminal node that `winner` takes
// (negative: what it loses), IP's stack losing as much: the loser's share of
// the starting pot (icm_pot_shares) and every chip the loser put in during
// the hand. A player who loses every chip behind is left with none.
std::int32_t icm_oop_gain(const ActionTreeConfig& config, const GameTreeNode& node, int winner);

// The hands left possible by the node's board, per player.
const PlayerPositions& valid_hands(const PostFlopGame& game, const GameTreeNode& node);

// ---------------------------------------------------------------------------
// The sweeps themselves, over plain lists, for the payoffs above and for tests.

// What every sweep reads of the two players' hands.
struct PayoffHands {
    std::span<const HoleCards> cards;          // the player's private hands
    std::span<const HoleCards> opp_cards;      // the opponent's
    std::span<const std::uint16_t> same_hand;  // per hand: the opponent's position of the same
                                               // two cards, or kNoOpponentPosition
    std::span<const float> opp_reach;          // per opponent hand
};

// result[h] = amount x (reach of the valid opponent hands sharing no card with
// h), for each valid hand h; `valid` and `opp_valid` list positions, ascending. Leaves
// result alone when the opponent's valid reach is 0.
void fold_payoffs(std::span<float> result, const PayoffHands& hands,
                  std::span<const std::uint16_t> valid, std::span<const std::uint16_t> opp_valid,
                  double amount);

// Unraked showdown over the strength-sorted lists of a river board (sentinels
// included): win x (weaker opponent reach) + lose x (stronger opponent reach),
// each product rounded to f32 before the two are added. Ties add nothing.
void showdown_payoffs(std::span<float> result, const PayoffHands& hands,
                      std::span<const StrengthRecord> order,
                      std::span<const StrengthRecord> opp_order, double win, double lose);

// Raked showdown: lose x lost + win x won + tie x tied reach, rounded once.
void raked_showdown_payoffs(std::span<float> result, const PayoffHands& hands,
                            std::span<const StrengthRecord> order,
                            std::span<const StrengthRecord> opp_order, double win, double lose,
                            double tie);

// The rake of a pot: rate x pot, or the cap when that is smaller or when the
// product is not a number.
double rake_of(double rate, double cap, double pot);

}  // namespace quillet
