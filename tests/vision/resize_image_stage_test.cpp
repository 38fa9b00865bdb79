/*
 * Checks a stage that scales the image in one tray slot and puts the result back in that same
 * slot. The new size is each side times the factor, cut down to a whole number, and the old image
 * object is left as it was for whoever still holds it. A factor or image that gives no usable size
 * makes execute throw, in one of three ways, with the slot unchanged. The last tests cover how the
 * settings are read.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "../support/stage_fixture.h"
#include "../support/setting_failure.h"
#include "vision/resize_image_stage.h"

using testutil::getImage;
using testutil::putImage;

namespace {

// The factor is pasted into the JSON unquoted, so "0.5" arrives as a number, while a caller who
// wants a JSON string must include the quotes.
std::shared_ptr<vision::ResizeImageStage> resizeStage(const std::string& factor)
{
    return testutil::makeStage<vision::ResizeImageStage>(
        "ResizeImageStage",
        R"({"ResizeImageStage": {"input_image": "grey", "resize_factor": )" + factor + "}}");
}

// Random pixels make a stray write or a mixed-up copy show when images are compared. The upper
// bound is exclusive, so values run from 0 to 255.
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
    // For example, 639 * 0.5 = 319.5 becomes 319, and 5 * 0.999 = 4.995 becomes 4.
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
        // The tray gets a clone. If it shared pixels with the original, a stage scaling in place
        // would change both and the comparison below would still pass.
        auto before = putImage(*tray, "grey", original.clone());
        tray->put("kept", before); // another slot sharing the unscaled image

        ASSERT_TRUE(resizeStage(c.factor)->execute(tray));
        auto after = getImage(*tray, "grey");
        EXPECT_EQ(after->size(), c.out);
        EXPECT_EQ(after->type(), CV_8UC3);
        EXPECT_NE(after->data, before->data);
        EXPECT_TRUE(testutil::sameMat(*before, original));
        // The same object as before: the stage replaces the pointer in its own slot and does not
        // touch other slots.
        EXPECT_EQ(getImage(*tray, "kept"), before);
    }
}

// At factor 1 the slot gets a new cv::Mat over the old pixels, without a copy. A later step that
// writes pixels in place through this slot therefore also changes the image seen by holders of the
// old object, unlike at the other factors tested above.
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
    // Output centres fall at -0.25, 0.25, 0.75 and 1.25 in the old row. The outer two are held to
    // the edge values 0 and 100, the inner two mix to 25 and 75. Both rows are alike because there
    // is only one row to draw from.
    const cv::Mat expected = (cv::Mat_<unsigned char>(2, 4) << 0, 25, 75, 100, 0, 25, 75, 100);
    EXPECT_TRUE(testutil::sameMat(*getImage(*tray, "grey"), expected));
}

TEST(ResizeImageStage, SizesThatAreNoImageFailThroughExecute)
{
    // Which exception leaves execute: cv::Exception, std::out_of_range for a side that does not
    // fit an int, or pipeline::FrameRefused.
    enum class Failure { opencv, beyond_int, refused };
    struct Case {
        cv::Size in;
        std::string factor;
        Failure failure;
        std::string smallest; // of a refused frame: the fewest pixels the factor keeps one of
    };
    // One side reaching 0 is enough for a refusal: at 0.002, 640 gives 1.28 and so 1, but 480
    // gives 0.96 and so 0. The smallest side is 1 / factor rounded up, so 0.3 gives 3.33 and then
    // 4, and it is never below 1, as factor 2 shows.
    const Case cases[] = {
        {{640, 480}, "0", Failure::opencv, ""},
        {{640, 480}, "-1", Failure::opencv, ""},
        {{640, 480}, "1e300", Failure::beyond_int, ""},
        {{640, 480}, "0.001", Failure::refused, "1000x1000"}, // 0 x 0
        {{640, 480}, "0.002", Failure::refused, "500x500"},   // 1 x 0
        {{1, 2}, "0.5", Failure::refused, "2x2"},
        {{3, 5}, "0.3", Failure::refused, "4x4"}, // 3 x 0.3 is 0.9
        {{0, 0}, "0.5", Failure::refused, "2x2"}, // an empty image
        {{0, 0}, "2", Failure::refused, "1x1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.factor);
        auto tray = std::make_shared<pipeline::Tray>();
        // A size without area puts in an empty cv::Mat, not an empty pointer, so the slot counts
        // as filled.
        auto before = putImage(*tray, "grey", c.in.area() ? noise(c.in) : cv::Mat());
        auto stage = resizeStage(c.factor);
        testing::internal::CaptureStdout();
        if (c.failure == Failure::refused) {
            try {
                stage->execute(tray);
                ADD_FAILURE() << "taken";
            } catch (const pipeline::FrameRefused& refused) {
                EXPECT_EQ(std::string(refused.what()),
                          "its \"grey\" image is " + std::to_string(c.in.width) + "x" + std::to_string(c.in.height) +
                              " pixels; the smallest it works on is " + c.smallest + ", which its \"resize_factor\" of " +
                              c.factor + " scales to one pixel");
            }
            // A refused frame prints nothing, whereas the other two failures announce the stage's
            // early exit on standard output.
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        } else {
            if (c.failure == Failure::opencv)
                EXPECT_THROW(stage->execute(tray), cv::Exception);
            else
                EXPECT_THROW(stage->execute(tray), std::out_of_range);
            EXPECT_NE(testing::internal::GetCapturedStdout().find(
                          "Error: Pipeline stage ResizeImageStage has exited prematurely."),
                      std::string::npos);
        }
        // Compares pointers: after any of these failures the slot still holds the very same
        // object.
        EXPECT_EQ(getImage(*tray, "grey"), before);
    }
}

// The smallest image a factor takes scales to one pixel each way.
TEST(ResizeImageStage, TheSmallestImageItTakesScalesToOnePixel)
{
    // The pairs give the side as 1 / factor rounded up. At 0.3 a side of 3 would scale to 0.9 and
    // so to 0, while 4 scales to 1.2 and so to 1.
    for (const auto& [factor, side] : {std::pair<const char*, int>{"0.5", 2}, {"0.3", 4}, {"0.25", 4}, {"1", 1}}) {
        SCOPED_TRACE(factor);
        auto tray = std::make_shared<pipeline::Tray>();
        putImage(*tray, "grey", noise({side, side}));
        ASSERT_TRUE(resizeStage(factor)->execute(tray));
        EXPECT_EQ(getImage(*tray, "grey")->size(), cv::Size(1, 1));
    }
}

TEST(ResizeImageStage, ReadsTheSlotThenTheFactor)
{
    struct Case {
        std::string members;
        std::string failure;
    };
    // The first case has two faults, a missing slot and a bad factor; reporting the slot shows
    // that it is read first. Blanks around a number are accepted, trailing letters are not. An
    // empty failure means the stage was built.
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
    // 8 * 0.5 = 4; had the second factor counted, the side would be 16.
    EXPECT_EQ(getImage(*tray, "grey")->size(), cv::Size(4, 4));
    // The output_image setting is ignored: no slot of that name is filled, and the result is in
    // the input slot.
    EXPECT_FALSE(tray->get<std::shared_ptr<cv::Mat>>("out"));
}
