#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "vision/display_check.h"

namespace vision {

// A highgui window that is shown only when a window can really be opened.
// Debian's OpenCV draws with Qt, which aborts the whole process when it
// cannot open a display, so without one this class never calls into highgui
// at all: nothing is shown and waiting for a key returns at once. That keeps
// batch jobs and CI runs headless, and a run whose DISPLAY or WAYLAND_DISPLAY
// names a display that is gone (a closed ssh -X session, a stopped Xvfb)
// runs headless too, after one warning.
class DebugWindow {
public:
    // Whether the window is shown is decided once, here, through
    // displayUsable(): construct it on the thread that builds the stages,
    // before any other thread starts.
    explicit DebugWindow(std::string title);

    bool visible() const { return enabled; }

    // Creates the window (auto-sized) on first use and draws the image in it.
    void show(const cv::Mat& image);

    // Puts the line in the window's status bar, below the image, where the
    // window's toolkit has one (Qt's has); elsewhere it is not shown.
    void showStatus(const std::string& line);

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
