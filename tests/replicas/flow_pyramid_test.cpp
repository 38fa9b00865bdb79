/*
 * Checks the flow pyramid builder in replicas against cv::buildOpticalFlowPyramid. Both get the
 * same image, and samePyramids compares the resulting vectors value by value, borders included.
 * buildsAsOpenCv repeats that for each available compiled form and two worker counts; the last two
 * tests also use the public entry point, for buffer reuse and for images the copy refuses with -1.
 * Derivatives are requested from OpenCV throughout, so each vector alternates a level's image with
 * its derivatives.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "../support/opencv_threads.h"
#include "../support/sample_frames.h"
#include "replicas/flow_pyramid.h"

namespace {

using replicas::detail::CompiledCode;

const cv::Size tracker_window(21, 21);

// A level with its borders: the whole buffer around the image proper.
cv::Mat withBorders(const cv::Mat& level, cv::Size border)
{
    // Copies the header only, so the caller's view stays as it was while the pixels are shared.
    // adjustROI stops at the ends of the buffer, so a level with too narrow a border comes out
    // smaller and fails the size check in samePyramids.
    cv::Mat whole = level;
    whole.adjustROI(border.height, border.height, border.width, border.width);
    return whole;
}

::testing::AssertionResult samePyramids(const std::vector<cv::Mat>& expected,
                                        const std::vector<cv::Mat>& actual, cv::Size border)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << expected.size() << " images expected, " << actual.size() << " made";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const cv::Mat e = withBorders(expected[i], border), a = withBorders(actual[i], border);
        // cv::compare throws on unequal sizes, so they are checked first. The inner size counts
        // too: a smaller image in a wider border could have the same outer size.
        if (e.size() != a.size() || e.type() != a.type() || expected[i].size() != actual[i].size())
            return ::testing::AssertionFailure() << "image " << i << ": another size or type";
        cv::Mat differs;
        // Derivatives have two channels and countNonZero accepts one, so reshape(1) lays the
        // channels out as extra columns.
        cv::compare(e.reshape(1), a.reshape(1), differs, cv::CMP_NE);
        if (cv::countNonZero(differs) != 0)
            return ::testing::AssertionFailure()
                   << "image " << i << " (level " << i / 2 << (i % 2 ? ", derivatives" : "")
                   << "): " << cv::countNonZero(differs) << " values differ from OpenCV's";
    }
    return ::testing::AssertionSuccess();
}

// Every compiled form, on one worker and on several, against OpenCV.
::testing::AssertionResult buildsAsOpenCv(const cv::Mat& image, cv::Size window, int levels)
{
    std::vector<cv::Mat> expected;
    // The result is the index of the top level, which may be below levels: OpenCV stops when the
    // next halved size is no larger than the window in either direction.
    const int expected_levels = cv::buildOpticalFlowPyramid(image, expected, window, levels, true);
    for (const auto code : {CompiledCode::baseline, CompiledCode::avx2}) {
        if (!replicas::detail::pyramidCodeAvailable(code))
            continue;
        for (const int workers : {1, 3}) {
            const testutil::OpenCvThreads threads(workers);
            std::vector<cv::Mat> actual;
            const int made =
                replicas::detail::buildFlowPyramidWith(code, image, actual, window, levels);
            const char* form = code == CompiledCode::avx2 ? " (AVX2, " : " (baseline, ";
            if (made != expected_levels)
                return ::testing::AssertionFailure()
                       << made << " levels made, OpenCV makes " << expected_levels << form
                       << workers << " workers)";
            auto same = samePyramids(expected, actual, window);
            if (!same)
                return same << form << workers << " workers)";
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(BuildFlowPyramid, BuildsTheSampleFramesAsOpenCvDoes)
{
    for (const char* frame : {"frame_00001.png", "frame_00100.png", "frame_00155.png"})
        EXPECT_TRUE(buildsAsOpenCv(testutil::greySampleFrame(frame), tracker_window, 3)) << frame;
}

// Odd and even sizes (pyrDown's last column and row reflect differently),
// pyramids that stop early as the levels come near the window, windows
// that are not square.
TEST(BuildFlowPyramid, OtherSizesAndWindowsAsOpenCvDoes)
{
    const cv::Mat frame = testutil::greySampleFrame("frame_00120.png");
    struct Case {
        cv::Size size;
        cv::Size window;
        int levels;
    };
    // Sizes halve rounding up: 101x77 becomes 51x39, then 26x20, too low for a window of 21, so
    // the top level is 1. 23x23 would become 12x12 and stays at level 0. 300x200 with the 9x15
    // window ends at level 3 (38x25), as 19x13 is too low.
    const Case cases[] = {
        {{721, 529}, tracker_window, 3}, {{101, 77}, tracker_window, 3},
        {{46, 47}, tracker_window, 3},   {{23, 23}, tracker_window, 2},
        {{300, 200}, {9, 15}, 5},        {{64, 48}, {3, 3}, 0},
    };
    for (const auto& c : cases) {
        cv::Mat image;
        cv::resize(frame, image, c.size, 0, 0, cv::INTER_AREA);
        EXPECT_TRUE(buildsAsOpenCv(image, c.window, c.levels)) << c.size << ", window " << c.window;
    }
}

// A pyramid built again into the same vector keeps the buffers that fit,
// as OpenCV's does, and takes new ones for a new size.
TEST(BuildFlowPyramid, ReusesTheBuffersThatFit)
{
    const cv::Mat frame = testutil::greySampleFrame("frame_00100.png");
    std::vector<cv::Mat> pyramid;
    ASSERT_EQ(replicas::buildFlowPyramid(frame, pyramid, tracker_window, 3), 3);
    // datastart marks the beginning of the whole allocation, border included, so equal addresses
    // mean the same buffer.
    std::vector<const unsigned char*> buffers;
    for (const auto& m : pyramid)
        buffers.push_back(m.datastart);
    const cv::Mat other = testutil::greySampleFrame("frame_00200.png");
    ASSERT_EQ(replicas::buildFlowPyramid(other, pyramid, tracker_window, 3), 3);
    for (std::size_t i = 0; i < pyramid.size(); ++i)
        EXPECT_EQ(pyramid[i].datastart, buffers[i]) << "image " << i;
    // Equal addresses do not show that the first frame's pixels and borders were all overwritten,
    // so the contents are compared as well.
    std::vector<cv::Mat> expected;
    cv::buildOpticalFlowPyramid(other, expected, tracker_window, 3, true);
    EXPECT_TRUE(samePyramids(expected, pyramid, tracker_window));

    cv::Mat smaller;
    cv::resize(other, smaller, cv::Size(360, 264), 0, 0, cv::INTER_AREA);
    ASSERT_EQ(replicas::buildFlowPyramid(smaller, pyramid, tracker_window, 3), 3);
    cv::buildOpticalFlowPyramid(smaller, expected, tracker_window, 3, true);
    EXPECT_TRUE(samePyramids(expected, pyramid, tracker_window));
}

// What the copy leaves to OpenCV: part of a larger image, an image no
// larger than the window, a colour image.
TEST(BuildFlowPyramid, LeavesOtherImagesToOpenCv)
{
    const cv::Mat frame = testutil::greySampleFrame("frame_00100.png");
    const cv::Mat colour = testutil::colourSampleFrame("frame_00100.png");
    // clone() gives the 20x20 crop its own buffer, so its size alone sets it apart, not being a
    // view.
    const cv::Mat cases[] = {frame(cv::Rect(30, 30, 400, 300)),
                             frame(cv::Rect(0, 0, 20, 20)).clone(), colour};
    for (const auto& image : cases) {
        std::vector<cv::Mat> pyramid;
        EXPECT_EQ(replicas::detail::buildFlowPyramidWith(CompiledCode::baseline, image, pyramid,
                                                         tracker_window, 3),
                  -1)
            << image.size();
        // A refusal must leave the vector empty; the public call below then fills that same
        // vector.
        EXPECT_TRUE(pyramid.empty());
        std::vector<cv::Mat> expected;
        const int levels = cv::buildOpticalFlowPyramid(image, expected, tracker_window, 3, true);
        EXPECT_EQ(replicas::buildFlowPyramid(image, pyramid, tracker_window, 3), levels);
        EXPECT_TRUE(samePyramids(expected, pyramid, tracker_window));
    }
}

} // namespace
