#pragma once

#include <cstddef>
#include <mutex>

#include <boost/circular_buffer.hpp>
#include <opencv2/core.hpp>

namespace pipeline {

// The hand-off between the thread that decodes frames and the thread that
// runs the stages. Both poll it, so every operation takes the one lock.
class FrameBuffer {
public:
    explicit FrameBuffer(std::size_t capacity = 1) : frames(capacity) {}

    void push(const cv::Mat& frame)
    {
        std::lock_guard<std::mutex> lock(mutex);
        frames.push_back(frame);
    }

    bool full() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.full();
    }

    bool empty() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.empty();
    }

    // Takes the oldest frame out as a deep copy, so that no stage ever shares
    // pixels with the producer. One step under the lock, so that the
    // producer's dropNewest() can never take back a frame already taken.
    // False when there is none.
    bool takeFront(cv::Mat& out)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (frames.empty())
            return false;
        frames.front().copyTo(out);
        frames.pop_front();
        return true;
    }

    // Takes back the newest frame before anyone took it; false when there
    // was none.
    bool dropNewest()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (frames.empty())
            return false;
        frames.pop_back();
        return true;
    }

    std::size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }

private:
    mutable std::mutex mutex;
    boost::circular_buffer<cv::Mat> frames;
};

} // namespace pipeline
