#include <gtest/gtest.h>

#include <stdexcept>

#include "../support/stage_fixture.h"
#include "../support/setting_failure.h"
#include "vision/resize_image_stage.h"

using testutil::getImage;
using testutil::putImage;

namespace {

std::shared_ptr<vision::ResizeImageStage> resizeStage(const std::string& factor)
{
    return testutil::makeStage<vision::ResizeImageStage>(
        "ResizeImageStage",
        R"({"ResizeImageStage": {"input_image": "grey", "resize_factor": )" + factor + "}}");
}

cv::Mat noise(cv::Size size, int type = CV_8UC1)
{
    cv::Mat image(size, type);
    cv::randu(image, 0, 256);
    return image;
}

} // namespace

TEST(ResizeImageStage, ScalesBothSidesTruncatingAndLeavesTheOldImageAlone)
{
    struct Case {
        cv::Size in;
        std::string factor;
        cv::Size out;
    };
    const Case cases[] = {
        {{640, 480}, "0.5", {320, 240}},
        {{639, 479}, "0.5", {319, 239}}, // truncated, not rounded
        {{320, 240}, "2.0", {640, 480}},
        {{7, 5}, "0.999", {6, 4}},
        {{640, 480}, "\"0.25\"", {160, 120}}, // a JSON string holding a number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor + " on " + std::to_string(c.in.width) + "x" +
                     std::to_string(c.in.height));
        auto tray = std::make_shared<pipeline::Tray>();
        const cv::Mat original = noise(c.in, CV_8UC3);
        auto before = putImage(*tray, "grey", original.clone());
        tray->put("kept", before); // another slot sharing the unscaled image

        ASSERT_TRUE(resizeStage(c.factor)->execute(tray));
        auto after = getImage(*tray, "grey");
        EXPECT_EQ(after->size(), c.out);
        EXPECT_EQ(after->type(), CV_8UC3);
        EXPECT_NE(after->data, before->data);
        EXPECT_TRUE(testutil::sameMat(*before, original));
        EXPECT_EQ(getImage(*tray, "kept"), before);
    }
}

TEST(ResizeImageStage, FactorOneSharesTheBufferThroughANewObject)
{
    auto tray = std::make_shared<pipeline::Tray>();
    const cv::Mat original = noise({31, 17});
    auto before = putImage(*tray, "grey", original.clone());
    ASSERT_TRUE(resizeStage("1.0")->execute(tray));
    auto after = getImage(*tray, "grey");
    EXPECT_NE(after, before);
    EXPECT_EQ(after->data, before->data);
    EXPECT_TRUE(testutil::sameMat(*after, original));
}

TEST(ResizeImageStage, EnlargesBilinearly)
{
    // Pixel centres of the doubled row sit a quarter of the way between the
    // old ones; nearest-neighbour would give 0 0 100 100.
    auto tray = std::make_shared<pipeline::Tray>();
    putImage(*tray, "grey", (cv::Mat_<unsigned char>(1, 2) << 0, 100));
    ASSERT_TRUE(resizeStage("2")->execute(tray));
    const cv::Mat expected = (cv::Mat_<unsigned char>(2, 4) << 0, 25, 75, 100, 0, 25, 75, 100);
    EXPECT_TRUE(testutil::sameMat(*getImage(*tray, "grey"), expected));
}

TEST(ResizeImageStage, SizesThatAreNoImageFailThroughExecute)
{
    struct Case {
        cv::Size in;
        std::string factor;
        bool opencv_rejects; // otherwise the size is beyond int before OpenCV sees it
    };
    const Case cases[] = {
        {{640, 480}, "0", true},
        {{640, 480}, "0.001", true}, // 0 x 0
        {{640, 480}, "0.002", true}, // 1 x 0
        {{640, 480}, "-1", true},
        {{0, 0}, "0.5", true}, // an empty image
        {{640, 480}, "1e300", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        auto tray = std::make_shared<pipeline::Tray>();
        auto before = putImage(*tray, "grey", c.in.area() ? noise(c.in) : cv::Mat());
        auto stage = resizeStage(c.factor);
        testing::internal::CaptureStdout();
        if (c.opencv_rejects)
            EXPECT_THROW(stage->execute(tray), cv::Exception);
        else
            EXPECT_THROW(stage->execute(tray), std::out_of_range);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "Error: Pipeline stage ResizeImageStage has exited prematurely."),
                  std::string::npos);
        EXPECT_EQ(getImage(*tray, "grey"), before);
    }
}

TEST(ResizeImageStage, ReadsTheSlotThenTheFactor)
{
    struct Case {
        std::string members;
        std::string failure;
    };
    const Case cases[] = {
        {R"("resize_factor": "half")", "missing input_image"},
        {R"("input_image": "grey")", "missing resize_factor"},
        {R"("input_image": "grey", "resize_factor": "half")", "bad resize_factor"},
        {R"("input_image": "grey", "resize_factor": "0.5x")", "bad resize_factor"},
        {R"("input_image": "grey", "resize_factor": " 0.5 ")", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testutil::failingSetting<vision::ResizeImageStage>(
                      "ResizeImageStage", R"({"ResizeImageStage": {)" + c.members + "}}"),
                  c.failure)
            << c.members;
}

TEST(ResizeImageStage, HasNoOutputSlotAndTheFirstFactorCounts)
{
    auto tray = std::make_shared<pipeline::Tray>();
    putImage(*tray, "grey", noise({8, 8}));
    auto stage = testutil::makeStage<vision::ResizeImageStage>(
        "ResizeImageStage",
        R"({"ResizeImageStage": {"output_image": "out", "input_image": "grey",
                                 "resize_factor": 0.5, "resize_factor": 2}})");
    ASSERT_TRUE(stage->execute(tray));
    EXPECT_EQ(getImage(*tray, "grey")->size(), cv::Size(4, 4));
    EXPECT_FALSE(tray->get<std::shared_ptr<cv::Mat>>("out"));
}
