/*
 * Constructs the application state, passing each member its own rank constant; `bunching` also
 * starts from an empty optional.
 */
#include "app_state.hpp"

namespace varnel {

AppState::AppState()
    : range(kRangeRank),
      tree(kTreeRank),
      bunching(kBunchingRank, std::nullopt),
      game(kGameRank),
      pool(kPoolRank),
      trainer_hand(kTrainerHandRank),
      trainer_node(kTrainerNodeRank),
      trainer_setting(kTrainerSettingRank),
      auth(kAuthRank) {}

}  // namespace varnel
