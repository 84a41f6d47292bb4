#pragma once
// The coach command: the spot of the current trainer hand explained by the
// coach service for the signed-in user (online/coach_client.hpp).
//
// Runs as a task. The hand and settings are locked only for the analysis
// (settings first), the auth state alone and only to copy the token; the
// exchange itself runs on a thread of its own, with no lock held.

#include <string>
#include <vector>

#include "quillet/src/result.hpp"
#include "src/online/coach_client.hpp"
#include "src/state/auth_manager.hpp"
#include "src/state/managed.hpp"
#include "src/state/trainer_hand.hpp"
#include "src/state/trainer_setting.hpp"

namespace varnel {

inline constexpr const char* kCoachNotSignedIn = "Not authenticated — please sign in first";

// Command `get_spot_explanation`: [explanation, prompt sent].
quillet::Result<std::vector<std::string>> get_spot_explanation(
    std::string hand_history, std::string user_action, std::string solver_strategy,
    std::string hero_range_breakdown, std::string villain_range_breakdown,
    Managed<trainer::TrainerHand>& hand, Managed<TrainerSetting>& settings,
    Managed<AuthManager>& auth, const CoachConfig& config = {});

}  // namespace varnel
