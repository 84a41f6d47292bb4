/*
 * Builds small post-flop games for tests from a Spot. parse_board splits the board text into
 * two-character cards, and card_config_of turns the Spot into the two ranges plus flop, turn and
 * river. tree_config_of picks the starting street from the board length and gives every street and
 * both players the same bet and raise sizes. set_up_game feeds both configs to
 * PostFlopGame::set_up. Failures are reported with gtest EXPECT macros, so the test is marked
 * failed and execution goes on.
 */
#pragma once
// Small games for tests: a board and two range texts, a tree with a few sizes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quillet/src/action_tree.hpp"
#include "quillet/src/bet_size.hpp"
#include "quillet/src/card.hpp"
#include "quillet/src/game/base.hpp"
#include "quillet/src/range.hpp"

namespace quillet::testing {

// Board text plus default ranges, size texts, pot and stack; tests override single fields with
// designated initializers.
struct Spot {
    std::string board;  // "Qh7h2h", "Qh7h2h5c", "Qh7h2h5c9d"
    std::string oop = "AA,KK,QQ,AK,76s";
    std::string ip = "QQ-99,AQs,KJs";
    std::string bet = "50%";
    std::string raise = "100%";
    std::int32_t pot = 100;
    std::int32_t stack = 300;
};

inline std::vector<Card> parse_board(const std::string& text) {
    std::vector<Card> cards;
    // Reads two characters at a time while a full pair remains, so "Qh7h2h5c" gives four cards and
    // an odd trailing character is ignored.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        auto card = card_from_string(text.substr(i, 2));
        EXPECT_TRUE(card.ok()) << text;
        cards.push_back(*card);
    }
    return cards;
}

inline CardConfig card_config_of(const Spot& spot) {
    CardConfig cards;
    auto oop = Range::from_text(spot.oop);
    auto ip = Range::from_text(spot.ip);
    EXPECT_TRUE(oop.ok() && ip.ok());
    cards.range = {*oop, *ip};
    std::vector<Card> board = parse_board(spot.board);
    // The first three parsed cards are the flop, so the board text must hold at least three cards.
    for (int i = 0; i < 3; ++i) cards.flop[i] = board[i];
    if (board.size() > 3) cards.turn = board[3];
    if (board.size() > 4) cards.river = board[4];
    return cards;
}

inline ActionTreeConfig tree_config_of(const Spot& spot) {
    ActionTreeConfig config;
    // Six characters (three cards) start on the flop, eight on the turn, and any other length on
    // the river.
    std::size_t board_cards = spot.board.size() / 2;
    config.initial_state = board_cards == 3   ? Street::Flop
                           : board_cards == 4 ? Street::Turn
                                              : Street::River;
    config.starting_pot = spot.pot;
    config.effective_stack = spot.stack;
    auto sizes = parse_bet_raise_sizes(spot.bet, spot.raise);
    EXPECT_TRUE(sizes.ok());
    // Each street gets the same parsed sizes for both players.
    config.flop_bet_sizes = {*sizes, *sizes};
    config.turn_bet_sizes = {*sizes, *sizes};
    config.river_bet_sizes = {*sizes, *sizes};
    return config;
}

// A set-up game (state 2); the test fails when the set-up does.
inline std::unique_ptr<PostFlopGame> set_up_game(const Spot& spot) {
    auto tree = ActionTree::create(tree_config_of(spot));
    EXPECT_TRUE(tree.ok());
    auto game = std::make_unique<PostFlopGame>();
    auto result = game->set_up(card_config_of(spot), *tree);
    EXPECT_TRUE(result.ok()) << result.error();
    return game;
}

}  // namespace quillet::testing
