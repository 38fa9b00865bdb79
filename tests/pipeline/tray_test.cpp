/*
 * Fixes the rules of the tray that stages share: values are found by exact name and type, an
 * absent slot gives an empty result, and a wrong type throws. A put replaces what the slot held,
 * and reading leaves it in place, so a value lasts from frame to frame.
 */
#include <gtest/gtest.h>

#include <memory>

#include <opencv2/core.hpp>

#include "pipeline/tray.h"

using pipeline::Tray;

TEST(Tray, AbsentSlotIsEmptyAndSilent)
{
    Tray tray;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tray.get<bool>("never_put"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Tray, TypeMismatchPrintsTheCastErrorAndThrowsTheSlotName)
{
    Tray tray;
    auto image = std::make_shared<cv::Mat>(2, 2, CV_8UC1);
    tray.put("grey", image);

    testing::internal::CaptureStdout();
    try {
        tray.get<bool>("grey");
        FAIL() << "a mismatched get must throw";
    } catch (const std::string& payload) {
        // The exception is a plain string, so it is caught by that type and its text compared.
        EXPECT_EQ(payload, "Bad cast when retrieving grey from tray");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "boost::bad_any_cast: failed conversion using boost::any_cast\n\n");

    // The failed read must leave the slot as it was: the right type still finds the very same
    // cv::Mat.
    auto still_there = tray.get<std::shared_ptr<cv::Mat>>("grey");
    ASSERT_TRUE(still_there);
    EXPECT_EQ(still_there->get(), image.get());
}

TEST(Tray, LastPutWinsAndStaysUntilOverwritten)
{
    Tray tray;
    tray.put("flag", true);
    tray.put("flag", false);
    for (int frame = 0; frame < 3; ++frame) {
        auto flag = tray.get<bool>("flag");
        ASSERT_TRUE(flag);
        EXPECT_FALSE(*flag);
    }
    // A slot may change type: whatever it held is replaced.
    tray.put("flag", std::string("text"));
    EXPECT_EQ(*tray.get<std::string>("flag"), "text");
}

TEST(Tray, SharedPointersAreSharedNotCopied)
{
    Tray tray;
    auto image = std::make_shared<cv::Mat>(4, 4, CV_8UC1, cv::Scalar(0));
    tray.put("source", image);
    auto back = *tray.get<std::shared_ptr<cv::Mat>>("source");
    EXPECT_EQ(back.get(), image.get());
    // Writing through the pointer read back changes the image that was put in, so a stage altering
    // its input alters it for other holders too.
    back->at<unsigned char>(0, 0) = 9;
    EXPECT_EQ(image->at<unsigned char>(0, 0), 9);
}

TEST(Tray, NamesAreCaseSensitiveAndMayBeEmpty)
{
    Tray tray;
    tray.put("Image", 1);
    tray.put("image", 2);
    tray.put("", 3);
    EXPECT_EQ(*tray.get<int>("Image"), 1);
    EXPECT_EQ(*tray.get<int>("image"), 2);
    EXPECT_EQ(*tray.get<int>(""), 3);
}
