// A video marked to be shown turned or mirrored, as phones and their front
// cameras mark what they film, is read by every program as players and
// FFmpeg show it: the frames FFmpeg's own command line extracts from it are
// the reference, and a run on the video is a run on those frames in a
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>

#include "scene_videos.h"

namespace {

class TurnedVideoTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        if (!boost::filesystem::exists(video))
            GTEST_SKIP() << video << " was not made (no ffmpeg)";
        // Every turn takes the same code; under a sanitizer, where each
        // case costs some 20 s, a quarter turn and a mirrored three-quarter
        // turn stand for all seven, which the plain suite compares.
        if (e2e::sanitized_build && GetParam() != "rotated-90" && GetParam() != "mirrored-270")
            GTEST_SKIP() << "under a sanitizer, rotated-90 and mirrored-270 stand for every turn";
        reference_folder = dir.file("ffmpeg");
        reference = e2e::ffmpegFrames(video, reference_folder);
        ASSERT_EQ(reference.size(), 270u);
    }

    e2e::RunResult runProgram(const char* program, const std::vector<std::string>& arguments) const
    {
        e2e::RunOptions options;
        options.program = program;
        options.working_directory = dir.path().string();
        return e2e::runOrvane(arguments, options);
    }

    // The feature-class example's result on `input`.
    std::string exampleResult(const std::string& input) const
    {
        const auto run = runProgram(ORVANE_BINARY, {"-p", ORVANE_EXAMPLES "/feature-classes.xml", "-s",
                                                    ORVANE_EXAMPLES "/feature-classes.json", "-i", input});
        EXPECT_EQ(run.status, 0) << run.out;
        return e2e::readFile(dir.file("feature-classes.csv"));
    }

    const std::string video = ORVANE_TEST_VIDEOS "/" + GetParam() + ".mp4";
    e2e::TempDir dir;
    std::string reference_folder;
    std::vector<std::string> reference;
};

void expectSameImage(const std::string& written, const std::string& expected)
{
    SCOPED_TRACE(written);
    const cv::Mat ours = cv::imread(written);
    const cv::Mat theirs = cv::imread(expected);
    ASSERT_FALSE(ours.empty());
    ASSERT_EQ(ours.size(), theirs.size());
    EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0);
}

} // namespace

TEST_P(TurnedVideoTest, ExtractedFramesAreFfmpegsFrames)
{
    const std::string folder = dir.file("frames");
    const auto run = runProgram(ORVANE_EXTRACT_FRAMES_BINARY, {video, folder});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto names = e2e::folderNames(folder);
    ASSERT_EQ(names.size(), reference.size());
    for (std::size_t k = 0; k < names.size(); ++k)
        expectSameImage(folder + "/" + names[k], reference[k]);
}

TEST_P(TurnedVideoTest, ARunOnTheVideoIsARunOnFfmpegsFrames)
{
    const std::string from_video = exampleResult(video);
    EXPECT_EQ(from_video, exampleResult(reference_folder));
    EXPECT_NE(from_video.find("Keyframe,Class\n"), std::string::npos) << from_video;
}

TEST_P(TurnedVideoTest, SheetAndSceneImagesShowFfmpegsFrames)
{
    const auto from_video = runProgram(ORVANE_SHEET_BINARY, {e2e::sample_result, video, dir.file("video.png")});
    ASSERT_EQ(from_video.status, 0) << from_video.out;
    const auto from_folder =
        runProgram(ORVANE_SHEET_BINARY, {e2e::sample_result, reference_folder, dir.file("folder.png")});
    ASSERT_EQ(from_folder.status, 0) << from_folder.out;
    expectSameImage(dir.file("video.png"), dir.file("folder.png"));

    // One image a scene, its middle frame; the sample's scenes start at
    // frames 1, 99, 155, 201 and 226 of 270.
    const std::string images = dir.file("images");
    const auto run = e2e::runScenes({"images", "--count", "1", e2e::sample_result, video, images});
    ASSERT_EQ(run.status, 0) << run.out;
    const std::size_t middles[] = {50, 127, 178, 213, 248};
    for (std::size_t scene = 0; scene < 5; ++scene) {
        char name[64];
        std::snprintf(name, sizeof name, "-scene-%03zu-01.png", scene);
        expectSameImage(images + "/" + GetParam() + name, reference[middles[scene] - 1]);
    }
}

// Every way a frame can stand: turned by a quarter, a half and three
// quarters, and mirrored left to right turned by none of these or any.
INSTANTIATE_TEST_SUITE_P(Videos, TurnedVideoTest,
                         testing::Values("rotated-90", "rotated-180", "rotated-270", "mirrored", "mirrored-90",
                                         "mirrored-180", "mirrored-270"),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });
