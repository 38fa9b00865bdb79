/*
 * Checks that base::counted picks the singular for exactly one and the plural otherwise, for
 * numbers and for text.
 */
#include <gtest/gtest.h>

#include "base/counted.h"

TEST(Counted, OneTakesTheSingularEveryOtherCountThePlural)
{
    EXPECT_EQ(base::counted(0, "frame", "frames"), "0 frames");
    EXPECT_EQ(base::counted(1, "frame", "frames"), "1 frame");
    EXPECT_EQ(base::counted(2, "class", "classes"), "2 classes");
    EXPECT_EQ(base::counted(11, "frame", "frames"), "11 frames");
    // Counts kept as text, as a run record keeps them.
    EXPECT_EQ(base::counted(std::string("1"), "keyframe", "keyframes"), "1 keyframe");
    // Text is compared as it stands, so "01" is not "1" and takes the plural.
    EXPECT_EQ(base::counted(std::string("01"), "keyframe", "keyframes"), "01 keyframes");
    EXPECT_EQ(base::counted(std::string("?"), "frame", "frames"), "? frames");
}
