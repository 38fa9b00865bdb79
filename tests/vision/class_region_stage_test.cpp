#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../support/sample_frames.h"
#include "../support/stage_fixture.h"
#include "../support/texture_images.h"
#include "vision/class_region_stage.h"

using testutil::putImage;
using vision::TagList;

namespace {

std::vector<cv::DMatch> matchesAt(const std::vector<float>& distances)
{
    std::vector<cv::DMatch> matches;
    for (std::size_t k = 0; k < distances.size(); ++k)
        matches.emplace_back(static_cast<int>(k), static_cast<int>(k), distances[k]);
    return matches;
}

const float just_above_45 = std::nextafter(45.0f, 100.0f);

// Three pictures of 180 x 90 pixels: `left` and `right` each hold one
// textured patch, on either side, with nothing in common; `both` holds the
// two patches, the left one under slight noise. So `left` and `right` do not
// match each other, while both match `both`, `right` the more closely.
const cv::Size picture_size(180, 90);
const testutil::TexturePatch left_patch{{45, 45}, 15, 1};
const testutil::TexturePatch right_patch{{135, 45}, 15, 2};

cv::Mat picture(char name)
{
    switch (name) {
    case 'L': return testutil::texturedPicture(picture_size, {left_patch});
    case 'R': return testutil::texturedPicture(picture_size, {right_patch});
    case 'B':
        return testutil::texturedPicture(picture_size, {left_patch, right_patch}, 3.0,
                                         cv::Rect(0, 0, 90, 90));
    case 'K': return cv::Mat::zeros(picture_size, CV_8UC1); // black: no keypoints
    }
    throw std::invalid_argument("no such picture");
}

std::shared_ptr<vision::ClassRegionStage> classRegionStage()
{
    return testutil::makeStage<vision::ClassRegionStage>(
        "ClassRegionStage",
        R"({"ClassRegionStage": {"input_image": "grey", "input_keyframe": "cut", "output_tags": "classes"}})");
}

class ClassRegionStageTest : public testing::Test {
protected:
    std::shared_ptr<pipeline::Tray> tray = std::make_shared<pipeline::Tray>();
    std::shared_ptr<vision::ClassRegionStage> stage = classRegionStage();

    bool frame(const cv::Mat& image, bool keyframe)
    {
        putImage(*tray, "grey", image);
        tray->put("cut", keyframe);
        return stage->execute(tray);
    }

    std::shared_ptr<TagList> published()
    {
        auto tags = tray->get<std::shared_ptr<TagList>>("classes");
        return tags ? *tags : nullptr;
    }

    // Runs each named picture as a keyframe; returns the classes of the tags.
    std::vector<std::uint64_t> classesOfKeyframes(const std::string& names)
    {
        for (char name : names)
            EXPECT_TRUE(frame(picture(name), true));
        std::vector<std::uint64_t> classes;
        for (const auto& tag : *published())
            classes.push_back(tag.class_id);
        return classes;
    }
};

} // namespace

TEST(MeanMatchDistance, IsTheMeanInDoublePrecisionAndAcceptsUpTo45)
{
    struct Case {
        std::vector<float> distances;
        double mean;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {{0.0f, 0.0f, 0.0f}, 0.0, true},
        {{45.0f}, 45.0, true},
        {{40.0f, 50.0f}, 45.0, true},
        {{just_above_45}, static_cast<double>(just_above_45), false},
        {{45.0f, just_above_45}, (45.0 + static_cast<double>(just_above_45)) / 2.0, false},
        {{90.0f, 0.0f, 0.0f}, 30.0, true},
        // In single precision the two ones would vanish into the sum.
        {{16777216.0f, 1.0f, 1.0f}, 16777218.0 / 3.0, false},
    };
    for (const auto& c : cases) {
        const auto matches = matchesAt(c.distances);
        ASSERT_TRUE(vision::meanMatchDistance(matches));
        EXPECT_EQ(*vision::meanMatchDistance(matches), c.mean);
        EXPECT_EQ(vision::matchAccepted(matches), c.accepted) << c.mean;
    }
}

TEST(MeanMatchDistance, NoMatchesHaveNoMeanAndNeverAccept)
{
    EXPECT_FALSE(vision::meanMatchDistance({}));
    EXPECT_FALSE(vision::matchAccepted({}));
}

TEST_F(ClassRegionStageTest, FirstKeyframeFoundsClassZeroWithItsFrameNumber)
{
    EXPECT_TRUE(frame(picture('L'), false));
    EXPECT_TRUE(published()->empty());
    EXPECT_TRUE(frame(picture('R'), false));
    EXPECT_TRUE(frame(picture('L'), true));
    const auto tags = published();
    ASSERT_EQ(tags->size(), 1u);
    EXPECT_EQ(tags->front().keyframe, 3u);
    EXPECT_EQ(tags->front().class_id, 0u);
    EXPECT_EQ(tags->front().threshold, 0.0);
    EXPECT_EQ(tags->front().descriptor.type(), CV_8UC1);
    EXPECT_EQ(tags->front().descriptor.cols, 32);
    EXPECT_GT(tags->front().descriptor.rows, 0);
    EXPECT_LE(tags->front().descriptor.rows, 200);
}

TEST_F(ClassRegionStageTest, KeyframesAreClassedByTheFirstAcceptingTag)
{
    struct Case {
        std::string keyframes;
        std::vector<std::uint64_t> classes;
    };
    const std::vector<Case> cases = {
        {"LL", {0, 0}},        // a picture matches itself with mean 0
        {"LR", {0, 1}},        // nothing in common
        {"LRL", {0, 1, 0}},    // a later tag rejects, the earlier one takes it
        {"RLR", {0, 1, 0}},
        {"LB", {0, 0}},        // each of the two alone accepts the third picture
        {"RB", {0, 0}},
        {"LRB", {0, 1, 0}},    // the first accepting tag wins, not the closest
        {"RLB", {0, 1, 0}},
        {"LRRL", {0, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        tray = std::make_shared<pipeline::Tray>();
        stage = classRegionStage();
        EXPECT_EQ(classesOfKeyframes(c.keyframes), c.classes) << c.keyframes;
    }
}

// The stage detects and describes in one call. Its descriptors must be those
// of detecting first and then describing the keypoints found, bit for bit:
// on frames of the clip, whose keypoints reach every level of the image
// pyramid, and on small pictures, whose keypoints stop short of the top.
TEST_F(ClassRegionStageTest, DescriptorsAreThoseOfDetectingThenDescribing)
{
    std::vector<std::pair<std::string, cv::Mat>> pictures = {{"L", picture('L')},
                                                             {"B", picture('B')}};
    for (const char* file : {"frame_00030.png", "frame_00060.png", "frame_00099.png",
                             "frame_00130.png", "frame_00155.png", "frame_00201.png",
                             "frame_00226.png", "frame_00250.png"})
        pictures.emplace_back(file, testutil::greySampleFrame(file));
    for (const auto& [name, image] : pictures) {
        const cv::Mat expected = testutil::orbDescriptorsInTwoSteps(image);
        ASSERT_FALSE(expected.empty()) << name;

        tray = std::make_shared<pipeline::Tray>();
        stage = classRegionStage();
        ASSERT_TRUE(frame(image, true)) << name;
        const cv::Mat actual = published()->front().descriptor;
        ASSERT_EQ(actual.size(), expected.size()) << name;
        EXPECT_EQ(cv::countNonZero(actual != expected), 0) << name;
    }
}

TEST_F(ClassRegionStageTest, AJoiningTagCopiesTheAcceptingTagWithTheCurrentFrame)
{
    frame(picture('L'), true);
    frame(picture('R'), true);
    frame(picture('R'), false);
    frame(picture('B'), true);
    const auto tags = published();
    ASSERT_EQ(tags->size(), 3u);
    const auto& founder = tags->front();
    const auto& joined = tags->back();
    EXPECT_EQ(joined.keyframe, 4u);
    EXPECT_EQ(joined.class_id, founder.class_id);
    EXPECT_EQ(joined.descriptor.data, founder.descriptor.data);
    EXPECT_EQ(joined.threshold, 0.0);
}

TEST_F(ClassRegionStageTest, PicturesWithoutKeypointsMatchNothingAndDoNotFail)
{
    EXPECT_EQ(classesOfKeyframes("KLKLK"), (std::vector<std::uint64_t>{0, 1, 2, 1, 3}));
    EXPECT_TRUE(published()->front().descriptor.empty());
}

TEST_F(ClassRegionStageTest, OrdinaryFramesPublishTheListUnchanged)
{
    frame(picture('L'), true);
    const auto at_keyframe = published();
    frame(picture('R'), false);
    const auto later = published();
    EXPECT_NE(later.get(), at_keyframe.get());
    ASSERT_EQ(later->size(), 1u);
    EXPECT_EQ(later->front().keyframe, at_keyframe->front().keyframe);

    // A frame without a flag in the tray is an ordinary frame as well.
    auto fresh_tray = std::make_shared<pipeline::Tray>();
    putImage(*fresh_tray, "grey", picture('L'));
    EXPECT_TRUE(stage->execute(fresh_tray));
    EXPECT_EQ((*fresh_tray->get<std::shared_ptr<TagList>>("classes"))->size(), 1u);
}

TEST_F(ClassRegionStageTest, APublishedListDoesNotChangeLater)
{
    frame(picture('L'), true);
    const auto first = published();
    frame(picture('R'), true);
    frame(picture('L'), true);
    EXPECT_EQ(first->size(), 1u);
    EXPECT_EQ(published()->size(), 3u);
}

TEST_F(ClassRegionStageTest, AFrameWithoutAnImageIsNotCounted)
{
    frame(picture('L'), false);
    auto empty_tray = std::make_shared<pipeline::Tray>();
    empty_tray->put("cut", true);
    EXPECT_FALSE(stage->execute(empty_tray));
    EXPECT_FALSE(empty_tray->get<std::shared_ptr<TagList>>("classes"));

    frame(picture('L'), true);
    EXPECT_EQ(published()->front().keyframe, 2u);
}

TEST_F(ClassRegionStageTest, AFlagOfAnotherTypeFailsEvenWithoutAnImage)
{
    auto wrong_tray = std::make_shared<pipeline::Tray>();
    wrong_tray->put("cut", 1);
    testing::internal::CaptureStdout();
    EXPECT_THROW(stage->execute(wrong_tray), std::string);
    testing::internal::GetCapturedStdout();
}
