#include "vision/debug_window.h"

#include "base/stop_signals.h"
#include "vision/window_module.h"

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
        windowCalls().namedWindow(title);
        created = true;
    }
    windowCalls().imshow(title, image);
}

void DebugWindow::showStatus(const std::string& line)
{
    if (!enabled || !created)
        return;
    try {
        windowCalls().displayStatusBar(title, line);
    } catch (const cv::Exception&) {
        // A window toolkit without a status bar says "not implemented".
    }
}

int DebugWindow::waitKey(int delay_ms)
{
    if (!enabled)
        return -1;
    if (delay_ms > 0)
        return windowCalls().waitKey(delay_ms);
    // Waiting in slices lets an interrupted run end its frame instead of
    // holding on until someone presses a key.
    for (;;) {
        const int key = windowCalls().waitKey(key_wait_slice_ms);
        if (key != -1 || base::stopSignal())
            return key;
    }
}

} // namespace vision
