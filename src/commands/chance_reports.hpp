#pragma once
// Chance reports: at a chance node, how the spot looks after each card that
// can come (`GameChanceReportsResponse`): the combinations each player still
// holds, each player's average equity, expected value and equity realisation,
// and how often the player to act on the page's line then takes each action.
//
// Every list is indexed by card byte; a card that cannot come is all zeros
// (status 0), a card after which a player holds no weight has only its
// combinations and strategy (status 1), any other is reported in full (status
// 2). Weights take the zero cut of round_for_page before they count; averages
// over no weight, and realisations over an equity of 0, are NaN and reach the
// page as null.
//
// The line after the card (`append`, whose first entry stands for the card)
// and the number of actions the page expects at its end are checked before
// anything is sized from them: the line must be there when a card can come,
// and the page cannot ask for more actions than the line's node has. The
// interpreter ends where it stood, whatever the outcome.
//
// Cost: per dealable card, the line played and the history replayed, the
// weight cache and one pass over both players' hands per figure.

#include <cstdint>
#include <vector>

#include "src/commands/game_results.hpp"
#include "src/dispatch/command_args.hpp"
#include "src/state/app_state.hpp"

namespace varnel {

inline constexpr int kReportCards = 52;

struct GameChanceReportsResponse {
    std::vector<int32_t> status;  // by card: 0 not dealable, 1 a player without weight, 2 reported
    PlayerLists<double> combos;   // [player][card]
    PlayerLists<double> equity;
    PlayerLists<double> ev;
    PlayerLists<double> eqr;
    std::vector<double> strategy;  // [action * 52 + card]
};

// The fields in the order above, by their names.
OrderedJson to_json(const GameChanceReportsResponse& reports);

quillet::Result<GameChanceReportsResponse> chance_reports(quillet::PostFlopGame& game,
                                                          const std::vector<uint64_t>& append,
                                                          uint64_t num_actions);

// Command `game_get_chance_reports`.
quillet::Result<OrderedJson> game_get_chance_reports(Managed<quillet::PostFlopGame>& game,
                                                     AppendIndices append, uint64_t num_actions);

}  // namespace varnel
