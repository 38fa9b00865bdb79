/*
 * Checks the warnings given for a miswired pipeline: elements that name no stage, slots that are
 * read but written by nobody, and stages that completed on no frame. One small stage class,
 * registered under three names, lets the XML and JSON of a test decide the wiring. build turns the
 * two texts into a Pipeline, and runFrame drives it where a warning depends on what happened while
 * it ran. Expected lines are compared whole, so their wording and order count too.
 */
#include <gtest/gtest.h>

#include "pipeline/config_files.h"
#include "pipeline/settings.h"
#include "pipeline/wiring_check.h"
#include "vision/builtin_stages.h"

using pipeline::Pipeline;
using pipeline::Stage;
using pipeline::Tray;

// Must stay ahead of CopyStage, which declares int slots: a specialization has to be declared
// before any use that would instantiate the template for the same type.
template <>
struct pipeline::SlotTypeName<int> {
    static constexpr const char* words = "a number (int)";
};

namespace {

// Copies "input" to "output"; without its input it does nothing and stops
// its group. "flag" is read when present, as a keyframe flag is.
class CopyStage : public Stage {
public:
    CopyStage(std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
              std::shared_ptr<Tray> tray)
        : Stage(name, settings, tray)
    {
        const pipeline::StageSettings config(*settings, this->name);
        // Each entry ties a settings key to the member that receives the slot's name: with
        // "input": "source" the stage reads the slot "source".
        bindSlots(config, pipeline::StageContract<CopyStage>{
                              pipeline::reads<int>("input", &CopyStage::input),
                              pipeline::readsOptional<bool>("flag", &CopyStage::flag),
                              pipeline::writes<int>("output", &CopyStage::output),
                          });
    }

    bool process(const std::shared_ptr<Tray>& tray) override
    {
        const auto value = tray->get<int>(input);
        // This asks whether the slot holds a value, not what the value is, so an input of 0 is
        // still copied.
        if (!value)
            return false;
        tray->put(output, *value);
        return true;
    }

private:
    std::string input, flag, output;
};

// The same class under three names gives three stages that differ only in their settings, each
// found under its own name in the JSON.
const pipeline::StageRegistry registry = {
    pipeline::registryEntry<CopyStage>("Copy"),
    pipeline::registryEntry<CopyStage>("Relay"),
    pipeline::registryEntry<CopyStage>("Finish"),
};

// Each call parses into trees of its own, so pipelines built by different tests share nothing but
// the constant registry.
Pipeline build(const std::string& xml, const std::string& json)
{
    auto tree = std::make_shared<boost::property_tree::ptree>();
    pipeline::parsePipelineText(xml, *tree);
    auto settings = std::make_shared<boost::property_tree::ptree>();
    pipeline::parseSettingsText(json, *settings);
    return Pipeline(tree, settings, registry);
}

// Runs every group once on a frame, as the run loop does.
void runFrame(const Pipeline& pipeline)
{
    pipeline.getTray()->put("source", 1);
    // A false from execute leaves only the inner loop: the rest of that group is skipped and the
    // next group still starts.
    for (const auto& group : pipeline.stageGroups())
        for (const auto& stage : group)
            if (!stage->execute(pipeline.getTray()))
                break;
}

} // namespace

TEST(NearestName, FindsSlipsOfAFewLettersOnly)
{
    // The names come from the program's own table, not from the registry above, so renaming a
    // built-in stage can change these results.
    std::vector<std::string> names;
    for (const auto& entry : vision::builtinStages())
        names.push_back(entry.first);
    // An empty second string means that no name is near enough to suggest. "Stage" ends every
    // built-in name and still matches none, while a wrong case or a leading "vision::" is
    // forgiven.
    const std::pair<std::string, std::string> cases[] = {
        {"TrackFeatureStage", "TrackFeaturesStage"},
        {"greyscaleconvertstage", "GreyscaleConvertStage"},
        {"vision::SmoothImageStage", "SmoothImageStage"},
        {"WriteTagStage", "WriteTagsStage"},
        {"ImageHistogramStag", "ImageHistogramStage"},
        {"pipeline", ""},
        {"Stage", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pipeline::nearestName(c.first, names), c.second) << c.first;
}

TEST(UnknownStageWarnings, NameTheLineAndTheNearestStage)
{
    const std::string text = "<?xml version=\"1.0\"?>\n"
                             "<!-- <Cpy/> in a comment is no element -->\n"
                             "<Copy/>\n"
                             "<Cpy/>\n"
                             "<Parallel a=\"1\">\n"
                             "  <Relay/><parallel/>\n"
                             "  <Parallel><Rely/></Parallel>\n"
                             "</Parallel>\n"
                             "<pipeline>\n"
                             "  <Finish/>\n"
                             "</pipeline>\n";
    const auto lines = pipeline::unknownStageWarnings("p.xml", pipeline::listStageElements(text), registry);
    const std::vector<std::string> expected = {
        R"(Warning: pipeline file "p.xml", line 4: "Cpy" names no stage and is ignored (did you mean "Copy"?))",
        R"(Warning: pipeline file "p.xml", line 6: "parallel" names no stage and is ignored)",
        R"(Warning: pipeline file "p.xml", line 7: a Parallel element inside another is ignored (groups do not nest))",
        R"(Warning: pipeline file "p.xml", line 9: "pipeline" names no stage and is ignored)",
    };
    EXPECT_EQ(lines, expected);
}

TEST(UnwrittenSlotWarnings, NameEachSlotThatNoStageWrites)
{
    const auto pipeline = build("<Copy/><Relay/><Finish/>", R"({
        "Copy": {"input": "source", "flag": "done", "output": "a"},
        "Relay": {"input": "b", "flag": "none", "output": "c"},
        "Finish": {"input": "c", "flag": "x", "output": "done"}
    })");
    // "source" comes from the run loop, "done" is read back from a later
    // stage; "b" and the flags "none" and "x" come from nowhere.
    const std::vector<std::string> expected = {
        R"(Warning: stage Relay reads slot "b" (key "input"), which no stage writes)",
        R"(Warning: stage Relay reads slot "none" (key "flag"), which no stage writes)",
        R"(Warning: stage Finish reads slot "x" (key "flag"), which no stage writes)",
    };
    // The second argument names the slot that is filled from outside the stages. Optional slots
    // are reported like required ones, and a stage's lines follow the order of its contract, input
    // before flag.
    EXPECT_EQ(pipeline::unwrittenSlotWarnings(pipeline, "source"), expected);
}

TEST(IdleStageWarnings, NameTheEmptyInputOrTheStageThatStoppedTheGroup)
{
    // Finish reads "a", which Copy fills, so its own input is not what holds it back.
    const auto pipeline = build("<Copy/><Parallel><Relay/><Finish/></Parallel>", R"({
        "Copy": {"input": "source", "flag": "f", "output": "a"},
        "Relay": {"input": "b", "flag": "f", "output": "c"},
        "Finish": {"input": "a", "flag": "f", "output": "d"}
    })");
    // The frames must run before the check, which is given only the pipeline and has to find there
    // how each stage fared.
    runFrame(pipeline);
    runFrame(pipeline);
    // Copy completes without its flag; Relay finds "b" empty and so Finish,
    // after it in its group, never runs.
    const std::vector<std::string> expected = {
        R"(Warning: stage Relay did not complete on any frame: its input slot "b" (key "input") was always empty)",
        "Warning: stage Finish did not complete on any frame: an earlier stage of its group stopped "
        "the group on every frame",
    };
    EXPECT_EQ(pipeline::idleStageWarnings(pipeline), expected);
}

TEST(IdleStageWarnings, NoneWhenEveryStageCompletedOnce)
{
    // Nothing writes "f", yet both stages complete, since an absent optional input does not make a
    // stage idle. Relay gets "a" from Copy within the same frame, so a single frame is enough.
    const auto pipeline = build("<Copy/><Relay/>", R"({
        "Copy": {"input": "source", "flag": "f", "output": "a"},
        "Relay": {"input": "a", "flag": "f", "output": "c"}
    })");
    runFrame(pipeline);
    EXPECT_TRUE(pipeline::idleStageWarnings(pipeline).empty());
}
