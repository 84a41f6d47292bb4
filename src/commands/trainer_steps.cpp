/*
 * Serves the trainer commands that show the loaded hand and move its current node. Each command
 * locks one Managed state, reads it or replaces it, and builds an ordered JSON array, passing
 * float lists through `page_floats`. `restart_hand` and `process_action` copy a node out under one
 * lock and store it under a second, so two locks are never held at once.
 */
#include "src/commands/trainer_steps.hpp"

#include <iostream>
#include <sstream>

#include "src/dispatch/reply_json.hpp"
#include "src/state/app_state.hpp"

namespace varnel {

using quillet::ActionKind;
using trainer::Node;
using trainer::TrainerHand;

namespace {

// Packed hole cards: the first card in the low byte.
uint16_t packed(quillet::Card first, quillet::Card second) {
    // Example: cards 5 and 12 pack to 5 + 256 × 12 = 3077; value % 256 and value / 256 recover
    // them.
    return static_cast<uint16_t>(first + 256 * second);
}

template <class T>
OrderedJson pair_of_lists(const std::array<std::vector<T>, 2>& lists) {
    // Float lists go through `page_floats`; lists of any other element type are placed as they
    // are.
    if constexpr (std::is_same_v<T, float>) {
        return OrderedJson::array({page_floats(lists[0]), page_floats(lists[1])});
    } else {
        return OrderedJson::array({lists[0], lists[1]});
    }
}

OrderedJson results_json(const Node& node) {
    static const trainer::GameResultsResponse kNoResults;
    // A node without results is read from a default-constructed response, so the array still has
    // its seven places, all holding default values.
    const trainer::GameResultsResponse& r = node.results ? *node.results : kNoResults;
    return OrderedJson::array({r.current_player, r.num_actions, r.is_empty,
                               pair_of_lists(r.weights), pair_of_lists(r.normalizer),
                               page_floats(r.strategy), pair_of_lists(r.cards)});
}

}  // namespace

std::string action_name(quillet::Action action) {
    switch (action.kind()) {
        case ActionKind::None:
            return "None";
        case ActionKind::Fold:
            return "Fold";
        case ActionKind::Check:
            return "Check";
        case ActionKind::Call:
            return "Call";
        case ActionKind::Bet:
            return "Bet " + std::to_string(action.amount());
        case ActionKind::Raise:
            return "Raise " + std::to_string(action.amount());
        case ActionKind::AllIn:
            return "All In " + std::to_string(action.amount());
        case ActionKind::Chance:
            // A chance node deals a card rather than choosing an action, so this kind gets an
            // error label instead of a name.
            return "Chance Error";
    }
    // A kind value outside the listed enumerators falls out of the switch to this answer.
    return "None";
}

quillet::Result<void> restart_hand(Managed<TrainerHand>& hand, Managed<Node>& node) {
    Node root = hand.lock()->root;
    *node.lock() = std::move(root);
    std::cout << "Restarting Hand...\n" << std::flush;
    return {};
}

quillet::Result<OrderedJson> get_hand_info(Managed<TrainerHand>& hand) {
    auto h = hand.lock();
    return OrderedJson::array(
        {h->flop, h->oop_hand, h->ip_hand, h->hero_pos, h->villain_pos, h->stack, h->pot});
}

quillet::Result<OrderedJson> process_node(Managed<Node>& state) {
    auto node = state.lock();
    OrderedJson names = OrderedJson::array();
    for (quillet::Action action : node->actions) names.push_back(action_name(action));
    // Progress is printed only when results exist, because it reads their action count.
    if (node->results) {
        std::ostringstream out;
        out << "num actions: " << node->results->num_actions << "\nhero actions: [";
        for (size_t i = 0; i < names.size(); ++i) {
            out << (i > 0 ? ", " : "") << names[i].dump();
        }
        out << "]\n";
        std::cout << out.str() << std::flush;
    }
    // Without a dealt card the page gets -1 in this place instead of the stored card value.
    const int card = node->has_card ? node->card : -1;
    return OrderedJson::array({page_floats(node->hero_frequencies), names,
                               page_floats(node->hero_evs), action_name(node->villain_action), card,
                               results_json(*node)});
}

quillet::Result<void> process_action(Managed<Node>& state, uint64_t action_index) {
    std::cout << "action_index: " << action_index << '\n' << std::flush;
    // The child is copied out under the lock and stored after that lock is released; the index is
    // checked before anything changes, so a refused index leaves the current node as it was.
    Node child;
    {
        auto node = state.lock();
        const size_t count = node->children.size();
        // Example: with 3 children, index 3 is refused with "the node has 3 children"; with
        // exactly one child the noun is singular.
        if (action_index >= count) {
            return quillet::fail("action index " + std::to_string(action_index) +
                                 " is out of range: the node has " + std::to_string(count) +
                                 (count == 1 ? " child" : " children"));
        }
        child = node->children[action_index];
    }
    *state.lock() = std::move(child);
    return {};
}

quillet::Result<OrderedJson> get_trainer_ranges(Managed<TrainerHand>& hand) {
    auto h = hand.lock();
    std::ostringstream out;
    out << "Getting trainer ranges with dead_cards_mask based on flop: [" << int(h->flop[0]) << ", "
        << int(h->flop[1]) << ", " << int(h->flop[2]) << "]\n";
    quillet::CardSet dead = 0;
    // The dead set holds the three flop cards, so `live_hands` leaves out every combination that
    // shares a card with the flop.
    for (quillet::Card card : h->flop) dead |= quillet::card_mask(card);
    std::array<std::vector<uint16_t>, 2> cards;
    std::array<std::vector<float>, 2> weights;
    for (int player = 0; player < 2; ++player) {
        const quillet::PrivateHands live = h->ranges[player].live_hands(dead);
        out << "Range[" << player << "] has " << live.cards.size() << " hands\n";
        for (const auto& [first, second] : live.cards)
            cards[player].push_back(packed(first, second));
        weights[player] = live.weights;
    }
    out << "Returning cards[0].len()=" << cards[0].size() << ", cards[1].len()=" << cards[1].size()
        << '\n';
    std::cout << out.str() << std::flush;
    // The same weights lists fill both the weights place and the normalizer place of the answer.
    return OrderedJson::array(
        {pair_of_lists(cards), pair_of_lists(weights), pair_of_lists(weights)});
}

}  // namespace varnel
