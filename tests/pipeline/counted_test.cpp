/*
 * Checks the wording of counts: only exactly one takes the singular, whether the count is a number
 * or text.
 */
#include <gtest/gtest.h>

#include "pipeline/counted.h"

TEST(Counted, OneTakesTheSingularEveryOtherCountThePlural)
{
    EXPECT_EQ(pipeline::counted(0, "frame", "frames"), "0 frames");
    EXPECT_EQ(pipeline::counted(1, "frame", "frames"), "1 frame");
    EXPECT_EQ(pipeline::counted(2, "class", "classes"), "2 classes");
    EXPECT_EQ(pipeline::counted(11, "frame", "frames"), "11 frames");
    // Counts kept as text, as a run record keeps them.
    EXPECT_EQ(pipeline::counted(std::string("1"), "keyframe", "keyframes"), "1 keyframe");
    // Text is compared as it stands, not by value, so "01" is not one.
    EXPECT_EQ(pipeline::counted(std::string("01"), "keyframe", "keyframes"), "01 keyframes");
    EXPECT_EQ(pipeline::counted(std::string("?"), "frame", "frames"), "? frames");
}
