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
// The probability that a set of players takes the top places, in any order,
// does not depend on who comes next, so the sums are built once over those
// sets, smaller sets first, each set from its subsets in a fixed order: a
// result is reproducible to the last bit and equals the sum over finishing
// orders to rounding. Cost: O(2^n * n) time and 2^n doubles of memory for n
// players with chips, less when few places are paid; callers keep n within
// kMaxIcmPlayers and compute each list of stacks once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "quillet/src/result.hpp"

namespace quillet {

// The most players, the spot's two included, whose equities are evaluated
// quickly enough to value a game's terminals: with every player paid, a
// river spot builds and gives its first reading within a second or two.
inline constexpr std::size_t kMaxIcmPlayers = 20;

// Refuses a tournament of more than kMaxIcmPlayers players, the spot's two
// included, with a message that names the limit.
Result<void> check_icm_player_count(std::size_t players);

// One equity per stack, in the order of `stacks`, at full precision. Payouts
// may come in any order: the largest goes to first place. Empty payouts or
// stacks give an empty result. At most kMaxIcmPlayers stacks.
std::vector<double> icm_equities(const std::vector<std::int32_t>& payouts,
                                 const std::vector<std::int32_t>& stacks);

// The equities of the players at `positions` of `stacks` only, in that order,
// each the same to the bit as icm_equities gives it. Cheaper: the sets of
// players ahead that hold every wanted player are skipped (a quarter of them
// for two players), and so are the other players' sums.
std::vector<double> icm_equities_of(const std::vector<std::int32_t>& payouts,
                                    const std::vector<std::int32_t>& stacks,
                                    const std::vector<std::size_t>& positions);

// The prize money that `players` remaining players still play for: the prizes
// of the first `players` places (the others are already decided), less what
// each player is sure of, which is the last of those prizes when every player
// is paid. Payouts may come in any order; summed in 64 bits.
std::int64_t icm_contested_prizes(const std::vector<std::int32_t>& payouts, std::size_t players);

}  // namespace quillet
