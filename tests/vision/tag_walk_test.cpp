#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "../support/opencv_threads.h"
#include "../support/plain_threads.h"
#include "../support/sample_frames.h"
#include "../support/stage_fixture.h"
#include "vision/class_region_stage.h"
#include "vision/tag_walk.h"

namespace {

const vision::LshMatching stage_lsh{20, 10, 2, 32, 0.0f, true};

// Keyframes of many different shots, as a film gives them: crops of the
// sample clip's frames at various places and scales, some mirrored, with a
// black frame (no descriptors) and a nearly empty crop (a few descriptors)
// among them, and a few shots coming back, so that walks both run over every
// earlier tag and stop before the end of the list.
std::vector<cv::Mat> manyShotKeyframes()
{
    const char* frames[] = {"frame_00030.png", "frame_00120.png", "frame_00180.png",
                            "frame_00215.png", "frame_00250.png"};
    std::vector<cv::Mat> keyframes;
    cv::RNG rng(2024);
    for (int shot = 0; shot < 26; ++shot) {
        const cv::Mat frame = testutil::greySampleFrame(frames[rng.uniform(0, 5)]);
        const double scale = rng.uniform(0.3, 0.9);
        const cv::Size size(static_cast<int>(frame.cols * scale), static_cast<int>(frame.rows * scale));
        const cv::Rect crop(rng.uniform(0, frame.cols - size.width), rng.uniform(0, frame.rows - size.height),
                            size.width, size.height);
        cv::Mat keyframe;
        cv::resize(frame(crop), keyframe, cv::Size(360, 264));
        if (rng.uniform(0, 2))
            cv::flip(keyframe, keyframe, 1);
        keyframes.push_back(keyframe);
    }
    keyframes.insert(keyframes.begin() + 4, cv::Mat::zeros(264, 360, CV_8U));
    cv::Mat faint = cv::Mat::zeros(264, 360, CV_8U);
    cv::rectangle(faint, cv::Rect(150, 100, 40, 30), cv::Scalar(255), cv::FILLED);
    keyframes.insert(keyframes.begin() + 9, faint);
    for (const int again : {3, 12, 20})
        keyframes.push_back(keyframes[static_cast<std::size_t>(again)].clone());
    return keyframes;
}

struct WalkRecord {
    vision::TagWalk walk;
    std::uint64_t state_after;
};

// Classes the keyframes as the stage does, walking with `walk` from the
// given generator state; returns each keyframe's walk and the state after it.
template <typename Walk>
std::vector<WalkRecord> classify(const std::vector<cv::Mat>& descriptors, std::uint64_t state,
                                 Walk walk)
{
    cv::theRNG().state = state;
    std::vector<cv::Mat> tags;
    std::vector<WalkRecord> records;
    for (const auto& keyframe : descriptors) {
        const vision::TagWalk result = walk(keyframe, tags, stage_lsh);
        records.push_back({result, cv::theRNG().state});
        tags.push_back(result.accepting_tag ? tags[*result.accepting_tag] : keyframe);
    }
    return records;
}

void expectSameWalks(const std::vector<WalkRecord>& expected, const std::vector<WalkRecord>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "keyframe " << k);
        const auto& want = expected[k].walk;
        const auto& got = actual[k].walk;
        ASSERT_EQ(want.comparisons.size(), got.comparisons.size());
        for (std::size_t c = 0; c < want.comparisons.size(); ++c) {
            SCOPED_TRACE(testing::Message() << "comparison " << c);
            EXPECT_EQ(want.comparisons[c].tag, got.comparisons[c].tag);
            EXPECT_EQ(want.comparisons[c].mean_distance, got.comparisons[c].mean_distance);
            EXPECT_EQ(want.comparisons[c].accepted, got.comparisons[c].accepted);
        }
        EXPECT_EQ(want.accepting_tag, got.accepting_tag);
        EXPECT_EQ(expected[k].state_after, actual[k].state_after);
    }
}

class TagWalkTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        keyframes = manyShotKeyframes();
        for (const auto& keyframe : keyframes)
            descriptors.push_back(testutil::orbDescriptorsInTwoSteps(keyframe));
    }
    static std::vector<cv::Mat> keyframes;
    static std::vector<cv::Mat> descriptors;
};

std::vector<cv::Mat> TagWalkTest::keyframes;
std::vector<cv::Mat> TagWalkTest::descriptors;

} // namespace

// The walk made ahead on the workers against the plain one, keyframe by
// keyframe and comparison by comparison: the same tags compared, the same
// distances, the same accepting tag, the generator in the same state after
// each walk, with any number of workers.
TEST_F(TagWalkTest, MadeAheadIsThePlainWalkComparisonByComparison)
{
    const std::uint64_t start = 0xffffffffu; // a thread's generator before its first draw
    const auto expected = classify(descriptors, start, vision::walkTagsInOrder);

    // The fixture must hold what makes a walk hard: walks over many tags,
    // tags passed over, walks that stop early and ones that accept none.
    std::size_t longest = 0;
    std::size_t joined_late = 0;
    std::size_t founded = 0;
    for (const auto& record : expected) {
        longest = std::max(longest, record.walk.comparisons.size());
        joined_late += record.walk.accepting_tag && record.walk.comparisons.size() > 1;
        founded += !record.walk.accepting_tag;
    }
    EXPECT_GE(longest, 15u);
    EXPECT_GE(joined_late, 2u);
    EXPECT_GE(founded, 10u);
    EXPECT_TRUE(descriptors[4].empty());
    EXPECT_LT(descriptors[9].rows, 40);

    for (const int workers : {1, 2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        const testutil::OpenCvThreads threads(workers);
        expectSameWalks(expected, classify(descriptors, start, vision::walkTags));
    }
    // And on threads that ThreadSanitizer follows, for the sanitizer builds.
    for (const int workers : {2, 5}) {
        SCOPED_TRACE(testing::Message() << workers << " plain threads");
        const testutil::PlainThreads threads(workers);
        ASSERT_EQ(cv::getNumThreads(), workers);
        expectSameWalks(expected, classify(descriptors, start, vision::walkTags));
    }
}

// Edges of a walk: a keyframe or tags without descriptors (no comparison, no
// draw), a lone descriptor, an accepting tag first or last or none, a state
// above the generator's modulus, and descriptors of another width, which
// only the plain walk takes.
TEST_F(TagWalkTest, EdgesOfAWalkAreThoseOfThePlainWalk)
{
    const cv::Mat none;
    const cv::Mat& a = descriptors[0];
    const cv::Mat& b = descriptors[1];
    const cv::Mat& c = descriptors[2];
    const cv::Mat wide = cv::repeat(a, 1, 2);
    struct Case {
        const char* what;
        cv::Mat keyframe;
        std::vector<cv::Mat> tags;
        std::uint64_t state;
    };
    const std::uint64_t above_modulus = 0xffffffffffffffffULL;
    const std::vector<Case> cases = {
        {"no tags", a, {}, 1},
        {"a keyframe without descriptors", none, {a, b}, 2},
        {"only tags without descriptors", a, {none, none}, 3},
        {"the first tag accepts", a, {a, b, c}, 4},
        {"the last tag accepts", c, {a, none, b, none, c}, 5},
        {"none accepts", c, {a, b, none}, 6},
        {"a lone descriptor each side", a.row(3), {b.row(5), a.row(3)}, 7},
        {"the keyframe a lone descriptor", a.row(0), {b, c, a}, 8},
        {"a state above the modulus", c, {a, b, c}, above_modulus},
        {"descriptors of another width", wide, {cv::repeat(b, 1, 2), wide}, 9},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        cv::theRNG().state = test.state;
        const WalkRecord expected{vision::walkTagsInOrder(test.keyframe, test.tags, stage_lsh),
                                  cv::theRNG().state};
        for (const int workers : {1, 3}) {
            const testutil::OpenCvThreads threads(workers);
            cv::theRNG().state = test.state;
            const WalkRecord actual{vision::walkTags(test.keyframe, test.tags, stage_lsh),
                                    cv::theRNG().state};
            expectSameWalks({expected}, {actual});
        }
    }
}

// The stage classes the many-shot keyframes as the plain walk does and
// leaves its thread's generator where the plain walk leaves it.
TEST_F(TagWalkTest, TheStageClassesAsThePlainWalk)
{
    const std::uint64_t start = 0x5eed5eedULL;
    const auto expected = classify(descriptors, start, vision::walkTagsInOrder);
    std::vector<std::uint64_t> expected_classes;
    std::uint64_t classes = 0;
    for (const auto& record : expected)
        expected_classes.push_back(record.walk.accepting_tag
                                       ? expected_classes[*record.walk.accepting_tag]
                                       : classes++);

    const auto stage = testutil::makeStage<vision::ClassRegionStage>(
        "ClassRegionStage",
        R"({"ClassRegionStage": {"input_image": "grey", "input_keyframe": "cut", "output_tags": "classes"}})");
    auto tray = std::make_shared<pipeline::Tray>();
    cv::theRNG().state = start;
    for (const auto& keyframe : keyframes) {
        testutil::putImage(*tray, "grey", keyframe);
        tray->put("cut", true);
        ASSERT_TRUE(stage->execute(tray));
    }
    std::vector<std::uint64_t> actual_classes;
    for (const auto& tag : **tray->get<std::shared_ptr<vision::TagList>>("classes"))
        actual_classes.push_back(tag.class_id);
    EXPECT_EQ(expected_classes, actual_classes);
    EXPECT_EQ(expected.back().state_after, cv::theRNG().state);
}
