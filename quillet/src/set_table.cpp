#include "quillet/src/set_table.hpp"

#include <algorithm>

#include "quillet/src/combination.hpp"
#include "quillet/src/invariant.hpp"

namespace quillet {

namespace {

// The recursions below clip [lo, hi) to each block they descend into; all
// offsets are relative to the start of the (sub)table passed down.

// Sets E of 0..u-1 are split by their largest element m: E = E' ∪ {m} with m
// in A or in B, and E' split between the rest of A and B. With m in A the
// p-sets A ∋ m are the block of f at binom(m, p), a (p-1)-table over m.
void product_rec(int p, int q, const double* f, const double* g, int u, double* out,
                 std::uint64_t lo, std::uint64_t hi) {
    if (p == 0) {
        const double a = f[0];
        if (a == 0.0) return;
        for (std::uint64_t i = lo; i < hi; ++i) out[i] += a * g[i];
        return;
    }
    if (q == 0) {
        const double b = g[0];
        if (b == 0.0) return;
        for (std::uint64_t i = lo; i < hi; ++i) out[i] += f[i] * b;
        return;
    }
    if (p == 1 && q == 1) {
        // Pairs {a < b}: the deepest level of every recursion, done without
        // calls, since its blocks are as short as b.
        for (int b = 1; b < u; ++b) {
            const std::uint64_t base = binomial(b, 2);
            if (base >= hi) break;
            const std::uint64_t from = lo > base ? lo - base : 0;
            const std::uint64_t to = std::min<std::uint64_t>(hi - base, b);
            for (std::uint64_t a = from; a < to; ++a) {
                out[base + a] += f[b] * g[a] + f[a] * g[b];
            }
        }
        return;
    }
    const int k = p + q;
    for (int m = k - 1; m < u; ++m) {
        const std::uint64_t base = binomial(m, k);
        const std::uint64_t size = binomial(m, k - 1);
        if (base >= hi) break;
        if (base + size <= lo) continue;
        const std::uint64_t sub_lo = lo > base ? lo - base : 0;
        const std::uint64_t sub_hi = std::min(hi - base, size);
        product_rec(p - 1, q, f + binomial(m, p), g, m, out + base, sub_lo, sub_hi);
        product_rec(p, q - 1, f, g + binomial(m, q), m, out + base, sub_lo, sub_hi);
    }
}

// Peels the top element m = v - 1 of the universe off, for v = u, u-1, ...:
// sets S that hold m are the block of out at binom(m, k) and reach only the
// block of t at binom(m, k + j); sets that avoid m see m either in C (that same
// block of t, one element fewer to choose) or nowhere (the smaller universe,
// next round of the loop).
void superset_rec(int k, int j, const double* t, int u, double* out, std::uint64_t lo,
                  std::uint64_t hi) {
    if (j == 0) {
        for (std::uint64_t i = lo; i < hi; ++i) out[i] += t[i];
        return;
    }
    if (k == 0) {
        if (lo > 0 || hi == 0) return;
        double sum = 0.0;
        const std::uint64_t n = binomial(u, j);
        for (std::uint64_t i = 0; i < n; ++i) sum += t[i];
        out[0] += sum;
        return;
    }
    for (int v = u; v >= k + j && lo < hi; --v) {
        const int m = v - 1;
        const std::uint64_t base = binomial(m, k);
        const double* block = t + binomial(m, k + j);
        if (hi > base) {
            superset_rec(k - 1, j, block, m, out + base, lo > base ? lo - base : 0,
                         std::min(hi, binomial(v, k)) - base);
            hi = base;
        }
        superset_rec(k, j - 1, block, m, out, lo, hi);
    }
}

void check_sizes(bool ok) {
    if (!ok) broken_invariant("assertion failed: set table sizes");
}

}  // namespace

void disjoint_product(int p, int q, std::span<const double> f, std::span<const double> g,
                      int universe, std::span<double> out, std::uint64_t begin, std::uint64_t end) {
    check_sizes(p >= 0 && q >= 0 && p + q <= kMaxCombination && universe <= kMaxUniverse &&
                f.size() >= binomial(universe, p) && g.size() >= binomial(universe, q) &&
                begin <= end && end <= binomial(universe, p + q) && out.size() >= end);
    product_rec(p, q, f.data(), g.data(), universe, out.data(), begin, end);
}

void superset_sum(int k, int j, std::span<const double> t, int universe, std::span<double> out,
                  std::uint64_t begin, std::uint64_t end) {
    check_sizes(k >= 0 && j >= 0 && k + j <= kMaxCombination && universe <= kMaxUniverse &&
                t.size() >= binomial(universe, k + j) && begin <= end &&
                end <= binomial(universe, k) && out.size() >= end);
    superset_rec(k, j, t.data(), universe, out.data(), begin, end);
}

}  // namespace quillet
