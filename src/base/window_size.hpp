#pragma once
// The main window's sizes on a given monitor.
//
// The window opens at 1400 x 830 and shrinks down to 1200 x 800 (inner size,
// logical pixels). On a smaller monitor (a 1366 x 768 laptop with a panel)
// those sizes would leave the window's bottom off the screen, out of reach:
// there each size is cut to the room the work area leaves beside the window
// manager's frame, and the page scrolls instead. Pure arithmetic, no GTK.

namespace varnel {

struct WindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct WindowSizes {
    WindowSize initial;
    WindowSize minimum;
    friend bool operator==(const WindowSizes&, const WindowSizes&) = default;
};

inline constexpr WindowSize kInitialWindowSize{1400, 830};
inline constexpr WindowSize kMinimumWindowSize{1200, 800};

// `work_area` is the monitor's area left free by panels and docks; `frame` what
// the window manager draws around the inner size (title bar, borders), zero
// while unknown. A dimension with no room in it (no monitor known, or a frame
// as large as the area) keeps its usual sizes: cutting to nothing would leave
// no window at all.
WindowSizes window_sizes_for(WindowSize work_area, WindowSize frame);

}  // namespace varnel
