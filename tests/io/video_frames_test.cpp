#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include <boost/filesystem.hpp>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include "io/video_loader.h"
#include "../support/environment.h"

namespace {

std::string videoPath(const std::string& name)
{
    return name == "Megamind.avi" ? std::string(ORVANE_SAMPLE_VIDEO) : std::string(ORVANE_TEST_VIDEOS) + "/" + name;
}

using Lay = std::function<cv::Mat(const cv::Mat&)>;

cv::Mat asDecoded(const cv::Mat& frame)
{
    return frame;
}

Lay rotated(cv::RotateFlags turn)
{
    return [turn](const cv::Mat& frame) {
        cv::Mat turned;
        cv::rotate(frame, turned, turn);
        return turned;
    };
}

// Mirrored left to right, then turned by `turn` when given.
Lay mirrored(const Lay& turn = asDecoded)
{
    return [turn](const cv::Mat& frame) {
        cv::Mat flipped;
        cv::flip(frame, flipped, 1);
        return turn(flipped);
    };
}

struct Video {
    const char* name;
    // The video OpenCV's reader reads unturned, and how its frames stand in
    // `name` as players show them (made from it with a display matrix,
    // whose turn is anticlockwise). OpenCV 4.6's reader turns these
    // matrices' quarter turns the other way and mirrors nothing.
    const char* source;
    Lay lay;
};

void PrintTo(const Video& video, std::ostream* os)
{
    *os << video.name;
}

class VideoFramesTest : public ::testing::TestWithParam<Video> {};

// A video run is made of the frames OpenCV's reader gives, whatever the
// container, the codec or the frame rate, and however many decoder threads
// read it, turned and mirrored as its display matrix asks; the count shown
// with the progress is OpenCV's too.
TEST_P(VideoFramesTest, GiveOpenCvsFramesAndCount)
{
    const Video& video = GetParam();
    const std::string path = videoPath(video.name);
    if (!boost::filesystem::exists(path))
        GTEST_SKIP() << path << " was not made (no ffmpeg)";
    for (const bool one_thread : {false, true}) {
        SCOPED_TRACE(one_thread ? "one decoder thread" : "the default decoder threads");
        testutil::ScopedEnvironment environment;
        if (one_thread)
            environment.set("OPENCV_FOR_THREADS_NUM", std::string("1"));
        cv::VideoCapture capture(videoPath(video.source), cv::CAP_FFMPEG);
        ASSERT_TRUE(capture.isOpened());
        const auto frames = io::openVideo(path);
        EXPECT_EQ(frames->expectedCount(), static_cast<std::size_t>(capture.get(cv::CAP_PROP_FRAME_COUNT)));
        cv::Mat decoded;
        cv::Mat frame;
        std::size_t count = 0;
        while (capture.read(decoded)) {
            SCOPED_TRACE(count + 1);
            ASSERT_TRUE(frames->next(frame));
            ++count;
            const cv::Mat expected = video.lay(decoded);
            ASSERT_EQ(frame.size(), expected.size());
            ASSERT_EQ(cv::norm(frame, expected, cv::NORM_INF), 0);
        }
        EXPECT_FALSE(frames->next(frame));
        EXPECT_EQ(count, 270u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Videos, VideoFramesTest,
    ::testing::Values(Video{"Megamind.avi", "Megamind.avi", asDecoded}, Video{"h264.mp4", "h264.mp4", asDecoded},
                      Video{"vfr.mkv", "vfr.mkv", asDecoded},
                      Video{"rotated-90.mp4", "h264.mp4", rotated(cv::ROTATE_90_COUNTERCLOCKWISE)},
                      Video{"rotated-180.mp4", "h264.mp4", rotated(cv::ROTATE_180)},
                      Video{"rotated-270.mp4", "h264.mp4", rotated(cv::ROTATE_90_CLOCKWISE)},
                      Video{"mirrored.mp4", "h264.mp4", mirrored()},
                      Video{"mirrored-90.mp4", "h264.mp4", mirrored(rotated(cv::ROTATE_90_COUNTERCLOCKWISE))},
                      Video{"mirrored-180.mp4", "h264.mp4", mirrored(rotated(cv::ROTATE_180))},
                      Video{"mirrored-270.mp4", "h264.mp4", mirrored(rotated(cv::ROTATE_90_CLOCKWISE))}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
