/*
 * Follows points between two image pyramids by the iterative Lucas-Kanade method, from the
 * coarsest level to the finest. The copy checks its arguments and hands whatever it does not take
 * to OpenCV before writing any output. Each parallel slice carries its own points through the
 * levels, and a point's output slot holds the estimate that the next finer level doubles, so
 * levels must run downwards. A coarser level that gives up only leaves its estimate behind:
 * statuses are cleared and errors written at level 0 alone.
 */
#include "replicas/optical_flow.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>

#include <opencv2/video/tracking.hpp>

#include "replicas/flow_window.h"
#include "replicas/opencv_calls.h"
#include "replicas/sanitizer_ranges.h"

namespace replicas {

#ifdef ORVANE_HAVE_OPTICAL_FLOW_COPY
namespace {

using namespace flow_window;

// `corner` is the window's top left pixel, which may lie up to a window's size before the image.
// With a 21-wide window and 100 columns, -21 to 99 pass; at 99 the window covers columns 99 to
// 119, so it relies on the border that pyramidsTaken demands.
bool outside(cv::Point corner, cv::Size window, const cv::Mat& image)
{
    return corner.x < -window.width || corner.x >= image.cols || corner.y < -window.height ||
           corner.y >= image.rows;
}

// One point through one level: OpenCV's LKTrackerInvoker for one index.
void trackPoint(const Tracking& t, const Level& level, int level_index, cv::Point2f prev_full,
                cv::Point2f& next_out, unsigned char& status, float& error, Patch& patch)
{
    cv::Point2f prev_pt = prev_full * static_cast<float>(1. / (1 << level_index));
    // The coarsest level starts at the previous position, so whatever the caller left in `points`
    // is never read. Below it the estimate doubles with the image size: (10, 6) becomes (20, 12).
    cv::Point2f next_pt = level_index == t.max_level ? prev_pt : next_out * 2.f;
    // Stored before the early returns, so that a level that gives up still hands on an estimate in
    // its own scale.
    next_out = next_pt;

    prev_pt -= t.half_window;
    const cv::Point iprev(floorToInt(prev_pt.x), floorToInt(prev_pt.y));
    if (outside(iprev, t.window, *level.derivatives)) {
        if (level_index == 0) {
            status = 0;
            error = 0;
        }
        return;
    }
    const Weights prev_weights =
        weightsAt(prev_pt.x - static_cast<float>(iprev.x), prev_pt.y - static_cast<float>(iprev.y));
#ifdef ORVANE_HAVE_AVX2_OPTICAL_FLOW
    if (t.avx2)
        samplePatchAvx2(t, level, iprev, prev_weights, patch);
    else
#endif
        samplePatch(t, level, iprev, prev_weights, patch);
    const float a11 = patch.a11 * sum_scale;
    const float a12 = patch.a12 * sum_scale;
    const float a22 = patch.a22 * sum_scale;
    float det = a11 * a22 - a12 * a12;
    // The smaller eigenvalue of the 2 by 2 gradient matrix, per window pixel. For a11 = a22 = 5
    // and a12 = 3 it is (10 - 6) / 2 = 2 before the division by the area; a flat patch or a single
    // straight edge brings it near zero.
    const float min_eig = (a22 + a11 - std::sqrt((a11 - a22) * (a11 - a22) + 4.f * a12 * a12)) /
                          static_cast<float>(2 * t.window.width * t.window.height);
    // Also keeps a vanishing determinant from the division below. At level 0 the error entry is
    // left as it was.
    if (min_eig < t.min_eig_threshold || det < FLT_EPSILON) {
        if (level_index == 0)
            status = 0;
        return;
    }
    det = 1.f / det;

    const cv::Mat& next = *level.next;
    next_pt -= t.half_window;
    cv::Point2f prev_delta;
    for (int j = 0; j < t.iterations; ++j) {
        const cv::Point inext(floorToInt(next_pt.x), floorToInt(next_pt.y));
        if (outside(inext, t.window, next)) {
            if (level_index == 0)
                status = 0;
            break;
        }
        float b1, b2;
        const Weights w = weightsAt(next_pt.x - static_cast<float>(inext.x),
                                    next_pt.y - static_cast<float>(inext.y));
#ifdef ORVANE_HAVE_AVX2_OPTICAL_FLOW
        if (t.avx2)
            mismatchSumsAvx2(t, next, inext, w, patch, b1, b2);
        else
#endif
            mismatchSums(t, next, inext, w, patch, b1, b2);
        b1 *= sum_scale;
        b2 *= sum_scale;
        // Solves the 2 by 2 system for the step by Cramer's rule. With a11 = 4, a22 = 2, a12 = 0
        // and b = (8, -2), `det` is 1/8 and the step (-2, 1).
        const cv::Point2f delta((a12 * b2 - a22 * b1) * det, (a12 * b1 - a11 * b2) * det);
        next_pt += delta;
        // `next_pt` is a corner and `next_out` a centre; updating it at each step lets every way
        // out of the loop leave the latest position.
        next_out = next_pt + t.half_window;
        if (delta.ddot(delta) <= t.epsilon_squared)
            break;
        // Two steps that nearly cancel mean the point swings between two places, so it settles
        // halfway: after 0.3 and -0.295 in x, half the last step is taken back, +0.1475. The first
        // step is exempt, as `prev_delta` is still zero and a small step would look like a swing.
        if (j > 0 && std::abs(delta.x + prev_delta.x) < 0.01 &&
            std::abs(delta.y + prev_delta.y) < 0.01) {
            next_out -= delta * 0.5f;
            break;
        }
        prev_delta = delta;
    }

    if (!status || level_index != 0)
        return;
    const cv::Point2f final_pt = next_out - t.half_window;
    const cv::Point ifinal(floorToInt(final_pt.x), floorToInt(final_pt.y));
    // The last step moved the window after the loop's own check, so the final place is checked
    // again.
    if (outside(ifinal, t.window, next)) {
        status = 0;
        return;
    }
    const Weights final_weights = weightsAt(final_pt.x - static_cast<float>(ifinal.x),
                                            final_pt.y - static_cast<float>(ifinal.y));
#ifdef ORVANE_HAVE_AVX2_OPTICAL_FLOW
    const int mismatch = t.avx2 ? absoluteMismatchAvx2(t, next, ifinal, final_weights, patch)
                                : absoluteMismatch(t, next, ifinal, final_weights, patch);
#else
    const int mismatch = absoluteMismatch(t, next, ifinal, final_weights, patch);
#endif
    error =
        static_cast<float>(mismatch) / static_cast<float>(32 * t.window.width * t.window.height);
}

// Whether the copy takes these pyramids: 8-bit grey levels with 16-bit
// derivative pairs, the same sizes in both, and a border of at least the
// window around each (as buildOpticalFlowPyramid leaves).
bool bordered(const cv::Mat& level, cv::Size window)
{
    // locateROI gives the matrix that the level is a view of. A 100-wide level with a 21-wide
    // window needs 21 columns before it and a parent at least 142 wide; a matrix of its own has
    // offset 0 and is refused.
    cv::Size whole;
    cv::Point offset;
    level.locateROI(whole, offset);
    return offset.x >= window.width && offset.y >= window.height &&
           offset.x + level.cols + window.width <= whole.width &&
           offset.y + level.rows + window.height <= whole.height;
}

bool pyramidsTaken(const std::vector<cv::Mat>& prev, const std::vector<cv::Mat>& next,
                   cv::Size window)
{
    // Images and derivatives alternate, so 8 entries are 4 levels. The derivatives of `next` are
    // not checked, because tracking uses its images alone.
    if (prev.size() < 2 || prev.size() % 2 != 0 || prev.size() != next.size())
        return false;
    for (std::size_t i = 0; i < prev.size(); i += 2) {
        const cv::Mat& image = prev[i];
        const cv::Mat& deriv = prev[i + 1];
        const cv::Mat& other = next[i];
        if (image.type() != CV_8UC1 || other.type() != CV_8UC1 || deriv.type() != CV_16SC2 ||
            image.size() != deriv.size() || image.size() != other.size() || image.empty() ||
            !bordered(image, window) || !bordered(deriv, window) || !bordered(other, window))
            return false;
    }
    return true;
}

} // namespace
#endif // ORVANE_HAVE_OPTICAL_FLOW_COPY

namespace detail {

bool flowCodeAvailable(CompiledCode code)
{
#if defined(ORVANE_HAVE_AVX2_OPTICAL_FLOW)
    return processorRuns(code, true, true);
#elif defined(ORVANE_HAVE_OPTICAL_FLOW_COPY)
    return processorRuns(code, true, false);
#else
    return processorRuns(code, false, false);
#endif
}

bool trackPyramidPointsWithCopy(CompiledCode code, const std::vector<cv::Mat>& prev_pyramid,
                                const std::vector<cv::Mat>& next_pyramid,
                                const std::vector<cv::Point2f>& prev_points,
                                std::vector<cv::Point2f>& points,
                                std::vector<unsigned char>& status, std::vector<float>& error,
                                cv::Size window, int max_level, const cv::TermCriteria& criteria,
                                double min_eig_threshold)
{
#ifdef ORVANE_HAVE_OPTICAL_FLOW_COPY
    // Windows narrower than one vector step are OpenCV's scalar code alone;
    // larger ones could sum past what a float holds exactly (absoluteMismatch).
    const bool taken =
        window.width >= 8 && window.height >= 1 &&
        static_cast<long long>(window.width) * window.height * largest_value < (1LL << 24) &&
        max_level >= 0 && !prev_points.empty() && flowCodeAvailable(code) &&
        pyramidsTaken(prev_pyramid, next_pyramid, window);
    if (taken) {
        Tracking t;
        t.window = window;
        t.half_window = {(window.width - 1) * 0.5f, (window.height - 1) * 0.5f};
        t.max_level = std::min(max_level, static_cast<int>(prev_pyramid.size()) / 2 - 1);
        t.iterations = (criteria.type & cv::TermCriteria::COUNT)
                           ? std::min(std::max(criteria.maxCount, 0), most_iterations)
                           : default_iterations;
        const double epsilon = (criteria.type & cv::TermCriteria::EPS)
                                   ? std::min(std::max(criteria.epsilon, 0.), largest_epsilon)
                                   : default_epsilon;
        t.epsilon_squared = epsilon * epsilon;
        t.min_eig_threshold = static_cast<float>(min_eig_threshold);
        // For 21 columns, 16 lie in whole steps of 8, and a step from column 13 ends on the last
        // one, 20; below 8 columns that start would be negative.
        t.vector_end = window.width / 8 * 8;
        t.tail_step = window.width - 8;
        t.avx2 = code == CompiledCode::avx2;

        const int count = static_cast<int>(prev_points.size());
        // Sized before the loop, as the workers write the entries in place. Statuses start at 1
        // and are only ever lowered; existing errors keep their values.
        points.resize(prev_points.size());
        status.assign(prev_points.size(), 1);
        error.resize(prev_points.size());
        // Up to four slices a thread, never more than points: 8 threads and 200 points give 32,
        // and 5 points give 5.
        const int slices = std::min(count, 4 * std::max(1, cv::getNumThreads()));
        // Each point goes through every level on its own (OpenCV finishes a
        // level for all points before the next, but a point's result
        // depends on its own earlier levels alone): one parallel loop a
        // call instead of one a level, so the workers are woken once.
        cv::parallel_for_(
            cv::Range(0, count),
            [&](const cv::Range& range) {
                // Scratch space of this slice alone, sized once and reused from point to point, so
                // threads share none of it.
                Patch patch;
                patch.values.resize(static_cast<std::size_t>(window.area()));
                patch.derivatives.resize(static_cast<std::size_t>(window.area()) * 2);
                if (t.avx2) {
                    const auto rows = static_cast<std::size_t>(window.height);
                    patch.step_halves.resize(rows * static_cast<std::size_t>(t.vector_end / 8) *
                                             16);
                    patch.tail_pairs.resize(rows * 32);
                }
                for (int level = t.max_level; level >= 0; --level) {
                    const auto at = static_cast<std::size_t>(level) * 2;
                    const Level images{&prev_pyramid[at], &prev_pyramid[at + 1], &next_pyramid[at]};
                    for (int i = range.start; i < range.end; ++i) {
                        const auto k = static_cast<std::size_t>(i);
                        trackPoint(t, images, level, prev_points[k], points[k], status[k], error[k],
                                   patch);
                    }
                }
            },
            slices);
        // Whole ranges for ThreadSanitizer (sanitizer_ranges.h).
        for (const auto* pyramid : {&prev_pyramid, &next_pyramid})
            for (const auto& level : *pyramid)
                noteRead(level);
        noteRead(prev_points.data(), prev_points.size() * sizeof(cv::Point2f));
        noteWrite(points.data(), points.size() * sizeof(cv::Point2f));
        noteWrite(status.data(), status.size());
        noteWrite(error.data(), error.size() * sizeof(float));
        return true;
    }
#endif
    // Reached when the copy is not built or does not take the arguments; the outputs are still as
    // the caller passed them.
    cv::calcOpticalFlowPyrLK(prev_pyramid, next_pyramid, prev_points, points, status, error, window,
                             max_level, criteria, 0, min_eig_threshold);
    return false;
}

} // namespace detail

void trackPyramidPoints(const std::vector<cv::Mat>& prev_pyramid,
                        const std::vector<cv::Mat>& next_pyramid,
                        const std::vector<cv::Point2f>& prev_points,
                        std::vector<cv::Point2f>& points, std::vector<unsigned char>& status,
                        std::vector<float>& error, cv::Size window, int max_level,
                        const cv::TermCriteria& criteria, double min_eig_threshold)
{
    if (openCvCallsChosen()) {
        cv::calcOpticalFlowPyrLK(prev_pyramid, next_pyramid, prev_points, points, status, error,
                                 window, max_level, criteria, 0, min_eig_threshold);
        return;
    }
    // Chosen at the first call and kept for the run; C++ lets one thread initialise it while
    // others wait.
    static const auto code = detail::fastestCode(detail::flowCodeAvailable);
    detail::trackPyramidPointsWithCopy(code, prev_pyramid, next_pyramid, prev_points, points,
                                       status, error, window, max_level, criteria,
                                       min_eig_threshold);
}

} // namespace replicas
