// The folder of trainer hands that the build makes from a solved spot
// (tests/tools/make_trainer_hand.cpp), for the tests that read them.
#pragma once

#include <filesystem>

namespace varnel {

inline const std::filesystem::path kTrainerHandsDir = VARNEL_TRAINER_HANDS_DIR;

}  // namespace varnel
