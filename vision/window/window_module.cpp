#include "vision/window_module.h"

#include <opencv2/highgui.hpp>
#include <opencv2/highgui/highgui_c.h>

namespace {

const vision::WindowCalls calls{
    [] { cvInitSystem(0, nullptr); },
    [](const std::string& title) { cv::namedWindow(title, cv::WINDOW_AUTOSIZE); },
    [](const std::string& title, const cv::Mat& image) { cv::imshow(title, image); },
    [](const std::string& title, const std::string& line) { cv::displayStatusBar(title, line, 0); },
    [](int delay_ms) { return cv::waitKey(delay_ms); },
};

} // namespace

extern "C" const vision::WindowCalls* orvaneWindowCalls()
{
    return &calls;
}
