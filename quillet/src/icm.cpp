#include "quillet/src/icm.hpp"

#include <algorithm>
#include <bit>
#include <functional>
#include <string>

#include "quillet/src/invariant.hpp"

namespace quillet {

namespace {

// The chance of every paid place of the players at `wanted` (indices into
// `stacks`), weighted by its prize and summed.
//
// For a set S of players, ahead(S) sums over the orders e1, e2, ... of S the
// products s_e1/(T - s_e1) * s_e2/(T - s_e1 - s_e2) * ...: the chain of the
// finishing order without its first factor s_t / T. Any other player t then
// finishes right behind S, in place |S|, with probability (s_t / T) * ahead(S).
// Splitting off the last finisher e of S, whose factor is s_e / (T - sum(S)):
//   ahead(S) = (sum over e in S of ahead(S - e) * s_e) / (T - sum(S)),
// and ahead({}) = 1. Sets are visited in increasing order of their bit
// masks, so every subset is done before the sets that contain it; only sets
// smaller than the number of paid places matter, and no set that holds every
// wanted player, as no wanted player finishes behind it (nor behind any set
// that contains it). Each player's sum takes its sets in the same order
// whichever players are wanted, so its equity is the same to the bit.
std::vector<double> paid_equities(const std::vector<std::int64_t>& stacks,
                                  const std::vector<double>& prizes, std::size_t paid,
                                  const std::vector<std::size_t>& wanted) {
    const std::size_t n = stacks.size();
    std::int64_t total = 0;
    for (std::int64_t s : stacks) total += s;
    std::vector<double> chips(n);
    for (std::size_t e = 0; e < n; ++e) chips[e] = double(stacks[e]);
    std::uint32_t wanted_mask = 0;
    for (std::size_t t : wanted) wanted_mask |= std::uint32_t{1} << t;

    const std::uint32_t sets = std::uint32_t{1} << n;
    std::vector<double> ahead(sets, 0.0);
    std::vector<double> weighted(wanted.size(), 0.0);
    for (std::uint32_t set = 0; set < sets; ++set) {
        const auto size = static_cast<std::size_t>(std::popcount(set));
        if (size >= paid || (set & wanted_mask) == wanted_mask) continue;
        if (set == 0) {
            ahead[set] = 1.0;
        } else {
            double sum = 0.0;
            std::int64_t chips_ahead = 0;
            for (std::uint32_t rest = set; rest != 0; rest &= rest - 1) {
                const int e = std::countr_zero(rest);
                sum += ahead[set & ~(std::uint32_t{1} << e)] * chips[e];
                chips_ahead += stacks[e];
            }
            ahead[set] = sum / double(total - chips_ahead);
        }
        const double prize_ahead = ahead[set] * prizes[size];
        for (std::size_t w = 0; w < wanted.size(); ++w) {
            if (!(set >> wanted[w] & 1)) weighted[w] += prize_ahead;
        }
    }
    std::vector<double> equities(wanted.size());
    for (std::size_t w = 0; w < wanted.size(); ++w) {
        equities[w] = chips[wanted[w]] / double(total) * weighted[w];
    }
    return equities;
}

}  // namespace

Result<void> check_icm_player_count(std::size_t players) {
    if (players <= kMaxIcmPlayers) return {};
    return fail("ICM takes at most " + std::to_string(kMaxIcmPlayers) +
                " players: Stacks may list at most " + std::to_string(kMaxIcmPlayers - 2) +
                " others");
}

std::vector<double> icm_equities_of(const std::vector<std::int32_t>& payouts,
                                    const std::vector<std::int32_t>& stacks,
                                    const std::vector<std::size_t>& positions) {
    if (payouts.empty() || stacks.empty()) return {};
    std::vector<double> prizes(payouts.begin(), payouts.end());
    std::sort(prizes.begin(), prizes.end(), std::greater<>());
    const std::size_t n = stacks.size();
    // The sets of players ahead are bit masks, and their values take 2^n doubles.
    if (n > kMaxIcmPlayers) broken_invariant("more ICM players than kMaxIcmPlayers");
    prizes.resize(std::max(prizes.size(), n), 0.0);

    // Players without chips take the lowest places, shared equally; the
    // formula would divide 0 by 0 for them. The others play out the top places.
    std::vector<std::size_t> live_index(n, n);
    std::vector<std::int64_t> alive_stacks;
    for (std::size_t i = 0; i < n; ++i) {
        if (stacks[i] > 0) {
            live_index[i] = alive_stacks.size();
            alive_stacks.push_back(stacks[i]);
        }
    }
    const std::size_t live = alive_stacks.size();
    double busted_share = 0.0;
    for (std::size_t place = live; place < n; ++place) busted_share += prizes[place];
    if (live < n) busted_share /= double(n - live);

    std::vector<double> equities(positions.size(), busted_share);
    std::vector<std::size_t> wanted;
    for (std::size_t position : positions) {
        if (position >= n) broken_invariant("an ICM position past the stacks");
        if (live_index[position] < n) wanted.push_back(live_index[position]);
    }
    if (wanted.empty()) return equities;
    const std::size_t paid = std::min(payouts.size(), live);
    const std::vector<double> live_equities = paid_equities(alive_stacks, prizes, paid, wanted);
    for (std::size_t i = 0, w = 0; i < positions.size(); ++i) {
        if (live_index[positions[i]] < n) equities[i] = live_equities[w++];
    }
    return equities;
}

std::vector<double> icm_equities(const std::vector<std::int32_t>& payouts,
                                 const std::vector<std::int32_t>& stacks) {
    std::vector<std::size_t> everyone(stacks.size());
    for (std::size_t i = 0; i < everyone.size(); ++i) everyone[i] = i;
    return icm_equities_of(payouts, stacks, everyone);
}

std::int64_t icm_contested_prizes(const std::vector<std::int32_t>& payouts, std::size_t players) {
    std::vector<std::int32_t> prizes = payouts;
    std::sort(prizes.begin(), prizes.end(), std::greater<>());
    const std::size_t places = std::min(prizes.size(), players);
    std::int64_t contested = 0;
    for (std::size_t k = 0; k < places; ++k) contested += prizes[k];
    if (places == players && places > 0) {
        contested -= static_cast<std::int64_t>(players) * prizes[places - 1];
    }
    return contested;
}

}  // namespace quillet
