#pragma once

#include <string>

#include <opencv2/core.hpp>

namespace vision {

// True when DISPLAY or WAYLAND_DISPLAY is set to something non-empty.
bool displayAvailable();

// A highgui window that is shown only when a window system is reachable.
// Debian's OpenCV draws with Qt, which aborts the whole process when it
// cannot open a display, so without one this class never calls into highgui
// at all: nothing is shown and waiting for a key returns at once. That keeps
// batch jobs and CI runs headless.
class DebugWindow {
public:
    // Whether a display is there is decided once, here.
    explicit DebugWindow(std::string title);

    bool visible() const { return enabled; }

    // Creates the window (auto-sized) on first use and draws the image in it.
    void show(const cv::Mat& image);

    // Waits up to delay_ms for a key in the window (0: until one is pressed
    // or the run is interrupted) and returns its code, or -1 when none came
    // or nothing is shown.
    int waitKey(int delay_ms);

private:
    std::string title;
    bool enabled;
    bool created = false;
};

} // namespace vision
