/*
 * Checks the point tracker in replicas against cv::calcOpticalFlowPyrLK, requiring identical bits
 * in points, status and error. tracksAsOpenCv builds one pair of pyramids, runs OpenCV once, then
 * runs each available compiled form on one and on three workers from the same initial outputs.
 * Start points combine detected corners with awkwardPoints, which adds flat, border and far-off
 * positions. The last test covers inputs the copy declines: trackPyramidPointsWithCopy then
 * returns false, with the outputs filled by OpenCV, or lets OpenCV's exception through.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "../support/opencv_threads.h"
#include "../support/sample_frames.h"
#include "replicas/optical_flow.h"

using Points = std::vector<cv::Point2f>;

namespace {

// Parallel vectors: entry i of each belongs to start point i.
struct Flow {
    Points points;
    std::vector<unsigned char> status;
    std::vector<float> error;
};

// Bit for bit, so that a last-place difference or a -0 for a 0 shows.
template <typename T>
::testing::AssertionResult sameBits(const char* what, const std::vector<T>& expected,
                                    const std::vector<T>& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << what << ": " << expected.size()
                                             << " entries expected, " << actual.size() << " given";
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp(&expected[i], &actual[i], sizeof(T)) != 0)
            return ::testing::AssertionFailure() << what << " " << i << " differs from OpenCV's";
    return ::testing::AssertionSuccess();
}

// levels is the highest level index, so 3 asks for up to four levels. The same window sets the
// pyramid's border and the tracking patch, which must fit inside that border.
struct Tracking {
    cv::Size window;
    int levels;
    cv::TermCriteria criteria;
};

// Iteration ends after 20 rounds or once a step is shorter than 0.03 pixels, whichever comes
// first.
const Tracking tracker{cv::Size(21, 21), 3,
                       cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 20, 0.03)};

std::vector<cv::Mat> pyramidOf(const cv::Mat& image, const Tracking& how)
{
    std::vector<cv::Mat> pyramid;
    cv::buildOpticalFlowPyramid(image, pyramid, how.window, how.levels, true);
    return pyramid;
}

// The copy against cv::calcOpticalFlowPyrLK on the same pyramids, on one
// worker and on several, each output starting from the same contents (the
// entries OpenCV leaves alone must be left alone).
::testing::AssertionResult tracksAsOpenCv(const cv::Mat& before, const cv::Mat& after,
                                          const Points& start, const Tracking& how)
{
    const auto prev = pyramidOf(before, how);
    const auto next = pyramidOf(after, how);
    // Vectors that already have the right size are not reallocated, so entries nobody writes keep
    // these values. OpenCV sets status to 0 or 1, so a 9 left by the copy shows a missed write; an
    // error of 123 may rightly survive for a lost point.
    const Flow initial{Points(start.size(), cv::Point2f(-7.5f, 3.25f)),
                       std::vector<unsigned char>(start.size(), 9),
                       std::vector<float>(start.size(), 123.f)};
    Flow expected = initial;
    cv::calcOpticalFlowPyrLK(prev, next, start, expected.points, expected.status, expected.error,
                             how.window, how.levels, how.criteria, 0, 1e-4);
    using replicas::detail::CompiledCode;
    for (const auto code : {CompiledCode::baseline, CompiledCode::avx2}) {
        if (!replicas::detail::flowCodeAvailable(code))
            continue;
        for (const int workers : {1, 3}) {
            const testutil::OpenCvThreads threads(workers);
            // A fresh copy for every run, so results of an earlier run cannot hide an entry this
            // one failed to write.
            Flow actual = initial;
            // Without this check a declined input would be compared with OpenCV's own output and
            // pass without testing the copy.
            if (!replicas::detail::trackPyramidPointsWithCopy(
                    code, prev, next, start, actual.points, actual.status, actual.error, how.window,
                    how.levels, how.criteria, 1e-4))
                return ::testing::AssertionFailure() << "the copy did not take the pyramids";
            // All three comparisons run before the loop starts. The loop variable is a copy
            // because list elements are const and appending text to a result modifies it.
            for (auto same : {sameBits("point", expected.points, actual.points),
                              sameBits("status", expected.status, actual.status),
                              sameBits("error", expected.error, actual.error)})
                if (!same)
                    return same << (code == CompiledCode::avx2 ? " (AVX2, " : " (baseline, ")
                                << workers << " workers)";
        }
    }
    return ::testing::AssertionSuccess();
}

Points cornersOf(const cv::Mat& image)
{
    Points corners;
    // An evenly black image yields no corners at all; the points added by the callers keep the
    // start list from being empty.
    cv::goodFeaturesToTrack(image, corners, 200, 0.01, 10, cv::noArray(), 3, false, 0.04);
    return corners;
}

// Points the corner detector would not pick: on a grid over the whole frame
// (flat areas that fail the eigenvalue test), on and past each border, and
// far away.
Points awkwardPoints(cv::Size size)
{
    Points points;
    // The steps are exact in binary and vary the subpixel part: x runs 0, 31.25, 62.5, 93.75, 125,
    // and y alternates between whole and half pixels.
    for (float y = 0; y < size.height; y += 23.5f)
        for (float x = 0; x < size.width; x += 31.25f)
            points.emplace_back(x, y);
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    // Negative values lie outside the image and positive ones inside, mirrored at the far side:
    // -10.5 gives x = w + 9.5 there, and 0.5 gives w - 1.5. Each value makes four side points and
    // two corner points.
    for (const float edge : {-30.f, -10.5f, -0.25f, 0.f, 0.5f, 3.75f})
        points.insert(points.end(), {{edge, h / 2},
                                     {w - 1 - edge, h / 2},
                                     {w / 2, edge},
                                     {w / 2, h - 1 - edge},
                                     {edge, edge},
                                     {w - 1 - edge, h - 1 - edge}});
    // 1e9 is far outside any frame yet still fits a 32-bit int, so rounding it to a pixel position
    // does not overflow.
    points.insert(points.end(), {{-1e6f, 5.f}, {5.f, 1e9f}});
    return points;
}

struct FramePair {
    const char* before;
    const char* after;
};

// Consecutive frames within a shot, the frames either side of the cut at
// 155, and the black opening frames.
const FramePair frame_pairs[] = {
    {"frame_00040.png", "frame_00041.png"}, {"frame_00120.png", "frame_00121.png"},
    {"frame_00154.png", "frame_00155.png"}, {"frame_00230.png", "frame_00233.png"},
    {"frame_00001.png", "frame_00002.png"},
};

TEST(TrackPyramidPoints, FollowsTheSampleFramesAsOpenCvDoes)
{
    for (const auto& pair : frame_pairs) {
        const cv::Mat before = testutil::greySampleFrame(pair.before);
        const cv::Mat after = testutil::greySampleFrame(pair.after);
        Points start = cornersOf(before);
        const Points awkward = awkwardPoints(before.size());
        start.insert(start.end(), awkward.begin(), awkward.end());
        EXPECT_TRUE(tracksAsOpenCv(before, after, start, tracker)) << pair.before;
    }
}

// Windows whose rows end on a vector step, a step and a tail, a tail only
// past one step; other stopping rules and pyramid depths.
TEST(TrackPyramidPoints, OtherWindowsAndCriteriaAsOpenCvDoes)
{
    const cv::Mat before = testutil::greySampleFrame("frame_00100.png");
    const cv::Mat after = testutil::greySampleFrame("frame_00102.png");
    Points start = cornersOf(before);
    const Points awkward = awkwardPoints(before.size());
    start.insert(start.end(), awkward.begin(), awkward.end());
    // Divided by eight, the widths 8, 16 and 40 leave no remainder, 9 leaves one, 21 five and 31
    // seven. In the criteria, a field whose flag is missing is ignored and OpenCV's default
    // applies, so the 0 beside EPS alone is no limit; in the last case COUNT is set, and 0 permits
    // no iteration.
    const Tracking cases[] = {
        {cv::Size(8, 8), 3, tracker.criteria},
        {cv::Size(16, 5), 2, tracker.criteria},
        {cv::Size(9, 21), 0, tracker.criteria},
        {cv::Size(31, 31), 4, tracker.criteria},
        {cv::Size(40, 12), 2, tracker.criteria},
        {cv::Size(21, 21), 3, cv::TermCriteria(cv::TermCriteria::COUNT, 5, 0)},
        {cv::Size(21, 21), 3, cv::TermCriteria(cv::TermCriteria::EPS, 0, 0.001)},
        {cv::Size(21, 21), 1,
         cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 0, 1)},
    };
    for (const auto& how : cases)
        EXPECT_TRUE(tracksAsOpenCv(before, after, start, how))
            << how.window << ", " << how.levels << " levels, criteria type " << how.criteria.type;
}

// What the copy does not take goes to OpenCV, which gives its own result or
// its own refusal.
TEST(TrackPyramidPoints, LeavesOtherInputsToOpenCv)
{
    const cv::Mat before = testutil::greySampleFrame("frame_00100.png");
    const cv::Mat after = testutil::greySampleFrame("frame_00102.png");
    const Points start = cornersOf(before);
    std::vector<cv::Mat> plain_prev, plain_next;
    // Without derivatives the vector holds one image per level instead of two, and the copy
    // declines it.
    cv::buildOpticalFlowPyramid(before, plain_prev, cv::Size(21, 21), 3, false);
    cv::buildOpticalFlowPyramid(after, plain_next, cv::Size(21, 21), 3, false);
    Flow flow;
    EXPECT_FALSE(replicas::detail::trackPyramidPointsWithCopy(
        replicas::detail::CompiledCode::baseline, plain_prev, plain_next, start, flow.points,
        flow.status, flow.error, cv::Size(21, 21), 3, tracker.criteria, 1e-4));
    // flow began empty, so the declined call itself must have sized the output.
    EXPECT_EQ(flow.points.size(), start.size());

    // These pyramids do carry derivatives, so the window is what rules them out. A height of 5 is
    // accepted above with a width of 16; the narrow width makes the difference.
    const Tracking narrow{cv::Size(5, 5), 3, tracker.criteria};
    const auto prev = pyramidOf(before, narrow);
    const auto next = pyramidOf(after, narrow);
    EXPECT_FALSE(replicas::detail::trackPyramidPointsWithCopy(
        replicas::detail::CompiledCode::baseline, prev, next, start, flow.points, flow.status,
        flow.error, narrow.window, 3, tracker.criteria, 1e-4));

    // Pyramids of different depths; no points at all.
    const auto deeper = pyramidOf(after, Tracking{cv::Size(21, 21), 2, tracker.criteria});
    // Despite its name, deeper stops at level 2, while the pyramid of the earlier frame reaches
    // level 3.
    Flow expected;
    cv::calcOpticalFlowPyrLK(pyramidOf(before, tracker), deeper, start, expected.points,
                             expected.status, expected.error, tracker.window, 3, tracker.criteria,
                             0, 1e-4);
    EXPECT_FALSE(replicas::detail::trackPyramidPointsWithCopy(
        replicas::detail::CompiledCode::baseline, pyramidOf(before, tracker), deeper, start,
        flow.points, flow.status, flow.error, tracker.window, 3, tracker.criteria, 1e-4));
    // The call returned false and still left OpenCV's points in flow, so a caller must not track
    // again after false.
    EXPECT_TRUE(sameBits("point", expected.points, flow.points));
    EXPECT_THROW(replicas::detail::trackPyramidPointsWithCopy(
                     replicas::detail::CompiledCode::baseline, prev, next, Points(), flow.points,
                     flow.status, flow.error, tracker.window, 3, tracker.criteria, 1e-4),
                 cv::Exception);
}

} // namespace
