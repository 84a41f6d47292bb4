/*
 * Computes the per-iteration discounts and the reductions over hand vectors, each evaluated in a
 * fixed order so that the same inputs give the same bits. Sums go through eight double lanes,
 * maxima go through lane_max on integer bits, and double cells are added to by compare-and-swap.
 */
#include "quillet/src/sliceop.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>

namespace quillet {

IterationDiscounts iteration_discounts(std::uint32_t t) {
    // For example, t = 5 gives s = 4, x = 8 and alpha = 8/9. Both t = 0 and t = 1 give s = 0 and
    // alpha = 0.
    double s = t > 1 ? static_cast<double>(t - 1) : 0.0;
    double x = s * std::sqrt(s);
    double alpha = x / (x + 1.0);

    // The largest power of four not above t: 2 to the floor(log2 t), with the
    // lowest bit of that exponent cleared.
    double gamma = 0.0;
    if (t > 0) {
        int exponent = std::bit_width(t) - 1;
        // For example, t = 8 has exponent 3, which is cleared to 2, so p = 4, y = 4 and gamma =
        // 0.8² = 0.64. With t = 5, y = 1 and gamma = 0.25.
        std::uint32_t p = std::uint32_t{1} << (exponent & ~1);
        double y = static_cast<double>(t - p);
        double ratio = y / (y + 1.0);
        gamma = ratio * ratio;
    }
    return {static_cast<float>(alpha), 0.45f, static_cast<float>(gamma)};
}

namespace {

// The eight-lane sum of term(i) over 0..n, as inner_product defines it.
template <class Term>
float lane_sum(std::size_t n, Term term) {
    double lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // For n = 11, whole = 8, and terms 8, 9 and 10 all go to lane 0. Each term is formed in float
    // and only then widened.
    std::size_t whole = n - n % 8;
    for (std::size_t i = 0; i < whole; i += 8) {
        for (std::size_t j = 0; j < 8; ++j) lanes[j] += static_cast<double>(term(i + j));
    }
    for (std::size_t i = whole; i < n; ++i) lanes[0] += static_cast<double>(term(i));
    double sum = 0.0;
    for (double lane : lanes) sum += lane;
    return static_cast<float>(sum);
}

}  // namespace

float inner_product(std::span<const float> a, std::span<const float> b) {
    assert(a.size() == b.size());
    return lane_sum(a.size(), [&](std::size_t i) { return a[i] * b[i]; });
}

float inner_product_cond(std::span<const float> a, std::span<const float> b,
                         std::span<const std::uint16_t> keys, std::uint16_t threshold, float less,
                         float greater, float equal) {
    assert(a.size() == b.size() && a.size() == keys.size());
    return lane_sum(a.size(), [&](std::size_t i) {
        float weight = keys[i] < threshold ? less : keys[i] > threshold ? greater : equal;
        return (a[i] * b[i]) * weight;
    });
}

float max_abs(std::span<const float> v) {
    return lane_max(v.size(), [&](std::size_t i) { return v[i]; }, absolute_key, 0.0f);
}

float max_value(std::span<const float> v) {
    return lane_max(v.size(), [&](std::size_t i) { return v[i]; }, identity_key, 0.0f);
}

void atomic_add_f64(std::atomic<std::uint64_t>& cell, double x) {
    std::uint64_t seen = cell.load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads seen, so the sum is recomputed from the newest
    // value. A spurious failure just loops again.
    while (!cell.compare_exchange_weak(seen, f64_to_bits(std::bit_cast<double>(seen) + x),
                                       std::memory_order_relaxed)) {
    }
}

}  // namespace quillet
