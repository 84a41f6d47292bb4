/*
 * Writes and reads the five trainer settings under the settings lock. The setter builds a whole
 * new TrainerSetting from its arguments, so no field survives from before. The getter answers the
 * fields as an ordered JSON array in the struct's field order.
 */
#include "src/commands/trainer_settings.hpp"

#include "src/state/app_state.hpp"

namespace varnel {

quillet::Result<void> set_trainer_settings(Managed<TrainerSetting>& settings, std::string game_type,
                                           std::string num_players, std::string stack_size,
                                           std::string start_from, bool villain_always_raise) {
    auto locked = settings.lock();
    *locked = TrainerSetting{std::move(game_type), std::move(num_players), std::move(stack_size),
                             std::move(start_from), villain_always_raise};
    return {};
}

quillet::Result<OrderedJson> get_trainer_settings(Managed<TrainerSetting>& settings) {
    auto locked = settings.lock();
    return OrderedJson::array({locked->game_type, locked->num_players, locked->stack_size,
                               locked->start_from, locked->villain_always_raise});
}

}  // namespace varnel
