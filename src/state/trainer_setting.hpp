#pragma once
// Placeholder until the trainer settings land: they replace this file with the
// five settings ("Cash", "6max", "100bb", "flop", false at start-up).

namespace varnel {

struct TrainerSetting {};

}  // namespace varnel
