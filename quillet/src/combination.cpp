#include "quillet/src/combination.hpp"

#include "quillet/src/invariant.hpp"

namespace quillet {

std::uint64_t combination_index(std::uint64_t mask, int k) {
    std::uint64_t index = 0;
    for (int r = 1; r <= k; ++r) {
        if (mask == 0) broken_invariant("assertion failed: mask != 0");
        index += binomial(std::countr_zero(mask), r);
        mask &= mask - 1;
    }
    return index;
}

std::uint64_t combination_from_index(std::uint64_t index, int k) {
    if (index >= binomial(kMaxUniverse, k)) {
        broken_invariant("assertion failed: index < binom(49, k)");
    }
    std::uint64_t mask = 0;
    int high = kMaxUniverse;  // every member found so far is at least this
    for (int r = k; r >= 1; --r) {
        // The largest i < high with binom(i, r) <= index; binom(r - 1, r) = 0
        // always qualifies.
        int lo = r - 1, hi = high;
        while (hi - lo > 1) {
            int mid = (lo + hi) / 2;
            if (binomial(mid, r) <= index) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        mask |= std::uint64_t{1} << lo;
        index -= binomial(lo, r);
        high = lo;
    }
    return mask;
}

}  // namespace quillet
