/*
 * Checks how stages declare the tray slots they read and write, and how a pipeline is searched for
 * a slot that its reader and writer take for different types. Four small stages fill their slot
 * names from JSON settings as they are constructed, and the registry lets Pipeline build them from
 * XML tags. The first two tests look at single stages; the last builds whole pipelines through
 * clashIn and compares the message it returns. No frame is ever run, so the stages need neither a
 * process of their own nor a real tray.
 */
#include <gtest/gtest.h>

#include "pipeline/config_files.h"
#include "pipeline/settings.h"
#include "pipeline/slot_type_check.h"

using pipeline::FrameValue;
using pipeline::Pipeline;
using pipeline::Stage;
using pipeline::Tray;

namespace {

auto settingsTree(const std::string& json)
{
    auto settings = std::make_shared<boost::property_tree::ptree>();
    pipeline::parseSettingsText(json, *settings);
    return settings;
}

// Makes an image of its input image.
class Shrink : public Stage {
public:
    Shrink(std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
           std::shared_ptr<Tray> tray)
        : Stage(name, settings, tray)
    {
        // The parameter hides the member called name, so this->name is needed to reach the one in
        // the base, which is already built when this body runs. It also picks the part of the
        // settings that is read: a stage named "Shrink" finds its keys inside {"Shrink": {...}}.
        bindSlots(pipeline::StageSettings(*settings, this->name),
                  pipeline::StageContract<Shrink>{
                      pipeline::reads<FrameValue>("input_image", &Shrink::input),
                      pipeline::writes<FrameValue>("output_image", &Shrink::output),
                  });
    }

private:
    // These hold slot names, not images. bindSlots fills them through the member pointers in the
    // contract, so output becomes "grey" when the settings say "output_image": "grey".
    std::string input, output;
};

// Decides a flag on an image and keeps a count under a slot of its own name.
class Decide : public Stage {
public:
    Decide(std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
           std::shared_ptr<Tray> tray)
        : Stage(name, settings, tray)
    {
        // The order of the entries shows outside: the first test expects the flag at
        // writtenSlots()[0] and the fixed slot at [1]. The fixed slot takes its name from the
        // code, so the settings need no key for it.
        bindSlots(pipeline::StageSettings(*settings, this->name),
                  pipeline::StageContract<Decide>{
                      pipeline::reads<FrameValue>("input_image", &Decide::input),
                      pipeline::writes<bool>("output_flag", &Decide::flag),
                      pipeline::writesFixedSlot<std::shared_ptr<std::vector<float>>>("scores", &Decide::scores),
                  });
    }

    std::string input, flag, scores;
};

// Reads an image and, when there, a flag, which it puts back (false when
// there was none), as the tracker does with the keyframe flag.
class Follow : public Stage {
public:
    Follow(std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
           std::shared_ptr<Tray> tray)
        : Stage(name, settings, tray)
    {
        bindSlots(pipeline::StageSettings(*settings, this->name), contract());
    }

    static pipeline::StageContract<Follow> contract()
    {
        // The key input_flag stands here twice, once as a read and once as a write, and both fill
        // the same member, so the stage puts the flag back where it found it. Set to "cut", it
        // gives one entry in readSlots() and one in writtenSlots(). Optional concerns whether the
        // slot has been filled, not the key: settings without input_flag are still refused.
        return {
            pipeline::reads<FrameValue>("input_image", &Follow::input),
            pipeline::readsOptional<bool>("input_flag", &Follow::flag),
            pipeline::writes<bool>("input_flag", &Follow::flag),
        };
    }

    std::string input, flag;
};

// Reads the scores that Decide fixes the name of.
class Score : public Stage {
public:
    Score(std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
          std::shared_ptr<Tray> tray)
        : Stage(name, settings, tray)
    {
        // Unlike Decide, this stage learns the slot's name from its settings. A test has to write
        // "input_scores": "scores" to join the two, and can just as well point the key at a slot
        // of another type.
        bindSlots(pipeline::StageSettings(*settings, this->name),
                  pipeline::StageContract<Score>{
                      pipeline::reads<std::shared_ptr<std::vector<float>>>("input_scores", &Score::input),
                  });
    }

private:
    std::string input;
};

// The strings are the tags that the XML of the tests may use, so a new stage class needs a line
// here before a pipeline can contain it. Parallel needs none, being a group around stages.
const pipeline::StageRegistry registry = {
    pipeline::registryEntry<Shrink>("Shrink"),
    pipeline::registryEntry<Decide>("Decide"),
    pipeline::registryEntry<Follow>("Follow"),
    pipeline::registryEntry<Score>("Score"),
};

std::string clashIn(const std::string& xml, const std::string& json)
{
    auto tree = std::make_shared<boost::property_tree::ptree>();
    pipeline::parsePipelineText(xml, *tree);
    // The last argument names the slot that the run itself fills with each frame. Reading "source"
    // as an image therefore agrees although no stage writes it, while reading it as a flag is a
    // clash. An empty result means that no clash was found.
    return pipeline::slotTypeClash(Pipeline(tree, settingsTree(json), registry), "source");
}

} // namespace

TEST(StageContract, BindsEachSlotNameAndNotesItsUseWithItsType)
{
    const Follow follow("Follow", settingsTree(R"({"Follow": {"input_image": "grey", "input_flag": "cut"}})"),
                        nullptr);
    EXPECT_EQ(follow.input, "grey");
    EXPECT_EQ(follow.flag, "cut");
    ASSERT_EQ(follow.readSlots().size(), 2u);
    EXPECT_EQ(follow.readSlots()[0].slot, "grey");
    EXPECT_FALSE(follow.readSlots()[0].optional);
    // This wording is also what the clash messages quote, so changing it breaks the table below as
    // well.
    EXPECT_STREQ(follow.readSlots()[0].type.words, "an image (std::shared_ptr<cv::Mat>)");
    EXPECT_EQ(follow.readSlots()[1].key, "input_flag");
    EXPECT_TRUE(follow.readSlots()[1].optional);
    ASSERT_EQ(follow.writtenSlots().size(), 1u);
    EXPECT_EQ(follow.writtenSlots()[0].slot, "cut");
    EXPECT_TRUE(follow.writtenSlots()[0].type == pipeline::SlotType::of<bool>());

    const Decide decide("Decide", settingsTree(R"({"Decide": {"input_image": "a", "output_flag": "b"}})"),
                        nullptr);
    EXPECT_EQ(decide.scores, "scores");
    ASSERT_EQ(decide.writtenSlots().size(), 2u);
    // An empty key marks a slot whose name no setting gave. The clash message then leaves out its
    // (key "...") part, as the row where Follow reads "scores" as an image shows.
    EXPECT_EQ(decide.writtenSlots()[1].key, "");
    EXPECT_EQ(decide.writtenSlots()[1].slot, "scores");
}

TEST(StageContract, AMissingKeyIsTheSettingsErrorItWasBefore)
{
    // input_image is present, so only the absent input_flag can cause the error.
    EXPECT_THROW(Follow("Follow", settingsTree(R"({"Follow": {"input_image": "grey"}})"), nullptr),
                 pipeline::MissingSettingError);
}

TEST(SlotTypeClash, NamesBothStagesTheSlotAndBothTypes)
{
    const std::string image = "an image (std::shared_ptr<cv::Mat>)";
    const std::string flag = "a flag (bool)";
    struct Case {
        std::string what, xml, json;
        std::string clash; // empty when the types agree
    };
    // Each row expects the whole message, word for word. Where several reads clash, the choice of
    // the one reported is fixed too: in the row with slot "x", Follow reads "cut" as an image,
    // which Decide writes later as a flag, and "x" as a flag, which Shrink has already written as
    // an image. The message is about "x", although input_image comes first in the contract. Later
    // writers still count, since what they put in the tray is there on the next frame.
    const Case cases[] = {
        {"matching types, the frame slot and a flag read back on the next frame",
         "<Shrink/><Follow/><Decide/>",
         R"({"Shrink": {"input_image": "source", "output_image": "grey"},
             "Follow": {"input_image": "grey", "input_flag": "cut"},
             "Decide": {"input_image": "grey", "output_flag": "cut"}})",
         ""},
        {"an optional slot that nothing writes", "<Follow/>",
         R"({"Follow": {"input_image": "source", "input_flag": "nowhere"}})", ""},
        {"a slot of a fixed name read as its type", "<Decide/><Score/>",
         R"({"Decide": {"input_image": "source", "output_flag": "cut"},
             "Score": {"input_scores": "scores"}})",
         ""},
        {"an optional flag pointed at an image of an earlier stage", "<Shrink/><Follow/>",
         R"({"Shrink": {"input_image": "source", "output_image": "grey"},
             "Follow": {"input_image": "grey", "input_flag": "grey"}})",
         R"(stage Follow reads slot "grey" (key "input_flag") as )" + flag +
             R"(, but stage Shrink writes it (key "output_image") as )" + image},
        {"the frame slot, which the run loop fills", "<Follow/>",
         R"({"Follow": {"input_image": "source", "input_flag": "source"}})",
         R"(stage Follow reads slot "source" (key "input_flag") as )" + flag +
             ", but the run puts each frame there as " + image},
        {"a flag read as an image, written later for the next frame", "<Shrink/><Decide/>",
         R"({"Shrink": {"input_image": "cut", "output_image": "grey"},
             "Decide": {"input_image": "grey", "output_flag": "cut"}})",
         R"(stage Shrink reads slot "cut" (key "input_image") as )" + image +
             R"(, but stage Decide, later in the pipeline, writes it (key "output_flag") as )" + flag},
        {"an earlier writer is named before a later one", "<Shrink/><Follow/><Decide/>",
         R"({"Shrink": {"input_image": "source", "output_image": "x"},
             "Follow": {"input_image": "cut", "input_flag": "x"},
             "Decide": {"input_image": "source", "output_flag": "cut"}})",
         R"(stage Follow reads slot "x" (key "input_flag") as )" + flag +
             R"(, but stage Shrink writes it (key "output_image") as )" + image},
        {"a stage's own write, read back on the next frame", "<Follow/>",
         R"({"Follow": {"input_image": "cut", "input_flag": "cut"}})",
         R"(stage Follow reads slot "cut" (key "input_image") as )" + image +
             R"(, but it writes it (key "input_flag") as )" + flag},
        {"a slot of a fixed name read as another type", "<Decide/><Follow/>",
         R"({"Decide": {"input_image": "source", "output_flag": "cut"},
             "Follow": {"input_image": "scores", "input_flag": "cut"}})",
         R"(stage Follow reads slot "scores" (key "input_image") as )" + image +
             ", but stage Decide writes it as a list of numbers (std::shared_ptr<std::vector<float>>)"},
        {"stages in a Parallel group", "<Parallel><Decide/><Score/></Parallel>",
         R"({"Decide": {"input_image": "source", "output_flag": "cut"},
             "Score": {"input_scores": "cut"}})",
         R"(stage Score reads slot "cut" (key "input_scores") as a list of numbers )"
         R"((std::shared_ptr<std::vector<float>>), but stage Decide writes it (key "output_flag") as )" +
             flag},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clashIn(c.xml, c.json), c.clash) << c.what;
}
