#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "../support/opencv_threads.h"
#include "../support/sample_frames.h"
#include "replicas/corner_refinement.h"

using Points = std::vector<cv::Point2f>;

namespace {

const cv::TermCriteria tracker_criteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 40,
                                        0.001);

// Bit for bit, so that a last-place difference or a -0 for a 0 shows.
::testing::AssertionResult sameBits(const Points& expected, const Points& actual)
{
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << expected.size() << " points expected, " << actual.size() << " given";
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp(&expected[i], &actual[i], sizeof(cv::Point2f)) != 0)
            return ::testing::AssertionFailure() << "point " << i << ": OpenCV gives "
                                                 << expected[i] << ", refineCorners "
                                                 << actual[i];
    return ::testing::AssertionSuccess();
}

struct Refinement {
    cv::Size window;
    cv::Size zero_zone;
    cv::TermCriteria criteria;
};

// Every compiled form of the refinement this processor runs, against OpenCV,
// on one worker (each slice of the list is then the whole list) and on
// several.
::testing::AssertionResult refinesAsOpenCv(const cv::Mat& image, const Points& start,
                                           const Refinement& how)
{
    using replicas::detail::CompiledCode;
    Points expected = start;
    cv::cornerSubPix(image, expected, how.window, how.zero_zone, how.criteria);
    for (const int workers : {1, 3}) {
        const testutil::OpenCvThreads threads(workers);
        for (const auto code : {CompiledCode::baseline, CompiledCode::avx2}) {
            if (!replicas::detail::refinementCodeAvailable(code))
                continue;
            Points actual = start;
            replicas::detail::refineCornersWith(code, image, actual, how.window, how.zero_zone,
                                              how.criteria);
            auto same = sameBits(expected, actual);
            if (!same)
                return same << (code == CompiledCode::avx2 ? " (AVX2, " : " (baseline, ")
                            << workers << " workers)";
        }
    }
    Points actual = start;
    replicas::refineCorners(image, actual, how.window, how.zero_zone, how.criteria);
    return sameBits(expected, actual);
}

Points detectedCorners(const cv::Mat& image)
{
    Points corners;
    cv::goodFeaturesToTrack(image, corners, 200, 0.01, 10.0, cv::noArray(), 3, false, 0.04);
    return corners;
}

cv::Mat noise(cv::Size size, double blur, unsigned seed)
{
    cv::Mat image(size, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    if (blur > 0)
        cv::GaussianBlur(image, image, cv::Size(0, 0), blur);
    return image;
}

// Squares of several greys on a dark ground, some cut by the image's edge.
cv::Mat squares()
{
    cv::Mat image(200, 260, CV_8UC1, cv::Scalar(20));
    cv::rectangle(image, cv::Rect(40, 30, 50, 60), cv::Scalar(230), cv::FILLED);
    cv::rectangle(image, cv::Rect(150, 100, 70, 40), cv::Scalar(120), cv::FILLED);
    cv::rectangle(image, cv::Rect(-10, 150, 40, 80), cv::Scalar(200), cv::FILLED);
    cv::rectangle(image, cv::Rect(235, -5, 40, 30), cv::Scalar(90), cv::FILLED);
    cv::GaussianBlur(image, image, cv::Size(0, 0), 1.2);
    return image;
}

} // namespace

// The sample clip's detection frames, with the tracker's settings: the case
// the refinement exists for.
TEST(CornerRefinementTest, SampleFramesGiveOpenCvsPoints)
{
    for (const char* frame : {"frame_00002.png", "frame_00100.png", "frame_00202.png"}) {
        SCOPED_TRACE(frame);
        const cv::Mat image = testutil::greySampleFrame(frame);
        ASSERT_FALSE(image.empty());
        const Points corners = detectedCorners(image);
        ASSERT_GT(corners.size(), 100u);
        EXPECT_TRUE(refinesAsOpenCv(image, corners, {{21, 21}, {-1, -1}, tracker_criteria}));
    }
}

// Every path through a refinement: converging, running out of iterations,
// a flat window (no gradient, so no solution), a point that leaves the image,
// one that drifts beyond its window (OpenCV then keeps the start), patches
// that cross the image's edge (sampled with the border replicated), windows
// of other shapes, a zero zone, and each stopping rule on its own.
TEST(CornerRefinementTest, EveryKindOfPointAndSettingGivesOpenCvsPoints)
{
    const cv::Mat textured = noise({240, 180}, 2.0, 7);
    const cv::Mat shapes = squares();
    Points scattered; // on a grid, at sub-pixel offsets, up to the very edge
    for (float y = 0.f; y < 180.f; y += 13.37f)
        for (float x = 0.f; x < 240.f; x += 11.91f)
            scattered.emplace_back(x, y);
    const Points edges = {{0.f, 0.f},     {259.f, 199.f}, {0.5f, 100.f}, {258.9f, 3.2f},
                          {130.f, 0.25f}, {40.f, 30.f},   {89.6f, 89.4f}};
    const Points on_flat = {{120.f, 90.f}, {10.f, 10.f}};

    struct Case {
        const char* what;
        cv::Mat image;
        Points start;
        Refinement how;
    };
    const cv::TermCriteria count_only(cv::TermCriteria::COUNT, 7, 0);
    const cv::TermCriteria eps_only(cv::TermCriteria::EPS, 0, 0.01);
    const cv::TermCriteria beyond_limit(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 1000,
                                        -1.0);
    const std::vector<Case> cases = {
        {"detected corners", shapes, detectedCorners(shapes), {{21, 21}, {-1, -1}, tracker_criteria}},
        {"noise everywhere", textured, scattered, {{21, 21}, {-1, -1}, tracker_criteria}},
        {"near and on the edges", shapes, edges, {{21, 21}, {-1, -1}, tracker_criteria}},
        {"a flat picture", cv::Mat(120, 160, CV_8UC1, cv::Scalar(77)), on_flat,
         {{21, 21}, {-1, -1}, tracker_criteria}},
        {"a small window", textured, scattered, {{3, 3}, {-1, -1}, tracker_criteria}},
        {"an oblong window", shapes, edges, {{5, 11}, {-1, -1}, tracker_criteria}},
        {"a zero zone", textured, scattered, {{9, 9}, {2, 2}, tracker_criteria}},
        {"a zero zone as wide as the window", textured, scattered, {{4, 4}, {4, 1}, tracker_criteria}},
        {"iterations only", textured, scattered, {{7, 7}, {-1, -1}, count_only}},
        {"accuracy only", textured, scattered, {{7, 7}, {-1, -1}, eps_only}},
        {"more iterations than OpenCV allows", textured, scattered, {{7, 7}, {-1, -1}, beyond_limit}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ASSERT_FALSE(test.start.empty());
        EXPECT_TRUE(refinesAsOpenCv(test.image, test.start, test.how));
    }
}

// Whatever the refinement does not handle itself behaves as OpenCV's does:
// other image types are refined by OpenCV, and what OpenCV refuses is refused.
TEST(CornerRefinementTest, OtherImagesAndRefusedArgumentsBehaveAsInOpenCv)
{
    cv::Mat as_float;
    noise({120, 100}, 2.0, 3).convertTo(as_float, CV_32F);
    const Points start = {{30.3f, 40.7f}, {60.f, 50.f}};
    EXPECT_TRUE(refinesAsOpenCv(as_float, start, {{5, 5}, {-1, -1}, tracker_criteria}));

    const cv::Mat small = noise({40, 40}, 1.0, 5);
    for (const cv::Size window : {cv::Size(21, 21), cv::Size(0, 3)}) {
        SCOPED_TRACE(window);
        Points points = start;
        EXPECT_THROW(cv::cornerSubPix(small, points, window, {-1, -1}, tracker_criteria),
                     cv::Exception);
        EXPECT_THROW(replicas::refineCorners(small, points, window, {-1, -1}, tracker_criteria),
                     cv::Exception);
    }
    cv::Mat colour(100, 100, CV_8UC3, cv::Scalar(1, 2, 3));
    Points points = start;
    EXPECT_THROW(replicas::refineCorners(colour, points, {5, 5}, {-1, -1}, tracker_criteria),
                 cv::Exception);
}
