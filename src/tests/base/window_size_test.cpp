// The window's sizes on monitors of every size: the usual sizes wherever they
// fit, the room the work area leaves wherever they do not.

#include "src/base/window_size.hpp"

#include <gtest/gtest.h>

namespace varnel {
namespace {

TEST(WindowSizeTest, FitsTheUsualSizesIntoTheWorkArea) {
    const struct {
        WindowSize work_area;
        WindowSize frame;
        WindowSizes expected;
        const char* why;
    } rows[] = {
        {{1920, 1080}, {0, 0}, {{1400, 830}, {1200, 800}}, "a large monitor"},
        {{1400, 830}, {0, 0}, {{1400, 830}, {1200, 800}}, "exactly the usual size"},
        {{1400, 830}, {2, 31}, {{1398, 799}, {1200, 799}}, "the frame takes what was just enough"},
        {{1280, 1024}, {0, 0}, {{1280, 830}, {1200, 800}}, "narrow but tall"},
        {{1366, 768}, {0, 0}, {{1366, 768}, {1200, 768}}, "a laptop screen, no panel"},
        {{1366, 728}, {0, 37}, {{1366, 691}, {1200, 691}}, "a laptop with a panel and a title bar"},
        {{1024, 600}, {0, 0}, {{1024, 600}, {1024, 600}}, "smaller than the minimum both ways"},
        {{1366, 728}, {-5, -5}, {{1366, 728}, {1200, 728}}, "a negative frame counts as none"},
        {{0, 0}, {0, 0}, {{1400, 830}, {1200, 800}}, "no monitor known"},
        {{-1, 700}, {0, 0}, {{1400, 700}, {1200, 700}}, "one dimension unknown"},
        {{1366, 40}, {0, 40}, {{1366, 830}, {1200, 800}}, "a frame as tall as the area"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(window_sizes_for(row.work_area, row.frame), row.expected) << row.why;
    }
}

// Over a sweep of monitors: the minimum never exceeds the initial size, neither
// exceeds its usual value, and the window always fits the room it is given.
TEST(WindowSizeTest, NeverExceedsTheRoomOrTheUsualSizes) {
    for (int width = 1; width <= 2000; width += 37) {
        for (int height = 1; height <= 1200; height += 29) {
            for (const WindowSize frame : {WindowSize{0, 0}, WindowSize{4, 40}}) {
                const WindowSizes sizes = window_sizes_for({width, height}, frame);
                const int room_width = width - frame.width, room_height = height - frame.height;
                SCOPED_TRACE(testing::Message() << width << "x" << height);
                EXPECT_LE(sizes.minimum.width, sizes.initial.width);
                EXPECT_LE(sizes.minimum.height, sizes.initial.height);
                EXPECT_LE(sizes.initial.width, kInitialWindowSize.width);
                EXPECT_LE(sizes.initial.height, kInitialWindowSize.height);
                EXPECT_LE(sizes.minimum.width, kMinimumWindowSize.width);
                EXPECT_LE(sizes.minimum.height, kMinimumWindowSize.height);
                if (room_width > 0) EXPECT_LE(sizes.initial.width, room_width);
                if (room_height > 0) EXPECT_LE(sizes.initial.height, room_height);
                // The usual size is kept wherever it fits.
                if (room_width >= kInitialWindowSize.width && room_height >= kInitialWindowSize.height)
                    EXPECT_EQ(sizes, (WindowSizes{kInitialWindowSize, kMinimumWindowSize}));
            }
        }
    }
}

}  // namespace
}  // namespace varnel
