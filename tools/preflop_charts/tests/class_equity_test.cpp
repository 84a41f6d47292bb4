// The checked-in class equities against a plain enumeration of every pair of
// combinations and every board, and the grouping of pairs by suit renaming
// that the exact computation deals from.

#include <gtest/gtest.h>

#include "quillet/src/hand.hpp"
#include "tools/preflop_charts/exact_equity.hpp"

namespace preflop {
namespace {

EquityTable checked_in_table() {
    const auto table = read_equity_table(PREFLOP_EQUITY_TABLE);
    // EXPECT rather than ASSERT, since ASSERT cannot return a value. A missing file yields an
    // all-zero table, which fails the tests that follow.
    EXPECT_TRUE(table.has_value()) << PREFLOP_EQUITY_TABLE;
    return table.value_or(EquityTable{});
}

int class_of(const std::string& name) {
    const auto& classes = hand_classes();
    for (int c = 0; c < kNumClasses; ++c) {
        if (classes[c].name == name) return c;
    }
    // Returns class 0 so the caller can go on after recording the failure.
    ADD_FAILURE() << name;
    return 0;
}

// The definition: every pair of combinations that share no card, every board
// of the cards left, both hands evaluated.
double enumerated_equity(int a, int b) {
    double won = 0, dealt = 0;
    for (const auto& x : hand_classes()[a].combos) {
        for (const auto& y : hand_classes()[b].combos) {
            const auto used = quillet::card_mask(x.first) | quillet::card_mask(x.second) |
                              quillet::card_mask(y.first) | quillet::card_mask(y.second);
            // Fewer than four bits means the combinations share a card, and such a pair is never
            // dealt.
            if (std::popcount(used) < 4) continue;
            std::vector<quillet::Card> rest;
            for (int c = 0; c < quillet::kNumCards; ++c) {
                // The 48 cards left, in card order.
                if (!(used >> c & 1)) rest.push_back(static_cast<quillet::Card>(c));
            }
            const int n = static_cast<int>(rest.size());
            // Five strictly rising indexes visit each 5-card board once: C(48,5) = 1,712,304 per
            // pair.
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j)
                    for (int k = j + 1; k < n; ++k)
                        for (int l = k + 1; l < n; ++l)
                            for (int m = l + 1; m < n; ++m) {
                                const std::array<quillet::Card, 7> first{x.first, x.second, rest[i], rest[j], rest[k], rest[l], rest[m]};
                                const std::array<quillet::Card, 7> second{y.first, y.second, rest[i], rest[j], rest[k], rest[l], rest[m]};
                                const auto v1 = quillet::hand_value(first), v2 = quillet::hand_value(second);
                                // A tie counts half to each side, which keeps the two directions
                                // summing to 1.
                                won += v1 > v2 ? 1.0 : v1 == v2 ? 0.5 : 0.0;
                                dealt += 1;
                            }
        }
    }
    // Every pair has the same board count, so this is the equity averaged over pairs of
    // combinations.
    return won / dealt;
}

TEST(ClassEquity, CheckedInTableMatchesEnumerationOfEveryDeal) {
    const auto table = checked_in_table();
    // pairs against pairs, and two classes that share a card
    for (const auto& [first, second] : {std::pair{"AA", "KK"}, std::pair{"AKs", "AQo"}}) {
        const int a = class_of(first), b = class_of(second);
        EXPECT_NEAR(table[a][b], enumerated_equity(a, b), 1e-9) << first << " vs " << second;
        // Ties split evenly, so the reverse entry must be the complement.
        EXPECT_NEAR(table[b][a], 1 - table[a][b], 1e-9) << first << " vs " << second;
    }
}

TEST(ClassEquity, CheckedInTableIsSymmetric) {
    const auto table = checked_in_table();
    for (int a = 0; a < kNumClasses; ++a) {
        // Exact equality: against itself a class wins and loses the same deals.
        EXPECT_EQ(table[a][a], 0.5);
        for (int b = 0; b < kNumClasses; ++b) EXPECT_NEAR(table[a][b] + table[b][a], 1, 2e-10);
    }
}

TEST(ClassEquity, DealtPairsStandForEveryPairOfCombinationsOnce) {
    std::vector<double> weights(kNumClasses * kNumClasses);
    const auto pairs = dealt_pairs();
    for (const auto& pair : pairs) {
        // Weights add up per ordered class pair in a flat a * 169 + b array.
        weights[pair.a * kNumClasses + pair.b] += pair.weight;
        // a dealt pair holds one combination of each of its classes
        const auto& first = hand_classes()[pair.a].combos;
        const auto& second = hand_classes()[pair.b].combos;
        EXPECT_NE(std::find(first.begin(), first.end(), pair.first), first.end());
        EXPECT_NE(std::find(second.begin(), second.end(), pair.second), second.end());
    }
    for (int a = 0; a < kNumClasses; ++a) {
        for (int b = a + 1; b < kNumClasses; ++b) {
            // Only a < b is checked, as dealt pairs are made only for classes a < b.
            EXPECT_EQ(weights[a * kNumClasses + b], deal_counts()[a][b]) << a << " " << b;
        }
    }
    EXPECT_EQ(pairs.size(), 46683u);
}

TEST(ClassEquity, TextRoundTripsAndRejectsWhatIsNotATable) {
    EquityTable table{};
    for (int a = 0; a < kNumClasses; ++a)
        for (int b = 0; b < kNumClasses; ++b) table[a][b] = (a * kNumClasses + b) / double(kNumClasses * kNumClasses);
    const auto text = equity_table_text(table);
    const auto parsed = parse_equity_table(text);
    ASSERT_TRUE(parsed.has_value());
    for (int a = 0; a < kNumClasses; ++a)
        for (int b = 0; b < kNumClasses; ++b) EXPECT_NEAR((*parsed)[a][b], table[a][b], 1e-10);
    // Half the text leaves numbers missing.
    EXPECT_FALSE(parse_equity_table(text.substr(0, text.size() / 2)).has_value()) << "cut short";
    EXPECT_FALSE(parse_equity_table(text + "0.5\n").has_value()) << "one number too many";
    // Replaces everything before the first space, the first number, with 1.5.
    EXPECT_FALSE(parse_equity_table("1.5" + text.substr(text.find(' '))).has_value()) << "above 1";
}

}  // namespace
}  // namespace preflop
