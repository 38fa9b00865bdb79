/*
 * Feeds small synthetic pictures to the two stages that sort keyframes into classes and checks the
 * CSV trace row by row. The stage counts ordinary frames as well, so the Keyframe column can skip
 * numbers. A comparison row names the earlier tag by its frame number, while a founding row leaves
 * Tag, Distance and Accepted blank. The last test leaves out the trace setting and expects no file
 * at all.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <boost/filesystem.hpp>

#include "../support/stage_fixture.h"
#include "../support/texture_images.h"
#include "../support/output_folder.h"
#include "pipeline/output_status.h"
#include "vision/class_region_stage.h"
#include "vision/image_histogram_stage.h"

namespace fs = boost::filesystem;

namespace {

std::vector<std::string> linesOf(const fs::path& file)
{
    // A file that cannot be opened gives an empty list, which the callers' size checks then
    // report.
    std::ifstream in(file.string());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class ClassTraceTest : public testutil::OutputFolderTest {
protected:
    // The base class is constructed before this member, so `folder` can be used in its
    // initialiser.
    fs::path trace = folder / "classes.csv";
    std::shared_ptr<pipeline::Tray> tray = std::make_shared<pipeline::Tray>();

    // Replaces both slots on each call, so no flag or picture carries over from the frame before.
    // A failed ASSERT leaves only this helper, not the test that called it.
    void frame(pipeline::Stage& stage, const cv::Mat& image, bool keyframe)
    {
        testutil::putImage(*tray, "grey", image);
        tray->put("cut", keyframe);
        ASSERT_TRUE(stage.execute(tray));
    }
};

const cv::Size picture_size(180, 90);
const testutil::TexturePatch left_patch{{45, 45}, 15, 1};
const testutil::TexturePatch right_patch{{135, 45}, 15, 2};

} // namespace

// A black picture has no features: its comparisons have no distance and
// accept nothing. A picture sharing a patch with the second class joins it.
TEST_F(ClassTraceTest, FeatureClassesTraceEachComparisonAndEachFounding)
{
    const auto stage = testutil::makeStage<vision::ClassRegionStage>(
        "ClassRegionStage", R"({"ClassRegionStage": {"input_image": "grey", "input_keyframe": "cut",
            "output_tags": "classes", "trace_file": ")" + trace.string() + R"("}})");
    const cv::Mat black = cv::Mat::zeros(picture_size, CV_8UC1);
    const cv::Mat left = testutil::texturedPicture(picture_size, {left_patch});
    // The noise covers the left 90 x 90 square only, so the right half keeps its patch unchanged.
    const cv::Mat both = testutil::texturedPicture(picture_size, {left_patch, right_patch}, 3.0,
                                                   cv::Rect(0, 0, 90, 90));
    frame(*stage, black, true);
    frame(*stage, left, false); // no keyframe, no row
    frame(*stage, left, true);
    frame(*stage, both, true);

    const auto lines = linesOf(trace);
    // The header, one founding row for frame 1, and two rows each for frames 3 and 4.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Keyframe,Tag,Class,Distance,Limit,Accepted");
    EXPECT_EQ(lines[1], "1,,0,,45,");
    // Frame 3 against the tag of frame 1: with no matches the distance stays blank, yet the row
    // still records a rejection.
    EXPECT_EQ(lines[2], "3,1,0,,45,0");
    EXPECT_EQ(lines[3], "3,,1,,45,");
    // Tags are tried oldest first. The tag of frame 1 rejects, the tag of frame 3 accepts, and so
    // no founding row follows.
    EXPECT_EQ(lines[4], "4,1,0,,45,0");
    // The distance is the mean of the matches, within the limit.
    const std::string prefix = "4,3,1,";
    ASSERT_EQ(lines[5].rfind(prefix, 0), 0u) << lines[5];
    // The exact distance is not fixed by the test, so the row is cut around it. If the rest were
    // "12.5,45,1", the part from the first comma would be ",45,1" and strtod would stop there with
    // 12.5.
    const std::string rest = lines[5].substr(prefix.size());
    EXPECT_EQ(rest.substr(rest.find(',')), ",45,1");
    EXPECT_LE(std::strtod(rest.c_str(), nullptr), 45.0);
}

TEST_F(ClassTraceTest, HistogramClassesTraceTheDistanceAgainstTheClassesThreshold)
{
    const auto stage = testutil::makeStage<vision::ImageHistogramStage>(
        "ImageHistogramStage", R"({"ImageHistogramStage": {"input_image": "grey", "input_keyframe": "cut",
            "partitions": "2", "bins": "8", "trace_file": ")" + trace.string() + R"("}})");
    const cv::Mat dark(40, 40, CV_8UC1, cv::Scalar(20));
    const cv::Mat light(40, 40, CV_8UC1, cv::Scalar(230));
    frame(*stage, dark, true);  // founds class 0 from itself, threshold 0
    frame(*stage, dark, false);
    frame(*stage, light, true); // the segment of dark frames: distance 0 joins class 0
    frame(*stage, light, false);
    frame(*stage, dark, true);  // a segment of light frames: far from class 0, founds class 1

    const auto lines = linesOf(trace);
    ASSERT_EQ(lines.size(), 6u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Keyframe,Tag,Class,Distance,Limit,Accepted");
    EXPECT_EQ(lines[1], "1,,0,,0,");
    // Distance 0 against limit 0 is accepted, so a distance equal to the threshold still joins.
    EXPECT_EQ(lines[2], "3,1,0,0,0,1");
    EXPECT_EQ(lines[3].rfind("5,1,0,", 0), 0u) << lines[3];
    // Only the end is compared, limit 0 and not accepted; the distance before it is left open.
    EXPECT_EQ(lines[3].substr(lines[3].size() - 4), ",0,0");
    // Frame 3 joined class 0 but has a tag of its own, so class 0 is compared a second time
    // through it.
    EXPECT_EQ(lines[4].rfind("5,3,0,", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], "5,,1,,0,");
}

TEST_F(ClassTraceTest, WithoutTheKeyNothingIsWritten)
{
    const auto stage = testutil::makeStage<vision::ClassRegionStage>(
        "ClassRegionStage", R"({"ClassRegionStage": {"input_image": "grey", "input_keyframe": "cut",
            "output_tags": "classes"}})");
    // Two keyframes with nothing in common would give founding and comparison rows if tracing were
    // on.
    frame(*stage, testutil::texturedPicture(picture_size, {left_patch}), true);
    frame(*stage, testutil::texturedPicture(picture_size, {right_patch}), true);
    EXPECT_TRUE(fs::is_empty(folder));
    // A trace that was not asked for must not be reported as a failed output either.
    EXPECT_TRUE(pipeline::failedOutputs().empty());
}
