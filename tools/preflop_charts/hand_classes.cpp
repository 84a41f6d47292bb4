/*
 * Builds the 169 hand classes with their card combinations, and the table of how many
 * card-disjoint combination pairs each ordered pair of classes has. Each is built once, on first
 * use, and kept in a function-local static. deal_counts reads hand_classes, so building the counts
 * also builds the classes.
 */
#include "tools/preflop_charts/hand_classes.hpp"

namespace preflop {

namespace {

std::array<HandClass, kNumClasses> build_classes() {
    std::array<HandClass, kNumClasses> classes;
    for (int row = 0; row < 13; ++row) {
        for (int column = 0; column < 13; ++column) {
            // Row and column 0 are the ace. Row 0, column 1 gives high 12 and low 11, and row <
            // column makes it suited: AKs with 4 combinations. Row 1, column 0 is AKo with 12, and
            // the diagonal is a pair with 6 (s1 < s2).
            const int high = 12 - std::min(row, column);
            const int low = 12 - std::max(row, column);
            HandClass& hand = classes[row * 13 + column];
            hand.name = {quillet::rank_to_char(high), quillet::rank_to_char(low)};
            for (int s1 = 0; s1 < 4; ++s1) {
                for (int s2 = 0; s2 < 4; ++s2) {
                    const bool wanted = row == column ? s1 < s2
                                        : row < column ? s1 == s2
                                                       : s1 != s2;
                    if (!wanted) continue;
                    const auto a = quillet::make_card(high, s1);
                    const auto b = quillet::make_card(low, s2);
                    // The smaller card is stored first, so the same two cards always give the same
                    // pair.
                    hand.combos.emplace_back(std::min(a, b), std::max(a, b));
                }
            }
            if (row < column) hand.name += 's';
            if (row > column) hand.name += 'o';
        }
    }
    return classes;
}

PairCounts build_counts() {
    PairCounts counts{};
    const auto& classes = hand_classes();
    for (int a = 0; a < kNumClasses; ++a) {
        for (int b = 0; b < kNumClasses; ++b) {
            for (const auto& x : classes[a].combos) {
                const auto used = quillet::card_mask(x.first) | quillet::card_mask(x.second);
                for (const auto& y : classes[b].combos) {
                    if (!(used & (quillet::card_mask(y.first) | quillet::card_mask(y.second)))) {
                        // Ordered pairs are counted, both directions. AA against AA gives 6, since
                        // each two-ace combination leaves just one made of the other two aces.
                        counts[a][b] += 1;
                    }
                }
            }
        }
    }
    return counts;
}

}  // namespace

const std::array<HandClass, kNumClasses>& hand_classes() {
    // Initialization of a function-local static runs once, even with several threads calling.
    static const auto classes = build_classes();
    return classes;
}

const PairCounts& deal_counts() {
    static const auto counts = build_counts();
    return counts;
}

}  // namespace preflop
