#pragma once

#include <opencv2/core/utility.hpp>
#include <tbb/global_control.h>

namespace testutil {

// Limits, for one scope, both OpenCV's workers and the threads the stages
// share their own work out to (vision::forEachSlice), then puts OpenCV's
// count back.
class WorkerThreads {
public:
    explicit WorkerThreads(int count)
        : previous(cv::getNumThreads()),
          limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(count))
    {
        cv::setNumThreads(count);
    }
    ~WorkerThreads() { cv::setNumThreads(previous); }

private:
    int previous;
    tbb::global_control limit;
};

} // namespace testutil
