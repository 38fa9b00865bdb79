/*
 * Checks how keyframes cut a run of frames into scenes, and which frames are picked from a scene.
 * planScenes takes either a frame count or a FrameSpan; a scene runs from its keyframe to the
 * frame before the next one, and the last scene to the end. Frames before the first keyframe form
 * scene 0, which has no class. spreadFrames then picks frames from a single scene.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "scenes/scene_plan.h"

namespace {

// Frames count from 1, and both first and last belong to the scene.
struct Expected {
    std::size_t number;
    long class_id; // -1: none
    std::size_t first, last;
};

void expectScenes(const std::vector<scenes::Scene>& got, const std::vector<Expected>& expected)
{
    // A wrong size ends this helper here, before the loop could index past the shorter vector.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(got[k].number, expected[k].number);
        EXPECT_EQ(got[k].class_id.has_value(), expected[k].class_id >= 0);
        // An empty class_id must not be dereferenced; the line above has already recorded any
        // mismatch.
        if (got[k].class_id) {
            EXPECT_EQ(static_cast<long>(*got[k].class_id), expected[k].class_id);
        }
        EXPECT_EQ(got[k].first, expected[k].first);
        EXPECT_EQ(got[k].last, expected[k].last);
    }
}

} // namespace

TEST(ScenePlan, ScenesRunFromKeyframeToKeyframeAndSceneZeroHoldsTheFramesBefore)
{
    struct Case {
        const char* what;
        std::vector<formats::KeyframeClass> keyframes;
        std::size_t frames;
        std::vector<Expected> scenes;
    };
    // In the sample, the keyframe at 226 has the same class as the one at 201 and still opens a
    // new scene. Where frame 1 is itself a keyframe there is no scene 0, and numbering begins at
    // 1.
    const Case cases[] = {
        {"the sample", {{99, 0}, {155, 1}, {201, 2}, {226, 2}}, 270,
         {{0, -1, 1, 98}, {1, 0, 99, 154}, {2, 1, 155, 200}, {3, 2, 201, 225}, {4, 2, 226, 270}}},
        {"no keyframe", {}, 5, {{0, -1, 1, 5}}},
        {"the first frame a keyframe", {{1, 3}, {2, 4}}, 4, {{1, 3, 1, 1}, {2, 4, 2, 4}}},
        {"the last frame a keyframe", {{4, 0}}, 4, {{0, -1, 1, 3}, {1, 0, 4, 4}}},
        {"a single frame", {}, 1, {{0, -1, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectScenes(scenes::planScenes(c.keyframes, c.frames), c.scenes);
    }
}

TEST(ScenePlan, NoFramesOrAKeyframePastThemIsAnError)
{
    EXPECT_THROW(scenes::planScenes({}, 0), std::runtime_error);
    EXPECT_THROW(scenes::planScenes({{5, 0}}, 4), std::runtime_error);
}

// A range's result: its scenes lie within the range, scene 0 from its first
// frame, and as a whole run's where the range starts at a keyframe.
TEST(ScenePlan, ARangesScenesRunFromItsFirstFrameToItsLast)
{
    struct Case {
        const char* what;
        std::vector<formats::KeyframeClass> keyframes;
        scenes::FrameSpan span;
        std::vector<Expected> scenes;
    };
    // Frame numbers stay those of the whole input: a span from 125 with a keyframe at 155 gives
    // scene 0 frames 125 to 154, not 1 to 30.
    const Case cases[] = {
        {"30 frames before a cut", {{155, 1}}, {125, 200, false}, {{0, -1, 125, 154}, {1, 1, 155, 200}}},
        {"the first frame a keyframe", {{125, 1}, {130, 2}}, {125, 140, false}, {{1, 1, 125, 129}, {2, 2, 130, 140}}},
        {"no keyframe", {}, {7, 7, false}, {{0, -1, 7, 7}}},
        {"the last frame a keyframe", {{20, 0}}, {10, 20, false}, {{0, -1, 10, 19}, {1, 0, 20, 20}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectScenes(scenes::planScenes(c.keyframes, c.span), c.scenes);
    }
}

TEST(ScenePlan, AKeyframeOutsideTheRangeIsAnError)
{
    // The nearest frames on either side of 10 to 20. Keyframe 15 is valid, so the message must
    // name the other one.
    for (const std::size_t keyframe : {9u, 21u}) {
        SCOPED_TRACE(keyframe);
        try {
            scenes::planScenes({{15, 0}, {keyframe, 1}}, scenes::FrameSpan{10, 20, false});
            ADD_FAILURE() << "taken";
        } catch (const std::runtime_error& problem) {
            EXPECT_EQ(std::string(problem.what()),
                      "keyframe " + std::to_string(keyframe) +
                          " lies outside frames 10 to 20 of --start and --end: the result was not made from that "
                          "range");
        }
    }
}

TEST(ScenePlan, FramesAreSpreadEvenlyFromFirstToLast)
{
    struct Case {
        std::size_t first, last, count;
        std::vector<std::size_t> frames;
    };
    // With several frames the first and last are always among them: 99 to 154 in three has steps
    // of 27.5, so the middle 126.5 rounds up to 127. A single frame is the middle one, 10.5
    // becoming 11 for frames 10 to 11.
    const Case cases[] = {
        {1, 98, 3, {1, 50, 98}},      // the middle of 97 steps rounds up
        {99, 154, 3, {99, 127, 154}},
        {10, 20, 5, {10, 13, 15, 18, 20}}, // 2.5 steps: 12.5 -> 13, 17.5 -> 18
        {10, 20, 2, {10, 20}},
        {10, 20, 1, {15}},
        {10, 11, 1, {11}},
        {7, 7, 3, {7}},               // fewer frames than asked: each once
        {7, 9, 3, {7, 8, 9}},
        {7, 9, 8, {7, 8, 9}},
    };
    for (const auto& c : cases) {
        scenes::Scene scene;
        scene.first = c.first;
        scene.last = c.last;
        EXPECT_EQ(scenes::spreadFrames(scene, c.count), c.frames)
            << c.first << ".." << c.last << " in " << c.count;
    }
}
