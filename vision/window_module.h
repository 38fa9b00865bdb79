#pragma once

// OpenCV's window library draws with Qt and brings Qt's libraries and, through
// them, OpenCV's image file library with GDAL's: most of a run's start-up,
// though a window opens only when a display is there. Its calls are in a
// module of their own, loaded when a window is first asked about.
#include <string>

#include <opencv2/core.hpp>

namespace vision {

// The window calls the debug window and the display check make, each as
// OpenCV's call of the same name.
struct WindowCalls {
    void (*initSystem)();
    void (*namedWindow)(const std::string& title);
    void (*imshow)(const std::string& title, const cv::Mat& image);
    void (*displayStatusBar)(const std::string& title, const std::string& line);
    int (*waitKey)(int delay_ms);
};

// The module's calls, loaded at the first call. Throws std::runtime_error
// naming the module when it is not found or does not load.
const WindowCalls& windowCalls();

} // namespace vision

// The module's one entry point.
extern "C" const vision::WindowCalls* orvaneWindowCalls();

#define ORVANE_WINDOW_CALLS_SYMBOL "orvaneWindowCalls"
