/*
 * Tests numeric kernels: the per-iteration discount factors, inner products whose order of
 * additions is fixed by lanes, a key-weighted inner product, lane-parallel maxima and atomic cells
 * that hold floats as raw bits. Most checks compare bit patterns through std::bit_cast, so a
 * kernel must reproduce the exact rounding and not only a close value. The inputs are chosen so
 * that a different order of additions or a different tie rule changes the result.
 */
#include "quillet/src/sliceop.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace quillet {
namespace {

// Alpha and gamma must match the listed floats in every bit, and beta is 0.45 at every t.
TEST(IterationDiscounts, MatchTheWorkedValuesBitForBit) {
    struct Case {
        std::uint32_t t;
        float alpha;
        float gamma;
    };
    // Values rounded once from the f64 definition; gamma is 0 at 0 and at
    // every power of four, where the average restarts.
    const Case cases[] = {
        {0, 0.0f, 0.0f},
        {1, 0.0f, 0.0f},
        {2, 0.5f, 0.25f},
        {3, 0.7387961f, 0.44444445f},
        {4, 0.8386095f, 0.0f},
        {5, 0.888888896f, 0.25f},
        {15, 0.981267512f, 0.8402778f},  // y = 15 - 4: the power of four is 4, not 8
        {16, 0.983078003f, 0.0f},
        {64, 0.998004198f, 0.0f},
        {100, 0.99898583f, 0.94667643f},  // y = 100 - 64
    };
    for (const Case& c : cases) {
        IterationDiscounts d = iteration_discounts(c.t);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(d.alpha), std::bit_cast<std::uint32_t>(c.alpha))
            << c.t;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(d.beta), std::bit_cast<std::uint32_t>(0.45f)) << c.t;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(d.gamma), std::bit_cast<std::uint32_t>(c.gamma))
            << c.t;
    }
}

TEST(IterationDiscounts, GammaRestartsExactlyAtPowersOfFour) {
    for (std::uint32_t t = 1; t < 5000; ++t) {
        // A power of four has one bit set at an even position: 1, 4, 16 and 64 count, 2, 8 and 32
        // do not.
        bool power_of_four = std::has_single_bit(t) && std::countr_zero(t) % 2 == 0;
        EXPECT_EQ(iteration_discounts(t).gamma == 0.0f, power_of_four) << t;
    }
}

// Below eight elements the result must equal a running double sum of the float products, rounded
// to float once at the end.
TEST(InnerProduct, ShortVectorsAreThePlainSumInOrder) {
    std::vector<float> a = {0.1f, -3.7f, 2.5f, 1e-3f, 7.0f, -0.3f, 1.25f};
    std::vector<float> b = {9.1f, 0.2f, -1.5f, 123.0f, 0.7f, 0.3f, -8.0f};
    for (std::size_t n = 0; n <= a.size(); ++n) {
        double sum = 0.0;
        // Each product is rounded in float before it is widened, the same rounding float inputs
        // get.
        for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(a[i] * b[i]);
        std::span<const float> sa(a.data(), n), sb(b.data(), n);
        EXPECT_EQ(inner_product(sa, sb), static_cast<float>(sum)) << n;
    }
}

TEST(InnerProduct, LongVectorsAgreeWithAPlainSum) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    // Lengths just at and past a multiple of eight, and up to the 1,326 pairs of a range.
    for (std::size_t n : {8u, 9u, 100u, 1326u}) {
        std::vector<float> a(n), b(n);
        for (std::size_t i = 0; i < n; ++i) a[i] = value(rng), b[i] = value(rng);
        long double sum = 0.0L;
        for (std::size_t i = 0; i < n; ++i) sum += static_cast<long double>(a[i] * b[i]);
        // Against a long double reference only closeness is checked, since lanes change the order
        // of additions.
        EXPECT_NEAR(inner_product(a, b), static_cast<double>(sum), 1e-4) << n;
        // Small whole numbers add exactly in any order.
        for (std::size_t i = 0; i < n; ++i) a[i] = std::round(a[i] * 4), b[i] = std::round(b[i]);
        double exact = 0.0;
        for (std::size_t i = 0; i < n; ++i) exact += a[i] * b[i];
        EXPECT_EQ(inner_product(a, b), static_cast<float>(exact)) << n;
    }
}

TEST(InnerProduct, LanesAndTailAddInTheirFixedOrder) {
    const float big = 0x1p30f;  // big * big = 2^60 swallows 1 in f64
    // Tail element 8 goes to lane 0 and cancels it before the lanes meet: 7.
    // A running sum would absorb the ones into 2^60 and give 0.
    std::vector<float> a = {big, 1, 1, 1, 1, 1, 1, 1, -big};
    std::vector<float> b = {big, 1, 1, 1, 1, 1, 1, 1, big};
    EXPECT_EQ(inner_product(a, b), 7.0f);
    // Lanes add 0, 1, 2, ...: (2^60 + 1) absorbs the one before lane 2 cancels.
    std::vector<float> c = {big, 1, -big, 0, 0, 0, 0, 0};
    std::vector<float> d = {big, 1, big, 0, 0, 0, 0, 0};
    EXPECT_EQ(inner_product(c, d), 0.0f);
}

// Keys include 0 and 65535 to show the comparison is unsigned over the whole 16-bit range.
TEST(InnerProductCond, WeighsEachProductByItsKeyAgainstTheThreshold) {
    std::vector<float> a = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::vector<float> b = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512};
    std::vector<std::uint16_t> keys = {5, 9, 10, 11, 65535, 0, 10, 3, 10, 20};
    struct Case {
        std::uint16_t threshold;
        float expected;
        const char* why;
    };
    // less = 1, greater = -1, equal = 0.5.
    const Case cases[] = {
        {10, 1 + 2 + 2 - 8 - 16 + 32 + 32 + 128 + 128 - 512, "keys equal to 10 take half"},
        {0, -1 - 2 - 4 - 8 - 16 + 16 - 64 - 128 - 256 - 512, "only key 0 is equal"},
        {65535, 1 + 2 + 4 + 8 + 8 + 32 + 64 + 128 + 256 + 512, "unsigned: 65535 is the top"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(inner_product_cond(a, b, keys, c.threshold, 1.0f, -1.0f, 0.5f), c.expected)
            << c.why;
    }
}

// Both maxima start from 0: an empty vector gives 0, and an all-negative one gives max_value 0
// while max_abs still finds 5.
TEST(VectorMaxima, StartFromZero) {
    struct Case {
        std::vector<float> v;
        float abs_max;
        float max;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{-3, 2}, 3, 2},
        {{-1, -5, -0.5f}, 5, 0},
        {{0.25f, 7, 7.5f}, 7.5f, 7.5f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(max_abs(c.v), c.abs_max);
        EXPECT_EQ(max_value(c.v), c.max);
    }
}

TEST(VectorMaxima, EqualAPlainScanBitForBit) {
    // Random vectors of every length up to 40 drawn from the floats that make
    // a maximum hard: NaNs of both signs, infinities, both zeros, negatives
    // and subnormals; both keys and starting points of 0 and above.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInf = std::numeric_limits<float>::infinity();
    const float pool[] = {kNaN, -kNaN, kInf, -kInf, 0.0f,  -0.0f,  1e-40f, -1e-40f,
                          0.5f, -0.5f, 3.0f, -7.0f, 1e30f, -1e30f, 2.5f};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
    // std::max(best, x) keeps best unless best < x, so a NaN key never replaces it and between 0
    // and -0 the earlier stays; lane_max must give these same bits whichever lane a value lands
    // in.
    auto plain_scan = [](const std::vector<float>& v, auto key, float best) {
        for (float x : v) best = std::max(best, key(x));
        return best;
    };
    for (std::size_t n = 0; n <= 40; ++n) {
        for (int round = 0; round < 20; ++round) {
            std::vector<float> v(n);
            for (float& x : v) x = pool[pick(random)];
            auto value = [&](std::size_t i) { return v[i]; };
            // Starting points of 0, a subnormal and 2.5 change which values can win.
            for (float best : {0.0f, 1e-40f, 2.5f}) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(lane_max(n, value, identity_key, best)),
                          std::bit_cast<std::uint32_t>(plain_scan(v, identity_key, best)));
                EXPECT_EQ(std::bit_cast<std::uint32_t>(lane_max(n, value, absolute_key, best)),
                          std::bit_cast<std::uint32_t>(plain_scan(v, absolute_key, best)));
            }
        }
    }
}

// Two threads each add 1.0 a thousand times to one f64 cell stored as uint64 bits; exactly 2000
// means no addition was lost.
TEST(AtomicFloatCells, ConcurrentAdditionsAllLand) {
    std::atomic<std::uint64_t> cell{f64_to_bits(0.0)};
    auto add = [&] {
        for (int i = 0; i < 1000; ++i) atomic_add_f64(cell, 1.0);
    };
    std::thread t1(add), t2(add);
    t1.join();
    t2.join();
    EXPECT_EQ(load_f64(cell), 2000.0);

    // store_f32 must write the float's own bit pattern, read back here by bit_cast.
    std::atomic<std::uint32_t> f{f32_to_bits(0.0f)};
    store_f32(f, 0.75f);
    EXPECT_EQ(std::bit_cast<float>(f.load()), 0.75f);
}

}  // namespace
}  // namespace quillet
