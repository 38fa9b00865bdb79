#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "../support/opencv_threads.h"
#include "../support/sample_frames.h"
#include "../support/texture_images.h"
#include "replicas/orb_features.h"

namespace {

// The feature classifier's settings.
const replicas::OrbSettings classifier{200, 1.1f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 32, 20};

cv::Ptr<cv::ORB> openCvOrb(const replicas::OrbSettings& s)
{
    return cv::ORB::create(s.features, s.scale_factor, s.levels, s.edge_threshold, s.first_level,
                           s.wta_k, s.score_type, s.patch_size, s.fast_threshold);
}

// Every field of every keypoint bit for bit, in order, and every descriptor
// byte, so that a last-place difference in a response or an angle shows.
::testing::AssertionResult sameFeatures(const std::vector<cv::KeyPoint>& expected_points,
                                        const cv::Mat& expected, const std::vector<cv::KeyPoint>& points,
                                        const cv::Mat& actual)
{
    if (points.size() != expected_points.size())
        return ::testing::AssertionFailure()
               << expected_points.size() << " keypoints expected, " << points.size() << " given";
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& e = expected_points[i];
        const auto& a = points[i];
        if (std::memcmp(&e.pt, &a.pt, sizeof e.pt) != 0 || std::memcmp(&e.angle, &a.angle, sizeof e.angle) != 0 ||
            std::memcmp(&e.response, &a.response, sizeof e.response) != 0 ||
            std::memcmp(&e.size, &a.size, sizeof e.size) != 0 || e.octave != a.octave || e.class_id != a.class_id)
            return ::testing::AssertionFailure()
                   << "keypoint " << i << ": OpenCV gives " << e.pt << " angle " << e.angle << " response "
                   << e.response << " level " << e.octave << ", ours " << a.pt << " angle " << a.angle
                   << " response " << a.response << " level " << a.octave;
    }
    if (actual.size() != expected.size() || actual.type() != expected.type())
        return ::testing::AssertionFailure() << "descriptors of " << expected.size() << " expected, "
                                             << actual.size() << " given";
    for (int row = 0; row < actual.rows; ++row)
        if (std::memcmp(actual.ptr(row), expected.ptr(row), actual.cols * actual.elemSize()) != 0)
            return ::testing::AssertionFailure() << "descriptor " << row << " differs";
    return ::testing::AssertionSuccess();
}

// The copy against cv::ORB, on one worker and on several.
::testing::AssertionResult detectsAsOpenCv(const cv::Mat& image, const replicas::OrbSettings& settings)
{
    std::vector<cv::KeyPoint> expected_points;
    cv::Mat expected;
    openCvOrb(settings)->detectAndCompute(image, cv::noArray(), expected_points, expected);
    for (const int workers : {1, 3}) {
        const testutil::OpenCvThreads threads(workers);
        std::vector<cv::KeyPoint> points;
        cv::Mat actual;
        replicas::detail::detectAndDescribeOrbCopy(image, settings, points, actual);
        auto same = sameFeatures(expected_points, expected, points, actual);
        if (!same)
            return same << " (" << workers << " workers)";
    }
    // And what the program calls, the copy or OpenCV's.
    std::vector<cv::KeyPoint> points;
    cv::Mat actual;
    replicas::detectAndDescribeOrb(image, settings, points, actual);
    return sameFeatures(expected_points, expected, points, actual);
}

cv::Mat sampleFrame(int number, bool colour)
{
    char file[32];
    std::snprintf(file, sizeof file, "frame_%05d.png", number);
    return colour ? testutil::colourSampleFrame(file) : testutil::greySampleFrame(file);
}

cv::Mat noise(cv::Size size, unsigned seed)
{
    cv::Mat image(size, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    return image;
}

} // namespace

// Frames of all four shots, grey and in colour: their keypoints reach every
// level of the pyramid and fill each level's share.
TEST(OrbFeatures, FramesOfTheClipGiveOpenCvsKeypointsAndDescriptors)
{
    for (int number = 1; number <= 270; number += 9) {
        for (const bool colour : {false, true}) {
            const cv::Mat image = sampleFrame(number, colour);
            ASSERT_FALSE(image.empty()) << number;
            EXPECT_TRUE(detectsAsOpenCv(image, classifier))
                << "frame " << number << (colour ? " in colour" : " in grey");
        }
    }
}

// Pictures where levels run short of keypoints or have none, pictures no
// larger than the border, and a view into a larger image, whose first level
// takes its border from the pixels around the view.
TEST(OrbFeatures, SmallSparseAndCroppedPicturesGiveOpenCvsResult)
{
    const cv::Mat frame = testutil::greySampleFrame("frame_00155.png");
    const std::vector<std::pair<std::string, cv::Mat>> pictures = {
        {"one patch", testutil::texturedPicture({180, 90}, {{{50, 45}, 14, 7}})},
        {"flat grey", cv::Mat(120, 160, CV_8UC1, cv::Scalar(128))},
        {"noise 64x48", noise({64, 48}, 3)},
        {"noise 40x40", noise({40, 40}, 4)},
        {"noise 7x5", noise({7, 5}, 5)},
        {"one pixel", cv::Mat(1, 1, CV_8UC1, cv::Scalar(9))},
        {"a view into a frame", frame(cv::Rect(101, 77, 333, 222))},
    };
    for (const auto& [name, image] : pictures)
        EXPECT_TRUE(detectsAsOpenCv(image, classifier)) << name;
}

// The same steps with other numbers: more features than a level finds,
// fewer and coarser levels, a smaller patch and border, another threshold.
TEST(OrbFeatures, OtherSettingsGiveOpenCvsResult)
{
    const std::vector<replicas::OrbSettings> settings = {
        {500, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 32, 20},
        {300, 1.5f, 3, 15, 0, 2, cv::ORB::HARRIS_SCORE, 20, 12},
        {50, 1.05f, 12, 40, 0, 2, cv::ORB::HARRIS_SCORE, 44, 30},
    };
    for (const auto& s : settings)
        for (const int number : {40, 130, 240})
            EXPECT_TRUE(detectsAsOpenCv(sampleFrame(number, false), s))
                << s.features << " features, scale " << s.scale_factor << ", " << s.levels
                << " levels, patch " << s.patch_size << ", frame " << number;
}
