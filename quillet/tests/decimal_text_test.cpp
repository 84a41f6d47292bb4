/*
 * Checks decimal_text for float and double. Finite values must come out as the shortest digits
 * that read back to the same value, written in full without an exponent, and NaN and the
 * infinities as fixed words. Fixed cases pin the exact text, and random bit patterns check that
 * std::from_chars reads each text completely back to identical bits.
 */
#include "quillet/src/decimal_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quillet {
namespace {

TEST(DecimalText, FloatsInShortestPlainDecimal) {
    struct Case {
        float weight;
        std::string text;
    };
    // 1.0f/3.0f needs eight digits to survive as a float; 1e20f is not exactly 10^20, yet its
    // shortest digits are a single 1, padded with zeros instead of an exponent.
    for (auto [weight, text] : std::vector<Case>{{0.0f, "0"},
                                                 {1.0f, "1"},
                                                 {0.5f, "0.5"},
                                                 {0.1f, "0.1"},
                                                 {1.0f / 3.0f, "0.33333334"},
                                                 {1e20f, "100000000000000000000"},
                                                 {1e-10f, "0.0000000001"},
                                                 {-1.5f, "-1.5"},
                                                 {std::nanf(""), "NaN"},
                                                 {-INFINITY, "-inf"}}) {
        EXPECT_EQ(decimal_text(weight), text);
    }
}

TEST(DecimalText, FloatsReadBackExactlyWithoutExponent) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 20000; ++trial) {
        // Random 32-bit patterns reach every sign and exponent range, subnormals included; NaN and
        // the infinities are skipped because they have their own words.
        float weight = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (!std::isfinite(weight)) continue;
        const std::string text = decimal_text(weight);
        // An exponent marker fails the test however large or small the value is.
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        float back = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        // The whole text must be consumed, so any trailing character fails too.
        ASSERT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
        // Comparing bits instead of values also tells -0 from 0.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(weight)) << text;
    }
}

TEST(DecimalText, DoublesInShortestPlainDecimal) {
    struct Case {
        double value;
        std::string text;
    };
    // 1e23 is not exactly representable as a double, but its shortest digits are still 1e23, so
    // the text is a 1 followed by 23 zeros; -2.5e-7 gets leading zeros instead of an exponent.
    for (auto [value, text] : std::vector<Case>{{0.0, "0"},
                                                {1.0, "1"},
                                                {1.5, "1.5"},
                                                {0.1, "0.1"},
                                                {1e20, "100000000000000000000"},
                                                {1e23, "100000000000000000000000"},
                                                {-2.5e-7, "-0.00000025"},
                                                {std::nan(""), "NaN"},
                                                {HUGE_VAL, "inf"}}) {
        EXPECT_EQ(decimal_text(value), text);
    }
}

TEST(DecimalText, DoublesReadBackExactlyWithoutExponent) {
    std::mt19937_64 rng(5);
    for (int trial = 0; trial < 20000; ++trial) {
        // The same round-trip check, over random 64-bit patterns.
        const double value = std::bit_cast<double>(static_cast<std::uint64_t>(rng()));
        if (!std::isfinite(value)) continue;
        const std::string text = decimal_text(value);
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
        double back = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_TRUE(ec == std::errc() && end == text.data() + text.size()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
    }
}

}  // namespace
}  // namespace quillet
