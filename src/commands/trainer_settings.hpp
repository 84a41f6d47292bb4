#pragma once
// The commands that write and read the trainer settings. Values are kept as
// given, unchecked; each command holds the `trainerSetting` lock for its body.

#include <string>

#include "quillet/src/result.hpp"
#include "src/base/json_reader.hpp"
#include "src/state/managed.hpp"
#include "src/state/trainer_setting.hpp"

namespace varnel {

// Command `set_trainer_settings`: replaces all five values.
quillet::Result<void> set_trainer_settings(Managed<TrainerSetting>& settings, std::string game_type,
                                           std::string num_players, std::string stack_size,
                                           std::string start_from, bool villain_always_raise);

// Command `get_trainer_settings`: [gameType, numPlayers, stackSize, startFrom,
// villainAlwaysRaise].
quillet::Result<OrderedJson> get_trainer_settings(Managed<TrainerSetting>& settings);

}  // namespace varnel
