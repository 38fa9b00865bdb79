// A count of one takes the singular, in every program's own words.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "batch_runs.h"
#include "scene_videos.h"

namespace {

// One frame of the sample clip, and a result that makes it one scene.
struct OneFrame {
    e2e::TempDir dir;
    std::string frames = dir.file("one");
    std::string result = dir.write("one.csv", "Keyframe,Class\n1,0\n");

    OneFrame() { e2e::linkSampleFrames(frames, 1); }
};

} // namespace

TEST(CountedWords, OneFrameWritten)
{
    e2e::TempDir dir;
    cv::VideoWriter writer(dir.file("clip.avi"), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                           cv::Size(64, 48));
    ASSERT_TRUE(writer.isOpened());
    writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(90)));
    writer.release();
    e2e::RunOptions options;
    options.program = ORVANE_EXTRACT_FRAMES_BINARY;
    options.working_directory = dir.path().string();
    const auto run = e2e::runOrvane({"clip.avi", "frames"}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "1 frame written to frames\n");
}

TEST(CountedWords, OneImageOfOneSceneFromOneFrame)
{
    const OneFrame one;
    const auto images = e2e::runScenes({"images", "--count", "1", one.result, one.frames, one.dir.file("images")});
    EXPECT_EQ(images.status, 0) << images.out;
    EXPECT_EQ(images.out, "Wrote 1 image of 1 scene to \"" + one.dir.file("images") + "\"\n");

    const auto past_end = e2e::runScenes(
        {"list", one.dir.write("late.csv", "Keyframe,Class\n2,0\n"), one.frames});
    EXPECT_EQ(past_end.status, 2) << past_end.out;
    EXPECT_EQ(past_end.out, "Error: keyframe 2 lies past the end of the input (1 frame)\n");
}

// One input on one CPU: one OpenCV thread, and a result of one keyframe in
// one class (the sample's first cut, at frame 99).
TEST(CountedWords, OneInputOneThreadOneKeyframeOneClass)
{
    e2e::TempDir dir;
    const std::string frames = dir.file("frames/Short");
    e2e::linkSampleFrames(frames, 120);
    e2e::RunOptions options;
    options.environment["SLURM_CPUS_PER_TASK"] = "1";
    auto arguments = e2e::exampleFiles();
    arguments.insert(arguments.end(), {"--output", dir.file("out"), frames});
    const auto run = e2e::runBatch(arguments, options);
    EXPECT_EQ(run.status, 0) << run.out;
    const auto out = e2e::lines(run.out);
    ASSERT_EQ(out.size(), 3u) << run.out;
    EXPECT_EQ(out[0], "Running 1 input, 1 at once, with 1 OpenCV thread");
    EXPECT_EQ(out[1].rfind("completed " + frames + ": 120 frames, 1 keyframe, 1 class, ", 0), 0u) << out[1];
    EXPECT_EQ(out[2].rfind("Batch of 1 input: 1 completed; ", 0), 0u) << out[2];
}
