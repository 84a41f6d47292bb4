#include "tools/preflop_charts/hand_ranking.hpp"

#include <algorithm>
#include <numeric>

namespace preflop {

namespace {

// The share of all combinations that continues against a hand: roughly the
// range that calls an open or 3-bets it, which is what a played hand meets.
constexpr double kContinuingWidth = 0.20;
// Credit in equity points (the pot share a hand is expected to win).
constexpr double kPairCredit = 0.04;
constexpr double kSuitedCredit = 0.035;
constexpr double kCreditPerStraight = 0.005;  // at most four straights hold two ranks
constexpr int kMaxRounds = 32;

struct Shape {
    int high, low;  // ranks 0 ("2") to 12 ("A")
    bool suited, pair;
};

Shape shape_of(int klass) {
    const auto [a, b] = hand_classes()[klass].combos.front();
    const int ra = quillet::rank_of(a), rb = quillet::rank_of(b);
    return {std::max(ra, rb), std::min(ra, rb),
            quillet::suit_of(a) == quillet::suit_of(b), ra == rb};
}

// The five-card straights that use both ranks, the ace also low (A2345).
int shared_straights(const Shape& hand) {
    if (hand.pair) return 0;
    const auto in_window = [](int rank, int lowest) {
        return (rank >= lowest && rank <= lowest + 4) || (lowest == -1 && rank == 12);
    };
    int straights = 0;
    for (int lowest = -1; lowest <= 8; ++lowest) {
        straights += in_window(hand.high, lowest) && in_window(hand.low, lowest);
    }
    return straights;
}

bool dominates(const Shape& a, const Shape& b) {
    return a.pair == b.pair && a.suited == b.suited && a.high >= b.high && a.low >= b.low &&
           (a.high > b.high || a.low > b.low);
}

std::array<double, kNumClasses> equity_against(const EquityTable& equity,
                                               const std::array<double, kNumClasses>& range) {
    const auto& counts = deal_counts();
    std::array<double, kNumClasses> result{};
    for (int a = 0; a < kNumClasses; ++a) {
        double total = 0, weight = 0;
        for (int b = 0; b < kNumClasses; ++b) {
            total += counts[a][b] * range[b] * equity[a][b];
            weight += counts[a][b] * range[b];
        }
        result[a] = total / weight;
    }
    return result;
}

// Strength raised to that of every hand dominated, then sorted; on equal
// strength the higher ranks come first, which keeps a dominating hand ahead.
std::vector<int> order_by(std::array<double, kNumClasses> strength,
                          const std::array<Shape, kNumClasses>& shapes) {
    for (bool raised = true; raised;) {
        raised = false;
        for (int a = 0; a < kNumClasses; ++a) {
            for (int b = 0; b < kNumClasses; ++b) {
                if (strength[b] > strength[a] && dominates(shapes[a], shapes[b])) {
                    strength[a] = strength[b];
                    raised = true;
                }
            }
        }
    }
    std::vector<int> order(kNumClasses);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (strength[a] != strength[b]) return strength[a] > strength[b];
        return shapes[a].high + shapes[a].low > shapes[b].high + shapes[b].low;
    });
    return order;
}

}  // namespace

std::array<double, kNumClasses> slice(const std::vector<int>& order, double from, double to) {
    std::array<double, kNumClasses> share{};
    double before = 0;
    const auto& classes = hand_classes();
    for (int c : order) {
        const double size = classes[c].combos.size() / double(quillet::kNumCardPairs);
        const double low = std::max(before, from), high = std::min(before + size, to);
        if (high > low) share[c] = std::min(1.0, (high - low) / size);
        before += size;
    }
    return share;
}

std::vector<int> strength_order(const EquityTable& equity) {
    std::array<Shape, kNumClasses> shapes;
    std::array<double, kNumClasses> credit{};
    for (int c = 0; c < kNumClasses; ++c) {
        shapes[c] = shape_of(c);
        credit[c] = kPairCredit * shapes[c].pair + kSuitedCredit * shapes[c].suited +
                    kCreditPerStraight * shared_straights(shapes[c]);
    }
    std::array<double, kNumClasses> everything;
    everything.fill(1.0);
    std::vector<int> order = order_by(equity_against(equity, everything), shapes);
    for (int round = 0; round < kMaxRounds; ++round) {
        auto strength = equity_against(equity, slice(order, 0, kContinuingWidth));
        for (int c = 0; c < kNumClasses; ++c) strength[c] += credit[c];
        auto next = order_by(strength, shapes);
        if (next == order) break;
        order = std::move(next);
    }
    return order;
}

}  // namespace preflop
