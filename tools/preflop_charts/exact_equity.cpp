#include "tools/preflop_charts/exact_equity.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

#include "quillet/src/hand.hpp"

namespace preflop {

namespace {

using quillet::Card;
using quillet::HandValue;
using quillet::HoleCards;

constexpr int kBoardSize = 5;
constexpr int kCardsBesideOne = quillet::kNumCards - 2;  // 50
constexpr long long kBoardsOfTwo = 1712304;              // 48 choose 5

using Renaming = std::array<int, 4>;

std::vector<Renaming> suit_renamings() {
    Renaming suits{0, 1, 2, 3};
    std::vector<Renaming> all;
    do all.push_back(suits);
    while (std::next_permutation(suits.begin(), suits.end()));
    return all;
}

HoleCards renamed(HoleCards cards, const Renaming& suits) {
    const auto rename = [&](Card card) {
        return quillet::make_card(quillet::rank_of(card), suits[quillet::suit_of(card)]);
    };
    const Card x = rename(cards.first), y = rename(cards.second);
    return {std::min(x, y), std::max(x, y)};
}

// Ordered by the first combination, then the second.
std::uint32_t key_of(HoleCards first, HoleCards second) {
    const auto base = static_cast<std::uint32_t>(quillet::kNumCards);
    return ((first.first * base + first.second) * base + second.first) * base + second.second;
}

quillet::CardSet mask_of(HoleCards cards) {
    return quillet::card_mask(cards.first) | quillet::card_mask(cards.second);
}

// binomial[n][k] for n < 52, k <= 5: a board of positions p1 < ... < p5 in a
// list of cards has the rank sum of binomial[p_k][k], 0 .. (n choose 5) - 1.
using Binomials = std::array<std::array<int, kBoardSize + 1>, quillet::kNumCards>;

Binomials binomials() {
    Binomials c{};
    for (int n = 0; n < quillet::kNumCards; ++n) {
        c[n][0] = 1;
        for (int k = 1; k <= kBoardSize; ++k) c[n][k] = n == 0 ? 0 : c[n - 1][k - 1] + c[n - 1][k];
    }
    return c;
}

// The cards outside `used`, ascending.
std::vector<Card> cards_outside(quillet::CardSet used) {
    std::vector<Card> cards;
    for (int card = 0; card < quillet::kNumCards; ++card) {
        if (!(used & quillet::card_mask(static_cast<Card>(card)))) cards.push_back(static_cast<Card>(card));
    }
    return cards;
}

// The loops below run over boards with the highest card outermost, so that
// the innermost loop walks board ranks one by one and the looked-up values
// stream through the cache.

// The hand values of `cards` over every board of the 50 other cards, by the
// board's rank among them.
void values_over_boards(HoleCards cards, const Binomials& c, std::vector<HandValue>& values) {
    const auto others = cards_outside(mask_of(cards));
    values.resize(c[kCardsBesideOne][kBoardSize]);
    std::array<Card, 7> hand{cards.first, cards.second};
    for (int p5 = 4; p5 < kCardsBesideOne; ++p5) {
        hand[6] = others[p5];
        for (int p4 = 3; p4 < p5; ++p4) {
            hand[5] = others[p4];
            for (int p3 = 2; p3 < p4; ++p3) {
                hand[4] = others[p3];
                for (int p2 = 1; p2 < p3; ++p2) {
                    hand[3] = others[p2];
                    const int rank = c[p5][5] + c[p4][4] + c[p3][3] + c[p2][2];
                    for (int p1 = 0; p1 < p2; ++p1) {
                        hand[2] = others[p1];
                        values[rank + p1] = quillet::hand_value(hand);
                    }
                }
            }
        }
    }
}

// Twice the boards `second` loses to `first` plus the boards they tie, with
// `first`'s values looked up in `first_values`.
long long first_pot_halves(HoleCards first, HoleCards second, const std::vector<HandValue>& first_values,
                           const Binomials& c) {
    std::array<int, quillet::kNumCards> position{};
    const auto others = cards_outside(mask_of(first));
    for (int p = 0; p < kCardsBesideOne; ++p) position[others[p]] = p;
    const auto rest = cards_outside(mask_of(first) | mask_of(second));
    const int n = static_cast<int>(rest.size());
    std::array<Card, 7> hand{second.first, second.second};
    long long halves = 0;
    for (int i5 = 4; i5 < n; ++i5) {
        hand[6] = rest[i5];
        const int r5 = c[position[rest[i5]]][5];
        for (int i4 = 3; i4 < i5; ++i4) {
            hand[5] = rest[i4];
            const int r4 = r5 + c[position[rest[i4]]][4];
            for (int i3 = 2; i3 < i4; ++i3) {
                hand[4] = rest[i3];
                const int r3 = r4 + c[position[rest[i3]]][3];
                for (int i2 = 1; i2 < i3; ++i2) {
                    hand[3] = rest[i2];
                    const int r2 = r3 + c[position[rest[i2]]][2];
                    for (int i1 = 0; i1 < i2; ++i1) {
                        hand[2] = rest[i1];
                        const HandValue mine = first_values[r2 + position[rest[i1]]];
                        const HandValue theirs = quillet::hand_value(hand);
                        halves += mine > theirs ? 2 : mine == theirs ? 1 : 0;
                    }
                }
            }
        }
    }
    return halves;
}

}  // namespace

std::vector<DealtPair> dealt_pairs() {
    const auto& classes = hand_classes();
    const auto renamings = suit_renamings();
    std::map<std::uint32_t, DealtPair> pairs;
    for (int a = 0; a < kNumClasses; ++a) {
        for (int b = a + 1; b < kNumClasses; ++b) {
            for (const auto& x : classes[a].combos) {
                for (const auto& y : classes[b].combos) {
                    if (mask_of(x) & mask_of(y)) continue;
                    DealtPair least{a, b, x, y, 0};
                    std::uint32_t least_key = key_of(x, y);
                    for (const auto& suits : renamings) {
                        const auto rx = renamed(x, suits), ry = renamed(y, suits);
                        if (const auto key = key_of(rx, ry); key < least_key) {
                            least_key = key;
                            least.first = rx;
                            least.second = ry;
                        }
                    }
                    pairs.try_emplace(least_key, least).first->second.weight += 1;
                }
            }
        }
    }
    std::vector<DealtPair> dealt;
    dealt.reserve(pairs.size());
    for (const auto& [key, pair] : pairs) dealt.push_back(pair);
    return dealt;
}

EquityTable exact_class_equities(int threads) {
    const auto pairs = dealt_pairs();
    const auto c = binomials();
    std::vector<long long> halves(pairs.size());
    std::vector<HandValue> first_values;
    for (std::size_t begin = 0; begin < pairs.size();) {
        // Step 1. The pairs that share this first combination.
        std::size_t end = begin;
        while (end < pairs.size() && pairs[end].first == pairs[begin].first) ++end;
        // Step 2. Its values over all boards once, then each pair's boards
        // on whichever thread is free.
        values_over_boards(pairs[begin].first, c, first_values);
        std::atomic<std::size_t> next{begin};
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (std::size_t i; (i = next++) < end;) {
                    halves[i] = first_pot_halves(pairs[i].first, pairs[i].second, first_values, c);
                }
            });
        }
        workers.clear();
        std::fprintf(stderr, "\r%zu of %zu pairs", end, pairs.size());
        begin = end;
    }
    std::fprintf(stderr, "\n");

    // Step 3. Each class pair's equity: its pairs' pot shares weighted by how
    // many pairs of combinations each stands for, summed as integers.
    std::vector<long long> won(kNumClasses * kNumClasses), dealt(kNumClasses * kNumClasses);
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const int index = pairs[i].a * kNumClasses + pairs[i].b;
        won[index] += pairs[i].weight * halves[i];
        dealt[index] += pairs[i].weight * 2 * kBoardsOfTwo;
    }
    EquityTable equity{};
    for (int a = 0; a < kNumClasses; ++a) {
        equity[a][a] = 0.5;
        for (int b = a + 1; b < kNumClasses; ++b) {
            const int index = a * kNumClasses + b;
            equity[a][b] = static_cast<double>(won[index]) / static_cast<double>(dealt[index]);
            equity[b][a] = 1.0 - equity[a][b];
        }
    }
    return equity;
}

}  // namespace preflop
