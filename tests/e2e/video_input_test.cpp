// A video file given as --input runs like the folder of its frames.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "run_orvane.h"

namespace {

const std::string video = ORVANE_EXAMPLES "/data/Megamind.avi";

class VideoInputTest : public testing::TestWithParam<std::string> {
protected:
    e2e::TempDir dir;

    e2e::RunResult run(const std::string& input)
    {
        e2e::RunOptions options;
        options.working_directory = dir.path().string();
        const std::string example = GetParam();
        return e2e::runOrvane({"-p", ORVANE_EXAMPLES "/" + example + ".xml", "-s",
                               ORVANE_EXAMPLES "/" + example + ".json", "-i", input},
                              options);
    }
};

} // namespace

TEST_P(VideoInputTest, GivesTheSameResultAsItsFramesInAFolder)
{
    const std::string csv = dir.file(GetParam() + ".csv");
    const auto from_video = run(video);
    ASSERT_EQ(from_video.status, 0) << from_video.out;
    EXPECT_EQ(e2e::lines(from_video.out).size(), 1u) << from_video.out;
    const std::string video_result = e2e::readFile(csv);

    const auto from_folder = run(ORVANE_SAMPLE_FRAMES);
    ASSERT_EQ(from_folder.status, 0) << from_folder.out;
    EXPECT_EQ(video_result, e2e::readFile(csv));
    EXPECT_EQ(video_result, e2e::readFile(ORVANE_TEST_DATA "/" + GetParam() + ".csv"));
}

INSTANTIATE_TEST_SUITE_P(Examples, VideoInputTest,
                         testing::Values("feature-classes", "histogram-classes"));

TEST(VideoInput, AFileThatIsNoVideoEndsInOrder)
{
    e2e::TempDir dir;
    const std::string not_video = dir.write("clip.avi", "this is not a video\n");
    const std::string empty = dir.write("empty.mp4", "");
    for (const auto& input : {not_video, empty}) {
        const auto result = e2e::runOrvane({"-p", ORVANE_EXAMPLES "/feature-classes.xml", "-s",
                                            ORVANE_EXAMPLES "/feature-classes.json", "-i", input});
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.out, "Error: input \"" + input +
                                  "\" is neither a folder nor a readable video\n");
    }
}

TEST(VideoInput, AStageFailureNamesTheVideoFrame)
{
    // Equalising the colour frame itself fails on the first frame.
    e2e::TempDir dir;
    std::string text = e2e::readFile(ORVANE_EXAMPLES "/conditioning.json");
    const std::string from = R"("input_image": "smooth")";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), R"("input_image": "source")");
    const auto result = e2e::runOrvane({"-p", ORVANE_EXAMPLES "/conditioning.xml", "-s",
                                        dir.write("settings.json", text), "-i", video});
    EXPECT_EQ(result.status, 3) << result.out;
    const auto out = e2e::lines(result.out);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(),
              "Error: Run stopped after 1 frame: stage ImageEqualisationStage failed at video frame 1");
}

// The video reader is a module beside the program, loaded only for a video:
// a program copied away from it still runs folders and names the missing
// module for a video.
TEST(VideoInput, AProgramWithoutItsVideoModuleSaysSoAndStillRunsFolders)
{
    e2e::TempDir dir;
    const std::string alone = dir.file("orvane");
    boost::filesystem::copy_file(ORVANE_BINARY, alone);
    e2e::linkSampleFrames(dir.file("frames"), 3);
    e2e::RunOptions options;
    options.program = alone;
    options.working_directory = dir.path().string();
    const std::vector<std::string> example = {"-p", ORVANE_EXAMPLES "/feature-classes.xml", "-s",
                                              ORVANE_EXAMPLES "/feature-classes.json", "-i"};
    auto arguments = example;
    arguments.push_back(video);
    const auto result = e2e::runOrvane(arguments, options);
    EXPECT_EQ(result.status, 2) << result.out;
    EXPECT_EQ(result.out.rfind("Error: the video reader \"" + dir.file("orvane-video.so") +
                                   "\" cannot be loaded: ",
                               0),
              0u)
        << result.out;
    EXPECT_EQ(e2e::lines(result.out).size(), 1u) << result.out;

    arguments = example;
    arguments.push_back(dir.file("frames"));
    const auto folder_run = e2e::runOrvane(arguments, options);
    EXPECT_EQ(folder_run.status, 0) << folder_run.out;
    EXPECT_EQ(e2e::lines(folder_run.out).back().rfind("fps: ", 0), 0u) << folder_run.out;
}
