#pragma once
// The tree's argument records: `tree_new` and `game_init` take the tree's
// fields spread over many keys of one message. `visit_fields` lists each
// record's keys in the order in which they are read, which makes the records
// `ArgRecord`s of the dispatcher (command_args.hpp): the first failing key
// decides the error.

#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

// The fourteen bet, raise and donk size texts.
struct TreeSizeTexts {
    std::string oop_flop_bet, oop_flop_raise, oop_turn_bet, oop_turn_raise, oop_turn_donk,
        oop_river_bet, oop_river_raise, oop_river_donk, ip_flop_bet, ip_flop_raise, ip_turn_bet,
        ip_turn_raise, ip_river_bet, ip_river_raise;
};

// The tree's fields, the same in `tree_new` and `game_init`.
struct TreeFields {
    int32_t starting_pot = 0;
    int32_t effective_stack = 0;
    bool donk_option = false;
    TreeSizeTexts sizes;
    double add_allin_threshold = 0;
    double force_allin_threshold = 0;
    double merging_threshold = 0;
    std::string added_lines;
    std::string removed_lines;
    bool using_icm = false;
    std::vector<int32_t> payouts_icm;
    std::vector<int32_t> stacks_icm;
    int32_t oop_stack_icm = 0;
    int32_t ip_stack_icm = 0;
};

struct TreeCommandArgs {
    int32_t board_len = 0;
    TreeFields tree;
};

// The rake sits between the stakes and the rest of the tree's fields.
struct GameInitArgs {
    std::vector<uint8_t> board;
    double rake_rate = 0;
    double rake_cap = 0;
    TreeFields tree;
};

// Calls field(key, member) for each key in reading order, stopping at the
// first call that answers false; answers whether all of them answered true.
template <class F>
bool visit_size_texts(TreeSizeTexts& s, F&& field) {
    return field("oopFlopBet", s.oop_flop_bet) && field("oopFlopRaise", s.oop_flop_raise) &&
           field("oopTurnBet", s.oop_turn_bet) && field("oopTurnRaise", s.oop_turn_raise) &&
           field("oopTurnDonk", s.oop_turn_donk) && field("oopRiverBet", s.oop_river_bet) &&
           field("oopRiverRaise", s.oop_river_raise) && field("oopRiverDonk", s.oop_river_donk) &&
           field("ipFlopBet", s.ip_flop_bet) && field("ipFlopRaise", s.ip_flop_raise) &&
           field("ipTurnBet", s.ip_turn_bet) && field("ipTurnRaise", s.ip_turn_raise) &&
           field("ipRiverBet", s.ip_river_bet) && field("ipRiverRaise", s.ip_river_raise);
}

template <class F>
bool visit_stakes(TreeFields& t, F&& field) {
    return field("startingPot", t.starting_pot) && field("effectiveStack", t.effective_stack);
}

// The keys after the stakes (and the rake).
template <class F>
bool visit_tree_rest(TreeFields& t, F&& field) {
    return field("donkOption", t.donk_option) && visit_size_texts(t.sizes, field) &&
           field("addAllinThreshold", t.add_allin_threshold) &&
           field("forceAllinThreshold", t.force_allin_threshold) &&
           field("mergingThreshold", t.merging_threshold) && field("addedLines", t.added_lines) &&
           field("removedLines", t.removed_lines) && field("usingIcm", t.using_icm) &&
           field("payoutsIcm", t.payouts_icm) && field("stacksIcm", t.stacks_icm) &&
           field("oopStackIcm", t.oop_stack_icm) && field("ipStackIcm", t.ip_stack_icm);
}

template <class F>
bool visit_fields(TreeCommandArgs& a, F&& field) {
    return field("boardLen", a.board_len) && visit_stakes(a.tree, field) &&
           visit_tree_rest(a.tree, field);
}

template <class F>
bool visit_fields(GameInitArgs& a, F&& field) {
    return field("board", a.board) && visit_stakes(a.tree, field) &&
           field("rakeRate", a.rake_rate) && field("rakeCap", a.rake_cap) &&
           visit_tree_rest(a.tree, field);
}

}  // namespace varnel
