#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include <boost/filesystem.hpp>
#include <opencv2/videoio.hpp>

#include "io/video_loader.h"
#include "../support/environment.h"

namespace {

std::string videoPath(const std::string& name)
{
    return name == "Megamind.avi" ? std::string(ORVANE_SAMPLE_VIDEO) : std::string(ORVANE_TEST_VIDEOS) + "/" + name;
}

class VideoFramesTest : public ::testing::TestWithParam<const char*> {};

// A video run is made of the frames OpenCV's reader gives, whatever the
// container, the codec, the frame rate or the turn its display matrix asks
// for, and however many decoder threads read it; the count shown with the
// progress is OpenCV's too.
TEST_P(VideoFramesTest, GiveOpenCvsFramesAndCount)
{
    const std::string path = videoPath(GetParam());
    if (!boost::filesystem::exists(path))
        GTEST_SKIP() << path << " was not made (no ffmpeg)";
    for (const bool one_thread : {false, true}) {
        SCOPED_TRACE(one_thread ? "one decoder thread" : "the default decoder threads");
        testutil::ScopedEnvironment environment;
        if (one_thread)
            environment.set("OPENCV_FOR_THREADS_NUM", std::string("1"));
        cv::VideoCapture capture(path, cv::CAP_FFMPEG);
        ASSERT_TRUE(capture.isOpened());
        const auto frames = io::openVideo(path);
        EXPECT_EQ(frames->expectedCount(), static_cast<std::size_t>(capture.get(cv::CAP_PROP_FRAME_COUNT)));
        cv::Mat expected;
        cv::Mat frame;
        std::size_t count = 0;
        while (capture.read(expected)) {
            SCOPED_TRACE(count + 1);
            ASSERT_TRUE(frames->next(frame));
            ++count;
            ASSERT_EQ(frame.size(), expected.size());
            ASSERT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0);
        }
        EXPECT_FALSE(frames->next(frame));
        EXPECT_EQ(count, 270u);
    }
}

INSTANTIATE_TEST_SUITE_P(Videos, VideoFramesTest,
                         ::testing::Values("Megamind.avi", "h264.mp4", "vfr.mkv", "rotated-90.mp4",
                                           "rotated-180.mp4", "rotated-270.mp4"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

} // namespace
