/*
 * Checks the table of built-in stages as a whole: its names match only when spelled exactly, and
 * one pipeline holding every entry runs with slot types that agree with the declared contracts.
 * The pipeline test compares the contracts with each other before running anything. It then sends
 * three sample frames through the stage groups in order, on a single tray, and afterwards compares
 * the types left in the tray with the declared ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "../support/environment.h"
#include "../support/output_folder.h"
#include "../support/sample_frames.h"
#include "../support/stage_fixture.h"
#include "pipeline/pipeline.h"
#include "pipeline/slot_type_check.h"
#include "vision/builtin_stages.h"

namespace {

// Gives the suite its own name; the base class supplies `folder`, where the tags file is written.
class BuiltinStagesOnFrames : public testutil::OutputFolderTest {};

} // namespace

TEST(BuiltinStages, AreFoundOnlyByTheirExactNames)
{
    const pipeline::StageRegistry& registry = vision::builtinStages();
    EXPECT_EQ(registry.count("Parallel"), 0u);
    EXPECT_EQ(registry.count(""), 0u);
    for (const auto& entry : registry) {
        // Two misspellings are made from each entry: for "SmoothImageStage", neither
        // "smoothimagestage" nor "vision::SmoothImageStage" may be found. A name that was all
        // lower case already would find itself here and fail.
        std::string lower = entry.first;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_EQ(registry.count(lower), 0u) << lower;
        EXPECT_EQ(registry.count("vision::" + entry.first), 0u) << entry.first;
    }
}

// Every built-in stage in one pipeline, every frame a keyframe: what each
// stage puts in the tray is of the type its contract declares, and each
// reads what it declares, as it completes every frame and the contracts
// agree.
TEST_F(BuiltinStagesOnFrames, PutAndGetTheTypesTheirContractsDeclare)
{
    testutil::Headless headless; // the keyframes would otherwise wait for a key
    const std::string csv = (folder / "tags.csv").string();
    auto tree = std::make_shared<boost::property_tree::ptree>();
    // The order follows the data: grey, smooth, equal, gradient and normal are each filled before
    // a later stage reads them, and the tags are made before they are written out.
    // TrackFeaturesStage runs ahead of ProcessTracksStage, which sets the keyframe flag, so it
    // reads the flag left by the frame before.
    pipeline::parsePipelineText("<GreyscaleConvertStage/><ResizeImageStage/><SmoothImageStage/>"
                                "<ImageEqualisationStage/><GradientImageStage/><NormaliseImageStage/>"
                                "<TrackFeaturesStage/><ProcessTracksStage/><ClassRegionStage/>"
                                "<ImageHistogramStage/><WriteTagsStage/>",
                                *tree);
    const auto settings = testutil::settingsFrom(R"({
        "GreyscaleConvertStage": {"input_image": "source", "output_image": "grey"},
        "ResizeImageStage": {"input_image": "grey", "resize_factor": 0.5},
        "SmoothImageStage": {"input_image": "grey", "output_image": "smooth",
                             "kernel_size": 3, "kernel_sigma": 1},
        "ImageEqualisationStage": {"input_image": "smooth", "output_image": "equal"},
        "GradientImageStage": {"input_image": "equal", "output_image": "gradient"},
        "NormaliseImageStage": {"input_image": "gradient", "output_image": "normal"},
        "TrackFeaturesStage": {"input_image": "grey", "input_keyframe": "keyframe",
                               "output_tracks": "tracks", "output_track_ttl": "ttl",
                               "output_track_error": "error"},
        "ProcessTracksStage": {"input_image": "grey", "output_keyframe": "keyframe",
                               "input_track_ttl": "ttl", "input_track_error": "error",
                               "filter_buffer_size": 0, "weighting": 4},
        "ClassRegionStage": {"input_image": "grey", "input_keyframe": "keyframe",
                             "output_tags": "orb_tags"},
        "ImageHistogramStage": {"input_image": "normal", "input_keyframe": "keyframe",
                                "partitions": 4, "bins": 32},
        "WriteTagsStage": {"input_tags": "orb_tags", "filename": ")" + csv + R"(",
                           "input_keyframe": "keyframe"}
    })");
    const pipeline::Pipeline pipeline(tree, settings, vision::builtinStages());
    // An empty string means no clash. "source" is named because no stage writes it; the loop below
    // puts it in the tray.
    ASSERT_EQ(pipeline::slotTypeClash(pipeline, "source"), "");
    // The tray is kept for all three frames, as the keyframe flag has to last from one frame to
    // the next.
    const auto tray = pipeline.getTray();
    const char* frames[] = {"frame_00100.png", "frame_00101.png", "frame_00102.png"};
    for (const auto* frame : frames) {
        testutil::putImage(*tray, "source", testutil::colourSampleFrame(frame));
        // Stops at the first stage that returns false, since the stages after it could lack their
        // input.
        for (const auto& group : pipeline.stageGroups())
            for (const auto& stage : group)
                ASSERT_TRUE(stage->execute(tray)) << stage->stageName() << " on " << frame;
    }
    std::size_t stages = 0;
    // Runs after the last frame, so the types seen are those the third frame left behind.
    for (const auto& group : pipeline.stageGroups())
        for (const auto& stage : group) {
            ++stages;
            for (const auto& use : stage->writtenSlots())
                EXPECT_TRUE(tray->typeOf(use.slot) == *use.type.id)
                    << stage->stageName() << " declares slot \"" << use.slot << "\" as " << use.type.words
                    << " but put " << tray->typeOf(use.slot).name();
        }
    // Only the counts are compared, so each built-in stage must stand in the pipeline exactly
    // once. A newly registered stage fails here until it is added to the pipeline text and the
    // settings.
    EXPECT_EQ(stages, vision::builtinStages().size()) << "a built-in stage is missing here";
}
