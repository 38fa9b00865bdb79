#pragma once

#include <functional>

#include <opencv2/core.hpp>

namespace vision {

// The few computations of a frame long enough to share out (the refinement of
// freshly detected corners, the search of a descriptor index) run their
// slices on TBB's threads. OpenCV's own loops run on the calling thread in a
// run (see app::setUpRun): each lasts a fraction of a millisecond, and the
// idle spinning of a worker per core after each of them slowed the decoding
// of the next frame, which is what bounds a run.

// Calls `slice` on pieces of [0, count), side by side on TBB's threads, and
// returns when all are done. Each item lies in exactly one piece; a piece
// holds at most `grain` items and, unless `count` is smaller, at least half
// as many.
void forEachSlice(int count, int grain, const std::function<void(const cv::Range&)>& slice);

// Starts TBB's threads, which otherwise start inside the first call of
// forEachSlice.
void startSliceWorkers();

} // namespace vision
