#pragma once
// Placeholder until the trainer lands: it replaces this file with the trainer's
// current hand and its current node (both empty at start-up).

namespace varnel::trainer {

struct TrainerHand {};
struct Node {};

}  // namespace varnel::trainer
