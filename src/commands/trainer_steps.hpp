#pragma once
// Stepping through the trainer's hand: the commands with which the page plays a
// loaded hand node by node. The decisions, scoring and display are the page's;
// these only show the hand's data and move the current node, which moves only
// to a child (`process_action`) or back to the root (`restart_hand`).
//
// Each command takes one state lock at a time and prints its progress lines to
// standard output. Before any hand is loaded they answer from the initial hand.

#include <cstdint>
#include <string>

#include "quillet/src/result.hpp"
#include "src/base/json_reader.hpp"
#include "src/state/managed.hpp"
#include "src/state/trainer_hand.hpp"

namespace varnel {

// "None", "Fold", "Check", "Call", "Bet 25", "Raise 25", "All In 100"; a dealt
// card has no name among actions: "Chance Error".
std::string action_name(quillet::Action action);

// Command `restart_hand`: a copy of the root becomes the current node.
quillet::Result<void> restart_hand(Managed<trainer::TrainerHand>& hand,
                                   Managed<trainer::Node>& node);

// Command `get_hand_info`: [flop, oop_hand, ip_hand, hero_pos, villain_pos,
// stack, pot].
quillet::Result<OrderedJson> get_hand_info(Managed<trainer::TrainerHand>& hand);

// Command `process_node`: [hero_frequencies, action names, hero_evs, villain
// action name, dealt card or -1, results as a 7-element array]; a node without
// results gives an empty current player and empty lists.
quillet::Result<OrderedJson> process_node(Managed<trainer::Node>& node);

// Command `process_action`: a copy of child `action_index` becomes the current
// node; an index past the children changes nothing and is refused naming both.
quillet::Result<void> process_action(Managed<trainer::Node>& node, uint64_t action_index);

// Command `get_trainer_ranges`: [cards, weights, normalizer], each two lists
// (OOP, IP) over the hands of the range that hold no flop card; cards packed as
// first card + 256 x second card.
quillet::Result<OrderedJson> get_trainer_ranges(Managed<trainer::TrainerHand>& hand);

}  // namespace varnel
