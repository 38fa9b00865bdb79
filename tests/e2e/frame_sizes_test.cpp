// Frames that a stage cannot work on, too small for its settings or of
// another size than the frames before them, end the run with status 3 and
// one line in its own words: the stage, the frame, its size, and the
// smallest size the stage takes or the size of the frames before it.
#include <gtest/gtest.h>

#include <boost/algorithm/string/replace.hpp>
#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "run_orvane.h"

namespace {

const std::string examples = ORVANE_EXAMPLES;

std::string sizeText(const cv::Size& size)
{
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// A few frames of the sample clip scaled to `size`, with corners to follow.
std::vector<cv::Mat> scaledSampleFrames(const cv::Size& size, std::size_t count)
{
    std::vector<cv::Mat> frames;
    const auto files = e2e::sampleFrames();
    for (std::size_t k = 0; k < count; ++k) {
        cv::Mat frame;
        cv::resize(cv::imread(files[120 + k]), frame, size, 0, 0, cv::INTER_AREA);
        frames.push_back(frame);
    }
    return frames;
}

e2e::RunResult runExample(const e2e::TempDir& dir, const std::string& example, const std::string& input,
                          const std::string& settings = "")
{
    e2e::RunOptions options;
    options.working_directory = dir.path().string();
    return e2e::runOrvane({"-p", examples + "/" + example + ".xml", "-s",
                           settings.empty() ? examples + "/" + example + ".json" : settings, "-i", input},
                          options);
}

} // namespace

// Corners are refined in a window reaching 21 pixels each side: 47 pixels
// each way are the least (sizes even here, as MJPEG writes them).
TEST(FrameSizes, AVideoTooSmallForTheCornerRefinementEndsInOwnWords)
{
    const cv::Size taken(48, 48);
    for (const cv::Size size : {cv::Size(32, 24), cv::Size(46, 48), cv::Size(48, 46), taken}) {
        SCOPED_TRACE(sizeText(size));
        e2e::TempDir dir;
        const std::string video = dir.file("small.avi");
        cv::VideoWriter writer(video, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 25, size);
        ASSERT_TRUE(writer.isOpened());
        for (const auto& frame : scaledSampleFrames(size, 5))
            writer.write(frame);
        writer.release();

        for (const std::string example : {"feature-classes", "histogram-classes"}) {
            SCOPED_TRACE(example);
            const auto run = runExample(dir, example, video);
            const auto out = e2e::lines(run.out);
            ASSERT_FALSE(out.empty());
            if (size == taken) {
                EXPECT_EQ(run.status, 0) << run.out;
                EXPECT_EQ(out.back().rfind("fps: ", 0), 0u) << run.out;
                continue;
            }
            EXPECT_EQ(run.status, 3);
            EXPECT_EQ(run.out, "Error: Run stopped after 1 frame: stage TrackFeaturesStage cannot work on video "
                               "frame 1: its \"grey\" image is " +
                                   sizeText(size) +
                                   " pixels; the smallest it works on is 47x47, as its corner refinement "
                                   "window reaches 21 pixels each side of a corner\n");
        }
    }
}

TEST(FrameSizes, AFrameOfAnotherSizeInAFolderEndsInOwnWords)
{
    e2e::TempDir dir;
    const std::string frames = dir.file("frames");
    e2e::linkSampleFrames(frames, 19);
    const std::string odd = frames + "/frame_00020.png";
    ASSERT_TRUE(cv::imwrite(odd, scaledSampleFrames({320, 240}, 1)[0]));
    e2e::linkSampleFrames(frames, 10, 20);
    const auto run = runExample(dir, "feature-classes", frames);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "Error: Run stopped after 20 frames: stage TrackFeaturesStage cannot work on \"" + odd +
                           "\": its \"grey\" image is 320x240 pixels, unlike the 720x528 of the frames before "
                           "it; it follows features only between frames of one size\n");
}

// The smallest image a resize takes follows from its factor: the fewest
// pixels it scales to one.
TEST(FrameSizes, TheSmallestFrameFollowsFromTheSettings)
{
    struct Case {
        std::string factor;
        cv::Size frame;
        std::string smallest; // empty when the frame is taken
    };
    const Case cases[] = {
        {"0.5", {1, 1}, "2x2"}, {"0.5", {2, 2}, ""}, {"0.25", {3, 3}, "4x4"}, {"0.25", {4, 4}, ""},
        {"0.1", {9, 12}, "10x10"},
    };
    const std::string settings = e2e::readFile(examples + "/conditioning.json");
    const std::string from = R"("resize_factor": 0.5)";
    ASSERT_NE(settings.find(from), std::string::npos);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor + " on " + sizeText(c.frame));
        e2e::TempDir dir;
        const std::string frames = dir.file("frames");
        boost::filesystem::create_directories(frames);
        ASSERT_TRUE(cv::imwrite(frames + "/frame_1.png", scaledSampleFrames(c.frame, 1)[0]));
        const std::string changed = dir.write(
            "settings.json", boost::algorithm::replace_first_copy(settings, from, R"("resize_factor": )" + c.factor));
        const auto run = runExample(dir, "conditioning", frames, changed);
        if (c.smallest.empty()) {
            EXPECT_EQ(run.status, 0) << run.out;
            continue;
        }
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.out, "Error: Run stopped after 1 frame: stage ResizeImageStage cannot work on \"" + frames +
                               "/frame_1.png\": its \"grey\" image is " + sizeText(c.frame) +
                               " pixels; the smallest it works on is " + c.smallest + ", which its \"resize_factor\" of " +
                               c.factor + " scales to one pixel\n");
    }
}
