// What the image conditioning stages share: how the registry makes them and
// how they treat a slot that is absent or holds something else.
#include <gtest/gtest.h>

#include <functional>

#include "../support/stage_fixture.h"
#include "vision/builtin_stages.h"
#include "vision/gradient_image_stage.h"
#include "vision/greyscale_convert_stage.h"
#include "vision/image_equalisation_stage.h"
#include "vision/normalise_image_stage.h"
#include "vision/resize_image_stage.h"
#include "vision/smooth_image_stage.h"

namespace {

// One text serves every stage, and all read the slot "in", so the tests can loop over the kinds
// without special cases. ResizeImageStage has no output setting, so "out" is not a slot it is told
// about.
const char* all_settings = R"({
    "GreyscaleConvertStage": {"input_image": "in", "output_image": "out"},
    "ResizeImageStage": {"input_image": "in", "resize_factor": 0.5},
    "NormaliseImageStage": {"input_image": "in", "output_image": "out"},
    "GradientImageStage": {"input_image": "in", "output_image": "out"},
    "ImageEqualisationStage": {"input_image": "in", "output_image": "out"},
    "SmoothImageStage": {"input_image": "in", "output_image": "out",
                         "kernel_size": 3, "kernel_sigma": 1}
})";

// Pairs a registry name with a check of the object's dynamic class, which the base pointer from
// the registry does not show.
struct Kind {
    std::string name;
    std::function<bool(const pipeline::Stage*)> is_its_class;
};

template <typename T>
Kind kind(const std::string& name)
{
    // The cast pointer turns into the bool of the function type: null, and so false, for a stage
    // of another class.
    return {name, [](const pipeline::Stage* stage) { return dynamic_cast<const T*>(stage); }};
}

const std::vector<Kind>& kinds()
{
    // Built once on the first call, so the returned reference stays valid. A stage added here
    // needs an entry in all_settings too.
    static const std::vector<Kind> all = {
        kind<vision::GreyscaleConvertStage>("GreyscaleConvertStage"),
        kind<vision::ResizeImageStage>("ResizeImageStage"),
        kind<vision::NormaliseImageStage>("NormaliseImageStage"),
        kind<vision::GradientImageStage>("GradientImageStage"),
        kind<vision::ImageEqualisationStage>("ImageEqualisationStage"),
        kind<vision::SmoothImageStage>("SmoothImageStage"),
    };
    return all;
}

std::shared_ptr<pipeline::Stage> create(const std::string& name)
{
    // at() throws for an unknown name. The stage is made without a tray, so the tests that run it
    // pass one to execute().
    return vision::builtinStages().at(name)->create(name, testutil::settingsFrom(all_settings),
                                                     nullptr);
}

} // namespace

TEST(ConditioningStages, TheRegistryMakesEachUnderItsClassName)
{
    for (const auto& k : kinds()) {
        // Checked first because create() would otherwise end the test with an exception that does
        // not say which name is missing.
        ASSERT_EQ(vision::builtinStages().count(k.name), 1u) << k.name;
        const auto stage = create(k.name);
        EXPECT_TRUE(k.is_its_class(stage.get())) << k.name;
        EXPECT_FALSE(stage->getTray()) << k.name;
    }
}

TEST(ConditioningStages, AnAbsentInputWritesNothing)
{
    for (const auto& k : kinds()) {
        auto tray = std::make_shared<pipeline::Tray>();
        // The 5 is a marker: a stage that wrote its output before finding its input missing would
        // replace it.
        tray->put("out", 5);
        EXPECT_FALSE(create(k.name)->execute(tray)) << k.name;
        EXPECT_EQ(*tray->get<int>("out"), 5) << k.name;
        // The missing input must not be filled in by the stage either, which matters most for
        // ResizeImageStage with its single slot.
        EXPECT_FALSE(tray->get<int>("in")) << k.name;
    }
}

TEST(ConditioningStages, AnInputOfAnotherTypeIsAWiringFault)
{
    for (const auto& k : kinds()) {
        auto tray = std::make_shared<pipeline::Tray>();
        tray->put("in", cv::Mat(4, 4, CV_8UC1)); // a matrix, not a pointer to one
        // Keeps whatever the stage prints before throwing out of the test's output.
        testing::internal::CaptureStdout();
        try {
            // Reaching the line after this call means nothing was thrown. Only a std::string is
            // caught below, so a fault of another type also fails the test.
            create(k.name)->execute(tray);
            ADD_FAILURE() << k.name << " accepted it";
        } catch (const std::string& fault) {
            EXPECT_EQ(fault, "Bad cast when retrieving in from tray") << k.name;
        }
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(tray->get<std::shared_ptr<cv::Mat>>("out")) << k.name;
    }
}
