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

    // A deep copy of the oldest frame, so that no stage ever shares pixels
    // with the producer. False when there is none.
    bool copyFront(cv::Mat& out) const
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (frames.empty())
            return false;
        frames.front().copyTo(out);
        return true;
    }

    void popFront()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!frames.empty())
            frames.pop_front();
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
