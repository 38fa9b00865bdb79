/*
 * Checks the warnings given about a settings file: members that name no registered stage, keys
 * that no stage asked for, and names given twice. Two small stages read their settings in their
 * constructors, and what they ask for decides which keys count as known. The helper warningsFor
 * gathers the warnings about members first and then, once the pipeline is built, those about keys.
 * The last test covers a needed key that is absent, where building fails before there is a
 * pipeline to check.
 */
#include <gtest/gtest.h>

#include "pipeline/config_files.h"
#include "pipeline/settings.h"
#include "pipeline/settings_check.h"

using pipeline::Pipeline;
using pipeline::Stage;
using pipeline::Tray;

namespace {

// Reads "input", "output" and, when there, "trace_file"; notes a "level"
// of 0, as a stage notes a value that makes it behave unusually.
class LevelStage : public Stage {
public:
    LevelStage(std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
               std::shared_ptr<Tray> tray)
        : Stage(name, settings, tray)
    {
        const pipeline::StageSettings config(*settings, this->name);
        // Binding asks the settings for both slot keys, which is what makes "input" and "output"
        // count as read.
        bindSlots(config, pipeline::StageContract<LevelStage>{
                              pipeline::reads<bool>("input", &LevelStage::input),
                              pipeline::writes<bool>("output", &LevelStage::output),
                          });
        // The value is not used. Asking for it is enough to make the key known, even when the file
        // lacks it, so a misspelt "trace_flie" can be matched to it.
        config.optionalText("trace_file");
        // Zero is a legal value, so the stage is still built; the note comes out later among the
        // key warnings.
        if (config.number<int>("level") == 0)
            noteSetting("level", "0 does nothing");
    }

private:
    std::string input, output;
};

// Reads its settings through a second accessor, as a stage built on
// another does.
class LayeredStage : public LevelStage {
public:
    LayeredStage(std::string name, const std::shared_ptr<boost::property_tree::ptree>& settings,
                 std::shared_ptr<Tray> tray)
        : LevelStage(name, settings, tray)
    {
        // Opens the same settings member again, since both classes run under the one stage name.
        // The base constructor has already read its own keys through its own accessor.
        pipeline::StageSettings(*settings, this->name).text("extra");
    }
};

const pipeline::StageRegistry registry = {
    pipeline::registryEntry<LevelStage>("LevelStage"),
    pipeline::registryEntry<LayeredStage>("LayeredStage"),
    pipeline::registryEntry<LevelStage>("UnusedStage"),
};

std::shared_ptr<boost::property_tree::ptree> settingsTree(const std::string& json)
{
    auto settings = std::make_shared<boost::property_tree::ptree>();
    pipeline::parseSettingsText(json, *settings);
    return settings;
}

std::vector<std::string> warningsFor(const std::string& xml, const std::string& json)
{
    auto tree = std::make_shared<boost::property_tree::ptree>();
    pipeline::parsePipelineText(xml, *tree);
    const auto settings = settingsTree(json);
    // This check goes by the registry and not by the pipeline, so a registered stage that the XML
    // leaves out gets no warning.
    auto lines = pipeline::unknownMemberWarnings("s.json", *settings, registry);
    // Must come before the key check, which compares the file with what the stages read while
    // being constructed.
    const Pipeline built(tree, settings, registry);
    for (const auto& line : pipeline::unreadKeyWarnings("s.json", *settings, built))
        lines.push_back(line);
    return lines;
}

// The common start of the expected lines; the file name in it is the one warningsFor passes in.
const std::string place = R"(Warning: settings file "s.json": member )";

} // namespace

TEST(SettingsCheck, AWellFormedFileGetsNoWarning)
{
    // Members of stages that this pipeline does not use are for others.
    EXPECT_EQ(warningsFor("<LevelStage/><LayeredStage/><LevelStage/>",
                          R"({"LevelStage": {"input": "a", "output": "b", "level": 1},
                              "LayeredStage": {"input": "b", "output": "c", "level": 2, "extra": "",
                                               "trace_file": "t.csv"},
                              "UnusedStage": {"anything": 1}})"),
              std::vector<std::string>{});
}

TEST(SettingsCheck, UnknownMembersAndKeysNameTheNearestKnownName)
{
    // The settings hold one example of each kind of mistake. The expected lines list the members
    // first, then the keys of the first "LevelStage", each in file order, and the note on "level"
    // last. "LevelStag" and "trace_flie" are close enough to a known name to get a suggestion,
    // while "comment" and "colour" are not.
    const auto lines = warningsFor(
        "<LevelStage/><Parallel><LevelStage/></Parallel>",
        R"({"LevelStage": {"input": "a", "output": "b", "level": 0, "trace_flie": "t.csv",
                           "colour": "red", "input": "again"},
            "LevelStag": {},
            "comment": "not a stage",
            "LevelStage": {"input": "ignored"}})");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         place + R"("LevelStag" names no stage and is ignored (did you mean "LevelStage"?))",
                         place + R"("comment" names no stage and is ignored)",
                         place + R"("LevelStage" is given again; only the first one is read)",
                         place + R"("LevelStage", key "trace_flie" is read by no stage and is ignored (did you mean "trace_file"?))",
                         place + R"("LevelStage", key "colour" is read by no stage and is ignored)",
                         place + R"("LevelStage", key "input" is given again; only the first value is read)",
                         // Said once, though two stages read the member.
                         place + R"("LevelStage", key "level": 0 does nothing)",
                     }));
}

TEST(SettingsCheck, KeysReadThroughAnyAccessorOfTheStageCount)
{
    // "input", "output" and "level" are read by the base class and "extra" by the derived one. If
    // one accessor's reads were lost, its keys would be reported here as well.
    EXPECT_EQ(warningsFor("<LayeredStage/>",
                          R"({"LayeredStage": {"input": "a", "output": "b", "level": 1, "extra": "",
                                               "exta": ""}})"),
              std::vector<std::string>{
                  place + R"("LayeredStage", key "exta" is read by no stage and is ignored (did you mean "extra"?))"});
}

TEST(SettingsCheck, AMissingKeyNamesTheMisspeltOneThatIsThere)
{
    auto tree = std::make_shared<boost::property_tree::ptree>();
    pipeline::parsePipelineText("<LayeredStage/>", *tree);
    // "levle" stands where "level" is needed, so the constructor throws and the error itself has
    // to carry the hint.
    const auto settings =
        settingsTree(R"({"LayeredStage": {"input": "a", "output": "b", "levle": 1, "extra": ""}})");
    try {
        const Pipeline built(tree, settings, registry);
        FAIL();
    } catch (const pipeline::MissingSettingError& error) {
        EXPECT_EQ(error.key(), "level");
        EXPECT_EQ(error.nearMiss(), "levle");
    }
}
