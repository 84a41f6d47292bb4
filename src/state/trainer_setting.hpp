#pragma once
// TrainerSetting: which kind of spot the trainer asks the hand service for, and
// how the coach names the seats; the managed state `trainerSetting`.
//
// The page edits the five values in its trainer panel and the native side keeps
// them as given: they are texts, checked only by the operations that read them
// (the hand download refuses an unknown table size). `start_from` and
// `villain_always_raise` are kept for the page alone.

#include <string>

namespace varnel {

struct TrainerSetting {
    std::string game_type = "Cash";     // "Cash" or "MTT", sent as `gametype`
    std::string num_players = "6max";   // "HU", "6max" or "9max"
    std::string stack_size = "100bb";   // "20bb", "40bb", "50bb" or "100bb"
    std::string start_from = "flop";    // "flop" or "preflop"
    bool villain_always_raise = false;  // preflop drill
};

}  // namespace varnel
