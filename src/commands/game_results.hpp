#pragma once
// The results of the node where the game's interpreter stands, as the results
// screen shows them (`GameResultsResponse`), and `round_for_page`, the
// rounding of every number that the results and the chance reports send.
//
// Rounding keeps about six significant digits, which is all the screen shows,
// and keeps the replies short: below 1 (negative numbers included) six
// decimals, one decimal fewer for each power of ten up to one decimal from
// 10,000 on. Weights also take the zero cut: a weight below 0.0005 cannot show
// on screen and is sent as 0, so a player left with such weights only counts
// as having none.
//
// Per-hand lists follow the game's order of private hands; the strategy and
// the action values are action-major (all hands of action 0, then action 1).
// A number that cannot be computed (a value over an equity of 0) is NaN or
// infinite and reaches the page as null.
//
// Cost: linear in both players' hands times the node's actions, plus the
// interpreter's weight cache at the node.

#include <cstdint>
#include <string>
#include <vector>

#include "src/base/json_reader.hpp"
#include "src/state/app_state.hpp"

namespace varnel {

// x (a float widened, or a double) rounded as described above, halves away
// from zero.
double round_for_page(double x);
// Weights below this, compared as 32-bit weights, reach the page as 0.
inline constexpr float kWeightCut = 0.0005f;
// A weight: 0 when below kWeightCut, else rounded.
double round_weight_for_page(float weight);

template <class T>
using PlayerLists = std::vector<std::vector<T>>;  // OOP's list, then IP's

struct GameResultsResponse {
    std::string current_player;  // "terminal", "chance", "oop" or "ip"
    uint64_t num_actions = 0;
    int32_t is_empty = 0;  // bit 0: OOP has no weight; bit 1: IP has none
    std::vector<int32_t> eqr_base;
    PlayerLists<double> weights;
    PlayerLists<double> normalizer;
    PlayerLists<double> equity;
    PlayerLists<double> ev;
    PlayerLists<double> eqr;
    std::vector<double> strategy;
    std::vector<double> action_ev;
};

// The fields in the order above, by their names.
OrderedJson to_json(const GameResultsResponse& results);

// [pot at the node + OOP's bet total, ... + IP's], the pot at the node being
// the starting pot plus the smaller bet total.
std::vector<int32_t> eqr_base(int32_t starting_pot, const std::array<int32_t, 2>& bet_totals);

// The results at the interpreter's node; the expected values need a solved
// game ("Game is not solved") and the strategy the storage ("Memory is not
// allocated"). The interpreter does not move.
quillet::Result<GameResultsResponse> game_results(quillet::PostFlopGame& game);

// Command `game_get_results`.
quillet::Result<OrderedJson> game_get_results(Managed<quillet::PostFlopGame>& game);

}  // namespace varnel
