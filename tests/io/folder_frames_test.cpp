// A folder's frames read ahead on any number of threads come as one thread
// reading them in turn gave them: in name order, each skipped file's warning
// at its place, the label and the count following the frames given.
#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>

#include "../support/png_files.h"
#include "../support/png_writer.h"
#include "io/frame_source.h"
#include "replicas/opencv_calls.h"

namespace fs = boost::filesystem;

namespace {

// The parameter is the reader count handed to FolderFrames. The expectations don't depend on it,
// so a result that varied with the number of threads would fail under one of the instances.
class FolderFramesTest : public testing::TestWithParam<std::size_t> {
protected:
    // unique_path puts random hex digits in place of the percent signs, so tests running at the
    // same time don't share a folder.
    fs::path root = fs::temp_directory_path() / fs::unique_path("orvane-folder-frames-%%%%-%%%%");

    FolderFramesTest() { fs::create_directories(root); }
    // Runs after the test body, whose local FolderFrames is gone by then, so the folder is not
    // removed under a source still in use.
    ~FolderFramesTest() override { fs::remove_all(root); }

    std::string path(const std::string& name) const { return (root / name).string(); }

    // A frame whose size and colour tell it from the others.
    void frame(const std::string& name, int rows, int shade) const
    {
        // Three columns more than rows, so swapped dimensions would show: 8 rows give 8 x 11. PNG
        // is lossless, so the shade read back is exactly the one written.
        cv::imwrite(path(name), cv::Mat(rows, rows + 3, CV_8UC3, cv::Scalar::all(shade)));
    }

    // Writes the bytes untouched; empty content leaves a file of zero length, which still takes a
    // place in the listing.
    void file(const std::string& name, const std::string& content) const
    {
        std::ofstream(path(name), std::ios::binary) << content;
    }
};

// What one call of next() gave and said.
struct Step {
    bool frame = false;
    int rows = 0;
    // No 8-bit pixel can be -1, so this value marks a call that gave no frame.
    int shade = -1;
    std::string said;
    std::string label;
    std::size_t expected = 0;
};

// The call that returns false is recorded too, so a run of n frames gives n + 1 steps and the
// result is never empty.
std::vector<Step> takeAll(io::FrameSource& source)
{
    std::vector<Step> steps;
    for (;;) {
        Step step;
        cv::Mat image;
        testing::internal::CaptureStdout();
        step.frame = source.next(image);
        // The capture ends before the next one starts: googletest allows only one capture of
        // standard output at a time.
        step.said = testing::internal::GetCapturedStdout();
        if (step.frame) {
            step.rows = image.rows;
            step.shade = image.at<cv::Vec3b>(0, 0)[0];
        }
        // Read after the failing call as well, to show what label and count remain once the frames
        // have run out.
        step.label = source.frameLabel();
        step.expected = source.expectedCount();
        steps.push_back(step);
        if (!step.frame)
            return steps;
    }
}

} // namespace

TEST_P(FolderFramesTest, StrayFilesAndSizeChangesComeAtTheirPlace)
{
    file("frame_0.txt", "notes");
    frame("frame_1.png", 8, 10);
    frame("frame_2.png", 8, 20);
    file("frame_2b.png", "");
    frame("frame_3.png", 30, 30); // another size, mid-run
    std::string png;
    {
        std::ifstream in(path("frame_3.png"), std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first half keeps the PNG signature, so the name and the opening bytes look right and
    // only decoding shows the damage.
    file("frame_3b.png", png.substr(0, png.size() / 2));
    file("frame_3c.ppm", "P6\n100000 100000\n255\n"); // cv::imread throws on it
    // Numbers past 9 make the order matter: compared character by character, frame_10.png would
    // come before frame_2.png.
    for (int k = 4; k <= 12; ++k)
        frame("frame_" + std::to_string(k) + ".png", 8, 10 * k);
    // The subfolder's name falls among the frames, yet it must bring no warning and no place in
    // the count.
    fs::create_directory(root / "frame_5_subfolder");

    io::FolderFrames source(root.string(), GetParam());
    const auto steps = takeAll(source);

    const auto warning = [&](const std::string& name) {
        return "Warning: skipping \"" + path(name) + "\": not a readable image\n";
    };
    // Seven files from frame_0.txt to frame_3c.ppm and nine frames from 4 to 12; the subfolder is
    // left out.
    const std::size_t files = 16;
    // A skipped file's warning comes with the call that gives the next frame, and only then does
    // the count drop. At frame_2.png it is still 15, even if a reader has already found
    // frame_2b.png unreadable; frame_4.png passes two bad files and takes it from 14 to 12.
    std::vector<Step> expected = {
        {true, 8, 10, warning("frame_0.txt"), "\"" + path("frame_1.png") + "\"", files - 1},
        {true, 8, 20, "", "\"" + path("frame_2.png") + "\"", files - 1},
        {true, 30, 30, warning("frame_2b.png"), "\"" + path("frame_3.png") + "\"", files - 2},
        {true, 8, 40, warning("frame_3b.png") + warning("frame_3c.ppm"),
         "\"" + path("frame_4.png") + "\"", files - 4},
    };
    for (int k = 5; k <= 12; ++k)
        expected.push_back({true, 8, 10 * k, "", "\"" + path("frame_" + std::to_string(k) + ".png") + "\"",
                            files - 4});
    // The end keeps the last frame's label and the count, which now equals the 12 frames given.
    expected.push_back({false, 0, -1, "", "\"" + path("frame_12.png") + "\"", files - 4});

    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("call " + std::to_string(k + 1));
        EXPECT_EQ(steps[k].frame, expected[k].frame);
        EXPECT_EQ(steps[k].rows, expected[k].rows);
        EXPECT_EQ(steps[k].shade, expected[k].shade);
        EXPECT_EQ(steps[k].said, expected[k].said);
        EXPECT_EQ(steps[k].label, expected[k].label);
        EXPECT_EQ(steps[k].expected, expected[k].expected);
    }
}

// A range takes the files of its places in the listing, and never reads
// those before its start: a stray file there is not warned of.
TEST_P(FolderFramesTest, ARangeReadsItsFilesAlone)
{
    // The stray file holds place 1, so place k is frame_k.png, and the range 3 to 5, both ends
    // included, gives shades 30, 40 and 50.
    file("frame_1.txt", "notes");
    for (int k = 2; k <= 6; ++k)
        frame("frame_" + std::to_string(k) + ".png", 8, 10 * k);
    base::FrameRange range;
    range.start = base::FramePlace{3, std::nullopt, "3"};
    range.end = base::FramePlace{5, std::nullopt, "5"};
    io::FolderFrames source(root.string(), range, GetParam());
    // Both values must be known from the listing, before the first call of next().
    EXPECT_EQ(source.firstFrameNumber(), 3u);
    EXPECT_EQ(source.expectedCount(), 3u);
    const auto steps = takeAll(source);
    ASSERT_EQ(steps.size(), 4u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(steps[k].shade, 10 * (k + 3));
        EXPECT_EQ(steps[k].said, "");
    }
    EXPECT_FALSE(steps[3].frame);

    // Place 7 is the first one beyond the six files. The end is cleared so that the start alone is
    // at fault, and the text changes along with the number because the message quotes it.
    range.start->frame = 7;
    range.start->text = "7";
    range.end.reset();
    try {
        io::FolderFrames past(root.string(), range, GetParam());
        ADD_FAILURE() << "a start past the last file";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "--start 7 lies past the last frame of folder \"" + root.string() +
                                    "\", which holds 6 files");
    }
}

TEST_P(FolderFramesTest, AFolderWithoutAFrameSaysSoOnce)
{
    // Both passes share one folder, so the empty case has to come first.
    for (const bool with_stray_file : {false, true}) {
        SCOPED_TRACE(with_stray_file ? "a stray file" : "empty");
        if (with_stray_file)
            file("notes.txt", "no frame");
        io::FolderFrames source(root.string(), GetParam());
        const auto steps = takeAll(source);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].said,
                  (with_stray_file ? "Warning: skipping \"" + path("notes.txt") + "\": not a readable image\n"
                                   : std::string()) +
                      "Warning: input folder \"" + root.string() +
                      "\" holds no file that decodes as an image (subfolders are not read)\n");
        EXPECT_EQ(steps[0].expected, 0u);
        // Asking again after the end must return false without repeating the message.
        EXPECT_EQ(takeAll(source)[0].said, "") << "said once";
    }
}

TEST_P(FolderFramesTest, OneFrameIsOneFrame)
{
    frame("only.png", 8, 70);
    io::FolderFrames source(root.string(), GetParam());
    const auto steps = takeAll(source);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_TRUE(steps[0].frame);
    EXPECT_EQ(steps[0].shade, 70);
    EXPECT_EQ(steps[0].label, "\"" + path("only.png") + "\"");
    EXPECT_EQ(steps[1].said, "");
}

// Stopped mid-run, as the driver does on an interruption or a failed stage:
// the files read ahead are dropped, and their warnings never said.
TEST_P(FolderFramesTest, AStoppedFolderGivesNothingMoreAndSaysNothingMore)
{
    // A dot sorts before a letter, so the listing alternates: frame_1.png, frame_1b.png,
    // frame_2.png, and so on, 40 files in all.
    for (int k = 1; k <= 20; ++k) {
        frame("frame_" + std::to_string(k) + ".png", 8, k);
        file("frame_" + std::to_string(k) + "b.png", "");
    }
    io::FolderFrames source(root.string(), GetParam());
    cv::Mat image;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(source.next(image));
    ASSERT_TRUE(source.next(image));
    source.stop();
    EXPECT_FALSE(source.next(image));
    // The second call passed frame_1b.png and so gave its warning. The one for frame_2b.png was
    // due with the third frame, which stop() prevents.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: skipping \"" + path("frame_1b.png") + "\": not a readable image\n");
    EXPECT_EQ(source.frameLabel(), "\"" + path("frame_2.png") + "\"");
    // 40 files less the one skipped; those dropped by stop() are not subtracted.
    EXPECT_EQ(source.expectedCount(), 39u);
}

// Frames that libpng warns about alike: one line on standard output names
// the first, and nothing reaches standard error; with OpenCV's own calls,
// imread says the warning there instead, for each frame.
TEST_P(FolderFramesTest, ALibpngWarningIsSaidOnceForTheFirstFrameThatGivesIt)
{
    frame("frame_1.png", 8, 10);
    std::string png;
    {
        std::ifstream in(path("frame_1.png"), std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string warned = testutil::withBadColourProfile(png);
    file("frame_2.png", warned);
    file("frame_3.png", warned);
    std::vector<Step> steps;
    // The source is built and destroyed inside the lambda, so whatever its readers write to
    // standard error is caught. The steps live outside it to be checked afterwards.
    const std::string err = testutil::standardErrorOf([&] {
        io::FolderFrames source(root.string(), GetParam());
        steps = takeAll(source);
    });
    ASSERT_EQ(steps.size(), 4u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(steps[k].shade, 10) << "frame " << k + 1;
    if (replicas::openCvCallsChosen()) {
        EXPECT_NE(err.find("libpng warning: iCCP"), std::string::npos) << err;
        for (const auto& step : steps)
            EXPECT_EQ(step.said, "");
        return;
    }
    EXPECT_EQ(err, "");
    EXPECT_EQ(steps[0].said, "");
    // rfind with position 0 finds the text only at the very start, so this is a prefix check. The
    // words that follow are libpng's own and are left open.
    EXPECT_EQ(steps[1].said.rfind("Warning: frame \"" + path("frame_2.png") + "\": libpng: iCCP: ", 0), 0u)
        << steps[1].said;
    EXPECT_NE(steps[1].said.find(" (said once, for the first frame that gives it)\n"), std::string::npos);
    EXPECT_EQ(steps[2].said, "");
}

INSTANTIATE_TEST_SUITE_P(Readers, FolderFramesTest, testing::Values(1, 2, 5),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                             // googletest accepts only letters, digits and underscores in these
                             // names, giving for example 5_readers.
                             return std::to_string(info.param) + "_readers";
                         });
