#pragma once
// The trainer's hand: one pre-solved spot that the hero walks through node by
// node, each node carrying what the solution says about it.
//
// `TrainerHand` is the managed state `trainerState`, and the `Node` at which the
// player stands is `nodeState`: a copy of one node of the hand's tree, never a
// reference into it, so replacing the hand leaves the current node valid.
// Copying a node copies its whole subtree (children and results).
//
// A node is one of: a hero decision (`hero_frequencies` non-empty; child i
// follows the hero's action i), a dealt card (`has_card`; child 0 follows), a
// villain action (`villain_action` not None; child 0 follows), or the end of the
// hand (none of these). The page reads them in that order.
//
// The binary form that the hand service delivers is in trainer_hand_codec.hpp.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillet/src/action.hpp"
#include "quillet/src/card.hpp"
#include "quillet/src/range.hpp"

namespace varnel::trainer {

using quillet::Action;
using quillet::Card;

// The solution's view of a node for the page's range displays: a subset of the
// solver's results record, with each player's hands. Lists are per player (0 out
// of position, 1 in position), parallel to `cards`.
struct GameResultsResponse {
    std::string current_player;  // "oop" or "ip", as the solver's results name it
    uint64_t num_actions = 0;
    int32_t is_empty = 0;  // bit 0: OOP has no weight; bit 1: IP has none
    std::array<std::vector<float>, 2> weights;
    std::array<std::vector<float>, 2> normalizer;
    std::vector<float> strategy;  // action-major: action a of hand h at a * hands + h
    // First card in the low byte, second card in the high byte.
    std::array<std::vector<uint16_t>, 2> cards;

    bool operator==(const GameResultsResponse&) const = default;
};

struct Node {
    std::vector<Action> actions;          // the hero's choices at a hero decision
    std::vector<float> hero_frequencies;  // per action, for the hero's own hand
    std::vector<float> hero_evs;          // per action, for the hero's own hand
    Action villain_action = Action::check();
    uint64_t reserved = 0;  // carried, never read
    std::vector<Node> children;
    bool has_card = false;
    Card card = 0;               // the dealt card when `has_card`
    bool reserved_flag = false;  // carried, never read
    std::optional<GameResultsResponse> results;

    bool operator==(const Node&) const = default;
};

struct TrainerHand {
    Node root;
    std::array<quillet::Range, 2> ranges{};  // out of position, in position
    std::array<Card, 3> flop{};
    int32_t pot = 0;    // at the flop
    int32_t stack = 0;  // effective, behind at the flop
    std::array<Card, 2> oop_hand{};
    std::array<Card, 2> ip_hand{};
    uint64_t hero_pos = 0;  // seat index: 0 SB, 1 BB, then the later seats
    uint64_t villain_pos = 0;
};

}  // namespace varnel::trainer
