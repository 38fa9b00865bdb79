// The tracker's two heaviest calls timed alone, OpenCV's beside the copies
// in replicas/: the pyramid of each frame (cv::buildOpticalFlowPyramid) and
// the optical flow between consecutive frames (cv::calcOpticalFlowPyrLK),
// with TrackFeaturesStage's settings, on OpenCV's current number of workers
// (OPENCV_FOR_THREADS_NUM, as the programs take it). Corners are detected
// afresh every 40 frames and whenever fewer than 50 are left, as a shot
// wears them down; every run follows the same corners.
//
// Usage: orvane-flow-timing <folder of frames> [repeats]
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "bench/frame_files.h"
#include "pipeline/run_setup.h"
#include "replicas/flow_pyramid.h"
#include "replicas/optical_flow.h"

namespace {

using Clock = std::chrono::steady_clock;
using Pyramid = std::vector<cv::Mat>;

// Window, levels and criteria go to OpenCV and to the copies alike, so the rows differ only in the
// code being timed. The pyramids must be built with a window no smaller than the tracking one, as
// it sets the padding around each level.
const cv::Size window(21, 21);
// Counted from zero: 3 allows four images, from full size down to an eighth of each side.
const int levels = 3;
// A point's search on a level ends after 20 iterations or once a step is shorter than 0.03 pixels,
// whichever comes first.
const cv::TermCriteria criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.03);

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Milliseconds a frame for building every frame's pyramid in turn.
double timePyramids(const std::vector<cv::Mat>& frames, int repeats,
                    const std::function<void(const cv::Mat&, Pyramid&)>& build)
{
    // Both pyramids outlive the loops, so a build can reuse the buffers of the one two frames
    // earlier and allocation hardly weighs on the mean.
    Pyramid a, b;
    const auto start = Clock::now();
    for (int r = 0; r < repeats; ++r)
        for (const auto& frame : frames) {
            build(frame, a);
            std::swap(a, b); // as the tracker alternates two pyramids
        }
    // The divisor counts builds: 3 repeats over 100 frames share the time among 300. It needs at
    // least one repeat and one frame, which main ensures.
    return msSince(start) / (static_cast<double>(repeats) * frames.size());
}

using Track = std::function<void(const Pyramid&, const Pyramid&, const std::vector<cv::Point2f>&,
                                 std::vector<cv::Point2f>&, std::vector<unsigned char>&,
                                 std::vector<float>&)>;

// Milliseconds a frame, and a point, for following the corners through
// every pair of frames.
void timeFlow(const std::vector<cv::Mat>& frames, const std::vector<Pyramid>& pyramids, int repeats,
              const std::string& label, const Track& track)
{
    double ms = 0;
    long points = 0, calls = 0;
    for (int r = 0; r < repeats; ++r) {
        // Declared inside the round, so each repeat starts without corners and detects its own at
        // the first pair.
        std::vector<cv::Point2f> corners, next;
        std::vector<unsigned char> status;
        std::vector<float> error;
        for (std::size_t i = 1; i < frames.size(); ++i) {
            // Detection is due at i = 1, 41, 81 and so on, or earlier once losses leave fewer than
            // 50 corners. It looks at frame i - 1 because the corners must be positions in the
            // earlier image of the pair. It runs before the clock starts, so its cost stays out of
            // the figures.
            if (i % 40 == 1 || corners.size() < 50)
                cv::goodFeaturesToTrack(frames[i - 1], corners, 200, 0.01, 10, cv::noArray(), 3,
                                        false, 0.04);
            // An image without texture yields no corners. Such a pair counts neither as a call nor
            // as points, and the empty list makes the next pair detect again.
            if (corners.empty())
                continue;
            const auto start = Clock::now();
            track(pyramids[i - 1], pyramids[i], corners, next, status, error);
            ms += msSince(start);
            // Counts the points handed in, including those the tracker then loses, since it spends
            // time on them too.
            points += static_cast<long>(corners.size());
            ++calls;
            // Status 0 marks a lost point whose new position means nothing, so only found points
            // go on. Their positions lie in frame i, the earlier image of the next pair.
            std::vector<cv::Point2f> kept;
            for (std::size_t k = 0; k < next.size(); ++k)
                if (status[k])
                    kept.push_back(next[k]);
            corners = kept;
        }
    }
    // Means over the calls made: 300 calls of 2 ms with 100 points each print 2.000 ms a frame and
    // 20.00 us a point.
    std::printf("  %-34s %7.3f ms a frame  %6.2f us a point  (%ld calls)\n", label.c_str(),
                ms / static_cast<double>(calls), 1000 * ms / static_cast<double>(points), calls);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::cout << "Usage: orvane-flow-timing <folder of frames> [repeats]" << std::endl;
        return 1;
    }
    // std::atoi gives 0 for text that is no number; the lower bound of 1 keeps the divisors above
    // zero.
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    pipeline::setUpRun();
    // Grey because corner detection takes a single channel. Decoding everything first keeps the
    // disk out of the timings, at the price of holding all frames in memory.
    const auto decoded = bench::decodedFramesOf(argv[1], cv::IMREAD_GRAYSCALE);
    if (!decoded)
        return 2;
    const std::vector<cv::Mat>& frames = *decoded;
    if (frames.size() < 2) {
        std::cout << "Error: fewer than two frames in " << argv[1] << std::endl;
        return 2;
    }
    using replicas::detail::CompiledCode;
    std::printf("%zu frames, %d workers, %d repeats\n", frames.size(), cv::getNumThreads(),
                repeats);
    // The final true stores the derivatives beside each level, so their cost falls in this row and
    // OpenCV's tracker need not compute them again.
    std::printf("  %-34s %7.3f ms a frame\n", "pyramid, OpenCV",
                timePyramids(frames, repeats, [](const cv::Mat& f, Pyramid& p) {
                    cv::buildOpticalFlowPyramid(f, p, window, levels, true);
                }));
    for (const auto code : {CompiledCode::baseline, CompiledCode::avx2})
        if (replicas::detail::pyramidCodeAvailable(code))
            std::printf("  %-34s %7.3f ms a frame\n",
                        code == CompiledCode::avx2 ? "pyramid, the copy (AVX2)"
                                                   : "pyramid, the copy (baseline)",
                        timePyramids(frames, repeats, [code](const cv::Mat& f, Pyramid& p) {
                            replicas::detail::buildFlowPyramidWith(code, f, p, window, levels);
                        }));

    // Built once by OpenCV, untimed, and given to every tracker below, so that all of them start
    // from the same data.
    std::vector<Pyramid> pyramids(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        cv::buildOpticalFlowPyramid(frames[i], pyramids[i], window, levels, true);
    timeFlow(frames, pyramids, repeats, "optical flow, OpenCV",
             [](const Pyramid& prev, const Pyramid& next, const auto& from, auto& to, auto& status,
                auto& error) {
                 // Flags of 0 start each search at the point's old position; 1e-4 is the smallest
                 // eigenvalue at which a point is still tracked.
                 cv::calcOpticalFlowPyrLK(prev, next, from, to, status, error, window, levels,
                                          criteria, 0, 1e-4);
             });
    for (const auto code : {CompiledCode::baseline, CompiledCode::avx2})
        if (replicas::detail::flowCodeAvailable(code))
            timeFlow(frames, pyramids, repeats,
                     code == CompiledCode::avx2 ? "optical flow, the copy (AVX2)"
                                                : "optical flow, the copy (baseline)",
                     [code](const Pyramid& prev, const Pyramid& next, const auto& from, auto& to,
                            auto& status, auto& error) {
                         replicas::detail::trackPyramidPointsWithCopy(code, prev, next, from, to,
                                                                      status, error, window, levels,
                                                                      criteria, 1e-4);
                     });
    return 0;
}
