// orvane-extract-frames turns a video into a folder of numbered frames.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "run_orvane.h"
#include "scene_videos.h"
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

// An output folder that cannot be made or written is named on one line,
// before any frame is decoded, with the status of an unwritable frame.
TEST(ExtractFrames, AnOutputFolderItCannotMakeIsOneErrorLine)
{
    e2e::TempDir dir;
    const auto file = dir.write("a-file", "not a folder\n");
    const std::string locked = dir.file("locked");
    boost::filesystem::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    struct Case {
        std::string folder;
        std::string error;
        bool needs_rights;
    };
    const Case cases[] = {
        {file, "Error: output folder \"" + file + "\" is not a folder", false},
        {file + "/frames", "Error: cannot make output folder \"" + file + "/frames\": Not a directory",
         false},
        {locked + "/frames",
         "Error: cannot make output folder \"" + locked + "/frames\": Permission denied", true},
        {locked, "Error: cannot write in output folder \"" + locked + "\": Permission denied", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        if (c.needs_rights && !e2e::fileRightsHonoured())
            continue; // root writes wherever it likes where it cannot give that up
        e2e::RunOptions options;
        options.program = ORVANE_EXTRACT_FRAMES_BINARY;
        options.honour_file_rights = c.needs_rights;
        const auto run = e2e::runOrvane({ORVANE_EXAMPLES "/data/Megamind.avi", c.folder}, options);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(e2e::lines(run.out), std::vector<std::string>{c.error});
    }
    EXPECT_EQ(e2e::readFile(file), "not a folder\n");
    EXPECT_TRUE(e2e::folderNames(locked).empty());
    ::chmod(locked.c_str(), 0755);
}

// The frames orvane itself reads from a video: standing as players show
// them for a video marked to be shown turned, all of them at a frame rate that keeps changing, and
// nothing said on standard error by a decoder of someone else's.
TEST(ExtractFrames, WritesTheFramesOrvaneReadsFromAVideo)
{
    for (const std::string video : {ORVANE_TEST_VIDEOS "/rotated-90.mp4", ORVANE_TEST_VIDEOS "/vfr.mkv"}) {
        SCOPED_TRACE(video);
        if (!boost::filesystem::exists(video))
            GTEST_SKIP() << video << " was not made (no ffmpeg)";
        e2e::TempDir dir;
        const auto run = runExtract({video, dir.file("frames")});
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_EQ(run.out, "270 frames written to " + dir.file("frames") + "\n");
        EXPECT_EQ(run.err, "");
        // As FFmpeg's own command line shows them, turned as players show them.
        const auto reference = e2e::ffmpegFrames(video, dir.file("ffmpeg"));
        ASSERT_EQ(reference.size(), 270u);
        for (const std::size_t number : {1, 155, 270}) {
            char name[32];
            std::snprintf(name, sizeof name, "frame_%05zu.png", number);
            const cv::Mat frame = cv::imread(reference[number - 1]);
            const cv::Mat written = cv::imread(dir.file("frames/" + std::string(name)));
            ASSERT_EQ(written.size(), frame.size()) << name;
            EXPECT_EQ(cv::norm(written, frame, cv::NORM_INF), 0) << name;
        }
    }
}
