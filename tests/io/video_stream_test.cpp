#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem.hpp>
#include <opencv2/videoio.hpp>

extern "C" {
#include <libavutil/frame.h>
}

#include "io/video_stream.h"

// The sample clip's frames come out as OpenCV's reader gives them, each
// with its own time, the last ones too: OpenCV's position reads 0 there.
TEST(VideoStream, GivesOpenCvsFramesEachWithItsOwnTime)
{
    io::VideoStream video(ORVANE_SAMPLE_VIDEO);
    cv::VideoCapture capture(ORVANE_SAMPLE_VIDEO, cv::CAP_FFMPEG);
    ASSERT_TRUE(capture.isOpened());
    const double step = 125.0 / 2997.0; // the clip's frame time
    cv::Mat expected;
    double previous = -1;
    for (const AVFrame* frame = video.next(); frame; frame = video.next()) {
        SCOPED_TRACE(video.framesRead());
        ASSERT_TRUE(capture.read(expected));
        EXPECT_EQ(cv::norm(video.bgrImage(*frame), expected, cv::NORM_INF), 0);
        // The AVI's frame n lies at n frame times: the first one is late by one.
        EXPECT_NEAR(video.frameStart(), static_cast<double>(video.framesRead()) * step, 1e-9);
        EXPECT_GT(video.frameStart(), previous);
        previous = video.frameStart();
    }
    EXPECT_FALSE(capture.read(expected));
    EXPECT_EQ(video.framesRead(), 270u);
    EXPECT_EQ(video.expectedCount(), 270u);
    EXPECT_TRUE(video.hasAudio());
}

TEST(VideoStream, AFileWithoutVideoIsNamed)
{
    const auto text = boost::filesystem::temp_directory_path() /
                      boost::filesystem::unique_path("orvane-not-a-video-%%%%%%.mp4");
    std::ofstream(text.string()) << "no video in here";
    for (const std::string& path : {text.string(), text.string() + ".gone"}) {
        try {
            io::VideoStream video(path);
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "input \"" + path + "\" is neither a folder nor a readable video");
        }
    }
    boost::filesystem::remove(text);
}
