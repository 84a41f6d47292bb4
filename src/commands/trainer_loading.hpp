#pragma once
// Loading a trainer hand: from the hand service (`load_trainer_hand`) or from
// trainer_hand_example.bin in the working directory (`load_test_trainer_hand`),
// which is opened as a private file (private_file.hpp: a FIFO, a folder or a
// link in its place is refused at once) and read up to the hand service's
// reply limit.
//
// A load that succeeds replaces the hand and restarts the current node at its
// root; one that fails at any point, the network, the reply, the payload or the
// file, changes neither, answers an error text, and holds no lock afterwards. A
// decoded hand is checked (trainer_hand_check.hpp) before it is stored, so the
// commands that follow only ever see cards, seats and weights in their domain.
// Text that the hand service chose is printed only through `loggable`.
// The hand service's network waits run on the calling thread (a task: the
// command must not hold up the window) and hold no lock: the load works from a
// copy of the settings taken at its start, and takes the hand and node locks
// only to store what it loaded. Progress goes to standard output.

#include <string>

#include "quillet/src/result.hpp"
#include "src/online/hand_service.hpp"
#include "src/state/managed.hpp"
#include "src/state/trainer_hand.hpp"
#include "src/state/trainer_setting.hpp"

namespace varnel {

inline constexpr int kMaxRetryPasses = 12;
inline constexpr const char* kInvalidNumPlayers = "Invalid num_players value";
inline constexpr const char* kNoHandFromServer =
    "Failed to retrieve data from server. If this issue persists, contact a developer through "
    "discord or email.";

// Command `load_trainer_hand`: answers the preflop line it asked for.
quillet::Result<std::string> load_trainer_hand(Managed<trainer::TrainerHand>& hand,
                                               Managed<trainer::Node>& node,
                                               Managed<TrainerSetting>& settings,
                                               const HandServiceConfig& config = {});

// Command `load_test_trainer_hand`.
quillet::Result<void> load_test_trainer_hand(Managed<trainer::TrainerHand>& hand,
                                             Managed<trainer::Node>& node);

}  // namespace varnel
