/*
 * Cuts the initial and minimum window sizes to the room left beside the frame, for width and
 * height independently.
 */
#include "src/base/window_size.hpp"

#include <algorithm>

namespace varnel {

namespace {

struct Fitted {
    int initial;
    int minimum;
};

Fitted fit(int work_area, int frame, int initial, int minimum) {
    // A negative frame counts as zero. A height of 738 with a frame of 37 leaves room 701, so 830
    // and 800 both become 701.
    const int room = work_area - std::max(frame, 0);
    if (room <= 0) return {initial, minimum};
    return {std::min(initial, room), std::min(minimum, room)};
}

}  // namespace

WindowSizes window_sizes_for(WindowSize work_area, WindowSize frame) {
    const Fitted width = fit(work_area.width, frame.width, kInitialWindowSize.width,
                             kMinimumWindowSize.width);
    const Fitted height = fit(work_area.height, frame.height, kInitialWindowSize.height,
                              kMinimumWindowSize.height);
    return {{width.initial, height.initial}, {width.minimum, height.minimum}};
}

}  // namespace varnel
