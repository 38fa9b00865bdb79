#pragma once

#include <opencv2/core/utility.hpp>

namespace testutil {

// Sets OpenCV's worker count for one scope and puts the old one back.
class OpenCvThreads {
public:
    explicit OpenCvThreads(int count) : previous(cv::getNumThreads()) { cv::setNumThreads(count); }
    ~OpenCvThreads() { cv::setNumThreads(previous); }

private:
    int previous;
};

} // namespace testutil
