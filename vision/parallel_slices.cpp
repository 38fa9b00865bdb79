#include "vision/parallel_slices.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

namespace vision {

void forEachSlice(int count, int grain, const std::function<void(const cv::Range&)>& slice)
{
    if (count <= 0)
        return;
    // The simple partitioner cuts the range down to the grain and no further,
    // so the caller decides how much work one piece holds.
    tbb::parallel_for(
        tbb::blocked_range<int>(0, count, static_cast<std::size_t>(std::max(1, grain))),
        [&](const tbb::blocked_range<int>& piece) { slice(cv::Range(piece.begin(), piece.end())); },
        tbb::simple_partitioner());
}

void startSliceWorkers()
{
    tbb::parallel_for(0, tbb::this_task_arena::max_concurrency(), [](int) {});
}

} // namespace vision
