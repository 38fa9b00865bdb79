#include "pipeline/run_setup.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <string>

#include <opencv2/core/utility.hpp>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace pipeline {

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

// A write past the file-size limit (ulimit -f) would otherwise end the
// process by SIGXFSZ; ignored, the write fails with EFBIG and the run reports
// the file it could not write, as for a full disk.
void reportWritesPastTheSizeLimit()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

// OpenCV reads OPENCV_FOR_THREADS_NUM for its own thread pools but not for
// TBB, the one Debian's build runs on, which starts a worker for every CPU.
// Honoured here, the variable holds a run to its share of the machine when
// several run at once, as orvane-batch runs them.
//
// Unset, a run takes at most four: each doubling of the workers cuts less
// wall time than it adds CPU. On the clip ten times over (CPUs 4 to 14,
// whole processes, medians of 3) one took 5.15 s and 7.5 CPU-seconds, two
// 4.56 s and 10.8, four 3.64 s and 14.3, eight 3.22 s and 20.7. The stages'
// loops are short (a frame's dozen take 3 to 200 us each), so TBB's idle
// workers spin between them; a pool of our own in TBB's place, whose idle
// workers sleep after a short spin, saved CPU only where it lost as much
// wall time (docs/performance.md, ninth round).
const int default_most_threads = 4;

void limitThreadsAsAsked()
{
    const char* asked = std::getenv("OPENCV_FOR_THREADS_NUM");
    if (!asked || asked[0] == '\0') {
        cv::setNumThreads(std::min(cv::getNumberOfCPUs(), default_most_threads));
        return;
    }
    char* end = nullptr;
    const long threads = std::strtol(asked, &end, 10);
    if (end != asked && *end == '\0' && threads > 0 && threads <= 1024)
        cv::setNumThreads(static_cast<int>(threads));
}

} // namespace

void setUpRun()
{
    keepFreedBlocksForReuse();
    reportWritesPastTheSizeLimit();
    limitThreadsAsAsked();
}

void startWorkers()
{
    cv::parallel_for_(cv::Range(0, cv::getNumThreads()), [](const cv::Range&) {});
}

} // namespace pipeline
