/*
 * Encodes float tables as 16-bit codes. The two-argument forms take one pass to find the scale
 * (max_value or max_abs) and pass it to the scaled forms, which multiply by the code maximum over
 * the scale and convert each value with the saturating helpers.
 */
#include "quillet/src/game/compression.hpp"

#include <cassert>

#include "quillet/src/sliceop.hpp"
#include "quillet/src/vector_path.hpp"

namespace quillet {

float encode_unsigned(std::span<const float> x, std::span<std::uint16_t> q) {
    float scale = max_value(x);
    encode_unsigned_scaled(x, scale, q);
    return scale;
}

float encode_signed(std::span<const float> x, std::span<std::int16_t> q) {
    float scale = max_abs(x);
    encode_signed_scaled(x, scale, q);
    return scale;
}

void encode_unsigned_scaled(std::span<const float> x, float scale, std::span<std::uint16_t> q) {
    assert(x.size() == q.size());
    // A zero scale means the whole table is 0, so any finite factor works. The code maximum avoids
    // dividing by zero, and 0 still encodes as 0.
    float factor = scale == 0.0f ? kUnsignedCodeMax : kUnsignedCodeMax / scale;
    // 0.49999997 is the float just below one half: x * factor + 0.5 would
    // round 0.49999997 up to 1 in f32.
    CodeBounds bounds = opaque_code_bounds();
    with_vector_path([&]() __attribute__((always_inline)) {
        for (std::size_t i = 0; i < x.size(); ++i)
            q[i] = saturating_u16(x[i] * factor + 0.49999997f, bounds);
    });
}

void encode_signed_scaled(std::span<const float> x, float scale, std::span<std::int16_t> q) {
    assert(x.size() == q.size());
    // Example: scale 2 gives factor 16383.5, so x = -2 encodes as -32767 and x = 1 as 16384
    // (16383.5 rounded away from zero).
    float factor = scale == 0.0f ? kSignedCodeMax : kSignedCodeMax / scale;
    CodeBounds bounds = opaque_code_bounds();
    with_vector_path([&]() __attribute__((always_inline)) {
        for (std::size_t i = 0; i < x.size(); ++i)
            q[i] = rounded_saturating_i16(x[i] * factor, bounds);
    });
}

}  // namespace quillet
