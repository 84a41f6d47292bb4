#pragma once
// The 16-bit form of the game's storages: every table (one node's slice of a
// storage) is encoded as a whole against one f32 scale kept in its node.
//
//   accumulated strategy  u16   q = trunc(x * 65535 / scale + 0.49999997)
//   regrets and values    i16   q = round(x * 32767 / scale), halves away from 0
//
// and decodes as q * scale / 65535 or q * scale / 32767. The scale is the
// table's largest value (u16; never negative) or largest magnitude (i16); an
// all-zero table has scale 0 and encodes as zeros. Every float-to-integer step
// saturates at the type's range and maps a value that is not a number to 0,
// so no input can reach an undefined conversion.
//
// Cost: two passes over the table (its scale, then the values), one when the
// scale is known; the loops are branch-free and vectorise.

#include <cmath>
#include <cstdint>
#include <span>

namespace quillet {

// The largest codes: a table's scale encodes as these, and a code decodes as
// q * scale / kUnsignedCodeMax or q * scale / kSignedCodeMax.
inline constexpr float kUnsignedCodeMax = 65535.0f;
inline constexpr float kSignedCodeMax = 32767.0f;
inline constexpr float kSignedCodeMin = -32768.0f;

// Encodes x into q (same length); returns the scale to keep in the node.
float encode_unsigned(std::span<const float> x, std::span<std::uint16_t> q);
float encode_signed(std::span<const float> x, std::span<std::int16_t> q);

// The same against a scale the caller found while producing x: max_value(x)
// for the unsigned form, max_abs(x) for the signed one. A loop that writes x
// and keeps its maximum (lane_max) saves the encoder its pass over x.
void encode_unsigned_scaled(std::span<const float> x, float scale, std::span<std::uint16_t> q);
void encode_signed_scaled(std::span<const float> x, float scale, std::span<std::int16_t> q);

inline float decode_unsigned(std::uint16_t q, float scale) {
    return static_cast<float>(q) * scale / kUnsignedCodeMax;
}
inline float decode_signed(std::int16_t q, float scale) {
    return static_cast<float>(q) * scale / kSignedCodeMax;
}

// The bounds of the conversions below. The encode loops take them from
// opaque_code_bounds(), outside the loop: with the bounds in sight, GCC
// rewrites each clamp as selects between converted integers, about twice the
// instructions of the float maximum and minimum it is written as.
struct CodeBounds {
    float zero = 0.0f;
    float unsigned_top = kUnsignedCodeMax;
    float signed_bottom = kSignedCodeMin;
    float signed_top = kSignedCodeMax;
};

inline CodeBounds opaque_code_bounds() {
    CodeBounds bounds;
#if defined(__GNUC__) && defined(__x86_64__)
    asm(""
        : "+x"(bounds.zero), "+x"(bounds.unsigned_top), "+x"(bounds.signed_bottom),
          "+x"(bounds.signed_top));
#endif
    return bounds;
}

// trunc(v) clamped to 0..65535; NaN gives 0.
inline std::uint16_t saturating_u16(float v, const CodeBounds& b = {}) {
    // Each select is one vector maximum or minimum: a NaN fails the first
    // comparison and lands on 0.
    float positive = v > b.zero ? v : b.zero;
    float clamped = positive < b.unsigned_top ? positive : b.unsigned_top;
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(clamped));
}

// v rounded to the nearest integer, halves away from zero, clamped to
// -32768..32767; NaN gives 0.
inline std::int16_t rounded_saturating_i16(float v, const CodeBounds& b = {}) {
    float number = v == v ? v : b.zero;
    float above = number > b.signed_bottom ? number : b.signed_bottom;
    float clamped = above < b.signed_top ? above : b.signed_top;
    // Adding the float just below one half, signed like the value, then
    // truncating rounds halves away from zero: a fraction below one half
    // stays below the next integer after the addition's rounding, for every
    // |v| <= 32768 (checked over all floats). A plain 0.5 would carry
    // 0.49999997 up to 1.
    return static_cast<std::int16_t>(
        static_cast<std::int32_t>(clamped + std::copysign(0.49999997f, clamped)));
}

}  // namespace quillet
