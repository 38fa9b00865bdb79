// orvane-sheet draws the classes of a result from the frames it was made from.
#include <gtest/gtest.h>

#include <csignal>

#include <opencv2/imgcodecs.hpp>

#include "run_orvane.h"
#include "pictures/contact_sheet.h"
#include "usage_checks.h"

namespace {

// Runs orvane-sheet on small inputs and checks its exit status, its printed text and the picture
// it leaves. This helper points the shared runner at the sheet program; tests that also need a
// working directory or a signal fill in RunOptions themselves. Expected picture sizes are computed
// with the layout code in `pictures`, from the same result file the program was given. Tests that
// write files do so in a temporary folder of their own.
e2e::RunResult runSheet(const std::vector<std::string>& arguments)
{
    e2e::RunOptions options;
    options.program = ORVANE_SHEET_BINARY;
    return e2e::runOrvane(arguments, options);
}

// Compared with what the program prints for help and for rejected command lines, so a change of
// its arguments has to be made here too.
const std::string sheet_usage = "Usage: orvane-sheet [--columns <n>] <result.csv> <input folder or video> <sheet.png>";

} // namespace

TEST(Sheet, OneRowPerClassFromAFolderOrTheVideo)
{
    e2e::TempDir dir;
    const std::string result = ORVANE_TEST_DATA "/feature-classes.csv";
    const auto from_folder = runSheet({result, ORVANE_SAMPLE_FRAMES, dir.file("folder.png")});
    ASSERT_EQ(from_folder.status, 0) << from_folder.out;
    const auto from_video =
        runSheet({result, ORVANE_EXAMPLES "/data/Megamind.avi", dir.file("video.png")});
    ASSERT_EQ(from_video.status, 0) << from_video.out;

    const cv::Mat sheet = cv::imread(dir.file("folder.png"));
    ASSERT_FALSE(sheet.empty());
    // NORM_INF is the largest difference of any pixel value, so 0 demands that the folder and the
    // video give the very same picture.
    EXPECT_EQ(cv::norm(sheet, cv::imread(dir.file("video.png")), cv::NORM_INF), 0);

    // The stored result has three classes; class 2 holds two keyframes.
    const pictures::SheetLayout layout;
    // The multiplication has to come first: in whole numbers 528 / 720 is 0, while a thumbnail
    // width of 180, say, gives 528 * 180 / 720 = 132.
    const int thumbnail_height = 528 * layout.thumbnail_width / 720;
    const auto rows = pictures::sheetRows(pictures::readKeyframeClasses(result), layout.columns);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(sheet.size(), pictures::sheetSize(layout, thumbnail_height, rows));
    // Checks the width without sheetSize: one margin at the left, then two thumbnails, each
    // followed by a margin, for the widest row. A width of 100 and a margin of 10 would give 10 +
    // 2 * 110 = 230.
    EXPECT_EQ(sheet.cols, layout.margin + 2 * (layout.thumbnail_width + layout.margin));
}

TEST(Sheet, RowsWrapAtTheColumnsAsked)
{
    e2e::TempDir dir;
    const std::string result = ORVANE_TEST_DATA "/feature-classes.csv";
    const auto run = runSheet({"--columns", "1", result, ORVANE_SAMPLE_FRAMES, dir.file("one.png")});
    ASSERT_EQ(run.status, 0) << run.out;
    pictures::SheetLayout layout;
    // Keeps the layout in step with `--columns 1` and with the 1 given to sheetRows; the expected
    // size is computed from both.
    layout.columns = 1;
    const int thumbnail_height = 528 * layout.thumbnail_width / 720;
    const auto rows = pictures::sheetRows(pictures::readKeyframeClasses(result), 1);
    ASSERT_EQ(rows.size(), 4u) << "class 2's two keyframes wrap";
    EXPECT_EQ(cv::imread(dir.file("one.png")).size(), pictures::sheetSize(layout, thumbnail_height, rows));
}

TEST(Sheet, BadInputEndsWithAClearLine)
{
    e2e::TempDir dir;
    // Frame 99 lies within the 270 frames and 300 does not, so a check of the first row alone
    // would miss the error.
    const std::string past_end = dir.write("past.csv", "Keyframe,Class\n99,0\n300,1\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
        int status;
    };
    // Files that cannot be read, used or written end with status 2, an incomplete command line
    // with 1. An empty `out` leaves the text unchecked; the usage tests below cover that wording.
    const Case cases[] = {
        {{dir.file("missing.csv"), ORVANE_SAMPLE_FRAMES, dir.file("a.png")},
         "Error: cannot open result file \"" + dir.file("missing.csv") + "\"\n", 2},
        {{past_end, ORVANE_SAMPLE_FRAMES, dir.file("b.png")},
         "Error: keyframe 300 lies past the end of the input (270 frames)\n", 2},
        {{ORVANE_TEST_DATA "/feature-classes.csv", dir.file("nowhere"), dir.file("c.png")},
         "Error: input \"" + dir.file("nowhere") + "\" is neither a folder nor a video file\n", 2},
        {{ORVANE_TEST_DATA "/feature-classes.csv", ORVANE_SAMPLE_FRAMES, dir.file("absent/d.png")},
         "Error: cannot write \"" + dir.file("absent/d.png") + "\": No such file or directory\n",
         2},
        {{ORVANE_TEST_DATA "/feature-classes.csv"}, "", 1},
    };
    for (const auto& c : cases) {
        const auto run = runSheet(c.arguments);
        EXPECT_EQ(run.status, c.status);
        if (!c.out.empty()) {
            EXPECT_EQ(run.out, c.out);
        }
    }
    EXPECT_FALSE(boost::filesystem::exists(dir.file("b.png")));
}

TEST(Sheet, HelpAndVersion)
{
    for (const char* asking : {"--help", "-h"})
        e2e::expectHelp(runSheet({asking}), sheet_usage,
                        {"<result.csv>", "<input folder or video>", "<sheet.png>", "-h, --help",
                         "--version"});
    // Help is given even though two of the three arguments are missing.
    e2e::expectHelp(runSheet({"a.csv", "--help"}), sheet_usage, {"<sheet.png>"});
    e2e::expectVersion(runSheet({"--version"}), "orvane-sheet");
}

TEST(Sheet, RejectedCommandLinesPrintTheUsageLineAndWhatIsWrong)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    // "0" lies just below the allowed range, and "8x" begins with a valid number, so the whole
    // word has to be read. A repeated `-h` is reported under its long name.
    const Case rejected[] = {
        {{}, "missing arguments <result.csv>, <input folder or video>, <sheet.png>"},
        {{"a.csv", "frames"}, "missing argument <sheet.png>"},
        {{"a.csv", "frames", "a.png", "b.png"}, "unexpected word \"b.png\""},
        {{"--width", "9", "a.csv", "frames", "a.png"}, "unknown option --width"},
        {{"--columns", "0", "a.csv", "frames", "a.png"},
         "--columns must be a whole number from 1 to 64, not \"0\""},
        {{"--columns", "8x", "a.csv", "frames", "a.png"},
         "--columns must be a whole number from 1 to 64, not \"8x\""},
        {{"-x.csv", "frames", "a.png"}, "unknown option -x.csv"},
        {{"--version=2"}, "option --version takes no value"},
        {{"-h", "-h"}, "option --help given more than once"},
    };
    for (const auto& c : rejected) {
        SCOPED_TRACE(c.problem);
        e2e::expectRejected(runSheet(c.arguments), sheet_usage, c.problem);
    }
}

// Boost takes a word starting with "-" for an option; after "--" it is a name.
TEST(Sheet, NamesStartingWithADashFollowTwoDashes)
{
    e2e::TempDir dir;
    // The program is started inside this folder so that the bare name reaches it; a full path from
    // dir.file would not start with a dash.
    dir.write("-result.csv", e2e::readFile(ORVANE_TEST_DATA "/feature-classes.csv"));
    e2e::RunOptions options;
    options.program = ORVANE_SHEET_BINARY;
    options.working_directory = dir.path().string();
    const auto run = e2e::runOrvane({"--", "-result.csv", ORVANE_SAMPLE_FRAMES, "-sheet.png"}, options);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_FALSE(cv::imread(dir.file("-sheet.png")).empty());
}

// A stop asked while the frames are read: no sheet, and an earlier one stays.
TEST(Sheet, AStopSignalLeavesTheEarlierSheetAndNoTemporary)
{
    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        e2e::TempDir dir;
        // Plain text rather than a picture: the file only has to come through unchanged, and the
        // program is not expected to read it.
        const auto earlier = dir.write("sheet.png", "earlier sheet");
        e2e::RunOptions options;
        options.program = ORVANE_SHEET_BINARY;
        options.signal_number = signal_number;
        const auto run = e2e::runOrvane(
            {ORVANE_TEST_DATA "/feature-classes.csv", ORVANE_EXAMPLES "/data/Megamind.avi", earlier},
            options);
        const std::string name = signal_number == SIGINT ? "SIGINT" : "SIGTERM";
        // The shell's convention for a death by signal: SIGINT is 2 and gives 130, SIGTERM is 15
        // and gives 143.
        EXPECT_EQ(run.status, 128 + signal_number) << run.out;
        EXPECT_EQ(run.out, "Error: stopped by " + name + "; nothing was written\n");
        EXPECT_EQ(e2e::readFile(earlier), "earlier sheet");
        // Counts whatever lies in the folder, so a leftover shows under any name. The one entry
        // allowed is the earlier sheet.
        std::size_t names = 0;
        for (boost::filesystem::directory_iterator it(dir.path()), end; it != end; ++it)
            ++names;
        EXPECT_EQ(names, 1u) << "no temporary is left";
    }
}
