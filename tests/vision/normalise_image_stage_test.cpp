#include <gtest/gtest.h>

#include "../support/stage_fixture.h"
#include "vision/normalise_image_stage.h"

using testutil::getImage;
using testutil::putImage;

namespace {

std::shared_ptr<vision::NormaliseImageStage> normaliseStage()
{
    return testutil::makeStage<vision::NormaliseImageStage>(
        "NormaliseImageStage",
        R"({"NormaliseImageStage": {"input_image": "in", "output_image": "out"}})");
}

// Runs the stage on `image` and checks that the input slot kept its pixels
// and that the result has a buffer of its own.
cv::Mat normalised(const cv::Mat& image)
{
    auto tray = std::make_shared<pipeline::Tray>();
    auto input = putImage(*tray, "in", image.clone());
    EXPECT_TRUE(normaliseStage()->execute(tray));
    EXPECT_TRUE(testutil::sameMat(*input, image));
    auto output = getImage(*tray, "out");
    EXPECT_TRUE(output);
    if (!output)
        return {};
    EXPECT_NE(output->data, input->data);
    EXPECT_EQ(output->depth(), CV_8U);
    EXPECT_EQ(output->channels(), image.channels());
    EXPECT_EQ(output->size(), image.size());
    return *output;
}

} // namespace

TEST(NormaliseImageStage, StretchesTheRangeLinearlyOntoAPrivateBuffer)
{
    cv::Mat ramp(3, 101, CV_8UC1);
    for (int x = 0; x < ramp.cols; ++x)
        ramp.col(x).setTo(50 + x);
    const cv::Mat out = normalised(ramp);
    EXPECT_EQ(out.at<unsigned char>(1, 0), 0);
    EXPECT_EQ(out.at<unsigned char>(1, 100), 255);
    // Levels in between land on the nearest value of the line (ties may go
    // either way, as the scale 2.55 is not exact in binary).
    for (int x = 1; x < 100; ++x)
        EXPECT_NEAR(out.at<unsigned char>(1, x), x * 2.55, 0.5 + 1e-9) << "level " << 50 + x;
}

TEST(NormaliseImageStage, OneValueComesOutAllZero)
{
    const cv::Mat out = normalised(cv::Mat(5, 7, CV_8UC1, cv::Scalar(77)));
    EXPECT_EQ(cv::countNonZero(out), 0);
}

TEST(NormaliseImageStage, OtherDepthsBecomeEightBitWithTheirChannels)
{
    for (int type : {CV_16UC1, CV_16SC1, CV_32FC1, CV_64FC1, CV_16UC3, CV_32FC3}) {
        SCOPED_TRACE(type);
        cv::Mat image(6, 9, type);
        cv::randu(image, -1000, 60000);
        const cv::Mat out = normalised(image);
        double lowest = 0;
        double highest = 0;
        cv::minMaxLoc(out.reshape(1), &lowest, &highest);
        EXPECT_EQ(lowest, 0);
        EXPECT_EQ(highest, 255);
    }
}

TEST(NormaliseImageStage, AllChannelsShareOneScaleAndShift)
{
    // Blue spans 10..20, red 50..60: stretched together, blue ends low and red
    // starts high; stretched per channel, each would span 0..255.
    cv::Mat image(1, 2, CV_8UC3);
    image.at<cv::Vec3b>(0, 0) = {10, 30, 50};
    image.at<cv::Vec3b>(0, 1) = {20, 40, 60};
    const cv::Mat out = normalised(image);
    const double scale = 255.0 / 50.0;
    for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out.at<cv::Vec3b>(0, x)[c], (image.at<cv::Vec3b>(0, x)[c] - 10) * scale,
                        0.5 + 1e-9)
                << "pixel " << x << " channel " << c;
}
