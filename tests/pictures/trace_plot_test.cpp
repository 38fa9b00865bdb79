/*
 * Checks the path from a keyframe trace file to its plot: reading rows, choosing the scales,
 * drawing, and comparing the trace's keyframes with a list of classes. The reading tests write
 * small files into a folder made anew for each test. The drawing tests share one synthetic trace
 * and look up single pixels, using their own conversion from frames and scores to pixels through
 * the plot's geometry. A wrong scale in the drawing therefore shows as a wrong colour at the
 * expected place.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

#include <boost/filesystem.hpp>
#include <boost/optional/optional_io.hpp>

#include "pictures/keyframe_trace_file.h"
#include "pictures/trace_plot.h"

namespace fs = boost::filesystem;

namespace {

const std::string header = "Frame,Score,Window,Mean,Deviation,Low,High,Keyframe\n";

class TraceFileFolder : public testing::Test {
protected:
    // Set when the fixture is constructed, before SetUp() creates the folder. GoogleTest builds a
    // new fixture for each test, so tests do not see each other's files.
    fs::path folder = fs::temp_directory_path() / fs::unique_path("orvane-plot-%%%%-%%%%");
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    std::string write(const std::string& name, const std::string& content) const
    {
        const auto path = (folder / name).string();
        // Binary mode keeps line ends as given, which the case ending in "\r\n" depends on.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
};

// Returns "" when the file reads without an error, so a case that should fail but doesn't is
// reported as a mismatch of messages.
std::string errorOf(const std::string& path)
{
    try {
        pictures::readKeyframeTrace(path);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

pictures::TraceRow rowOf(std::uint64_t frame, double score, boost::optional<double> low,
                     boost::optional<double> high, bool keyframe)
{
    pictures::TraceRow row;
    row.frame = frame;
    row.score = score;
    row.low = low;
    row.high = high;
    row.keyframe = keyframe;
    return row;
}

// Frames 1 to 101: the window fills over frames 1 to 20, then the band is
// 1 to 3 around scores of 2, with keyframes at 41 (a cut, far off the
// scale) and 81 and the window filling again after each.
std::vector<pictures::TraceRow> syntheticTrace()
{
    std::vector<pictures::TraceRow> rows;
    bool filling = true;
    int filled = 0;
    for (std::uint64_t frame = 1; frame <= 101; ++frame) {
        const bool keyframe = frame == 41 || frame == 81;
        // Frame 41 scores 50 and frame 81 scores 3.5, just above the band's top of 3; the others
        // score 2.
        const double score = frame == 41 ? 50.0 : keyframe ? 3.5 : 2.0;
        // The row is stored before the state changes, so a keyframe still has its band and the
        // frame after it is the first without one. The band is there for frames 21 to 41 and 62 to
        // 81, and missing for 1 to 20, 42 to 61 and 82 to 101.
        rows.push_back(filling ? rowOf(frame, score, boost::none, boost::none, keyframe)
                               : rowOf(frame, score, 1.0, 3.0, keyframe));
        if (keyframe) {
            filling = true;
            filled = 0;
        } else if (++filled == 20) {
            filling = false;
        }
    }
    return rows;
}

// The first frame falls on the area's first column and the last on its final one, hence width - 1.
// In an area 901 wide, frame 41 of 1 to 101 lies 0.4 * 900 = 360 columns in. The trace must span
// at least two frames, or this divides by zero, and the frame must not precede the first.
int column(const pictures::PlotGeometry& g, std::uint64_t frame)
{
    return static_cast<int>(std::lround(
        g.area.x + static_cast<double>(frame - g.first_frame) * (g.area.width - 1) /
                       static_cast<double>(g.last_frame - g.first_frame)));
}

// How many pixels of the area's part of column x have exactly this colour.
int pixelsOfColour(const cv::Mat& picture, const pictures::PlotGeometry& g, int x, const cv::Scalar& colour)
{
    const cv::Vec3b wanted(static_cast<uchar>(colour[0]), static_cast<uchar>(colour[1]),
                           static_cast<uchar>(colour[2]));
    int count = 0;
    for (int y = g.area.y; y < g.area.y + g.area.height; ++y)
        count += picture.at<cv::Vec3b>(y, x) == wanted ? 1 : 0;
    return count;
}

} // namespace

TEST_F(TraceFileFolder, ReadsEveryColumnWithEmptiesAndNonFiniteScores)
{
    // Four kinds of row: nothing but a score, an infinite score with mean and deviation but no
    // band, a full row, and a NaN score on a line that ends in "\r\n".
    const auto path = write("trace.csv", header + "1,0,0,,,,,0\n2,inf,1,0,0,,,0\n"
                                                  "3,0.5,2,0.25,0.5,-1.75,2.25,1\n4,nan,0,,,,,0\r\n");
    const auto rows = pictures::readKeyframeTrace(path);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].frame, 1u);
    EXPECT_FALSE(rows[0].mean);
    EXPECT_FALSE(rows[0].low);
    EXPECT_TRUE(std::isinf(rows[1].score));
    EXPECT_EQ(rows[1].window, 1u);
    // An empty optional does not equal 0.0, so this also proves that a mean of 0 is kept apart
    // from a missing one.
    EXPECT_EQ(rows[1].mean, 0.0);
    EXPECT_EQ(rows[2].low, -1.75);
    EXPECT_EQ(rows[2].high, 2.25);
    EXPECT_TRUE(rows[2].keyframe);
    EXPECT_FALSE(rows[3].keyframe);
    EXPECT_TRUE(std::isnan(rows[3].score));
}

TEST_F(TraceFileFolder, RefusesWhatIsNoTraceNamingTheFileAndLine)
{
    struct Case {
        std::string content;
        std::string error; // after the file's name
    };
    const std::vector<Case> cases = {
        {"", " is empty"},
        {"Keyframe,Class\n99,0\n", " does not start with Frame,Score,Window,Mean,Deviation,Low,High,Keyframe"},
        {header, " holds no frames"},
        {header + "1,0,0,,,,,0\n2,0,1\n", ", line 3: expected 8 fields as the header names them"},
        {header + "1,x,0,,,,,0\n", ", line 2: expected 8 fields as the header names them"},
        {header + "0,1,0,,,,,0\n", ", line 2: expected 8 fields as the header names them"},
        {header + "1,1,0,,,,,2\n", ", line 2: expected 8 fields as the header names them"},
        {header + "1,1,0,,,1,,0\n", ", line 2: expected 8 fields as the header names them"},
        {header + "1,1,0,,,,,0,\n", ", line 2: expected 8 fields as the header names them"},
        {header + "2,1,0,,,,,0\n2,1,1,1,0,,,0\n", ", line 3: frame 2 does not follow frame 2"},
    };
    for (const auto& c : cases) {
        const auto path = write("bad.csv", c.content);
        EXPECT_EQ(errorOf(path), "trace file \"" + path + "\"" + c.error) << c.content;
    }
    EXPECT_EQ(errorOf((folder / "absent.csv").string()),
              "cannot open trace file \"" + (folder / "absent.csv").string() + "\"");
    // A folder must give the same message as a missing file, although on Linux a folder can be
    // opened as a stream and fail only when it is read.
    EXPECT_EQ(errorOf(folder.string()), "cannot open trace file \"" + folder.string() + "\"");
}

TEST(PlotGeometry, HoldsTheBandAndUsualScoresButNotTheCuts)
{
    const auto rows = syntheticTrace();
    const auto g = pictures::plotGeometry(rows, {1000, 400});
    EXPECT_EQ(g.first_frame, 1u);
    EXPECT_EQ(g.last_frame, 101u);
    EXPECT_EQ(g.bottom, 0.0);
    EXPECT_GT(g.top, 3.0);  // above the band's top, with room
    EXPECT_LT(g.top, 50.0); // not up to the cut at 41
    EXPECT_TRUE(cv::Rect(0, 0, 1000, 400).contains(g.area.tl()));
    // br() is the corner just outside the area, so holding it means that the area ends at least
    // one pixel before the picture's right and bottom edges.
    EXPECT_TRUE(cv::Rect(0, 0, 1000, 400).contains(g.area.br()));

    // Each size differs from the accepted 1000 by 400 in one dimension only, so each limit is
    // tested by itself.
    for (const cv::Size size : {cv::Size(399, 400), cv::Size(1000, 239), cv::Size(8001, 400),
                                cv::Size(1000, 4001)})
        EXPECT_THROW(pictures::plotGeometry(rows, size), std::invalid_argument) << size;
}

TEST(TracePlot, KeyframesStandAtTheirFramesInTheirClassesColours)
{
    const auto rows = syntheticTrace();
    const cv::Size size(1000, 400);
    const auto g = pictures::plotGeometry(rows, size);
    const int height = g.area.height;
    const pictures::KeyframeClasses classes = {{41, 0}, {81, 3}};

    const cv::Mat coloured = pictures::drawTracePlot(rows, classes, size, "synthetic");
    ASSERT_EQ(coloured.size(), size);
    // Asks for more than 80% of the column, not all of it, which leaves room for pixels that end
    // up in another colour.
    EXPECT_GT(pixelsOfColour(coloured, g, column(g, 41), pictures::classColour(0)), height * 8 / 10);
    EXPECT_GT(pixelsOfColour(coloured, g, column(g, 81), pictures::classColour(3)), height * 8 / 10);
    EXPECT_NE(pictures::classColour(0), pictures::classColour(3));
    // Three pixels wide, centred: nothing of it two columns away.
    for (const std::uint64_t frame : {41u, 81u})
        for (const int beside : {-2, 2})
            EXPECT_EQ(pixelsOfColour(coloured, g, column(g, frame) + beside,
                                     pictures::classColour(frame == 41 ? 0 : 3)),
                      0)
                << frame << " " << beside;
    // No mark where there is no keyframe.
    EXPECT_EQ(pixelsOfColour(coloured, g, column(g, 60), pictures::classColour(0)), 0);

    // Without any list of classes a keyframe has the general colour. With a list that lacks frame
    // 81, that mark has the colour for unclassed keyframes instead.
    const cv::Mat plain = pictures::drawTracePlot(rows, boost::none, size, "synthetic");
    EXPECT_GT(pixelsOfColour(plain, g, column(g, 81), pictures::keyframe_colour), height * 8 / 10);
    const cv::Mat unlisted = pictures::drawTracePlot(rows, pictures::KeyframeClasses{{41, 0}}, size, "synthetic");
    EXPECT_GT(pixelsOfColour(unlisted, g, column(g, 81), pictures::unclassed_colour), height * 8 / 10);
}

TEST(TracePlot, TheBandIsShadedBetweenLowAndHighAndTheFillingWindowGrey)
{
    const auto rows = syntheticTrace();
    const cv::Size size(1000, 400);
    const auto g = pictures::plotGeometry(rows, size);
    const cv::Mat picture = pictures::drawTracePlot(rows, boost::none, size, "synthetic");
    // Turns a score into a pixel row. Rows grow downwards, so g.top falls on the area's first row
    // and g.bottom on its last.
    const auto rowOfScore = [&](double score) {
        return static_cast<int>(std::lround(g.area.y + g.area.height - 1 -
                                            (score - g.bottom) / (g.top - g.bottom) * (g.area.height - 1)));
    };
    const cv::Vec3b white(255, 255, 255);
    // Frame 30 has the band 1 to 3; frame 10 no band yet.
    const int x = column(g, 30);
    // The score line runs at 2 here, so the band is probed at 1.5 and 2.5, on either side of it,
    // while 0.5 and 3.3 lie just outside the band.
    EXPECT_NE(picture.at<cv::Vec3b>(rowOfScore(1.5), x), white);
    EXPECT_EQ(picture.at<cv::Vec3b>(rowOfScore(1.5), x), picture.at<cv::Vec3b>(rowOfScore(2.5), x));
    EXPECT_EQ(picture.at<cv::Vec3b>(rowOfScore(0.5), x), white);
    EXPECT_EQ(picture.at<cv::Vec3b>(rowOfScore(3.3), x), white);
    // Score 0.5 lies below the band at frame 30 and is white there, so any colour at frame 10 must
    // come from the shading of the filling window.
    const cv::Vec3b filling = picture.at<cv::Vec3b>(rowOfScore(0.5), column(g, 10));
    EXPECT_NE(filling, white);
    EXPECT_NE(filling, picture.at<cv::Vec3b>(rowOfScore(1.5), x));
}

TEST(MismatchedKeyframes, AreThoseOfOnlyOneSide)
{
    const auto rows = syntheticTrace(); // keyframes 41 and 81
    EXPECT_EQ(pictures::mismatchedKeyframes(rows, {{41, 0}, {81, 1}}), std::vector<std::uint64_t>{});
    // Frame 81 is only in the trace and 90 only in the list; both come back in one ascending list.
    // The extra parentheses keep the macro from splitting its arguments at the comma in the
    // braces.
    EXPECT_EQ(pictures::mismatchedKeyframes(rows, {{41, 0}, {90, 1}}), (std::vector<std::uint64_t>{81, 90}));
    // With an empty list, every keyframe of the trace is a mismatch.
    EXPECT_EQ(pictures::mismatchedKeyframes(rows, {}), (std::vector<std::uint64_t>{41, 81}));
}
