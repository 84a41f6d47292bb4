/*
 * Checks the 16-bit table compression. Encoding scales each table by its largest magnitude, so
 * that magnitude maps to the top code (65535 unsigned, 32767 signed), and returns that scale for
 * decoding. The float-to-integer conversions underneath must saturate, turn NaN into 0 and round
 * as stated. The tests cover exact codes, all-zero and non-finite tables, an exhaustive comparison
 * of signed rounding with std::round, and a bound on the decoding error.
 */
#include "quillet/src/game/compression.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>
#include <vector>

namespace quillet {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(Compression, UnsignedTablesRoundHalvesUpAgainstTheirLargestValue) {
    // Scale 65535 makes the scaled form the value itself.
    std::vector<float> x = {2.5f, 0.3f, 0.5f, 1.49999f, 65535.0f, 0.0f};
    std::vector<std::uint16_t> q(x.size());
    EXPECT_EQ(encode_unsigned(x, q), 65535.0f);
    // Halves round upward here: 2.5 gives 3 and 0.5 gives 1, while 1.49999 gives 1 and 0.3 gives
    // 0.
    EXPECT_EQ(q, (std::vector<std::uint16_t>{3, 0, 1, 1, 65535, 0}));
}

TEST(Compression, SignedTablesRoundHalvesAwayFromZeroAgainstTheirLargestMagnitude) {
    std::vector<float> x = {2.5f, -2.5f, 0.3f, -0.3f, 0.5f, -0.5f, -32767.0f, 1.5f};
    std::vector<std::int16_t> q(x.size());
    EXPECT_EQ(encode_signed(x, q), 32767.0f);
    // The scale is the largest magnitude, from -32767; halves round away from zero, so -0.5 gives
    // -1 and 1.5 gives 2.
    EXPECT_EQ(q, (std::vector<std::int16_t>{3, -3, 0, 0, 1, -1, -32767, 2}));
}

TEST(Compression, AllZeroTablesKeepScaleZeroAndDecodeToZero) {
    std::vector<float> x(5, 0.0f);
    // Outputs start at 7, so the test sees that encoding writes every code and does not only fill
    // non-zero ones.
    std::vector<std::uint16_t> u(5, 7);
    std::vector<std::int16_t> s(5, 7);
    EXPECT_EQ(encode_unsigned(x, u), 0.0f);
    EXPECT_EQ(encode_signed(x, s), 0.0f);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(u[i], 0);
        EXPECT_EQ(s[i], 0);
        EXPECT_EQ(decode_unsigned(u[i], 0.0f), 0.0f);
        EXPECT_EQ(decode_signed(s[i], 0.0f), 0.0f);
    }
}

TEST(Compression, ConversionsSaturateAndMapNaNToZero) {
    struct U {
        float in;
        std::uint16_t out;
        const char* why;
    };
    // The unsigned conversion truncates toward zero (65534.9 gives 65534, -0.7 gives 0) and clamps
    // to [0, 65535]; NaN gives 0.
    const U unsigned_cases[] = {
        {kNaN, 0, "NaN"},           {-5.0f, 0, "negative"},    {-0.7f, 0, "toward zero"},
        {1e9f, 65535, "huge"},      {kInf, 65535, "infinite"}, {-kInf, 0, "minus infinite"},
        {65534.9f, 65534, "trunc"}, {65535.0f, 65535, "top"},
    };
    for (const U& c : unsigned_cases) EXPECT_EQ(saturating_u16(c.in), c.out) << c.why;

    struct S {
        float in;
        std::int16_t out;
        const char* why;
    };
    // The signed conversion rounds and clamps to [-32768, 32767], so 32766.5 reaches 32767 and
    // -32767.5 reaches -32768; -0.0 gives plain 0.
    const S signed_cases[] = {
        {kNaN, 0, "NaN"},
        {1e9f, 32767, "huge"},
        {-1e9f, -32768, "huge negative"},
        {kInf, 32767, "infinite"},
        {-kInf, -32768, "minus infinite"},
        {32766.5f, 32767, "half up to the top"},
        {-32767.5f, -32768, "half down to the bottom"},
        {1.4999999f, 1, "just below a half"},
        {-1.4999999f, -1, "just above minus a half"},
        {-0.0f, 0, "minus zero"},
    };
    for (const S& c : signed_cases) EXPECT_EQ(rounded_saturating_i16(c.in), c.out) << c.why;
}

TEST(Compression, SignedRoundingMatchesRoundingHalvesAwayFromZero) {
    // std::round rounds halves away from zero. Every half-integer in range and
    // its two neighbouring floats, then a spread of all other floats in range.
    auto check = [](float v) {
        auto expected = static_cast<std::int16_t>(std::round(v));
        ASSERT_EQ(rounded_saturating_i16(v), expected) << std::setprecision(9) << v;
    };
    // i runs from -32768 to 32766, so the halves span -32767.5 to 32766.5, exactly those whose
    // rounding still fits in int16, which keeps the static_cast inside check defined.
    for (int i = -32768; i < 32767; ++i) {
        float half = static_cast<float>(i) + 0.5f;
        check(half);
        // The floats just either side of each half catch a rounding that is off by one unit at the
        // boundary.
        check(std::nextafter(half, 0.0f));
        check(std::nextafter(half, kInf));
        check(std::nextafter(half, -kInf));
    }
    const auto top = std::bit_cast<std::uint32_t>(32767.0f);
    // Stepping the bit pattern by 97 samples floats of every exponent, subnormals included, from 0
    // up to 32767, and checks their negatives too.
    for (std::uint32_t bits = 0; bits <= top; bits += 97) {
        float v = std::bit_cast<float>(bits);
        check(v);
        check(-v);
    }
}

TEST(Compression, NaNAndInfiniteEntriesNeverReachAnUndefinedConversion) {
    std::vector<float> x = {kNaN, 1.0f, -2.0f};
    std::vector<std::int16_t> s(3);
    EXPECT_EQ(encode_signed(x, s), 2.0f);  // the scale skips the NaN
    // At scale 2 the value 1.0 maps to 16383.5, which rounds away from zero to 16384.
    EXPECT_EQ(s, (std::vector<std::int16_t>{0, 16384, -32767}));
    std::vector<float> y = {kInf, 1.0f};
    std::vector<std::uint16_t> u(2);
    EXPECT_EQ(encode_unsigned(y, u), kInf);
    EXPECT_EQ(u, (std::vector<std::uint16_t>{0, 0}));  // inf x 0 is NaN, 1 x 0 is 0
}

TEST(Compression, DecodingIsWithinHalfAStepOfTheValue) {
    std::mt19937 rng(3);
    // Values in (-50, 50) fill the signed table, and their magnitudes fill the unsigned one.
    std::uniform_real_distribution<float> value(-50.0f, 50.0f);
    std::vector<float> x(1000);
    for (float& v : x) v = value(rng);
    std::vector<std::int16_t> s(x.size());
    float scale = encode_signed(x, s);
    std::vector<float> positive(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) positive[i] = std::abs(x[i]);
    std::vector<std::uint16_t> u(x.size());
    float uscale = encode_unsigned(positive, u);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // One step is scale/32767 signed or scale/65535 unsigned; a correctly rounded code decodes
        // within half a step, and the extra 0.0001 absorbs float error in decoding.
        EXPECT_NEAR(decode_signed(s[i], scale), x[i], scale / 32767 * 0.5001f) << i;
        EXPECT_NEAR(decode_unsigned(u[i], uscale), positive[i], uscale / 65535 * 0.5001f) << i;
    }
}

}  // namespace
}  // namespace quillet
