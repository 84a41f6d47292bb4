#pragma once
// Small numeric operations shared by the solver: the per-iteration discounts
// of the regret update, inner products over hand vectors, vector maxima, and
// floating-point cells that several workers add to at once.
//
// Results are fixed bit for bit: the discounts are computed in f64 and rounded
// once to f32; the inner products keep eight f64 lanes (element i of each
// whole block of eight goes to lane i mod 8, the tail to lane 0) and add the
// lanes in order 0..7, so they vectorise without depending on the compiler.
//
// Cost: one pass over the vectors; no allocation.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quillet {

// The discounts of iteration t: positive regrets are scaled by alpha, negative
// ones by beta, the accumulated strategy by gamma.
struct IterationDiscounts {
    float alpha;
    float beta;
    float gamma;
};

// alpha = s^1.5 / (s^1.5 + 1) with s = max(t - 1, 0); beta = 0.45;
// gamma = (y / (y + 1))^2 with y = t - (the largest power of four <= t), so the
// accumulated strategy restarts at t = 0, 1, 4, 16, 64, ...
IterationDiscounts iteration_discounts(std::uint32_t t);

// Sum of a[i] * b[i] (each product in f32) in eight f64 lanes, rounded to f32.
float inner_product(std::span<const float> a, std::span<const float> b);

// inner_product with each product scaled, in f32, by `less`, `greater` or
// `equal` as keys[i] is below, above or equal to threshold.
float inner_product_cond(std::span<const float> a, std::span<const float> b,
                         std::span<const std::uint16_t> keys, std::uint16_t threshold, float less,
                         float greater, float equal);

// The largest |v[i]|, and the largest v[i]; both start from 0, so an empty
// vector gives 0 and max_value is never negative.
float max_abs(std::span<const float> v);
float max_value(std::span<const float> v);

// The largest key(value(i)) over i in [0, n) and `best`, NaN keys skipped;
// `best` must not be negative (+0 or more). value(i) may also store what it
// returns, so that a loop producing values finds their maximum in the same
// pass. Floats that are not negative order like their bit patterns read as
// integers, and a negative float reads as a negative integer, below `best`:
// so the maximum is taken over the bits, an integer reduction the compiler
// vectorises at the full vector width (a float maximum it may not reorder).
// It is exact, so the result equals a plain left-to-right scan bit for bit.
// Always inlined, so that the loop is vectorised for the build of its caller
// (vector_path.hpp).
template <class Value, class Key>
[[gnu::always_inline]] inline float lane_max(std::size_t n, Value value, Key key, float best) {
    constexpr std::int32_t kInfinityBits = 0x7f800000;
    auto largest = std::bit_cast<std::int32_t>(best);
    for (std::size_t i = 0; i < n; ++i) {
        auto bits = std::bit_cast<std::int32_t>(key(value(i)));
        // A NaN with its sign bit clear reads above infinity; as 0 it changes
        // nothing, best being at least 0.
        largest = std::max(largest, bits > kInfinityBits ? 0 : bits);
    }
    return std::bit_cast<float>(largest);
}

// Keys for lane_max.
inline constexpr auto identity_key = [](float x) { return x; };
inline constexpr auto absolute_key = [](float x) { return std::abs(x); };

// Float cells that live in atomic integers. Cells start from the bits of 0.0;
// sums are read only after the loop that fills them has been joined.
inline std::uint32_t f32_to_bits(float x) {
    return std::bit_cast<std::uint32_t>(x);
}
inline std::uint64_t f64_to_bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}
inline void store_f32(std::atomic<std::uint32_t>& cell, float x) {
    cell.store(f32_to_bits(x), std::memory_order_relaxed);
}
inline double load_f64(const std::atomic<std::uint64_t>& cell) {
    return std::bit_cast<double>(cell.load(std::memory_order_relaxed));
}

// Adds x to the f64 held in the cell; safe from any number of threads. The
// final sum is the additions in some order, so its last bits may vary.
void atomic_add_f64(std::atomic<std::uint64_t>& cell, double x);

}  // namespace quillet
