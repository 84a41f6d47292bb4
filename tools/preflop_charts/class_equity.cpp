#include "tools/preflop_charts/class_equity.hpp"

#include <random>

#include "quillet/src/hand.hpp"

namespace preflop {

namespace {

using quillet::Card;
using quillet::CardSet;
using quillet::card_mask;

CardSet mask_of(const quillet::HoleCards& cards) {
    return card_mask(cards.first) | card_mask(cards.second);
}

double matchup_equity(const HandClass& a, const HandClass& b, int deals, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    double won = 0;
    for (int deal = 0; deal < deals; ++deal) {
        const auto& x = a.combos[random() % a.combos.size()];
        CardSet used = mask_of(x);
        quillet::HoleCards y;
        do {
            y = b.combos[random() % b.combos.size()];
        } while (used & mask_of(y));
        used |= mask_of(y);
        std::array<Card, 7> first{x.first, x.second};
        std::array<Card, 7> second{y.first, y.second};
        for (int slot = 2; slot < 7; ++slot) {
            Card card;
            do {
                card = static_cast<Card>(random() % quillet::kNumCards);
            } while (used & card_mask(card));
            used |= card_mask(card);
            first[slot] = second[slot] = card;
        }
        const auto v1 = quillet::hand_value(first);
        const auto v2 = quillet::hand_value(second);
        won += v1 > v2 ? 1.0 : v1 == v2 ? 0.5 : 0.0;
    }
    return won / deals;
}

}  // namespace

EquityTable class_equities(int deals_per_matchup) {
    EquityTable equity{};
    const auto& classes = hand_classes();
    for (int a = 0; a < kNumClasses; ++a) {
        for (int b = a; b < kNumClasses; ++b) {
            const double e = a == b ? 0.5
                                    : matchup_equity(classes[a], classes[b], deals_per_matchup,
                                                     static_cast<std::uint64_t>(a * kNumClasses + b));
            equity[a][b] = e;
            equity[b][a] = 1.0 - e;
        }
    }
    return equity;
}

}  // namespace preflop
