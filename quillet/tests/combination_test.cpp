/*
 * Checks the ranking of k-member subsets, held as 64-bit masks, in colexicographic order: the
 * binomial table against an independent formula, fixed ranks at the edges, ranking and unranking
 * as inverses, and next_combination stepping through the sets in rank order. Expected counts come
 * from the multiplicative formula here, never from the table under test.
 */
#include "quillet/src/combination.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <random>

namespace quillet {
namespace {

std::uint64_t mask_of(std::initializer_list<int> members) {
    std::uint64_t mask = 0;
    // Members are bit positions; a repeated member sets the same bit only once.
    for (int m : members) mask |= std::uint64_t{1} << m;
    return mask;
}

// binom(n, r) by the multiplicative formula, independent of the Pascal table.
std::uint64_t choose(int n, int r) {
    // Returns 0 for r > n, and 1 for r = 0 whatever n is.
    if (r > n) return 0;
    std::uint64_t value = 1;
    // After step i the value is C(n-r+i, i), a whole number, so the division by i is exact; at
    // these sizes the intermediate products stay far below 2^64.
    for (int i = 1; i <= r; ++i) value = value * (n - r + i) / i;
    return value;
}

TEST(Binomial, MatchesTheMultiplicativeFormula) {
    for (int n = 0; n <= kMaxUniverse; ++n) {
        for (int r = 0; r <= kMaxCombination; ++r) EXPECT_EQ(binomial(n, r), choose(n, r)) << n;
    }
    // Fixed values keep the table and the formula from passing together on a shared mistake.
    EXPECT_EQ(binomial(49, 8), 450978066u);
    EXPECT_EQ(binomial(49, 6), 13983816u);
}

TEST(CombinationIndex, Edges) {
    struct Case {
        std::uint64_t mask;
        int k;
        std::uint64_t expected;
        const char* why;
    };
    // A set's rank is the sum of C(member, position) over its members in ascending positions 1..k:
    // {0,3} gives C(0,1)+C(3,2) = 0+3 = 3, {1,2} gives 1+1 = 2, and {47,48} gives 47+1128 = 1175,
    // the last of C(49,2) = 1176 pairs.
    const Case cases[] = {
        {mask_of({0, 1}), 2, 0, "lowest pair"},
        {mask_of({47, 48}), 2, 1175, "highest pair"},
        {mask_of({0, 1, 2, 3}), 4, 0, "lowest 4-set"},
        {mask_of({45, 46, 47, 48}), 4, 211875, "highest 4-set"},
        {mask_of({0, 2}), 2, 1, "colex: {0,2} follows {0,1}"},
        {mask_of({1, 2}), 2, 2, "colex: {1,2} follows {0,2}"},
        {mask_of({0, 3}), 2, 3, "a larger top element comes later"},
        {mask_of({41, 42, 43, 44, 45, 46, 47, 48}), 8, 450978065, "highest 8-set"},
        {mask_of({0, 2, 40}), 2, 1, "members above the k lowest are ignored"},
    };
    for (const Case& c : cases) EXPECT_EQ(combination_index(c.mask, c.k), c.expected) << c.why;
}

TEST(CombinationIndex, TooFewMembersIsABrokenInvariant) {
    // A set with fewer than k members must abort on an assertion instead of returning a rank.
    EXPECT_DEATH(combination_index(mask_of({3}), 2), "assertion failed: mask != 0");
}

TEST(CombinationIndex, UnrankAndRankAreInverse) {
    std::mt19937_64 rng(7);
    for (int k = 1; k <= kMaxCombination; ++k) {
        const std::uint64_t size = binomial(kMaxUniverse, k);
        std::uniform_int_distribution<std::uint64_t> index(0, size - 1);
        for (int trial = 0; trial < 2000; ++trial) {
            // The first two trials force the extreme ranks 0 and C(kMaxUniverse, k)-1.
            const std::uint64_t i = trial == 0 ? 0 : trial == 1 ? size - 1 : index(rng);
            const std::uint64_t set = combination_from_index(i, k);
            EXPECT_EQ(std::popcount(set), k);
            // Unranked sets must stay inside the universe.
            EXPECT_LT(set, std::uint64_t{1} << kMaxUniverse);
            EXPECT_EQ(combination_index(set, k), i);
        }
        // And from sets: k distinct random members.
        for (int trial = 0; trial < 2000; ++trial) {
            std::uint64_t set = 0;
            while (std::popcount(set) < k) set |= std::uint64_t{1} << (rng() % kMaxUniverse);
            EXPECT_EQ(combination_from_index(combination_index(set, k), k), set);
        }
    }
}

TEST(NextCombination, WalksEverySetInIndexOrder) {
    for (int k = 1; k <= 4; ++k) {
        // The k lowest bits form rank 0, the first set of the walk.
        std::uint64_t set = (std::uint64_t{1} << k) - 1;
        for (std::uint64_t i = 0; i < binomial(kMaxUniverse, k); ++i, set = next_combination(set)) {
            ASSERT_EQ(combination_index(set, k), i) << k;
            ASSERT_EQ(std::popcount(set), k);
        }
        // A shifted value of 1 means the only bit at or above the universe is bit kMaxUniverse
        // itself.
        EXPECT_EQ(set >> kMaxUniverse, 1u) << "the walk leaves the universe after the last set";
    }
    // The 8-sets, sampled at random starting points.
    std::mt19937_64 rng(3);
    // Starts are capped 1000 below the count, so each 1000-step run ends on the last rank or
    // earlier.
    std::uniform_int_distribution<std::uint64_t> index(0, binomial(kMaxUniverse, 8) - 1000);
    for (int trial = 0; trial < 50; ++trial) {
        const std::uint64_t start = index(rng);
        std::uint64_t set = combination_from_index(start, 8);
        for (std::uint64_t i = start; i < start + 1000; ++i, set = next_combination(set)) {
            ASSERT_EQ(combination_index(set, 8), i);
        }
    }
}

}  // namespace
}  // namespace quillet
