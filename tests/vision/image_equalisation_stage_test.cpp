/*
 * Checks histogram equalisation of a one-channel 8-bit image, passed through a tray from "grey" to
 * "equal". The stage writes its result into the pixels of its input, so a test that needs the
 * original values afterwards has to keep its own copy. Other types must throw and leave the output
 * slot empty.
 */
#include <gtest/gtest.h>

#include "../support/stage_fixture.h"
#include "vision/image_equalisation_stage.h"

using testutil::getImage;
using testutil::putImage;

namespace {

std::shared_ptr<vision::ImageEqualisationStage> equalisationStage()
{
    return testutil::makeStage<vision::ImageEqualisationStage>(
        "ImageEqualisationStage",
        R"({"ImageEqualisationStage": {"input_image": "grey", "output_image": "equal"}})");
}

} // namespace

TEST(ImageEqualisationStage, SpreadsTheLevelsInTheBufferTheInputShares)
{
    // Levels 40..90, one column each, so the cumulative histogram is a line.
    cv::Mat ramp(4, 51, CV_8UC1);
    for (int x = 0; x < ramp.cols; ++x)
        ramp.col(x).setTo(40 + x);
    auto tray = std::make_shared<pipeline::Tray>();
    auto input = putImage(*tray, "grey", ramp);
    ASSERT_TRUE(equalisationStage()->execute(tray));

    auto output = getImage(*tray, "equal");
    ASSERT_EQ(output->type(), CV_8UC1);
    EXPECT_NE(output, input);
    EXPECT_EQ(output->data, input->data);
    // Each level covers 4 of the 204 pixels. The lowest maps to 0, and level 40 + x to 4x * 255 /
    // (204 - 4) = 5.1x, so x = 10 gives 51 and x = 50 gives 255.
    EXPECT_EQ(output->at<unsigned char>(0, 0), 0);
    EXPECT_EQ(output->at<unsigned char>(0, 50), 255);
    // Equal counts per level: level 40 + x lands near x * 255 / 50.
    for (int x = 1; x < 50; ++x)
        EXPECT_NEAR(output->at<unsigned char>(2, x), x * 5.1, 0.5 + 1e-9) << "level " << 40 + x;
}

TEST(ImageEqualisationStage, ASingleLevelStays)
{
    auto tray = std::make_shared<pipeline::Tray>();
    const cv::Mat level(5, 5, CV_8UC1, cv::Scalar(77));
    // The clone keeps `level` out of the stage's reach; with shared pixels the comparison would
    // hold whatever the stage wrote.
    putImage(*tray, "grey", level.clone());
    ASSERT_TRUE(equalisationStage()->execute(tray));
    // With one level there is nothing to spread, as the divisor of the mapping would be 0, so 77
    // stays 77.
    EXPECT_TRUE(testutil::sameMat(*getImage(*tray, "equal"), level));
}

TEST(ImageEqualisationStage, AnythingButOneEightBitChannelFailsThroughExecute)
{
    for (int type : {CV_8UC3, CV_8UC4, CV_16UC1, CV_32FC1}) {
        SCOPED_TRACE(type);
        auto tray = std::make_shared<pipeline::Tray>();
        putImage(*tray, "grey", cv::Mat(6, 6, type, cv::Scalar::all(9)));
        testing::internal::CaptureStdout();
        EXPECT_THROW(equalisationStage()->execute(tray), cv::Exception);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "Error: Pipeline stage ImageEqualisationStage has exited prematurely."),
                  std::string::npos);
        EXPECT_FALSE(tray->get<std::shared_ptr<cv::Mat>>("equal"));
    }
}
