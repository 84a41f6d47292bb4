#include "quillet/src/icm.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace quillet {

namespace {

// Adds, for every ordered choice of players finishing ahead of `player`
// (depth = their number), the probability of that start of the finishing
// order to probability[depth]. Choices are visited in lexicographic order of
// positions and each product is built factor by factor from the left, so the
// sums do not depend on how the enumeration is organised.
class PlaceProbabilities {
  public:
    PlaceProbabilities(const std::vector<std::int64_t>& stacks, std::int64_t total, int max_depth)
        : stacks_(stacks), total_(total), max_depth_(max_depth) {}

    std::vector<double> of(std::size_t player) {
        probability_.assign(max_depth_ + 1, 0.0);
        used_.assign(stacks_.size(), false);
        used_[player] = true;
        visit(0, double(stacks_[player]) / double(total_), total_);
        return probability_;
    }

  private:
    void visit(int depth, double product, std::int64_t remaining) {
        probability_[depth] += product;
        if (depth == max_depth_) return;
        for (std::size_t e = 0; e < stacks_.size(); ++e) {
            if (used_[e]) continue;
            used_[e] = true;
            const std::int64_t left = remaining - stacks_[e];
            visit(depth + 1, product * (double(stacks_[e]) / double(left)), left);
            used_[e] = false;
        }
    }

    const std::vector<std::int64_t>& stacks_;
    const std::int64_t total_;
    const int max_depth_;
    std::vector<bool> used_;
    std::vector<double> probability_;
};

double cut_to_cents(double equity) {
    return std::trunc(equity * 100.0) / 100.0;
}

}  // namespace

std::vector<double> icm_equities(const std::vector<std::int32_t>& payouts,
                                 const std::vector<std::int32_t>& stacks) {
    if (payouts.empty() || stacks.empty()) return {};
    std::vector<double> prizes(payouts.begin(), payouts.end());
    std::sort(prizes.begin(), prizes.end(), std::greater<>());
    const std::size_t n = stacks.size();
    prizes.resize(std::max(prizes.size(), n), 0.0);

    // Players without chips take the lowest places, shared equally; the
    // formula would divide 0 by 0 for them. The others play out the top places.
    std::vector<std::size_t> alive;
    std::vector<std::int64_t> alive_stacks;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (stacks[i] > 0) {
            alive.push_back(i);
            alive_stacks.push_back(stacks[i]);
            total += stacks[i];
        }
    }
    const std::size_t live = alive.size();
    double busted_share = 0.0;
    for (std::size_t place = live; place < n; ++place) busted_share += prizes[place];
    if (live < n) busted_share /= double(n - live);

    std::vector<double> equities(n, cut_to_cents(busted_share));
    if (live == 0) return equities;
    const std::size_t paid = std::min(payouts.size(), live);
    PlaceProbabilities places(alive_stacks, total, int(paid) - 1);
    for (std::size_t a = 0; a < live; ++a) {
        const auto probability = places.of(a);
        double equity = 0.0;
        for (std::size_t k = 0; k < paid; ++k) equity += probability[k] * prizes[k];
        equities[alive[a]] = cut_to_cents(equity);
    }
    return equities;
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
