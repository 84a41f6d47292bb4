#pragma once
// Combinations: the k-subsets (k <= 8) of a universe of at most 49 elements,
// numbered in the combinatorial number system.
//
// A set {i1 < i2 < ... < ik} has the index binom(i1, 1) + binom(i2, 2) + ... +
// binom(ik, k), so the k-sets of 0..u-1 are numbered 0 .. binom(u, k) - 1 in
// colexicographic order (ordered by their largest element first). A set is a
// bit mask. Two facts make tables indexed this way cheap to walk in bulk:
// - the k-sets of 0..u-1 are a prefix of the k-sets of any larger universe;
// - the k-sets whose largest element is m fill [binom(m, k), binom(m + 1, k)),
//   and there S ∪ {m} sits at binom(m, k) + index(S): that block is the table
//   of the (k-1)-sets of 0..m-1.
// The bunching tables number the 49 cards off the flop this way.
//
// Cost: an index or an unranking is O(k) (unranking bisects each row);
// next_combination is a handful of bit operations.

#include <array>
#include <bit>
#include <cstdint>

namespace quillet {

inline constexpr int kMaxUniverse = 49;
inline constexpr int kMaxCombination = 8;

namespace detail {
using BinomialTable = std::array<std::array<std::uint64_t, kMaxUniverse + 1>, kMaxCombination + 1>;

constexpr BinomialTable make_binomial_table() {
    BinomialTable table{};
    for (int n = 0; n <= kMaxUniverse; ++n) {
        table[0][n] = 1;
        for (int r = 1; r <= kMaxCombination; ++r) {
            table[r][n] = n == 0 ? 0 : table[r - 1][n - 1] + table[r][n - 1];
        }
    }
    return table;
}

inline constexpr BinomialTable kBinomial = make_binomial_table();
}  // namespace detail

// binom(n, r) for n = 0..49 and r = 0..8.
constexpr std::uint64_t binomial(int n, int r) {
    return detail::kBinomial[r][n];
}

// Index of the set made of the k lowest members of `mask`. A mask with fewer
// than k members is a broken invariant and aborts.
std::uint64_t combination_index(std::uint64_t mask, int k);

// The k-set with the given index; an index of binom(49, k) or more is a broken
// invariant and aborts.
std::uint64_t combination_from_index(std::uint64_t index, int k);

// The set of the same size that follows `mask` in colexicographic order, that
// is the one whose index is one higher. `mask` must not be empty.
constexpr std::uint64_t next_combination(std::uint64_t mask) {
    std::uint64_t lowest = mask & (~mask + 1);
    std::uint64_t ripple = mask + lowest;
    return ripple | (((mask ^ ripple) >> 2) >> std::countr_zero(mask));
}

}  // namespace quillet
