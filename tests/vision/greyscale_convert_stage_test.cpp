/*
 * Checks the greyscale stage through a tray: an image goes in under "source", and the result is
 * read from the slot that greyStage() was told to write. Three-channel 8-bit input is converted
 * into pixels of its own, while one- and four-channel input is handed on without a copy. The
 * remaining tests cover a missing input, a stage that writes over its own input slot, and a depth
 * that the conversion rejects.
 */
#include <gtest/gtest.h>

#include "../support/stage_fixture.h"
#include "vision/greyscale_convert_stage.h"

using testutil::getImage;
using testutil::putImage;

namespace {

std::shared_ptr<vision::GreyscaleConvertStage> greyStage(const std::string& out = "grey")
{
    // `out` is pasted into the JSON text as it is, so a name with a quote or a backslash would
    // break the settings.
    return testutil::makeStage<vision::GreyscaleConvertStage>(
        "GreyscaleConvertStage",
        R"({"GreyscaleConvertStage": {"input_image": "source", "output_image": ")" + out + "\"}}");
}

} // namespace

TEST(GreyscaleConvertStage, ColourBecomesOneGreyChannelAndSourceStays)
{
    auto tray = std::make_shared<pipeline::Tray>();
    // The three levels differ so that the channel order shows: 59.8 + 11.74 + 1.14 = 72.68 rounds
    // to 73, whereas red and blue swapped would give 38.
    cv::Mat colour(480, 640, CV_8UC3, cv::Scalar(10, 20, 200)); // B, G, R
    const cv::Mat original = colour.clone();
    putImage(*tray, "source", colour);

    ASSERT_TRUE(greyStage()->execute(tray));
    auto grey = getImage(*tray, "grey");
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->size(), cv::Size(640, 480));
    EXPECT_EQ(grey->type(), CV_8UC1);
    // 0.299 R + 0.587 G + 0.114 B
    EXPECT_EQ(grey->at<unsigned char>(0, 0), 73);
    EXPECT_TRUE(testutil::sameMat(*getImage(*tray, "source"), original));
}

TEST(GreyscaleConvertStage, OtherChannelCountsPassThroughSharingPixels)
{
    for (int type : {CV_8UC1, CV_8UC4}) {
        auto tray = std::make_shared<pipeline::Tray>();
        auto input = putImage(*tray, "source", cv::Mat(4, 6, type, cv::Scalar::all(9)));
        ASSERT_TRUE(greyStage()->execute(tray));
        auto output = getImage(*tray, "grey");
        EXPECT_EQ(output->type(), type);
        // Input and output are separate cv::Mat objects over one buffer, so writing pixels through
        // either changes both.
        EXPECT_NE(output.get(), input.get());
        EXPECT_EQ(output->data, input->data);
    }
}

TEST(GreyscaleConvertStage, MissingInputWritesNothing)
{
    auto tray = std::make_shared<pipeline::Tray>();
    // The int already in the output slot must survive: a missing input makes execute() return
    // false and leaves the slot alone.
    tray->put("grey", 5);
    EXPECT_FALSE(greyStage()->execute(tray));
    EXPECT_EQ(*tray->get<int>("grey"), 5);
}

TEST(GreyscaleConvertStage, OutputMayReplaceItsInput)
{
    auto tray = std::make_shared<pipeline::Tray>();
    putImage(*tray, "source", cv::Mat(3, 3, CV_8UC3, cv::Scalar(1, 2, 3)));
    ASSERT_TRUE(greyStage("source")->execute(tray));
    EXPECT_EQ(getImage(*tray, "source")->channels(), 1);
}

TEST(GreyscaleConvertStage, UnsupportedDepthFailsThroughExecute)
{
    auto tray = std::make_shared<pipeline::Tray>();
    putImage(*tray, "source", cv::Mat(3, 3, CV_64FC3, cv::Scalar::all(0.5)));
    testing::internal::CaptureStdout();
    EXPECT_THROW(greyStage()->execute(tray), cv::Exception);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "Error: Pipeline stage GreyscaleConvertStage has exited prematurely."),
              std::string::npos);
}
