/*
 * Copies a tag by construction and by assignment, and checks that the plain fields carry over
 * while the descriptor's matrix data is shared, not cloned.
 */
#include <gtest/gtest.h>

#include "../support/stage_fixture.h"
#include "vision/tag.h"

TEST(Tag, CopiesShareTheModelUntilOneIsGivenANewOne)
{
    vision::Tag source;
    source.keyframe = 12;
    source.class_id = 3;
    source.descriptor = (cv::Mat_<float>(2, 1) << 1, 2);
    source.threshold = 0.25;

    vision::Tag copy = source;
    EXPECT_EQ(copy.keyframe, 12u);
    EXPECT_EQ(copy.class_id, 3u);
    EXPECT_EQ(copy.threshold, 0.25);
    EXPECT_EQ(copy.descriptor.data, source.descriptor.data);

    // Assigning a new matrix rebinds this copy's header only; the source keeps its 2x1 data.
    copy.descriptor = (cv::Mat_<float>(1, 1) << 9);
    EXPECT_TRUE(testutil::sameMat(source.descriptor, (cv::Mat_<float>(2, 1) << 1, 2)));

    vision::Tag assigned;
    assigned = source;
    source.descriptor = cv::Mat();
    EXPECT_TRUE(testutil::sameMat(assigned.descriptor, (cv::Mat_<float>(2, 1) << 1, 2)));
}
