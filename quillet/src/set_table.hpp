#pragma once
// Set tables: one f64 per k-subset of a universe 0..u-1, indexed by
// combination index (combination.hpp), and the two bulk sums the bunching
// tables are built from.
//
// A k-table over u has binom(u, k) entries; a table over a larger universe
// serves as one over u (its prefix). Both sums gather: each output entry is
// computed from its inputs by exactly one call, so callers cut an output table
// into disjoint index ranges and fill them in parallel without atomics. The
// additions into one entry happen in an order fixed by the entry alone, so
// the results do not depend on how the table is cut or on the thread count.
//
// Both walk the tables by their largest elements (a block of a table is a
// smaller table, combination.hpp), so every innermost loop runs over
// contiguous stretches of input and output; no set is ever unranked.
//
// Cost: disjoint_product does one multiply-add per pair (A, B) it sums,
// binom(p + q, p) per output entry; superset_sum does one addition per pair
// (S, C), binom(u - k, j) per output entry.

#include <cstdint>
#include <span>

namespace quillet {

// For every (p + q)-set E of the universe with index in [begin, end):
// out[E] += Σ over the splits of E into a p-set A and a q-set B of f[A] × g[B].
// f is a p-table and g a q-table over the universe; p + q <= 8.
void disjoint_product(int p, int q, std::span<const double> f, std::span<const double> g,
                      int universe, std::span<double> out, std::uint64_t begin, std::uint64_t end);

// For every k-set S of the universe with index in [begin, end):
// out[S] += Σ over the j-sets C of the universe that avoid S of t[S ∪ C].
// t is a (k + j)-table over the universe; k + j <= 8.
void superset_sum(int k, int j, std::span<const double> t, int universe, std::span<double> out,
                  std::uint64_t begin, std::uint64_t end);

}  // namespace quillet
