#pragma once
// The ICM report: the lines the game commands print to standard output about
// an ICM spot, kept apart from the log. Numbers are written out in plain
// decimal with the fewest digits that read back to the same value.

#include "quillet/src/game/base.hpp"
#include "src/commands/tree_args.hpp"

namespace varnel {

// The ICM inputs of a set-up, ICM on or off:
//   using icm: …, payouts icm: [...], stacks icm: [...], oop stack icm: …, ip stack icm: …
void print_icm_inputs(const TreeFields& args);

// After a set-up with ICM on: the total payout, both players' start values
// and the sorted stacks.
void print_icm_values(const quillet::PostFlopGame& game);

// After each exploitability of an ICM game:
//   payout: {}, effective_stack: {}, exploit: {}
void print_icm_exploitability(const quillet::PostFlopGame& game, float exploit);

}  // namespace varnel
