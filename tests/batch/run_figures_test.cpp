/*
 * Checks the figures reported for a run: frames from its log or its input, keyframes and classes
 * from its result file, and the CSV that lists the runs. The figures are strings, and an empty one
 * means that the number is not known, which is different from "0".
 */
#include <gtest/gtest.h>

#include <fstream>

#include <boost/filesystem.hpp>

#include "batch/run_figures.h"
#include "batch/summary.h"

namespace fs = boost::filesystem;

namespace {

// A folder of `count` files named like frames; their content does not matter.
class FrameFiles {
public:
    // A count of 0 gives an empty folder, which serves as plain scratch space.
    explicit FrameFiles(int count) : folder(fs::temp_directory_path() / fs::unique_path("orvane-frames-%%%%-%%%%"))
    {
        fs::create_directories(folder);
        for (int k = 0; k < count; ++k)
            std::ofstream((folder / ("frame_" + std::to_string(k) + ".png")).string()) << "x";
    }
    ~FrameFiles()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        boost::system::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::string path() const { return folder.string(); }

private:
    fs::path folder;
};

} // namespace

TEST(RunFigures, FramesComeFromTheLastLineOrTheInput)
{
    const FrameFiles five(5);
    struct Case {
        std::string log;
        bool completed;
        std::string frames;
    };
    // A count stated in the error line wins over the folder's: 57, not 5. A failed run without one
    // gives an empty string. For a completed run the skipped files are taken off, so 5 files less
    // 1 warning is 4.
    const Case cases[] = {
        {"Error: Run interrupted by SIGINT after 57 frames\n", false, "57"},
        {"Error: Run interrupted by SIGTERM after 1 frame\n", false, "1"},
        {"Error: Run stopped after 211 frames: stage TrackFeaturesStage failed at \"f\"\n", false, "211"},
        {"Error: input \"x\" is neither a folder nor a video file\n", false, ""},
        // A completed run went through every frame file it did not skip.
        {"fps: 250s\n", true, "5"},
        {"Warning: skipping \"" + five.path() + "/frame_1.png\": not a readable image\nfps: 9s\n", true, "4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(batch::framesRun(c.log, five.path(), c.completed), c.frames) << c.log;

    // A video's frames as its container announces them, unless the run said it ended sooner.
    const std::string clip = ORVANE_SAMPLE_VIDEO;
    EXPECT_EQ(batch::framesRun("fps: 250s\n", clip, true), "270");
    // The warning holds two numbers, and the frames reached, 200, must be taken rather than the
    // 270 listed.
    EXPECT_EQ(batch::framesRun("Warning: video \"" + clip +
                                   "\" ended after 200 of the 270 frames its container lists: "
                                   "the file stops in the middle of its data, so it was cut short\nfps: 250s\n",
                               clip, true),
              "200");
    // An AVI file's index lists the frames shown again, as empty entries,
    // among those of its pictures: they are not counted.
    const std::string dropped = ORVANE_TEST_VIDEOS "/dropped-frames.avi";
    // The sample may be absent, in which case this check is passed over.
    if (boost::filesystem::exists(dropped)) {
        EXPECT_EQ(batch::framesRun("fps: 250s\n", dropped, true), "270");
    }
}

TEST(RunFigures, ResultsCountRowsAndDistinctClasses)
{
    const FrameFiles folder(0);
    const std::string result = folder.path() + "/result.csv";
    // Four rows follow the header, and class 2 appears twice, so there are 4 keyframes but 3
    // classes.
    std::ofstream(result) << "Keyframe,Class\n99,0\n155,1\n201,2\n226,2\n";
    const auto figures = batch::resultFigures(result);
    EXPECT_EQ(figures.keyframes, "4");
    EXPECT_EQ(figures.classes, "3");
    // Opening the file again truncates it. Without the expected header the count is empty rather
    // than "0", and a missing file gives the same.
    std::ofstream(result) << "no result\n";
    EXPECT_EQ(batch::resultFigures(result).keyframes, "");
    EXPECT_EQ(batch::resultFigures(folder.path() + "/none.csv").keyframes, "");
}

TEST(RunFigures, SummaryQuotesInputsThatHoldCommasOrQuotes)
{
    const std::vector<batch::SummaryRow> rows{
        {"clips/a.avi", "completed", "0", "270", "4", "3", "1.20", "a.avi"},
        {"clips/b,c.avi", "failed", "2", "", "", "", "0.30", "b,c.avi"},
        {"say \"hi\".avi", "not started", "", "", "", "", "", "say \"hi\".avi"},
    };
    // Unknown figures stay as empty fields so that the columns keep their places: "not started" is
    // followed by five of them before the folder.
    EXPECT_EQ(batch::summaryCsv(rows), "Input,Status,Exit Code,Frames,Keyframes,Classes,Seconds,Folder\n"
                                       "clips/a.avi,completed,0,270,4,3,1.20,a.avi\n"
                                       "\"clips/b,c.avi\",failed,2,,,,0.30,\"b,c.avi\"\n"
                                       "\"say \"\"hi\"\".avi\",not started,,,,,,\"say \"\"hi\"\".avi\"\n");
}
