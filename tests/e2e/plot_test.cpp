// orvane-plot draws the keyframe trace of a run.
#include <gtest/gtest.h>

#include <cmath>

#include <boost/filesystem.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "pictures/keyframe_trace_file.h"
#include "pictures/trace_plot.h"
#include "run_orvane.h"
#include "usage_checks.h"

namespace {

e2e::RunResult runPlot(const std::vector<std::string>& arguments)
{
    return e2e::runProgram(ORVANE_PLOT_BINARY, arguments);
}

// The help test and the rejected command lines both compare with this text, so a new option has to
// be added here too.
const std::string plot_usage =
    "Usage: orvane-plot <trace.csv> <plot.png> [--result <result.csv>] [--size <W>x<H>] [--fps <rate>]";

// The feature example run on the sample clip with a keyframe trace; the
// trace and the result land in `dir`.
void runTracedExample(const e2e::TempDir& dir)
{
    // The new member goes in right after the opening brace and ends in a comma, so the stage's
    // object must already hold at least one member.
    std::string settings = e2e::readFile(ORVANE_EXAMPLES "/feature-classes.json");
    const std::string opening = "\"ProcessTracksStage\": {";
    const auto at = settings.find(opening);
    ASSERT_NE(at, std::string::npos);
    settings.insert(at + opening.size(), "\"trace_file\": \"trace.csv\", ");
    e2e::RunOptions options;
    // The relative trace_file and the result are written to the working directory, which is how
    // they land in `dir`.
    options.working_directory = dir.path().string();
    const auto run = e2e::runOrvane({"-p", ORVANE_EXAMPLES "/feature-classes.xml", "-s",
                                     dir.write("settings.json", settings), "-i", ORVANE_SAMPLE_FRAMES},
                                    options);
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_EQ(run.status, 0) << run.out;
}

// The columns of the plotting area in which most pixels have this colour,
// in runs of neighbours: the centre of each run.
std::vector<int> markCentres(const cv::Mat& picture, const cv::Rect& area, const cv::Scalar& colour)
{
    // The match is exact in all three channels, so blended pixels at the edge of a mark do not
    // count.
    const cv::Vec3b wanted(static_cast<uchar>(colour[0]), static_cast<uchar>(colour[1]),
                           static_cast<uchar>(colour[2]));
    std::vector<int> centres;
    int run_start = -1;
    // The loop goes one column past the area, where count stays 0, so a run that touches the right
    // edge is closed as well.
    for (int x = area.x; x <= area.x + area.width; ++x) {
        int count = 0;
        if (x < area.x + area.width)
            for (int y = area.y; y < area.y + area.height; ++y)
                count += picture.at<cv::Vec3b>(y, x) == wanted ? 1 : 0;
        // In an area 300 pixels high a column needs at least 181 matching pixels, so a mark may be
        // partly covered and still be found.
        const bool marked = count > area.height * 6 / 10;
        if (marked && run_start < 0)
            run_start = x;
        if (!marked && run_start >= 0) {
            // x is the first column after the run: columns 10 to 12 end at x = 13 and give (10 +
            // 13 - 1) / 2 = 11. A run of even width rounds down, so 10 and 11 give 10.
            centres.push_back((run_start + x - 1) / 2);
            run_start = -1;
        }
    }
    return centres;
}

} // namespace

// The marks stand where their frames are, from the first frame on the
// left edge of the plotting area to the last on its right edge, each in
// its class's colour: the blink at 226 in the colour of the cut at 201.
TEST(Plot, KeyframeMarksStandAtTheirFramesInTheirClassesColours)
{
    e2e::TempDir dir;
    runTracedExample(dir);
    const auto run = runPlot({dir.file("trace.csv"), dir.file("plot.png"), "--result",
                              dir.file("feature-classes.csv"), "--size", "1100x400"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "");
    // imread's default gives three 8-bit channels in BGR order, the layout markCentres reads.
    const cv::Mat picture = cv::imread(dir.file("plot.png"));
    ASSERT_EQ(picture.size(), cv::Size(1100, 400));

    // The geometry is worked out from the same trace and picture size as the program was given, so
    // the expected columns follow the layout rather than fixed pixel numbers.
    const auto rows = pictures::readKeyframeTrace(dir.file("trace.csv"));
    const auto area = pictures::plotGeometry(rows, picture.size()).area;
    const auto x = [&](double frame) {
        // Frame 1 falls on area.x and frame 270 on the last column, area.x + area.width - 1. In an
        // area 1000 wide, frame 99 is 98 * 999 / 269 = 363.9, so 364 columns from the left edge.
        return static_cast<int>(std::lround(area.x + (frame - 1) * (area.width - 1) / (270.0 - 1)));
    };
    // The stored result: 99 in class 0, 155 in class 1, 201 and 226 in class 2.
    EXPECT_EQ(markCentres(picture, area, pictures::classColour(0)), std::vector<int>{x(99)});
    // Each list must match in full, so an extra mark in a class's colour fails as surely as a
    // missing one.
    EXPECT_EQ(markCentres(picture, area, pictures::classColour(1)), std::vector<int>{x(155)});
    EXPECT_EQ(markCentres(picture, area, pictures::classColour(2)), (std::vector<int>{x(201), x(226)}));

    // Without the result every keyframe is marked alike.
    ASSERT_EQ(runPlot({dir.file("trace.csv"), dir.file("plain.png")}).status, 0);
    // No --size is given here, so the area is taken from the picture's own size and the test does
    // not depend on the default.
    const cv::Mat plain = cv::imread(dir.file("plain.png"));
    const auto plain_area = pictures::plotGeometry(rows, plain.size()).area;
    const auto plain_x = [&](double frame) {
        return static_cast<int>(std::lround(plain_area.x + (frame - 1) * (plain_area.width - 1) / 269.0));
    };
    EXPECT_EQ(markCentres(plain, plain_area, pictures::keyframe_colour),
              (std::vector<int>{plain_x(99), plain_x(155), plain_x(201), plain_x(226)}));
}

// With the frame rate, seconds run under the frame numbers: ink in the
// strip below them that is blank without it.
TEST(Plot, AFrameRateAddsATimeAxis)
{
    e2e::TempDir dir;
    runTracedExample(dir);
    ASSERT_EQ(runPlot({dir.file("trace.csv"), dir.file("frames.png")}).status, 0);
    const auto run = runPlot({dir.file("trace.csv"), dir.file("times.png"), "--fps", "24"});
    ASSERT_EQ(run.status, 0) << run.out;
    const cv::Mat frames = cv::imread(dir.file("frames.png"));
    const cv::Mat times = cv::imread(dir.file("times.png"));
    ASSERT_EQ(frames.size(), times.size());
    const auto rows = pictures::readKeyframeTrace(dir.file("trace.csv"));
    // The rate has to be the one given to --fps, because the time axis takes its room from the
    // height of the plotting area.
    const auto g = pictures::plotGeometry(rows, times.size(), 24.0);
    EXPECT_LT(g.area.height, pictures::plotGeometry(rows, times.size()).area.height);
    // The time labels' row, from the area's left edge to its right.
    const cv::Rect time_row(g.area.x - 10, g.area.y + g.area.height + 20, g.area.width + 20, 14);
    // Counts the pixels of the strip darker than mid-grey, so light lines and background are left
    // out.
    const auto inked = [&](const cv::Mat& picture) {
        cv::Mat grey;
        cv::cvtColor(picture(time_row), grey, cv::COLOR_BGR2GRAY);
        return cv::countNonZero(grey < 128);
    };
    // The two bounds work together: this one asks for labels, the next rules out a strip filled
    // with ink. For a strip 1020 wide the upper bound is 1020 * 14 / 4 = 3570 pixels.
    EXPECT_GT(inked(times), 20);
    // 270 frames at 24 a second are 11.2 seconds: labels 0 to 10 at most,
    // each a few pixels wide, not a line across.
    EXPECT_LT(inked(times), time_row.width * time_row.height / 4);
}

TEST(Plot, AResultOfAnotherRunIsDrawnWithAWarning)
{
    e2e::TempDir dir;
    // Only frame 3 is flagged as a keyframe here. Frames 1 and 4 have a window of 0 and leave the
    // four statistics empty, which the reader must accept.
    const std::string trace =
        dir.write("trace.csv", "Frame,Score,Window,Mean,Deviation,Low,High,Keyframe\n"
                               "1,1,0,,,,,0\n2,1,1,1,0,1,1,0\n3,9,1,1,0,1,1,1\n4,0,0,,,,,0\n");
    // Frame 3 is in both files and so goes unmentioned; frame 4 is in the result alone and is the
    // one the warning names.
    const std::string result = dir.write("result.csv", "Keyframe,Class\n3,0\n4,1\n");
    const auto run = runPlot({trace, dir.file("plot.png"), "-r", result});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "Warning: the trace and \"" + result +
                           "\" disagree on keyframes 4; are they of the same run?\n");
    // The mismatch is only a warning: the status is 0 and the picture is still written.
    EXPECT_FALSE(cv::imread(dir.file("plot.png")).empty());
}

TEST(Plot, BadInputEndsWithAClearLine)
{
    e2e::TempDir dir;
    const std::string header = "Frame,Score,Window,Mean,Deviation,Low,High,Keyframe\n";
    // The second row has a mean and a deviation but no bounds, which is valid too, so the cases
    // that use this file fail for their other arguments.
    const std::string good = dir.write("good.csv", header + "1,0,0,,,,,0\n2,1,1,0,0,,,1\n");
    // A result file stands in for a trace here, and the last case does the reverse, so both header
    // checks are covered.
    const std::string result = ORVANE_TEST_DATA "/feature-classes.csv";
    // A file without a single line and one with only the header get different messages.
    const std::string empty = dir.write("empty.csv", "");
    const std::string bare = dir.write("bare.csv", header);
    struct Case {
        std::vector<std::string> arguments;
        std::string out;
    };
    // Each case writes to a picture name of its own, so the check at the end can tell which one
    // left a file behind.
    const std::vector<Case> cases = {
        {{dir.file("absent.csv"), dir.file("a.png")},
         "Error: cannot open trace file \"" + dir.file("absent.csv") + "\"\n"},
        {{result, dir.file("b.png")},
         "Error: trace file \"" + result +
             "\" does not start with Frame,Score,Window,Mean,Deviation,Low,High,Keyframe\n"},
        {{empty, dir.file("c.png")}, "Error: trace file \"" + empty + "\" is empty\n"},
        {{bare, dir.file("d.png")}, "Error: trace file \"" + bare + "\" holds no frames\n"},
        {{good, dir.file("absent/e.png")},
         "Error: cannot write \"" + dir.file("absent/e.png") + "\": No such file or directory\n"},
        {{good, dir.file("f.xyz")},
         "Error: cannot write \"" + dir.file("f.xyz") + "\": no image format has the extension \".xyz\"\n"},
        {{good, dir.file("g.png"), "--result", dir.file("absent.csv")},
         "Error: cannot open result file \"" + dir.file("absent.csv") + "\"\n"},
        {{good, dir.file("h.png"), "--result", good},
         "Error: result file \"" + good + "\" does not start with Keyframe,Class\n"},
    };
    for (const auto& c : cases) {
        const auto run = runPlot(c.arguments);
        // On a mismatch the expected message is printed, which tells the cases apart.
        EXPECT_EQ(run.status, 2) << c.out;
        EXPECT_EQ(run.out, c.out);
    }
    // Even with a readable trace, as for g.png and h.png, a bad result file must leave no picture.
    // absent/e.png is not listed, as its folder does not exist.
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "f.xyz", "g.png", "h.png"})
        EXPECT_FALSE(boost::filesystem::exists(dir.file(name))) << name;
}

TEST(Plot, HelpAndVersion)
{
    // Both spellings must give the same help, with every argument and option named in it.
    for (const char* asking : {"--help", "-h"})
        e2e::expectHelp(runPlot({asking}), plot_usage,
                        {"<trace.csv>", "<plot.png>", "-r, --result <result.csv>", "--size <W>x<H>",
                         "--fps <rate>", "-h, --help", "--version"});
    e2e::expectVersion(runPlot({"--version"}), "orvane-plot");
}

TEST(Plot, RejectedCommandLinesPrintTheUsageLineAndWhatIsWrong)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    // None of the files named here exist, so the command line must be rejected before any of them
    // is opened. "1200x-4" fails as malformed, while 100x100 and 99999x400 are well formed and
    // fail on the range. The repeated -r is reported under its long name.
    const Case rejected[] = {
        {{}, "missing arguments <trace.csv>, <plot.png>"},
        {{"t.csv"}, "missing argument <plot.png>"},
        {{"t.csv", "p.png", "q.png"}, "unexpected word \"q.png\""},
        {{"t.csv", "p.png", "--width", "9"}, "unknown option --width"},
        {{"t.csv", "p.png", "--size"}, "option --size needs a value"},
        {{"t.csv", "p.png", "--size", "wide"},
         "--size must be <width>x<height>, such as 1200x420, not \"wide\""},
        {{"t.csv", "p.png", "--size", "1200x-4"},
         "--size must be <width>x<height>, such as 1200x420, not \"1200x-4\""},
        {{"t.csv", "p.png", "--size", "100x100"}, "--size must be from 400x240 to 8000x4000, not \"100x100\""},
        {{"t.csv", "p.png", "--fps", "0"}, "--fps must be a number above 0, not \"0\""},
        {{"t.csv", "p.png", "--size", "99999x400"},
         "--size must be from 400x240 to 8000x4000, not \"99999x400\""},
        {{"t.csv", "p.png", "-r", "a.csv", "-r", "b.csv"}, "option --result given more than once"},
    };
    for (const auto& c : rejected) {
        // expectRejected is shared, so the trace tells which command line a failure inside it
        // belongs to.
        SCOPED_TRACE(c.problem);
        e2e::expectRejected(runPlot(c.arguments), plot_usage, c.problem);
    }
}
