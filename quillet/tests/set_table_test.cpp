/*
 * Checks disjoint_product and superset_sum, which fill tables indexed by the k-element subsets of
 * a universe, against brute-force sums over 13-bit masks. Each table is sized binomial(13, k) and
 * indexed through combination_index(mask, k). A routine writes only the output entries in [lo,
 * hi), and the tests call it over pieces cut at random and taken in random order, or one entry at
 * a time, to show the result does not depend on the cut.
 */
#include "quillet/src/set_table.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "quillet/src/combination.hpp"

namespace quillet {
namespace {

// 13 members keep the 8,192 masks easy to enumerate; the largest tables here, k = 6 or 7, have
// 1,716 entries.
constexpr int kUniverse = 13;

// A k-table over the small universe with random entries, a fifth of them 0.
std::vector<double> random_table(int k, std::mt19937_64& rng) {
    std::uniform_real_distribution<double> value(0.0, 1.0);
    std::vector<double> table(binomial(kUniverse, k));
    // With probability 0.2 an entry is 0; otherwise a second draw gives its value.
    for (double& x : table) x = value(rng) < 0.2 ? 0.0 : value(rng);
    return table;
}

// Every mask over the universe with the given number of members.
std::vector<std::uint64_t> sets_of_size(int k) {
    std::vector<std::uint64_t> sets;
    // Scans every mask and keeps those with exactly k bits.
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << kUniverse); ++mask) {
        if (std::popcount(mask) == k) sets.push_back(mask);
    }
    return sets;
}

// Fills `out` with `fill` over a random cut of the table into pieces, in a
// random order: each output entry is written by exactly one call.
template <class Fill>
void fill_in_random_pieces(std::size_t size, std::mt19937_64& rng, Fill fill) {
    std::vector<std::uint64_t> cuts = {0, size};
    // Six random cut points in [0, size] plus both ends; repeated points give empty pieces, so
    // each routine must accept lo == hi.
    for (int i = 0; i < 6; ++i) cuts.push_back(rng() % (size + 1));
    std::sort(cuts.begin(), cuts.end());
    std::vector<std::size_t> order(cuts.size() - 1);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Shuffling the pieces shows that a call does not rely on entries written by earlier calls.
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t i : order) fill(cuts[i], cuts[i + 1]);
}

// For each (p+q)-set e the result must be the sum, over every split of e into a p-set a and the
// rest, of f[a] times g[e without a].
TEST(DisjointProduct, MatchesTheSumOverAllSplits) {
    struct Case {
        int p;
        int q;
        const char* why;
    };
    const Case cases[] = {
        {2, 2, "two hands make a 4-card set"},
        {4, 2, "three folded players"},
        {4, 4, "four folded players"},
        {1, 1, "smallest split on both sides"},
        {0, 3, "an empty first side multiplies by its single entry"},
        {3, 0, "an empty second side"},
    };
    std::mt19937_64 rng(11);
    for (const Case& c : cases) {
        const std::vector<double> f = random_table(c.p, rng), g = random_table(c.q, rng);
        const int k = c.p + c.q;
        std::vector<double> expected(binomial(kUniverse, k), 0.0);
        for (std::uint64_t e : sets_of_size(k)) {
            double sum = 0.0;
            // Walks every submask of e from e down to 0 via (a - 1) & e; the break after 0 is
            // handled stops the walk, which would otherwise start over at e.
            for (std::uint64_t a = e;; a = (a - 1) & e) {
                if (std::popcount(a) == c.p) {
                    // With p = 0 only a = 0 matches, so each entry is f's single entry times g[e].
                    sum += f[combination_index(a, c.p)] * g[combination_index(e & ~a, c.q)];
                }
                if (a == 0) break;
            }
            expected[combination_index(e, k)] = sum;
        }
        std::vector<double> out(expected.size(), 0.0);
        fill_in_random_pieces(out.size(), rng, [&](std::uint64_t lo, std::uint64_t hi) {
            disjoint_product(c.p, c.q, f, g, kUniverse, out, lo, hi);
        });
        for (std::size_t i = 0; i < out.size(); ++i) {
            // The tolerance grows with the value, since the routine may add the splits in a
            // different order.
            ASSERT_NEAR(out[i], expected[i], 1e-12 * (1 + expected[i])) << c.why << " at " << i;
        }
    }
}

// For each k-set s the result must be the sum of t over every (k+j)-set that contains s.
TEST(SupersetSum, MatchesTheSumOverAllSupersets) {
    struct Case {
        int k;
        int j;
        const char* why;
    };
    const Case cases[] = {
        {6, 2, "6-card sets from the 8-card deal weights"},
        {5, 1, "one level of the chain"},
        {1, 3, "single cards"},
        {0, 4, "the empty set sums the whole table"},
        {3, 0, "nothing to add: a copy"},
        {2, 5, "more cards to add than in the set"},
    };
    std::mt19937_64 rng(12);
    for (const Case& c : cases) {
        const std::vector<double> t = random_table(c.k + c.j, rng);
        std::vector<double> expected(binomial(kUniverse, c.k), 0.0);
        const std::vector<std::uint64_t> extras = sets_of_size(c.j);
        for (std::uint64_t s : sets_of_size(c.k)) {
            double sum = 0.0;
            for (std::uint64_t extra : extras) {
                // Each j-set disjoint from s extends s to one such superset exactly once; with j =
                // 0 the only extra is the empty set, so the result is a copy.
                if ((extra & s) == 0) sum += t[combination_index(s | extra, c.k + c.j)];
            }
            expected[combination_index(s, c.k)] = sum;
        }
        std::vector<double> out(expected.size(), 0.0);
        fill_in_random_pieces(out.size(), rng, [&](std::uint64_t lo, std::uint64_t hi) {
            superset_sum(c.k, c.j, t, kUniverse, out, lo, hi);
        });
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_NEAR(out[i], expected[i], 1e-12 * (1 + expected[i])) << c.why << " at " << i;
        }
    }
}

// Exact comparisons: computing one entry per call must give the same bits as one call over the
// whole table.
TEST(SetTableSums, DoNotDependOnHowTheTableIsCut) {
    std::mt19937_64 rng(13);
    const std::vector<double> f = random_table(4, rng), g = random_table(3, rng);
    const std::vector<double> t = random_table(7, rng);
    std::vector<double> product_whole(binomial(kUniverse, 7), 0.0), product_cut = product_whole;
    std::vector<double> sums_whole(binomial(kUniverse, 5), 0.0), sums_cut = sums_whole;
    disjoint_product(4, 3, f, g, kUniverse, product_whole, 0, product_whole.size());
    superset_sum(5, 2, t, kUniverse, sums_whole, 0, sums_whole.size());
    for (std::uint64_t i = 0; i < product_cut.size(); ++i) {
        disjoint_product(4, 3, f, g, kUniverse, product_cut, i, i + 1);
    }
    for (std::uint64_t i = 0; i < sums_cut.size(); ++i) {
        superset_sum(5, 2, t, kUniverse, sums_cut, i, i + 1);
    }
    EXPECT_EQ(product_cut, product_whole);
    EXPECT_EQ(sums_cut, sums_whole);
}

}  // namespace
}  // namespace quillet
