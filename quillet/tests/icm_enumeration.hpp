#pragma once
// The reference evaluation of ICM equities, for tests and benchmarks: every
// ordered choice of the players who finish ahead of each player, enumerated
// one by one. Its cost grows with the factorial of the number of players, so
// it checks the engine's evaluation on small fields and measures the gain on
// larger ones. Players without chips take the lowest places, shared equally,
// as in the engine.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace quillet::oracle {

namespace detail {

// Adds, for every ordered choice of `depth` players ahead, the probability
// of that start of the finishing order to probability[depth], each product
// built from the left.
struct PrefixEnumeration {
    const std::vector<std::int64_t>& stacks;
    std::vector<bool> used;
    std::vector<double> probability;
    int max_depth;

    void visit(int depth, double product, std::int64_t remaining) {
        probability[depth] += product;
        if (depth == max_depth) return;
        for (std::size_t e = 0; e < stacks.size(); ++e) {
            if (used[e]) continue;
            used[e] = true;
            const std::int64_t left = remaining - stacks[e];
            visit(depth + 1, product * (double(stacks[e]) / double(left)), left);
            used[e] = false;
        }
    }
};

}  // namespace detail

inline std::vector<double> icm_equities_by_enumeration(const std::vector<std::int32_t>& payouts,
                                                      const std::vector<std::int32_t>& stacks) {
    if (payouts.empty() || stacks.empty()) return {};
    std::vector<double> prizes(payouts.begin(), payouts.end());
    std::sort(prizes.begin(), prizes.end(), std::greater<>());
    const std::size_t n = stacks.size();
    prizes.resize(std::max(prizes.size(), n), 0.0);
    std::vector<std::size_t> alive;
    std::vector<std::int64_t> alive_stacks;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (stacks[i] <= 0) continue;
        alive.push_back(i);
        alive_stacks.push_back(stacks[i]);
        total += stacks[i];
    }
    double busted_share = 0.0;
    for (std::size_t place = alive.size(); place < n; ++place) busted_share += prizes[place];
    if (alive.size() < n) busted_share /= double(n - alive.size());
    std::vector<double> equities(n, busted_share);
    const std::size_t paid = std::min(payouts.size(), alive.size());
    for (std::size_t a = 0; a < alive.size(); ++a) {
        detail::PrefixEnumeration places{alive_stacks, std::vector<bool>(alive.size(), false),
                                         std::vector<double>(paid, 0.0), int(paid) - 1};
        places.used[a] = true;
        places.visit(0, double(alive_stacks[a]) / double(total), total);
        double equity = 0.0;
        for (std::size_t k = 0; k < paid; ++k) equity += places.probability[k] * prizes[k];
        equities[alive[a]] = equity;
    }
    return equities;
}

}  // namespace quillet::oracle
