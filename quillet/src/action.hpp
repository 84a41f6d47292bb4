#pragma once
// Action: what leads from a node of the betting tree or of the game to a child;
// Street: the street a node lies on.
//
// An action is a kind and, for Bet, Raise and AllIn, the street amount (the
// chips the acting player has put in on the current street after acting), or,
// for Chance, the dealt card (0 in the action tree, where no card is dealt
// yet). Kinds None..Call carry no payload: the factories keep it at 0, so the
// defaulted comparison orders actions by kind, then by amount or card, and two
// actions are equal exactly when kind and payload agree. Every sorted action
// list of the engine (node actions, searches by halving) uses this order.
// An action is 8 bytes, trivially copyable; comparison is two integer compares.

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "quillet/src/card.hpp"

namespace quillet {

// The numeric values are part of the trainer's binary hand form.
enum class ActionKind : std::uint8_t { None = 0, Fold, Check, Call, Bet, Raise, AllIn, Chance };

class Action {
  public:
    constexpr Action() = default;  // None

    static constexpr Action none() { return {}; }
    static constexpr Action fold() { return {ActionKind::Fold, 0}; }
    static constexpr Action check() { return {ActionKind::Check, 0}; }
    static constexpr Action call() { return {ActionKind::Call, 0}; }
    static constexpr Action bet(std::int32_t amount) { return {ActionKind::Bet, amount}; }
    static constexpr Action raise(std::int32_t amount) { return {ActionKind::Raise, amount}; }
    static constexpr Action all_in(std::int32_t amount) { return {ActionKind::AllIn, amount}; }
    static constexpr Action chance(Card card) { return {ActionKind::Chance, card}; }

    constexpr ActionKind kind() const { return kind_; }
    // Bet, Raise and AllIn: the street amount after the action.
    constexpr bool has_amount() const {
        return kind_ == ActionKind::Bet || kind_ == ActionKind::Raise || kind_ == ActionKind::AllIn;
    }
    constexpr std::int32_t amount() const { return has_amount() ? payload_ : 0; }
    // Chance: the dealt card.
    constexpr Card card() const { return kind_ == ActionKind::Chance ? Card(payload_) : 0; }

    friend constexpr auto operator<=>(const Action&, const Action&) = default;

  private:
    constexpr Action(ActionKind kind, std::int32_t payload) : kind_(kind), payload_(payload) {}

    ActionKind kind_ = ActionKind::None;
    std::int32_t payload_ = 0;
};

enum class Street : std::uint8_t { Flop = 0, Turn = 1, River = 2 };

// The street a board of `board_cards` cards is on: the flop up to three cards
// (a tree may be built before its board is known), the turn at four, the river
// from five. Whether a board's length is allowed is its caller's rule.
constexpr Street board_street(int board_cards) {
    return board_cards <= 3 ? Street::Flop : board_cards == 4 ? Street::Turn : Street::River;
}

// Debug texts, quoted by engine messages: "Fold", "Bet(100)", "Chance(12)".
std::string to_string(Action action);
// "Flop", "Turn" or "River".
std::string to_string(Street street);

std::ostream& operator<<(std::ostream& out, Action action);
std::ostream& operator<<(std::ostream& out, Street street);

}  // namespace quillet
