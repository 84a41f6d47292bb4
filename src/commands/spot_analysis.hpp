#pragma once
// Spot analysis: what the coach is told about the current trainer hand. The
// board's texture, the hero's and villain's seats and positions, the class and
// strength of the hero's hand on the flop, the pot, stack and their ratio; and
// the prompt that joins these to the texts the page supplies.
//
// Only the flop is looked at, from the hand (`trainerState`), never the current
// node. Ranks are 0..12 for deuce to ace; an ace also counts as the rank above
// the ace (slot 13) wherever runs of consecutive ranks are counted.
//
// Seats: 0 SB, 1 BB, then UTG, ... up to BTN; `position_name` names them for
// "HU", "6max" and "9max" and answers "?" for anything else.

#include <cstdint>
#include <string>
#include <string_view>

#include "quillet/src/result.hpp"
#include "src/state/managed.hpp"
#include "src/state/trainer_hand.hpp"
#include "src/state/trainer_setting.hpp"

namespace varnel {

struct SpotAnalysis {
    std::string board;    // "Ah Kd 7c"
    std::string street;   // always "Flop"
    std::string texture;  // "paired, flush-draw, ..." or "neutral"
    std::string hero_position;
    bool hero_in_position = false;
    std::string hero_hand;  // "AhKd"
    std::string hand_class;
    std::string strength;  // "strong", "strong-marginal", "marginal" or "weak"
    std::string villain_position;
    int32_t pot = 0;
    int32_t stack = 0;
    float spr = 0;  // stack / pot; 0 when the pot is below 1
};

// The five texts of the page that the prompt quotes.
struct CoachTexts {
    std::string hand_history;
    std::string user_action;
    std::string solver_strategy;
    std::string hero_range_breakdown;
    std::string villain_range_breakdown;
};

std::string position_name(uint64_t seat, std::string_view num_players);

// The labels of the flop's texture joined by ", ", or "neutral".
std::string board_texture(const std::array<quillet::Card, 3>& flop);

// The class of the hero's two cards on the flop ("set", "top pair good kicker",
// "combo draw", "air", ...), and the strength of a class.
std::string hand_class(const std::array<quillet::Card, 2>& hole,
                       const std::array<quillet::Card, 3>& flop);
std::string hand_strength(std::string_view hand_class);

SpotAnalysis analyze_spot(const trainer::TrainerHand& hand, std::string_view num_players);

std::string format_coach_prompt(const SpotAnalysis& spot, const CoachTexts& texts);

// Command `build_coach_prompt`: the prompt the coach would send, sent nowhere.
quillet::Result<std::string> build_coach_prompt(std::string hand_history, std::string user_action,
                                                std::string solver_strategy,
                                                std::string hero_range_breakdown,
                                                std::string villain_range_breakdown,
                                                Managed<trainer::TrainerHand>& hand,
                                                Managed<TrainerSetting>& settings);

}  // namespace varnel
