/*
 * Runs the gradient stage on small synthetic images and compares the picture it publishes with one
 * worked out by hand. The tests put an image into a tray under "in", run a newly built stage once
 * and read "out"; edge() makes most inputs and edgeGradient() the picture that a visible edge must
 * give. Besides pixel values they pin down which depths lose falling edges, when the input's own
 * pixels are overwritten, that channels do not mix, and what a failed run leaves in the tray.
 */
#include <gtest/gtest.h>

#include "../support/stage_fixture.h"
#include "vision/gradient_image_stage.h"

using testutil::getImage;
using testutil::putImage;

namespace {

std::shared_ptr<vision::GradientImageStage> gradientStage()
{
    return testutil::makeStage<vision::GradientImageStage>(
        "GradientImageStage",
        R"({"GradientImageStage": {"input_image": "in", "output_image": "out"}})");
}

// 16 x 16, `low` before index 8 and `high` from there on, along x (a
// vertical edge) or along y (a horizontal one).
cv::Mat edge(int type, double low, double high, bool along_x)
{
    cv::Mat image(16, 16, type, cv::Scalar::all(low));
    // The rectangle selects a view on the same pixels, so setting the view fills the far half of
    // `image` itself.
    const cv::Rect far_side = along_x ? cv::Rect(8, 0, 8, 16) : cv::Rect(0, 8, 16, 8);
    image(far_side).setTo(cv::Scalar::all(high));
    return image;
}

// Each 5-tap derivative saturates at 255 on the four lines nearest the edge,
// two on each side, and is 0 elsewhere; the blend halves it to 127.5 -> 128.
cv::Mat edgeGradient(bool along_x)
{
    cv::Mat expected(16, 16, CV_8UC1, cv::Scalar(0));
    expected(along_x ? cv::Rect(6, 0, 4, 16) : cv::Rect(0, 6, 16, 4)).setTo(128);
    return expected;
}

} // namespace

TEST(GradientImageStage, EdgesGiveHalfStrengthLinesAndOnlyRisingOnesCountInUnsignedDepths)
{
    struct Case {
        const char* what;
        int type;
        double low;
        double high;
        bool along_x;
        bool seen;
    };
    // A falling edge has a negative derivative. An unsigned depth cannot hold it and clips it to
    // 0, so the picture stays black; signed and floating depths keep the value and show the edge
    // as strongly as a rising one. The 1000 in the 16-bit cases still gives 128, because the
    // derivative is cut to 255 before the blend.
    const Case cases[] = {
        {"8-bit, rising to the right", CV_8UC1, 0, 255, true, true},
        {"8-bit, falling to the right", CV_8UC1, 255, 0, true, false},
        {"8-bit, rising downwards", CV_8UC1, 0, 255, false, true},
        {"8-bit, falling downwards", CV_8UC1, 255, 0, false, false},
        {"8-bit, uniform", CV_8UC1, 90, 90, true, false},
        {"16-bit, rising", CV_16UC1, 0, 1000, true, true},
        {"16-bit, falling", CV_16UC1, 1000, 0, true, false},
        {"signed 16-bit, falling", CV_16SC1, 1000, 0, true, true},
        {"float, falling", CV_32FC1, 255, 0, false, true},
        {"double, rising", CV_64FC1, 0, 255, true, true},
        {"float, uniform", CV_32FC1, 0.5, 0.5, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto tray = std::make_shared<pipeline::Tray>();
        putImage(*tray, "in", edge(c.type, c.low, c.high, c.along_x));
        ASSERT_TRUE(gradientStage()->execute(tray));
        const cv::Mat expected =
            c.seen ? edgeGradient(c.along_x) : cv::Mat(16, 16, CV_8UC1, cv::Scalar(0));
        EXPECT_TRUE(testutil::sameMat(*getImage(*tray, "out"), expected));
    }
}

TEST(GradientImageStage, EightBitInputShowsTheGradientInItsSlotToo)
{
    auto tray = std::make_shared<pipeline::Tray>();
    auto input = putImage(*tray, "in", edge(CV_8UC1, 0, 255, true));
    ASSERT_TRUE(gradientStage()->execute(tray));
    auto output = getImage(*tray, "out");
    EXPECT_NE(output, input);
    // The output is another cv::Mat object on the same pixel buffer. Whoever reads "in" after this
    // stage gets the gradient and no longer the picture.
    EXPECT_EQ(output->data, input->data);
    EXPECT_TRUE(testutil::sameMat(*input, edgeGradient(true)));
}

TEST(GradientImageStage, FloatInputStaysUntouched)
{
    auto tray = std::make_shared<pipeline::Tray>();
    const cv::Mat original = edge(CV_32FC1, 0, 255, true);
    // The tray gets a clone, since copies of a cv::Mat share pixels: a stage writing in place
    // would otherwise change `original` as well, and the comparison would still pass.
    auto input = putImage(*tray, "in", original.clone());
    ASSERT_TRUE(gradientStage()->execute(tray));
    EXPECT_TRUE(testutil::sameMat(*input, original));
    EXPECT_EQ(getImage(*tray, "out")->type(), CV_8UC1);
}

TEST(GradientImageStage, ChannelsAreTreatedSeparately)
{
    // The edge only in the green channel: blue and red stay 0.
    cv::Mat channels[] = {cv::Mat(16, 16, CV_8UC1, cv::Scalar(40)), edge(CV_8UC1, 0, 255, true),
                          cv::Mat(16, 16, CV_8UC1, cv::Scalar(200))};
    cv::Mat colour;
    cv::merge(channels, 3, colour);
    auto tray = std::make_shared<pipeline::Tray>();
    putImage(*tray, "in", colour);
    ASSERT_TRUE(gradientStage()->execute(tray));
    const auto output = getImage(*tray, "out");
    ASSERT_EQ(output->type(), CV_8UC3);
    std::vector<cv::Mat> out_channels;
    cv::split(*output, out_channels);
    // The flat levels 40 and 200 have no derivative, so a nonzero pixel here could come only from
    // the green edge leaking into its neighbours.
    EXPECT_EQ(cv::countNonZero(out_channels[0]), 0);
    EXPECT_TRUE(testutil::sameMat(out_channels[1], edgeGradient(true)));
    EXPECT_EQ(cv::countNonZero(out_channels[2]), 0);
}

TEST(GradientImageStage, DepthsSobelCannotKeepFailThroughExecute)
{
    for (int type : {CV_8SC1, CV_32SC1}) {
        SCOPED_TRACE(type);
        auto tray = std::make_shared<pipeline::Tray>();
        putImage(*tray, "in", cv::Mat(8, 8, type, cv::Scalar(3)));
        // The 7 marks the output slot. Finding it again after the throw shows that nothing was
        // published before the failure.
        tray->put("out", 7);
        testing::internal::CaptureStdout();
        EXPECT_THROW(gradientStage()->execute(tray), cv::Exception);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "Error: Pipeline stage GradientImageStage has exited prematurely."),
                  std::string::npos);
        EXPECT_EQ(*tray->get<int>("out"), 7);
    }
}
