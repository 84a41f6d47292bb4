#pragma once
// Tournament equities under the independent chip model (ICM).
//
// A player finishes first with probability proportional to its stack; the
// remaining places are filled the same way among the remaining players. The
// equity of a player is the sum over the paid places of the probability of
// finishing there times the prize. Players with no chips (0, or less) finish
// below every player with chips and share the lowest places equally.
//
// Players are told apart by position, so equal stacks are different players.
// The sums run over ordered prefixes of finishing orders in a fixed order, so
// a result is reproducible to the last bit. Cost: O(n * (n - 1)! / (n - k)!)
// for n players and k paid places; callers keep n to a handful and cache.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillet {

// One equity per stack, in the order of `stacks`, cut toward zero to cents.
// Payouts may come in any order: the largest goes to first place. Empty
// payouts or stacks give an empty result.
std::vector<double> icm_equities(const std::vector<std::int32_t>& payouts,
                                 const std::vector<std::int32_t>& stacks);

// The prize money that `players` remaining players still play for: the prizes
// of the first `players` places (the others are already decided), less what
// each player is sure of, which is the last of those prizes when every player
// is paid. Payouts may come in any order; summed in 64 bits.
std::int64_t icm_contested_prizes(const std::vector<std::int32_t>& payouts, std::size_t players);

}  // namespace quillet
