/*
 * Checks how the histogram stage sums up the frames between keyframes and sorts the segments into
 * classes. The stage keeps state from frame to frame, so the fixture holds one stage and one tray,
 * feeds frames through frame() and segment(), and reads the published list back with tags(). A
 * keyframe adds a tag with its frame number, class, descriptor and threshold; an ordinary frame
 * only adds to the running segment. Pictures have just two grey levels, which lets descriptors and
 * distances be worked out by hand.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../support/stage_fixture.h"
#include "pipeline/settings.h"
#include "vision/image_histogram_stage.h"

using testutil::putImage;
using vision::TagList;

namespace {

std::shared_ptr<vision::ImageHistogramStage> histogramStage(const std::string& partitions,
                                                            const std::string& bins)
{
    // Both counts are passed as text, so that the settings test can also try values such as "many"
    // that are no numbers.
    return testutil::makeStage<vision::ImageHistogramStage>(
        "ImageHistogramStage", R"({"ImageHistogramStage": {"input_image": "grey",
            "input_keyframe": "cut", "partitions": ")" + partitions + R"(", "bins": ")" + bins + "\"}}");
}

// A 10 x 10 picture whose first `bright` pixels (row by row) are bright and
// the rest dark: with one cell and two bins its descriptor is
// (100 - bright, bright).
cv::Mat brightness(int bright)
{
    cv::Mat picture(10, 10, CV_8UC1, cv::Scalar(0));
    // Filling straight through `data` relies on a newly allocated matrix having no gaps between
    // its rows. `bright` has to stay within 0 to 100, the number of pixels.
    std::fill(picture.data, picture.data + bright, 200);
    return picture;
}

cv::Mat counts(float dark, float bright)
{
    return (cv::Mat_<float>(2, 1) << dark, bright);
}

double distance(const cv::Mat& a, const cv::Mat& b)
{
    // The distance is 0 for histograms of the same shape and 1 for those that share no bin.
    return cv::compareHist(a, b, cv::HISTCMP_BHATTACHARYYA);
}

class ImageHistogramStageTest : public testing::Test {
protected:
    std::shared_ptr<pipeline::Tray> tray = std::make_shared<pipeline::Tray>();
    // One cell and two bins: the grey value 0 falls into the lower bin and 200 into the upper.
    std::shared_ptr<vision::ImageHistogramStage> stage = histogramStage("1", "2");

    bool frame(const cv::Mat& image, bool keyframe)
    {
        putImage(*tray, "grey", image);
        tray->put("cut", keyframe);
        return stage->execute(tray);
    }

    // Ordinary frames of the given brightness, then a keyframe of `cut`.
    void segment(const std::vector<int>& ordinary, int cut = 0)
    {
        // A failed ASSERT leaves segment() but not the test that called it, which goes on with
        // fewer frames than it planned.
        for (int bright : ordinary)
            ASSERT_TRUE(frame(brightness(bright), false));
        ASSERT_TRUE(frame(brightness(cut), true));
    }

    std::vector<vision::Tag> tags()
    {
        // An empty slot gives an empty vector. Otherwise the tags are copied out, so a result
        // taken earlier does not grow when more frames run.
        auto list = tray->get<std::shared_ptr<TagList>>("tags");
        if (!list)
            return {};
        return {(*list)->begin(), (*list)->end()};
    }
};

} // namespace

TEST(ImageHistogramStageDescriptor, StacksTheCellHistogramsColumnByColumn)
{
    // 100 x 60 pixels in 3 x 3 cells of 33 x 20: cell (column i, row j) has
    // the grey value 5 + 10 (3 i + j); the last column, in no cell, is 200.
    cv::Mat picture(60, 100, CV_8UC1, cv::Scalar(200));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            picture(cv::Rect(33 * i, 20 * j, 33, 20)).setTo(5 + 10 * (3 * i + j));
    auto tray = std::make_shared<pipeline::Tray>();
    putImage(*tray, "grey", picture);
    tray->put("cut", true);
    ASSERT_TRUE(histogramStage("3", "256")->execute(tray));

    const cv::Mat descriptor = (*tray->get<std::shared_ptr<TagList>>("tags"))->front().descriptor;
    ASSERT_EQ(descriptor.size(), cv::Size(1, 2304));
    ASSERT_EQ(descriptor.type(), CV_32FC1);
    // Nine cells of 256 bins make the 2304 rows. A cell has 33 * 20 = 660 pixels of one value, so
    // a single bin holds them all; bin 200 stays 0 because the leftover column is not counted.
    for (int cell = 0; cell < 9; ++cell) {
        const cv::Mat hist = descriptor.rowRange(256 * cell, 256 * (cell + 1));
        EXPECT_EQ(hist.at<float>(5 + 10 * cell), 660.0f) << cell;
        EXPECT_EQ(cv::sum(hist)[0], 660.0) << cell;
        EXPECT_EQ(hist.at<float>(200), 0.0f) << cell;
    }
}

TEST_F(ImageHistogramStageTest, FirstKeyframeFoundsClassZeroFromItsOwnDescriptor)
{
    segment({100, 100}, 30);
    const auto list = tags();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].keyframe, 3u);
    EXPECT_EQ(list[0].class_id, 0u);
    // The keyframe alone gives (70, 30); the two ordinary frames of 100 before it have no
    // influence.
    EXPECT_TRUE(testutil::sameMat(list[0].descriptor, counts(70, 30)));
    EXPECT_EQ(list[0].threshold, 2 * distance(counts(70, 30), counts(70, 30)));
    // The distance of a histogram to itself may miss 0 by rounding, hence a bound and no test for
    // 0.
    EXPECT_LT(list[0].threshold, 1e-3);
}

TEST_F(ImageHistogramStageTest, SecondSegmentHoldsTheFirstKeyframeAndTheFramesUpToTheNext)
{
    segment({});
    segment({100, 100}, 50);
    const auto list = tags();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].keyframe, 4u);
    EXPECT_EQ(list[1].class_id, 1u);
    const cv::Mat mean = list[1].descriptor;
    // The members are the first keyframe (100, 0) and two frames (0, 100). The closing keyframe of
    // 50 is not among them, so the mean is (100 / 3, 200 / 3).
    EXPECT_FLOAT_EQ(mean.at<float>(0), 100.0f / 3);
    EXPECT_FLOAT_EQ(mean.at<float>(1), 200.0f / 3);

    const double from_dark = distance(mean, counts(100, 0));
    const double from_bright = distance(mean, counts(0, 100));
    // The formula below uses `from_bright` as the smallest distance, so this has to hold first.
    ASSERT_LT(from_bright, from_dark);
    // Average distance of the members plus the smallest one.
    EXPECT_DOUBLE_EQ(list[1].threshold, (from_dark + 2 * from_bright) / 3 + from_bright);
}

TEST_F(ImageHistogramStageTest, LaterSegmentsHoldOnlyTheFramesBetweenTwoKeyframes)
{
    segment({});
    segment({}, 50); // joins class 0: its segment is the first keyframe alone
    segment({100, 100});
    const auto list = tags();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].class_id, 0u);
    EXPECT_EQ(list[2].class_id, 1u);
    // The segment is frames 3 and 4. Had the keyframe of 50 before them been counted, the mean
    // would be about (16.7, 83.3) instead of (0, 100).
    EXPECT_TRUE(testutil::sameMat(list[2].descriptor, counts(0, 100)));

    segment({100});
    EXPECT_EQ(tags().back().class_id, 1u);
}

TEST_F(ImageHistogramStageTest, TheFirstAcceptingTagWinsNotTheClosest)
{
    segment({});
    // This segment also holds the first keyframe, so its mean is about (86.7, 13.3); the next one
    // averages to (10, 90).
    segment({0, 40});
    segment({80, 100});
    auto list = tags();
    ASSERT_EQ(list.size(), 3u);
    ASSERT_EQ(list[2].class_id, 2u);
    // Both later classes would accept a segment of one frame of 60; the
    // second is the closer one.
    const double to_first = distance(list[1].descriptor, counts(40, 60));
    // Roughly, the first distance is 0.36 against a threshold of 0.47, and the second 0.255
    // against 0.264. Both tags accept, so the order of the list decides and not the distance.
    const double to_second = distance(list[2].descriptor, counts(40, 60));
    ASSERT_LE(to_first, list[1].threshold);
    ASSERT_LE(to_second, list[2].threshold);
    ASSERT_LT(to_second, to_first);

    segment({60});
    list = tags();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3].keyframe, 9u);
    EXPECT_EQ(list[3].class_id, 1u);
    // A segment that joins a class takes over the descriptor and threshold of the tag that
    // accepted it; its own mean is not stored.
    EXPECT_EQ(list[3].descriptor.data, list[1].descriptor.data);
    EXPECT_EQ(list[3].threshold, list[1].threshold);
}

TEST_F(ImageHistogramStageTest, AKeyframeRightAfterAnotherIsClassedByItsOwnDescriptor)
{
    // With no frames between two keyframes there is no segment to average, so the keyframe's own
    // histogram stands in. The fifth frame returns to class 0, and the sixth, at (50, 50), is too
    // far from both classes and founds class 2.
    for (int bright : {0, 0, 100, 100, 0, 50})
        ASSERT_TRUE(frame(brightness(bright), true));
    const auto list = tags();
    std::vector<std::uint64_t> classes;
    for (const auto& tag : list)
        classes.push_back(tag.class_id);
    EXPECT_EQ(classes, (std::vector<std::uint64_t>{0, 0, 1, 1, 0, 2}));
    EXPECT_TRUE(testutil::sameMat(list[2].descriptor, counts(0, 100)));
    EXPECT_TRUE(testutil::sameMat(list[5].descriptor, counts(50, 50)));
}

TEST_F(ImageHistogramStageTest, OrdinaryFramesPublishTheListUnchangedAndOldListsStay)
{
    ASSERT_TRUE(frame(brightness(0), false));
    // Copying the shared pointer keeps this list alive after the slot is overwritten, so the test
    // can see whether the stage still changes it.
    const auto before_any = *tray->get<std::shared_ptr<TagList>>("tags");
    EXPECT_TRUE(before_any->empty());

    segment({});
    const auto after_first = *tray->get<std::shared_ptr<TagList>>("tags");
    ASSERT_TRUE(frame(brightness(100), false));
    const auto ordinary = *tray->get<std::shared_ptr<TagList>>("tags");
    EXPECT_NE(ordinary.get(), after_first.get());
    EXPECT_EQ(ordinary->size(), 1u);

    segment({100});
    EXPECT_TRUE(before_any->empty());
    EXPECT_EQ(after_first->size(), 1u);
    EXPECT_EQ(tags().size(), 2u);
}

TEST_F(ImageHistogramStageTest, AFrameWithoutAFlagIsAnOrdinaryFrame)
{
    segment({});
    // A new tray is needed, because the fixture's tray still holds the "cut" flag of the frame
    // before.
    auto no_flag = std::make_shared<pipeline::Tray>();
    putImage(*no_flag, "grey", brightness(100));
    ASSERT_TRUE(stage->execute(no_flag));
    EXPECT_EQ((*no_flag->get<std::shared_ptr<TagList>>("tags"))->size(), 1u);
    segment({}, 0);
    // The frame without a flag was counted as number 2, so this keyframe is number 3.
    EXPECT_EQ(tags().back().keyframe, 3u);
}

TEST_F(ImageHistogramStageTest, AFrameWithoutAnImageIsNotCountedAndPublishesNothing)
{
    auto no_image = std::make_shared<pipeline::Tray>();
    no_image->put("cut", true);
    EXPECT_FALSE(stage->execute(no_image));
    EXPECT_FALSE(no_image->get<std::shared_ptr<TagList>>("tags"));
    segment({});
    // The refused frame did not use up a number, so the first keyframe with an image is 1.
    EXPECT_EQ(tags().front().keyframe, 1u);
}

TEST_F(ImageHistogramStageTest, AFlagOfAnotherTypeFailsEvenWithoutAnImage)
{
    auto wrong = std::make_shared<pipeline::Tray>();
    wrong->put("cut", 1.0);
    testing::internal::CaptureStdout();
    EXPECT_THROW(stage->execute(wrong), std::string);
    // Ends the capture and drops the text; a capture left open would abort the next test that
    // starts one.
    testing::internal::GetCapturedStdout();
}

// The run's last line names the frame and the stage before these words.
TEST_F(ImageHistogramStageTest, AGridFinerThanTheImageRefusesTheFrame)
{
    // Eleven cells across ten pixels would be rounded down to a width of 0.
    auto fine = histogramStage("11", "2");
    putImage(*tray, "grey", brightness(0));
    testing::internal::CaptureStdout();
    try {
        fine->execute(tray);
        ADD_FAILURE() << "a 10x10 image taken for a grid of 11 x 11";
    } catch (const pipeline::FrameRefused& refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "its \"grey\" image is 10x10 pixels; the smallest it works on is 11x11, one pixel for each "
                  "cell of its grid of 11 x 11 (\"partitions\": 11)");
    }
    // A refusal passes through execute() without printing anything.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // A grid that fits is taken.
    EXPECT_TRUE(histogramStage("10", "2")->execute(tray));
}

TEST(ImageHistogramStageSettings, CountsMustBeWholeNumbersThatOpenCvTakes)
{
    struct Case {
        std::string partitions, bins;
        bool valid;
    };
    // 2147483647 is the largest 32-bit int, and the next number up is rejected. Such huge counts
    // can be tried because the stage is only built here and not run.
    const std::vector<Case> cases = {
        {"1", "1", true},
        {"2147483647", "2147483647", true},
        {"0", "2", false},
        {"2", "0", false},
        {"2147483648", "2", false},
        {"2", "-1", false},
        {"1.5", "2", false},
        {"2", "many", false},
    };
    for (const auto& c : cases) {
        if (c.valid)
            EXPECT_NO_THROW(histogramStage(c.partitions, c.bins)) << c.partitions << " " << c.bins;
        else
            EXPECT_THROW(histogramStage(c.partitions, c.bins), pipeline::BadSettingError)
                << c.partitions << " " << c.bins;
    }
}
