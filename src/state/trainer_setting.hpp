#pragma once
// TrainerSetting: the trainer's choice of game, table, stack, street and mode
// (trainerSetting), the defaults at start-up.

namespace varnel {

struct TrainerSetting {};

}  // namespace varnel
