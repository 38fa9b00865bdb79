#include "vision/debug_window.h"

#include <cstdlib>

#include <opencv2/highgui.hpp>

namespace vision {

namespace {

bool nonEmptyVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

} // namespace

bool displayAvailable()
{
    return nonEmptyVariable("DISPLAY") || nonEmptyVariable("WAYLAND_DISPLAY");
}

DebugWindow::DebugWindow(std::string title) : title(std::move(title)), enabled(displayAvailable())
{
}

void DebugWindow::show(const cv::Mat& image)
{
    if (!enabled)
        return;
    if (!created) {
        cv::namedWindow(title, cv::WINDOW_AUTOSIZE);
        created = true;
    }
    cv::imshow(title, image);
}

int DebugWindow::waitKey(int delay_ms)
{
    if (!enabled)
        return -1;
    return cv::waitKey(delay_ms);
}

} // namespace vision
