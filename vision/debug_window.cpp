#include "vision/debug_window.h"

#include <opencv2/highgui.hpp>

#include "base/stop_signals.h"

namespace vision {

namespace {

// How long one look for a key lasts while waiting without a limit.
const int key_wait_slice_ms = 100;

} // namespace

DebugWindow::DebugWindow(std::string title) : title(std::move(title)), enabled(displayUsable())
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

void DebugWindow::showStatus(const std::string& line)
{
    if (!enabled || !created)
        return;
    try {
        cv::displayStatusBar(title, line, 0);
    } catch (const cv::Exception&) {
        // A window toolkit without a status bar says "not implemented".
    }
}

int DebugWindow::waitKey(int delay_ms)
{
    if (!enabled)
        return -1;
    if (delay_ms > 0)
        return cv::waitKey(delay_ms);
    // Waiting in slices lets an interrupted run end its frame instead of
    // holding on until someone presses a key.
    for (;;) {
        const int key = cv::waitKey(key_wait_slice_ms);
        if (key != -1 || base::stopSignal())
            return key;
    }
}

} // namespace vision
