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
    // pixels with the producer; false when there is none. The frame stays in
    // the buffer until its copy is made, and the copy is made outside the
    // lock: the producer, polling for room, then never waits on the lock
    // while a megabyte is copied. Meanwhile dropNewest() leaves the frame
    // alone, so a frame being taken can never be taken back.
    bool takeFront(cv::Mat& out)
    {
        cv::Mat front;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (frames.empty())
                return false;
            front = frames.front();
            taking = true;
        }
        // Only this thread removes the front frame, so it stays put.
        try {
            front.copyTo(out);
        } catch (...) {
            // The frame was not taken: the producer may take it back again.
            std::lock_guard<std::mutex> lock(mutex);
            taking = false;
            throw;
        }
        std::lock_guard<std::mutex> lock(mutex);
        frames.pop_front();
        taking = false;
        return true;
    }

    // Takes back the newest frame before anyone took it or began to; false
    // when there was none.
    bool dropNewest()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (frames.empty() || (taking && frames.size() == 1))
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
    bool taking = false; // the front frame is being copied out
};

} // namespace pipeline
