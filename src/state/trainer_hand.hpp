#pragma once
// The trainer's hand in play (trainerState) and the node it stands at
// (nodeState); both empty at start-up.

namespace varnel::trainer {

struct TrainerHand {};
struct Node {};

}  // namespace varnel::trainer
