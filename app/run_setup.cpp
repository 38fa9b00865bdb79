#include "app/run_setup.h"

#include <cstddef>

#include <opencv2/core/utility.hpp>

#include "vision/parallel_slices.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace app {

namespace {

// Every frame allocates and frees buffers of one to several MiB: the tray's
// copy of the frame, the grey image, the corner detector's scratch images.
// glibc maps blocks that large afresh and hands them back to the kernel on
// free, so each frame paid for thousands of page faults on new, zeroed pages.
// Kept in the heap instead, the freed blocks serve the next frame.
void keepFreedBlocksForReuse()
{
#ifdef __GLIBC__
    const std::size_t mib = 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(32 * mib)); // glibc's largest allowed value
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(512 * mib));
#endif
}

// OpenCV shares out each of a frame's loops (colour conversion, pyramids,
// optical flow, corner scores) over a worker per core, for a fraction of a
// millisecond each; the workers then spin idle before they sleep. Measured,
// that spinning slowed the driver's decoding, which bounds the run, by 4 to
// 8 % with 15 cores and took the driver's own core with two, for less than a
// millisecond gained a frame. The two computations long enough to share out
// do it themselves (vision::forEachSlice).
void runOpenCvLoopsOnTheCallingThread()
{
    cv::setNumThreads(1);
}

} // namespace

void setUpRun()
{
    keepFreedBlocksForReuse();
    runOpenCvLoopsOnTheCallingThread();
}

void startWorkers()
{
    vision::startSliceWorkers();
}

} // namespace app
