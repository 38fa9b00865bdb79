/*
 * Runs the smoothing stage on random 8-bit images and compares the result with cv::GaussianBlur
 * called directly. The stage is built from JSON text, then a tray carries the image in through its
 * "grey" slot and the result out through "smooth". The output shares the input's pixel buffer, so
 * a test that needs the original afterwards hands the stage a clone. Bad settings show at two
 * moments: a value that does not convert fails construction, while a number that OpenCV or an int
 * cannot take fails the first execute.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "../support/setting_failure.h"
#include "../support/stage_fixture.h"
#include "vision/smooth_image_stage.h"

using testutil::getImage;
using testutil::putImage;

namespace {

// Both values are pasted into the JSON as they are, so the caller picks the token: 5 gives a JSON
// number, and "5" with its own quotes a JSON string.
std::string smoothSettings(const std::string& size, const std::string& sigma)
{
    return R"({"SmoothImageStage": {"input_image": "grey", "output_image": "smooth",
               "kernel_size": )" + size + R"(, "kernel_sigma": )" + sigma + "}}";
}

std::shared_ptr<vision::SmoothImageStage> smoothStage(const std::string& size,
                                                      const std::string& sigma)
{
    return testutil::makeStage<vision::SmoothImageStage>("SmoothImageStage",
                                                         smoothSettings(size, sigma));
}

cv::Mat noise()
{
    cv::Mat image(40, 50, CV_8UC1);
    // The upper bound is exclusive, so pixels span 0 to 255. The draws come from OpenCV's default
    // generator, so successive calls give different images.
    cv::randu(image, 0, 256);
    return image;
}

cv::Mat blurred(const cv::Mat& image, int side, double sigma)
{
    cv::Mat result;
    cv::GaussianBlur(image, result, cv::Size(side, side), sigma, sigma, cv::BORDER_REFLECT_101);
    return result;
}

} // namespace

TEST(SmoothImageStage, BlursWithTheSquareKernelInTheBufferTheInputShares)
{
    struct Case {
        std::string size;
        std::string sigma;
        int side; // the kernel OpenCV ends up with
        double sigma_used;
    };
    const Case cases[] = {
        {"5", "1.5", 5, 1.5},
        {"\"5\"", "\"1.5\"", 5, 1.5}, // JSON strings holding numbers
        {" 7 ", "1.2", 7, 1.2},
        {"0", "2.0", 13, 2.0}, // size derived from sigma: 2 * 3 sigma + 1 for 8-bit
    };
    const cv::Mat original = noise();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size + " / " + c.sigma);
        auto tray = std::make_shared<pipeline::Tray>();
        auto input = putImage(*tray, "grey", original.clone());
        ASSERT_TRUE(smoothStage(c.size, c.sigma)->execute(tray));
        auto output = getImage(*tray, "smooth");
        // The output is a new cv::Mat header over the same pixels. After the run "grey" shows the
        // blurred image too, hence the comparison with a blur of the untouched original.
        EXPECT_NE(output, input);
        EXPECT_EQ(output->data, input->data);
        EXPECT_TRUE(testutil::sameMat(*output, blurred(original, c.side, c.sigma_used)));
    }
}

TEST(SmoothImageStage, KernelSizeOneLeavesTheImageAsItWas)
{
    auto tray = std::make_shared<pipeline::Tray>();
    const cv::Mat original = noise();
    putImage(*tray, "grey", original.clone());
    // A 1x1 kernel has the single weight 1, so the sigma of 3.0 has no effect.
    ASSERT_TRUE(smoothStage("1", "3.0")->execute(tray));
    EXPECT_TRUE(testutil::sameMat(*getImage(*tray, "smooth"), original));
}

TEST(SmoothImageStage, KernelsOpenCvRefusesFailOnTheFirstFrame)
{
    struct Case {
        std::string size;
        std::string sigma;
        bool opencv_rejects; // otherwise the size is beyond int before OpenCV sees it
    };
    // An even side such as 4 has no centre pixel, and a side of 0 needs a positive sigma to be
    // derived from. The last two sizes exceed the largest int, 2147483647.
    const Case cases[] = {
        {"4", "1.5", true},
        {"0", "0", true},
        {"0", "-1", true},
        {"3000000000", "1.5", false},
        {"4294967297", "1.5", false}, // would wrap to 1 and blur nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size + " / " + c.sigma);
        auto stage = smoothStage(c.size, c.sigma); // construction accepts them
        auto tray = std::make_shared<pipeline::Tray>();
        putImage(*tray, "grey", noise());
        testing::internal::CaptureStdout();
        if (c.opencv_rejects)
            EXPECT_THROW(stage->execute(tray), cv::Exception);
        else
            EXPECT_THROW(stage->execute(tray), std::out_of_range);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(
                      "Error: Pipeline stage SmoothImageStage has exited prematurely."),
                  std::string::npos);
        EXPECT_FALSE(tray->get<std::shared_ptr<cv::Mat>>("smooth"));
    }
}

TEST(SmoothImageStage, ReadsItsKeysInOrderAndRefusesWhatDoesNotConvert)
{
    struct Case {
        std::string members;
        std::string failure;
    };
    const std::string slots = R"("input_image": "grey", "output_image": "smooth", )";
    // Cases with two faults pin the reading order: a bad kernel_size goes unreported while
    // input_image is missing, and a bad kernel_sigma while kernel_size is. An empty failure
    // expects construction to succeed, even with a negative sigma.
    const Case cases[] = {
        {R"("kernel_size": "5.0")", "missing input_image"},
        {R"("input_image": "grey", "kernel_size": "5.0")", "missing output_image"},
        {slots + R"("kernel_sigma": "wide")", "missing kernel_size"},
        {slots + R"("kernel_size": 5.0)", "bad kernel_size"},
        {slots + R"("kernel_size": "5.0")", "bad kernel_size"},
        {slots + R"("kernel_size": -5)", "bad kernel_size"},
        {slots + R"("kernel_size": "five")", "bad kernel_size"},
        {slots + R"("kernel_size": 5)", "missing kernel_sigma"},
        {slots + R"("kernel_size": 5, "kernel_sigma": "wide")", "bad kernel_sigma"},
        {slots + R"("kernel_size": 5, "kernel_sigma": -1.5)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testutil::failingSetting<vision::SmoothImageStage>(
                      "SmoothImageStage", R"({"SmoothImageStage": {)" + c.members + "}}"),
                  c.failure)
            << c.members;
}

TEST(SmoothImageStage, TheFirstOfEqualKeysCounts)
{
    auto tray = std::make_shared<pipeline::Tray>();
    const cv::Mat original = noise();
    putImage(*tray, "grey", original.clone());
    // Using the second value would make execute throw, as 4 is an even side that OpenCV refuses,
    // whereas 1 returns the image unchanged.
    auto stage = testutil::makeStage<vision::SmoothImageStage>(
        "SmoothImageStage",
        R"({"SmoothImageStage": {"input_image": "grey", "output_image": "smooth",
                                 "kernel_size": 1, "kernel_size": 4, "kernel_sigma": 1.0}})");
    ASSERT_TRUE(stage->execute(tray));
    EXPECT_TRUE(testutil::sameMat(*getImage(*tray, "smooth"), original));
}
