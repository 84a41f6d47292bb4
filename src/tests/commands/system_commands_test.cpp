/*
 * Tests the memory figures parsed from meminfo text, covering the fallback estimate, the floor at
 * zero and saturation, and the live figures and OS name of the machine running the tests.
 */
#include "src/commands/system_commands.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

// Meminfo "kB" values are multiplied by 1024 to give bytes.
constexpr uint64_t kKiB = 1024;

// Without MemAvailable, the available figure is 1000000 + 200000 + 3000000 + 300000 - 500000 =
// 4000000 kB. 10 - 500 is clamped to 0, and UINT64_MAX kB times 1024 saturates at UINT64_MAX.
TEST(Memory, ParsesMeminfoWithAndWithoutMemAvailable) {
    struct Case {
        const char* text;
        std::optional<MemoryFigures> expected;
        const char* why;
    } cases[] = {
        {"MemTotal:       16000000 kB\nMemFree:         1000000 kB\n"
         "MemAvailable:    9000000 kB\nBuffers:          200000 kB\n",
         MemoryFigures{9000000 * kKiB, 16000000 * kKiB}, "MemAvailable read as it stands"},
        {"MemTotal: 16000000 kB\nMemFree: 1000000 kB\nBuffers: 200000 kB\nCached: 3000000 kB\n"
         "Shmem: 500000 kB\nSReclaimable: 300000 kB\n",
         MemoryFigures{(1000000 + 200000 + 3000000 + 300000 - 500000) * kKiB, 16000000 * kKiB},
         "no MemAvailable: free + buffers + cached + reclaimable - shmem"},
        {"MemTotal: 100 kB\nMemFree: 10 kB\nShmem: 500 kB\n", MemoryFigures{0, 100 * kKiB},
         "the estimate never goes below 0"},
        {"MemTotal: 18446744073709551615 kB\nMemAvailable: 1 kB\n", MemoryFigures{kKiB, UINT64_MAX},
         "bytes saturate"},
        {"MemFree: 10 kB\nMemAvailable: 5 kB\n", std::nullopt, "no total, no figures"},
        {"", std::nullopt, "empty file"},
    };
    for (const Case& c : cases) {
        auto got = parse_meminfo(c.text);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.why;
        if (!got) continue;
        EXPECT_EQ(got->available, c.expected->available) << c.why;
        EXPECT_EQ(got->total, c.expected->total) << c.why;
    }
}

// `memory()` answers the available bytes first and the total bytes second.
TEST(Memory, ThisMachineAnswersPlausibleFigures) {
    std::vector<uint64_t> figures = memory();
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_GT(figures[1], 64ull << 20);  // more than 64 MiB in total
    EXPECT_LE(figures[0], figures[1]);
    EXPECT_EQ(os_name(), "linux");
}

}  // namespace
}  // namespace varnel
