// orvane-extract-frames turns a video into a folder of numbered frames.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "run_orvane.h"
#include "usage_checks.h"

namespace {

const std::string extract_usage = "Usage: orvane-extract-frames <video> <output folder>";

e2e::RunResult runExtract(const std::vector<std::string>& arguments)
{
    return e2e::runProgram(ORVANE_EXTRACT_FRAMES_BINARY, arguments);
}

} // namespace

TEST(ExtractFrames, HelpAndVersion)
{
    for (const char* asking : {"--help", "-h"})
        e2e::expectHelp(runExtract({asking}), extract_usage,
                        {"<video>", "<output folder>", "-h, --help", "--version"});
    e2e::expectVersion(runExtract({"--version"}), "orvane-extract-frames");
    e2e::expectVersion(runExtract({"clip.avi", "--version"}), "orvane-extract-frames");
}

TEST(ExtractFrames, RejectedCommandLinesPrintTheUsageLineAndWhatIsWrong)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    const Case rejected[] = {
        {{}, "missing arguments <video>, <output folder>"},
        {{"clip.avi"}, "missing argument <output folder>"},
        {{"clip.avi", "frames", "more"}, "unexpected word \"more\""},
        {{"--fps=5", "clip.avi", "frames"}, "unknown option --fps"},
        {{"--help=me"}, "option --help takes no value"},
        {{"--version", "--version"}, "option --version given more than once"},
    };
    for (const auto& c : rejected) {
        SCOPED_TRACE(c.problem);
        e2e::expectRejected(runExtract(c.arguments), extract_usage, c.problem);
    }
}

TEST(ExtractFrames, NamesStartingWithADashFollowTwoDashes)
{
    e2e::TempDir dir;
    cv::VideoWriter writer(dir.file("-clip.avi"), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25,
                           cv::Size(64, 48));
    ASSERT_TRUE(writer.isOpened());
    for (int shade : {40, 200})
        writer.write(cv::Mat(48, 64, CV_8UC3, cv::Scalar::all(shade)));
    writer.release();

    e2e::RunOptions options;
    options.program = ORVANE_EXTRACT_FRAMES_BINARY;
    options.working_directory = dir.path().string();
    const auto run = e2e::runOrvane({"--", "-clip.avi", "-frames"}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "2 frames written to -frames\n");
    const cv::Mat second = cv::imread(dir.file("-frames/frame_00002.png"), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(second.empty());
    EXPECT_NEAR(cv::mean(second)[0], 200, 8);
}
